/*
 * Checks how a model's words are pushed to a device and how setter calls come back into a model. A
 * push takes the table rows that have an entry in the model's map and calls the float or the
 * unsigned setter for each, on whatever interface the slot holds at that moment. Most push tests
 * record these calls; the last one lets them reach a simulated Mic. In the other direction a
 * setter writes its word into the attached model and runs the entry's update function only if the
 * word changed.
 */
#include "DeviceTestSupport.h"

#include "devices/MicTreeAndParameterManagement.h"
#include "parameters/ParameterTestSupport.h"
#include "support/MessageLoop.h"
#include "usb/UsbDeviceIdentity.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>

using namespace olvex;

namespace
{
/** A device interface that records the setter calls of a push. */
struct RecordingInterface : MicParameterInterface
{
    struct Call
    {
        unsigned index;
        // Together these tell which of the four setter overloads was called: the enum of the index
        // and the type of the value.
        bool lighting, isFloat;
        // The raw 32 bits, so that float and unsigned calls can be kept alike: 1.0f is held as
        // 0x3F800000.
        unsigned word;
    };
    std::vector<Call> calls;

    // Apart from the four setters the members answer with zero, false or nothing and record
    // nothing, so calls holds setter calls alone.
    float getParameterF (MicAudioParameters) override { return 0; }
    unsigned getParameterU (MicAudioParameters) override { return 0; }
    void setParameterF (MicAudioParameters i, float v) override { calls.push_back ({ (unsigned) i, false, true, std::bit_cast<unsigned> (v) }); }
    void setParameterU (MicAudioParameters i, unsigned v) override { calls.push_back ({ (unsigned) i, false, false, v }); }
    void performCommand (MicAudioCommands) override {}
    float getParameterF (LightingTabParameters) override { return 0; }
    unsigned getParameterU (LightingTabParameters) override { return 0; }
    void setParameterF (LightingTabParameters i, float v) override { calls.push_back ({ (unsigned) i, true, true, std::bit_cast<unsigned> (v) }); }
    void setParameterU (LightingTabParameters i, unsigned v) override { calls.push_back ({ (unsigned) i, true, false, v }); }
    MicMeterRecord getMeterData() override { return {}; }
    MicSpectrum getInputSpectrum() override { return {}; }
    MicSpectrum getNoiseSpectrum() override { return {}; }
    void setMicTreeData (std::shared_ptr<MicTreeData>) override {}
    juce::String getFirmwareString() override { return {}; }
    void addListener (Listener*) override {}
    void removeListener() override {}
    bool isMicCompliant() override { return false; }

    // A set hides repeated calls, so the tests check calls.size() beside it: 245 calls with 245
    // different indices mean one call per row.
    std::set<unsigned> indices() const
    {
        std::set<unsigned> s;
        for (const auto& c : calls)
            s.insert (c.index);
        return s;
    }
    // Returns the first call for the index, or null. The pointer leads into the vector and may be
    // invalid after the next recorded call.
    const Call* find (unsigned index) const
    {
        for (const auto& c : calls)
            if (c.index == index)
                return &c;
        return nullptr;
    }
};

// The table is taken by value, so that erasing works on a copy.
std::set<unsigned> allIndicesExcept (std::set<unsigned> table, std::initializer_list<unsigned> missing)
{
    for (auto m : missing)
        table.erase (m);
    return table;
}

template <typename Table>
std::set<unsigned> tableIndices()
{
    Table t;
    t.initializeParameters();
    std::set<unsigned> s;
    for (const auto& [index, row] : t.snapshot())
        s.insert (index);
    return s;
}

void setWord (MicTreeData& model, unsigned address, unsigned word)
{
    test::MicTreeDataAccess::setBoundWord (model, address, std::bit_cast<ParameterWord> (word));
}
} // namespace

TEST (ProfilePush, MicModelSendsEveryBoundMicRowThroughTheRightSetter)
{
    auto recorder = std::make_shared<RecordingInterface>();
    // The pusher is bound to this variable and not to the recorder, so the variable needs the
    // interface's type and has to outlive the pusher.
    std::shared_ptr<MicParameterInterface> slot = recorder;
    auto model = std::make_shared<MicTreeData> (HardwareType::Mic);
    setWord (*model, 0x600, 0x3F800000u);   // row 2, float
    // No float holds 4294967295 exactly, so a word that was converted to float on its way would
    // arrive changed.
    setWord (*model, 0x1100, 0xFFFFFFFFu);  // row 1, unsigned
    MicTreeAndParameterManagement pusher (slot, model);

    pusher.updateFromProfileTree();

    EXPECT_EQ (recorder->calls.size(), 245u);
    // The missing eight are the rows whose address the Mic's map lacks, such as 8 (0x1300), 14
    // (0x1400) and 134 (0x103): 253 - 8 = 245.
    EXPECT_EQ (recorder->indices(), allIndicesExcept (tableIndices<MicParameterData>(), { 5, 8, 14, 20, 134, 235, 236, 252 }));
    ASSERT_NE (recorder->find (2), nullptr);
    EXPECT_TRUE (recorder->find (2)->isFloat);
    EXPECT_EQ (std::bit_cast<float> (recorder->find (2)->word), 1.0f);
    EXPECT_FALSE (recorder->find (1)->isFloat);
    EXPECT_EQ (recorder->find (1)->word, 4294967295u);
    // The push changes from the audio to the lighting setters between these two neighbouring
    // indices.
    EXPECT_FALSE (recorder->find (246)->lighting);
    EXPECT_TRUE (recorder->find (247)->lighting);
    EXPECT_TRUE (recorder->find (257)->lighting && recorder->find (257)->isFloat);

    pusher.updateFromProfileTree();
    EXPECT_EQ (recorder->calls.size(), 490u) << "nothing is compared: a second push sends everything again";
}

TEST (ProfilePush, StudioModelSendsTheStudioRows)
{
    auto recorder = std::make_shared<RecordingInterface>();
    std::shared_ptr<MicParameterInterface> slot = recorder;
    MicTreeAndParameterManagement pusher (slot, std::make_shared<MicTreeData> (HardwareType::Studio));

    pusher.updateFromProfileTree();

    EXPECT_EQ (recorder->calls.size(), 246u);
    // Twelve of the 258 rows have no entry. Of the rows only the Studio has, 12 alone is sent: its
    // address 0x1400 is bound in the Studio's map, though not in the Mic's.
    EXPECT_EQ (recorder->indices(),
               allIndicesExcept (tableIndices<StudioParameterData>(), { 5, 7, 8, 9, 10, 11, 13, 20, 134, 235, 236, 252 }));
}

TEST (ProfilePush, FollowsTheSlotAndSendsNothingWithoutADeviceOrMap)
{
    // Empty when the pusher is built and filled later. The second push reaches the recorder only
    // because the pusher looks into the slot anew each time.
    std::shared_ptr<MicParameterInterface> slot;
    auto model = std::make_shared<MicTreeData> (HardwareType::Headset);
    MicTreeAndParameterManagement pusher (slot, model);
    pusher.updateFromProfileTree();   // empty slot: nothing, no crash

    auto recorder = std::make_shared<RecordingInterface>();
    slot = recorder;
    pusher.updateFromProfileTree();
    EXPECT_FALSE (recorder->calls.empty()) << "any other type pushes the Mic's rows through its own map";

    recorder->calls.clear();
    // With the map emptied no row finds an entry, so nothing may be sent although the slot holds a
    // device.
    test::MicTreeDataAccess::map (*model).clear();
    pusher.updateFromProfileTree();
    EXPECT_TRUE (recorder->calls.empty());
}

TEST (ProfilePush, KeepsOneTreePerSerial)
{
    std::shared_ptr<MicParameterInterface> slot;
    MicTreeAndParameterManagement pusher (slot, std::make_shared<MicTreeData> (HardwareType::Mic));
    auto first = std::make_shared<juce::ValueTree> ("first");
    auto second = std::make_shared<juce::ValueTree> ("second");

    pusher.setCurrentValueTree ("A", first);
    // The same serial again replaces its tree instead of adding one, so three calls leave two
    // trees. The serial of the latest call becomes the current one.
    pusher.setCurrentValueTree ("A", second);
    pusher.setCurrentValueTree ("B", first);
    EXPECT_EQ (pusher.numValueTrees(), 2u);
    EXPECT_EQ (pusher.getValueTree ("A"), second);
    EXPECT_EQ (pusher.getCurrentSerial(), "B");
}

//==============================================================================
TEST (MicModelMirror, SettersMirrorChangedWordsIntoTheAttachedModel)
{
    test::MicOnBus rig;
    auto& mic = rig.open();
    // Gives row 257 its address 0x701, the same one under which the model's entry is fetched
    // below.
    test::MicDeviceAccess::table (mic).initializeParameters();

    auto model = std::make_shared<MicTreeData> (HardwareType::Mic);
    int updates = 0;
    auto& entry = *test::MicTreeDataAccess::map (*model).at (0x701);
    // The capture copies the old function before the wrapper replaces it, so the model's own
    // update still runs after the count. It may be empty, hence the check before the call.
    entry.updateFunction = [&updates, inner = entry.updateFunction] { ++updates; if (inner) inner(); };

    mic.setParameterF (LightingTabParameters (257), 0.5f);   // no model attached
    // Without a model the setter still marks the row in the device's table.
    EXPECT_TRUE (test::MicDeviceAccess::table (mic).read (257).pending);

    mic.setMicTreeData (model);
    mic.setParameterF (LightingTabParameters (257), 0.25f);
    EXPECT_EQ (*entry.valuePointer, std::bit_cast<ParameterWord> (0.25f));
    EXPECT_EQ (updates, 1);
    mic.setParameterF (LightingTabParameters (257), 0.25f);
    EXPECT_EQ (updates, 1) << "an unchanged word runs no update";

    mic.setParameterU (MicAudioParameters (5), 3);   // 0xF00 has no slot
    mic.setMicTreeData (nullptr);
    mic.setParameterF (LightingTabParameters (257), 0.75f);
    // Still the last value set while the model was attached; the 0.75 after detaching must not
    // reach it.
    EXPECT_EQ (*entry.valuePointer, std::bit_cast<ParameterWord> (0.25f));
}

TEST (ProfilePush, ReachesAConnectedMicRowByRowAlsoWhenThePageDoesNotShowIt)
{
    test::MicOnBus rig;
    rig.open();
    ASSERT_TRUE (rig.fileAndWaitUntilReady());

    // The page shows another device; a profile for this Mic goes through a temporary model and
    // pusher bound to a local device pointer.
    auto model = std::make_shared<MicTreeData> (HardwareType::Mic);
    // Gives each address a word of its own that is not zero, for example 0x701 (1793) becomes
    // 5380. The final check uses the same formula, so a word sent to the wrong address would be
    // noticed. Writing through the pointer runs no update function.
    for (auto& [address, entry] : test::MicTreeDataAccess::map (*model))
        *entry->valuePointer = std::bit_cast<ParameterWord> (address * 3 + 1);
    int updates = 0;
    // Replaces the model's own functions, so that the count shows only what the setters set off
    // during the push.
    for (auto& [address, entry] : test::MicTreeDataAccess::map (*model))
        entry->updateFunction = [&updates] { ++updates; };

    std::shared_ptr<MicParameterInterface> local = rig.device;
    // Attached before the push, so each setter compares its word with the very model it came from
    // and finds it unchanged. With another model attached, the push would overwrite that model's
    // words.
    local->setMicTreeData (model);
    {
        // The pusher is destroyed at the end of this block, so rows still pending then have to be
        // sent by the device from its own table.
        MicTreeAndParameterManagement temporary (local, model);
        temporary.setCurrentValueTree (rig.device->getSerialNumber(), std::make_shared<juce::ValueTree> ("profile"));
        temporary.updateFromProfileTree();
    }
    EXPECT_EQ (updates, 0) << "the attached model already holds every pushed word";

    MicParameterData table;
    table.initializeParameters();
    std::vector<unsigned> bound;
    // Rows without an entry were not pushed, so only the bound addresses can be expected to hold
    // the formula's word.
    for (const auto& [index, row] : table.snapshot())
        if (test::MicTreeDataAccess::map (*model).count (row.address) != 0)
            bound.push_back (row.address);
    ASSERT_EQ (bound.size(), 245u);

    // Setters leave their rows pending, so the words reach the Mic some time after the push. The
    // condition is tried again until all 245 addresses hold their word, and a single missing one
    // makes the wait fail.
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] {
        for (auto address : bound)
            if (rig.mic->deviceValue (address) != address * 3 + 1)
                return false;
        return true;
    }));
}
