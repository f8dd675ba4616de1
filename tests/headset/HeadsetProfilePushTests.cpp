/*
 * Follows a profile from the MicTreeData model to a headset and back. The first test pushes into a
 * recording device and checks which setters are called and what they leave marked. The other two
 * run real device classes against simulators, with a stepper and a manual clock driving the poll
 * passes. On the cable a push goes out through later passes, while behind the dongle it is sent at
 * once in bulk writes and falls back to the poll passes when the dongle stays busy. Changes made
 * on the headset reach the model through the message loop, which the test has to pump.
 */
#include "HeadsetTestSupport.h"

#include "diagnostics/OlvexLog.h"
#include "headset/HeadsetTreeAndParameterManagement.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <bit>

using namespace olvex;
using Link = sim::SimDongle::Link;

namespace
{
/** A device that records the setter calls it gets and otherwise keeps the contract. */
struct RecordingHeadset : HeadsetDeviceCommon
{
    RecordingHeadset() : HeadsetDeviceCommon ({}, false, {}) { test::HeadsetCommonAccess::store (*this).initializeParameters(); }

    void setParameterF (HeadsetAudioParameters id, float value) override
    {
        // Floats are recorded as raw bits beside an asFloat flag, so a test can tell which setter
        // was chosen and that no bit changed on the way.
        calls.push_back ({ (unsigned) id, std::bit_cast<unsigned> (value), true });
        // The call must be passed on: the base class updates the store, and without that a second
        // push would find the same differences again.
        HeadsetDeviceCommon::setParameterF (id, value);
    }
    void setParameterU (HeadsetAudioParameters id, unsigned value) override
    {
        calls.push_back ({ (unsigned) id, value, false });
        HeadsetDeviceCommon::setParameterU (id, value);
    }
    void getAllParametersFromDevice() override {}
    void setAllParametersOnDeviceFromProfile() override {}
    void performCommand (HeadsetCommands) override {}
    juce::String getFirmwareString() override { return {}; }
    unsigned readForHearingTest (unsigned) override { return 0; }
    void writeForHearingTest (unsigned, unsigned) override {}

    // Counting also clears the marks, so a test calls this once and ignores the result to start
    // the next step from zero.
    size_t pendingWrites() { return collectCheckWork().writes.size(); }

    struct Call
    {
        unsigned id, word;
        bool asFloat;
    };
    std::vector<Call> calls;
};

/** Every bound address of the model holds its word on the simulated headset (0x009 holds 1). */
::testing::AssertionResult headsetHoldsModel (MicTreeData& model, sim::SimHeadsetState& headset, bool alwaysOneAt0x009)
{
    int differing = 0, compared = 0;
    juce::String first;
    model.forEachBoundValue ([&] (unsigned address, ParameterWord word) {
        if (address == 0x009 && ! alwaysOneAt0x009)
            return;
        ++compared;
        // Address 0x009 is expected to hold 1 whatever the model says. The bit cast compares the
        // signed model word with the headset's unsigned one without changing any bits.
        const auto expected = address == 0x009 ? 1u : std::bit_cast<std::uint32_t> (word);
        // The counter is raised only on a mismatch, and its old value is 0 just for the first one,
        // so the message names the first differing address.
        if (headset.value (address) != expected && differing++ == 0)
            first = juce::String::toHexString ((int) address);
    });
    if (differing != 0)
        return ::testing::AssertionFailure() << differing << " of " << compared << " differ, first at 0x" << first;
    return ::testing::AssertionSuccess();
}

/** Counts the properties anywhere below a tree that hold the value. */
int propertiesHolding (const juce::ValueTree& tree, const juce::var& value)
{
    // Properties of the tree passed in count too, and the recursion adds those of its children, so
    // a value stored in two places gives 2.
    int n = 0;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        n += tree.getProperty (tree.getPropertyName (i)) == value ? 1 : 0;
    for (const auto& child : tree)
        n += propertiesHolding (child, value);
    return n;
}
} // namespace

TEST (HeadsetProfilePush, SendsEveryBoundIdAsItsKindAndOnlyDifferencesAreMarked)
{
    std::shared_ptr<HeadsetParameterInterface> slot;
    auto model = std::make_shared<MicTreeData> (HardwareType::Headset);
    // The slot is still empty here and is filled further down, yet later pushes reach the device.
    // The pusher therefore follows the slot variable itself, which must outlive it.
    HeadsetTreeAndParameterManagement pusher (slot, model);

    pusher.updateFromProfileTree(); // empty slot: nothing, and the model stays as it is
    auto device = std::make_shared<RecordingHeadset>();
    slot = device;

    model->updateValue (0x205, (int) 0x40400000); // compressor threshold, id 111
    pusher.updateFromProfileTree();
    // The table has 252 ids, of which 23 have no bound address, leaving 229 setter calls. The
    // first push calls a setter for each bound id, changed or not; the store decides what gets
    // marked.
    EXPECT_EQ (device->calls.size(), 229u);
    bool systemSent = false, sawThreshold = false;
    for (const auto& c : device->calls)
    {
        // Ids from 255 upwards lie outside the address map, so none of them may show up in a push.
        systemSent = systemSent || c.id >= 255;
        if (c.id == 111)
        {
            sawThreshold = true;
            EXPECT_TRUE (c.asFloat);
            EXPECT_EQ (c.word, 0x40400000u) << "3.0, the bits unchanged";
        }
        if (c.id == 251)
        {
            EXPECT_FALSE (c.asFloat);
        }
    }
    EXPECT_TRUE (sawThreshold);
    EXPECT_FALSE (systemSent);
    EXPECT_EQ (device->getParameterF ((HeadsetAudioParameters) 111), 3.0f);

    // The device's own copy now holds the profile: a second push marks nothing, one change one id.
    device->pendingWrites();
    pusher.updateFromProfileTree();
    // The setters ran again with identical words, and the store marks a record only when its word
    // differs.
    EXPECT_EQ (device->pendingWrites(), 0u);
    model->updateValue (0x001, 12);
    pusher.updateFromProfileTree();
    EXPECT_EQ (device->pendingWrites(), 1u);

    // A model with no address map sends nothing.
    device->calls.clear();
    HeadsetTreeAndParameterManagement unmapped (slot, std::make_shared<MicTreeData> (HardwareType::Dongle));
    unmapped.updateFromProfileTree();
    EXPECT_TRUE (device->calls.empty());

    auto first = std::make_shared<juce::ValueTree> ("A");
    auto second = std::make_shared<juce::ValueTree> ("B");
    pusher.setCurrentValueTree ("HS1", first);
    pusher.setCurrentValueTree ("HS1", second);
    // Setting a tree for a known serial replaces the earlier one, so the count stays 1 and the
    // second pointer comes back.
    EXPECT_EQ (pusher.numValueTrees(), 1u);
    EXPECT_EQ (pusher.getValueTree ("HS1"), second);
    EXPECT_EQ (pusher.getCurrentSerial(), "HS1");
}

TEST (HeadsetProfilePush, ReachesAHeadsetOnItsCableAndItsChangesReachTheProfile)
{
    OlvexLog::start();
    test::ManualClock clock;
    test::HeadsetOnCable rig;
    test::seedEveryAddress (rig.headset->headset());
    auto& device = rig.open();
    auto stepper = rig.stepper (clock);
    ASSERT_TRUE (stepper.first());

    auto profile = std::make_shared<juce::ValueTree> ("DeviceProfile");
    auto model = std::make_shared<MicTreeData> (HardwareType::Headset);
    // Loading ties the model to this tree, so words that change in the model later appear as
    // properties of the profile.
    model->LoadFromTree (profile);
    std::shared_ptr<HeadsetParameterInterface> slot = rig.device;
    HeadsetTreeAndParameterManagement pusher (slot, model);
    device.setMicTreeData (model);
    pusher.setCurrentValueTree ("HS0001", profile);
    pusher.updateFromProfileTree();

    // The push leaves its words with the device, and the headset receives them during poll passes,
    // so the comparison has to wait for a full check interval.
    ASSERT_TRUE (stepper.passes (OlvexHeadsetHidDevice::checkEveryPasses, OlvexHeadsetHidDevice::pollIntervalMs));
    EXPECT_TRUE (headsetHoldsModel (*model, rig.headset->headset(), false));

    // A change made on the headset goes through the address map into the profile tree.
    const auto word = std::bit_cast<std::uint32_t> (7.25f);
    // The word is 0x40E80000. Finding it nowhere beforehand means the single match at the end can
    // only come from the change on the headset.
    EXPECT_EQ (propertiesHolding (*profile, (int) word), 0);
    rig.headset->headset().changeOnHeadset (0x109, word);
    ASSERT_TRUE (stepper.passes (OlvexHeadsetHidDevice::checkEveryPasses, OlvexHeadsetHidDevice::pollIntervalMs));
    // The poll passes alone do not guarantee that the model is up to date; its update arrives
    // through the message loop, so the test pumps until the word appears.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return model->getBoundValue (0x109) == (ParameterWord) word; }));
    EXPECT_EQ (propertiesHolding (*profile, (int) word), 1);

    rig.device.reset();
    OlvexLog::shutdown();
}

TEST (HeadsetProfilePush, ReachesAHeadsetBehindItsDongleAsBulkWrites)
{
    OlvexLog::start();
    test::ManualClock clock;
    test::DongleWithHeadset rig;
    auto& headset = rig.dongle->headset();
    test::seedEveryAddress (headset);
    auto& device = rig.open();
    auto stepper = rig.stepper (clock);
    ASSERT_TRUE (stepper.first());

    device.setAllParametersOnDeviceFromProfile(); // no model: nothing
    rig.dongle->setLink (Link::linked);
    ASSERT_TRUE (stepper.passes (9, OlvexDongleHidDevice::pollIntervalMs));
    ASSERT_TRUE (device.areHeadsetParametersRead());
    // Linking up reads the parameters but must not write any, or the headset's own settings would
    // be overwritten before a profile exists.
    EXPECT_TRUE (headset.writes().empty());
    test::pumpMessageLoop (20); // the link-up's values find no model yet

    auto model = std::make_shared<MicTreeData> (HardwareType::Headset);
    device.setMicTreeData (model);
    device.setAllParametersOnDeviceFromProfile();
    EXPECT_TRUE (headsetHoldsModel (*model, headset, true));
    // Integer division gives 57 bulk writes of four words, 228 in all. The remaining two go
    // singly, which makes the 230 writes below: 229 words with a table record plus 0x009.
    EXPECT_EQ (rig.dongle->bulkSets(), 230 / 4) << "every bound word differed; 0x009 always goes";
    EXPECT_EQ (headset.writes().size(), 230u);
    EXPECT_TRUE (test::storeMatchesHeadset (device, headset)) << "the store follows the profile";

    // Sent again: only the word the store has no record for.
    headset.clearCounts();
    device.setAllParametersOnDeviceFromProfile();
    // Unchanged words are skipped by comparing with the store. Address 0x009 has no record to
    // compare with, so it goes out on each push.
    EXPECT_EQ (headset.writes(), (std::vector<std::pair<std::uint32_t, std::uint32_t>> { { 0x009, 1 } }));

    // A bulk write that stays busy is handed to the poll thread value by value.
    for (unsigned address : { 0x001u, 0x002u, 0x003u, 0x004u, 0x006u })
        model->updateValue (address, (int) (address + 40));
    // Five changed words plus 0x009 make six: one bulk write of four and two singles. The busy
    // answers hit the bulk write, so 0x001 to 0x004 are held back while 0x006, with 6 + 40 = 46,
    // and 0x009 arrive at once.
    rig.dongle->busyNext (4, 0x06);
    headset.clearCounts();
    device.setAllParametersOnDeviceFromProfile();
    EXPECT_EQ (headset.writes(), (std::vector<std::pair<std::uint32_t, std::uint32_t>> { { 0x006, 46 }, { 0x009, 1 } }));
    // These passes deliver the four words left over from the busy bulk write, after which the
    // headset matches the whole model again.
    ASSERT_TRUE (stepper.passes (5, OlvexDongleHidDevice::pollIntervalMs));
    EXPECT_TRUE (headsetHoldsModel (*model, headset, true));

    rig.device.reset();
    OlvexLog::shutdown();
}
