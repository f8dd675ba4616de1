// The mixing-device manager: which device clocks the mixer, the settle tick, enforcement and the
// saved choice, over a recording queue.
#include "MixingManagerTestSupport.h"
#include "../devices/StudioTestSupport.h"

#include "support/MessageLoop.h"

namespace olvex::test
{
namespace
{
using HT = HardwareType;
using Lists = std::function<void (MixerAndDriverManagement&)>;

// One row of the scenario table. Rows are brace-filled by position, so the field order is the
// column order, and a field inserted in the middle shifts the values after it.
struct Scenario
{
    const char* name;
    // The enabled flag, device type and serial are the saved settings as they stand before the
    // manager is made. Rows with both strings empty start without a saved device.
    bool enabled;
    const char* savedType;
    const char* savedSerial;
    // What the plug-in is taken to be doing already. It can overrule the saved flag: with a Mix
    // Screen connected and { Mic, "M1" } mixing, a saved false becomes true and nothing needs
    // queuing.
    std::pair<HT, const char*> mixingBefore; // the current-mixer record at the start
    Lists plug;                              // lists before the first hardware check
    Lists act;                               // after it (may be empty)
    // The whole list is compared, so order counts and an extra action fails the row. { 8, "H1" },
    // { 10, "D1" } demands that the headset goes off before the dongle is asked for.
    std::vector<Action> queued;              // since the last action before `act`, or the first check
    // The manager's choice, which can run ahead of the plug-in. Disabling with a Mix Screen
    // connected gives { MixScreen, "MS1" } here at once, while the queue so far holds just { 3,
    // "M1" }.
    std::pair<HT, juce::String> activeAfter;
    // The saved settings afterwards, in the order save() takes them: enabled, type, serial. A Mix
    // Screen as the clock is saved with the flag false, the other device types with true.
    std::tuple<bool, juce::String, juce::String> keysAfter;
};
} // namespace

// Runs each row against a manager of its own: saved settings and mixer record first, then device
// lists, the first hardware check and an optional user action. Between them the enabling rows fix
// the preference order Studio, Mic, Dongle, Headset, and the first of several devices of one type.
TEST_F (MixingManagerTest, ScenariosGiveTheQueuedCodesClockSourceAndSettings)
{
    // The codes as the rows use them, on then off: Mic 2 and 3, Studio with one stereo pair 6 and
    // 4, other Studios 7 and 5, Headset 9 and 8, Dongle 10 and 11. The Mix Screen is asked for
    // with 1. The string beside a code is the serial of the device it concerns.
    const std::vector<Scenario> cases {
        { "a Studio beats a Mix Screen", true, "", "", { HT::None, "" }, [] (auto& m) { m.setNewConnectedMixScreen ("MS1"); m.setNewConnectedMicStudioList ({ "ST1" }); }, nullptr, { { 7, "ST1" } }, { HT::Studio, "ST1" }, { true, "studio", "ST1" } },
        { "a Mix Screen with a Mic mixing records the Mic", false, "", "", { HT::Mic, "M1" }, [] (auto& m) { m.setNewConnectedMixScreen ("MS1"); m.setNewConnectedMicrophoneList ({ "M1" }); }, nullptr, {}, { HT::Mic, "M1" }, { true, "mic", "M1" } },
        { "headset and dongle give 10 and 8 (the headset off first)", true, "headset", "H1", { HT::Headset, "H1" }, [] (auto& m) { m.setNewConnectedHeadsetList ({ "H1" }); m.setNewConnectedDongleList ({ { "D1", "H1" } }); }, nullptr, { { 8, "H1" }, { 10, "D1" } }, { HT::Dongle, "D1" }, { true, "dongle", "D1" } },
        { "a Mix Screen records false and its own serial", true, "", "", { HT::None, "" }, [] (auto& m) { m.setNewConnectedMixScreen ("MS1"); }, nullptr, { { 1, "MS1" } }, { HT::MixScreen, "MS1" }, { false, "mixScreen", "MS1" } },
        { "enabling takes the first Studio and switches a mixing Mic off first", false, "", "", { HT::Mic, "M1" }, [] (auto& m) { m.setNewConnectedMicrophoneList ({ "M1" }); m.setNewConnectedMicStudioList ({ "ST1", "ST2" }); }, [] (auto& m) { m.enableMixingForMicOrStudioOrDongleOrHeadset(); }, { { 3, "M1" }, { 7, "ST1" } }, { HT::Studio, "ST1" }, { true, "studio", "ST1" } },
        // Enabling, in each branch: whoever mixes is switched off before the chosen device is asked
        // for, since a no-mixer request turns the plug-in off whichever device it serves.
        { "enabling with one-pair Studios switches the mixing one off first", false, "", "", { HT::Studio, "ST2" }, [] (auto& m) { MacDriverSettingsTestAccess::setStudioOneStereoPair ("ST1", true); MacDriverSettingsTestAccess::setStudioOneStereoPair ("ST2", true); m.setNewConnectedMicStudioList ({ "ST1", "ST2" }); }, [] (auto& m) { m.enableMixingForMicOrStudioOrDongleOrHeadset(); }, { { 4, "ST2" }, { 6, "ST1" } }, { HT::Studio, "ST1" }, { true, "studio", "ST1" } },
        { "enabling with two Studios switches the mixing second off first", false, "", "", { HT::Studio, "ST2" }, [] (auto& m) { m.setNewConnectedMicStudioList ({ "ST1", "ST2" }); }, [] (auto& m) { m.enableMixingForMicOrStudioOrDongleOrHeadset(); }, { { 5, "ST2" }, { 7, "ST1" } }, { HT::Studio, "ST1" }, { true, "studio", "ST1" } },
        { "enabling a Studio switches a mixing Headset off first", false, "", "", { HT::Headset, "H1" }, [] (auto& m) { m.setNewConnectedHeadsetList ({ "H1" }); m.setNewConnectedMicStudioList ({ "ST1" }); }, [] (auto& m) { m.enableMixingForMicOrStudioOrDongleOrHeadset(); }, { { 8, "H1" }, { 7, "ST1" } }, { HT::Studio, "ST1" }, { true, "studio", "ST1" } },
        { "enabling a Mic switches the mixing second Mic off first", false, "", "", { HT::Mic, "M2" }, [] (auto& m) { m.setNewConnectedMicrophoneList ({ "M1", "M2" }); }, [] (auto& m) { m.enableMixingForMicOrStudioOrDongleOrHeadset(); }, { { 3, "M2" }, { 2, "M1" } }, { HT::Mic, "M1" }, { true, "mic", "M1" } },
        { "enabling a Mic switches a mixing Dongle off first", false, "", "", { HT::Dongle, "D1" }, [] (auto& m) { m.setNewConnectedDongleList ({ { "D1", "H1" } }); m.setNewConnectedMicrophoneList ({ "M1" }); }, [] (auto& m) { m.enableMixingForMicOrStudioOrDongleOrHeadset(); }, { { 11, "D1" }, { 2, "M1" } }, { HT::Mic, "M1" }, { true, "mic", "M1" } },
        { "enabling a Dongle switches the mixing second Dongle off first", false, "", "", { HT::Dongle, "D2" }, [] (auto& m) { m.setNewConnectedDongleList ({ { "D1", "" }, { "D2", "" } }); }, [] (auto& m) { m.enableMixingForMicOrStudioOrDongleOrHeadset(); }, { { 11, "D2" }, { 10, "D1" } }, { HT::Dongle, "D1" }, { true, "dongle", "D1" } },
        { "enabling a Dongle switches a mixing Headset off first", false, "", "", { HT::Headset, "H1" }, [] (auto& m) { m.setNewConnectedHeadsetList ({ "H1" }); m.setNewConnectedDongleList ({ { "D1", "H1" } }); }, [] (auto& m) { m.enableMixingForMicOrStudioOrDongleOrHeadset(); }, { { 8, "H1" }, { 10, "D1" } }, { HT::Dongle, "D1" }, { true, "dongle", "D1" } },
        { "enabling a Headset switches the mixing second Headset off first", false, "", "", { HT::Headset, "H2" }, [] (auto& m) { m.setNewConnectedHeadsetList ({ "H1", "H2" }); }, [] (auto& m) { m.enableMixingForMicOrStudioOrDongleOrHeadset(); }, { { 8, "H2" }, { 9, "H1" } }, { HT::Headset, "H1" }, { true, "headset", "H1" } },
        { "disabling keeps the Mix Screen and switches the Mic off", true, "mic", "M1", { HT::Mic, "M1" }, [] (auto& m) { m.setNewConnectedMixScreen ("MS1"); m.setNewConnectedMicrophoneList ({ "M1" }); }, [] (auto& m) { m.disableMixingForMicAndStudioAndHeadsetAndDongle(); }, { { 3, "M1" } }, { HT::MixScreen, "MS1" }, { false, "mixScreen", "MS1" } },
        { "disabling with nothing else clears the saved choice to nd", true, "mic", "M1", { HT::Mic, "M1" }, [] (auto& m) { m.setNewConnectedMicrophoneList ({ "M1" }); }, [] (auto& m) { m.disableMixingForMicAndStudioAndHeadsetAndDongle(); }, { { 3, "M1" } }, { HT::None, "" }, { false, "nd", "" } },
        { "a saved Dongle is replayed", true, "dongle", "D2", { HT::None, "" }, [] (auto& m) { m.setNewConnectedDongleList ({ { "D1", "" }, { "D2", "" } }); }, nullptr, { { 10, "D2" } }, { HT::Dongle, "D2" }, { true, "dongle", "D2" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // GoogleTest has already run SetUp before this body and runs TearDown after it, so the
        // pair called here comes on top. Both must therefore bear being repeated, and a row must
        // leave no settings behind for the next.
        SetUp();
        // Settings and mixer record go in before make(), because the saved choice has already been
        // loaded when make() returns, as the next test shows.
        save (c.enabled, c.savedType, c.savedSerial);
        mixing (c.mixingBefore.first, c.mixingBefore.second);
        auto& m = make();
        c.plug (m);
        // Device lists arriving before the first check are just collected. Acting on them one by
        // one could start a Mix Screen that a Studio in the next list would replace.
        EXPECT_TRUE (queue->actions.empty()) << "nothing is touched before the first hardware check";
        m.firstHardwareCheckComplete();
        if (c.act)
        {
            // Drops what the first check queued and marks the queue as finished, so that the
            // comparison below covers the action alone. Rows without an action keep the results of
            // the first check.
            queue->actions.clear();
            queue->pending = false;
            c.act (m);
        }
        EXPECT_EQ (queue->actions, c.queued);
        EXPECT_EQ (active(), c.activeAfter);
        EXPECT_EQ (keys(), c.keysAfter);
        TearDown();
    }
}

// Two ways to end up with no mixer: a saved type of nd, which discards the serial saved beside it,
// and a connected Mic that is flagged compliant.
TEST_F (MixingManagerTest, SavedChoiceLoadingAndCompliantMics)
{
    save (true, "nd", "M1");
    auto& m = make();
    EXPECT_EQ (active(), std::pair (HT::None, juce::String()));
    // The fallback "unset" tells a missing key from an empty one, so this passes only if the key
    // is still there and its old value "M1" has been overwritten.
    EXPECT_EQ (SettingsFile::getString ("lastActiveMicOrStudioForMixingSN", "unset"), "") << "nd rewrites the serial key empty";

    // The flag is set before the list arrives, so the manager meets the Mic as compliant from the
    // start. It then does not count as present, and even an explicit enable finds nothing to ask
    // for.
    devices.mic ("C1")->compliant = true;
    m.setNewConnectedMicrophoneList ({ "C1" });
    EXPECT_FALSE (m.isMicPresent());
    m.firstHardwareCheckComplete();
    m.enableMixingForMicOrStudioOrDongleOrHeadset();
    EXPECT_TRUE (queue->actions.empty()) << "a compliant Mic never mixes";
}

// The order follows arrival, not the position in the latest list. Traced: A; then A, B; then B
// alone, which drops A; then A comes back behind B, giving B, A although the last list names A
// first.
TEST_F (MixingManagerTest, HeadsetOrderKeepsFirstSeenOrder)
{
    auto& m = make();
    m.setNewConnectedHeadsetList ({ "A" });
    m.setNewConnectedHeadsetList ({ "A", "B" });
    m.setNewConnectedHeadsetList ({ "B" });
    m.setNewConnectedHeadsetList ({ "A", "B" });
    EXPECT_EQ (MixerAndDriverManagementTestAccess::headsetOrder (m), (std::vector<juce::String> { "B", "A" }));

    m.firstHardwareCheckComplete();
    m.enableMixingForMicOrStudioOrDongleOrHeadset();
    // Enabling takes the front of that order, hence code 9 for B and not for A.
    EXPECT_EQ (queue->actions.back(), Action (9, "B")) << "the headset seen first of those still connected";
}

// With mixing enabled but no device saved, the first check does not ask for a lone Mic at once. It
// arms a 3000 ms timer, and the timer's tick makes the choice.
TEST_F (MixingManagerTest, RetryTickEnablesMixingAfterThreeSeconds)
{
    save (true, "", "");
    auto& m = make();
    m.setNewConnectedMicrophoneList ({ "M1" });
    m.firstHardwareCheckComplete();
    EXPECT_TRUE (queue->actions.empty());
    EXPECT_EQ (MixerAndDriverManagementTestAccess::timerInterval (m), 3000);
    EXPECT_EQ (active().first, HT::None);

    // Stops one millisecond short of the interval, then completes it, which pins the delay to
    // exactly 3000 ms on the manual clock.
    clock.advance (2999);
    EXPECT_TRUE (queue->actions.empty());
    clock.advance (1);
    EXPECT_EQ (queue->actions, (std::vector<Action> { { 2, "M1" } }));
    EXPECT_EQ (active(), std::pair (HT::Mic, juce::String ("M1")));
}

// After each completed queue the manager compares the mixer record with its choice and switches
// off a device that should not be mixing. The record here stays on ST2 on purpose, so the
// correction can't succeed and the limit on repeats shows.
TEST_F (MixingManagerTest, EnforcementStopsAfterFourPendingPassesUntilAListResetsIt)
{
    save (true, "studio", "ST1");
    mixing (HT::Studio, "ST2"); // the record names one device at a time: ST1 asked for, ST2 still mixing
    auto& m = make();
    m.setNewConnectedMicStudioList ({ "ST1", "ST2" });
    m.firstHardwareCheckComplete();
    EXPECT_EQ (queue->actions, (std::vector<Action> { { 7, "ST1" } }));

    // Each drain() completes the queue and starts an empty one, so the lists hold one pass each.
    // Passes 0 to 3 queue { 5, "ST2" } again; without the limit a device that ignores the request
    // would be asked forever.
    for (int pass = 0; pass < 4; ++pass)
    {
        drain();
        EXPECT_EQ (queue->actions, (std::vector<Action> { { 5, "ST2" } })) << "pass " << pass;
    }
    drain();
    EXPECT_TRUE (queue->actions.empty()) << "a fifth pass queues nothing";

    // The list is the same as the one given before the first check, so it is the call that resets
    // the count, not a difference in its contents.
    m.setNewConnectedMicStudioList ({ "ST1", "ST2" });
    drain();
    EXPECT_EQ (queue->actions, (std::vector<Action> { { 5, "ST2" } })) << "a list change resets the count";
}

// Switching the Mic off takes the mode from the plug-in altogether, including from the Mix Screen
// that is meant to stay. The pass after the queue completes must notice the empty record and ask
// for the Mix Screen with code 1.
TEST_F (MixingManagerTest, KeptDeviceThatLostItsModeIsAskedAgain)
{
    save (true, "mic", "M1");
    mixing (HT::Mic, "M1");
    auto& m = make();
    m.setNewConnectedMixScreen ("MS1");
    m.setNewConnectedMicrophoneList ({ "M1" });
    m.firstHardwareCheckComplete();
    m.disableMixingForMicAndStudioAndHeadsetAndDongle();
    mixing (HT::None, ""); // the no-mixer request turned the plug-in off
    drain();
    EXPECT_EQ (queue->actions, (std::vector<Action> { { 1, "MS1" } }));

    // Once the record names the chosen device there is nothing left to correct. Asking again here
    // would make each completed queue start another.
    mixing (HT::MixScreen, "MS1");
    drain();
    EXPECT_TRUE (queue->actions.empty()) << "a Mix Screen in its mode is left alone";
}

// Row 13 follows the manager's decision, not the plug-in's record: it is 1 straight after
// enabling, while the record still has to change, and stays 1 when the record catches up.
TEST_F (MixingManagerTest, StudioRowThirteenFollowsMixing)
{
    auto& m = make();
    auto studio = devices.studio ("ST1");
    m.setNewConnectedMicStudioList ({ "ST1" });
    m.firstHardwareCheckComplete();
    m.enableMixingForMicOrStudioOrDongleOrHeadset();
    EXPECT_EQ (studio->rows[13], 1u);
    mixing (HT::Studio, "ST1");
    drain();
    EXPECT_EQ (studio->rows[13], 1u);
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE (m.getActiveMixerControl(), nullptr);
    EXPECT_EQ (m.getActiveMixerControl()->getHardwareType(), HT::Studio);

    // The row drops to 0 in the same call that queues the off request, without waiting for the
    // queue to complete.
    m.disableMixingForMicAndStudioAndHeadsetAndDongle();
    EXPECT_EQ (studio->rows[13], 0u);
    EXPECT_EQ (queue->actions.back(), Action (5, "ST1"));
}

// Removing the mixing Mic would normally lead to events for the listener. Two conditions hold that
// back in different ways: a firmware update keeps the tick going at 1000 ms without acting, while
// sleep ends it.
TEST_F (MixingManagerTest, FirmwareUpdateAndSleepHoldTheTickAndTheDialog)
{
    save (true, "mic", "M1");
    auto& m = make();
    m.setNewConnectedMicrophoneList ({ "M1" });
    m.firstHardwareCheckComplete();
    queue->actions.clear();

    postponement.on = true;
    m.setNewConnectedMicrophoneList ({});
    // The interval is read after each tick, since a timer that ran out during the update would
    // leave the removal unhandled once the update is over.
    for (int tick = 0; tick < 3; ++tick)
    {
        clock.advance (1000);
        EXPECT_EQ (MixerAndDriverManagementTestAccess::timerInterval (m), 1000) << "re-armed at tick " << tick;
    }
    EXPECT_TRUE (queue->actions.empty());
    EXPECT_TRUE (listener.events.empty()) << "no dialog and no removal during a firmware update";
    EXPECT_EQ (MixerAndDriverManagementTestAccess::dialog (m), nullptr);

    // The postponement is lifted first, so sleep alone accounts for the silence. The list is given
    // again to offer the manager a fresh reason to start its timer, and an interval of 0 shows
    // that none is running.
    postponement.on = false;
    m.setSuspended (true);
    m.setNewConnectedMicrophoneList ({});
    clock.advance (1000);
    EXPECT_EQ (MixerAndDriverManagementTestAccess::timerInterval (m), 0) << "asleep, the tick stops";
    EXPECT_TRUE (listener.events.empty());
}

// Both requests must be refused: ST1 is connected but is not a Mic, and M9 is a Mic that is not in
// the list.
TEST_F (MixingManagerTest, SetThisDeviceOnlyForAConnectedMic)
{
    auto& m = make();
    m.setNewConnectedMicrophoneList ({ "M1" });
    m.setNewConnectedMicStudioList ({ "ST1" });
    m.firstHardwareCheckComplete();
    const auto before = active();
    m.setThisDeviceAsActiveMixerClockSource (HT::Studio, "ST1");
    m.setThisDeviceAsActiveMixerClockSource (HT::Mic, "M9");
    EXPECT_EQ (active(), before);
}

/** The manager over a recording queue and a simulated Studio on the bus, its device object opened
    and filed as the registry would. */
class StudioOnTheBusWhileMixing : public ::testing::Test, private IWinUsbDeviceInterfaceProvider
{
protected:
    // The fixture is itself the manager's device provider, so the Studio is opened and filed
    // before a manager exists that could ask for it. The settings keys are removed first to keep
    // an earlier test's choice from being replayed.
    void SetUp() override
    {
        MacDriverSettingsTestAccess::reset();
        for (auto key : { "micOrStudioMixingEnabledByUser", "lastActiveHWTypeForMixing", "lastActiveMicOrStudioForMixingSN" })
            SettingsFile::remove (key);
        studio.open();
        studio.file();
        auto q = std::make_unique<RecordingActionQueue>();
        // The raw pointer is taken before the move. The manager owns the queue from then on, so
        // this pointer is good for as long as the manager is.
        queue = q.get();
        manager = std::make_unique<MixerAndDriverManagement> (nullptr, nullptr, nullptr, std::move (q), std::make_unique<FakeMixerFactory>());
        manager->setDeviceInterfaceProvider (this);
    }
    void TearDown() override
    {
        // The manager goes first because it holds this fixture as its provider and may reach the
        // Studio through it.
        manager.reset();
        MacDriverSettingsTestAccess::reset();
    }

    /** Row 13 as the device holds it once the device thread's writes went out. */
    unsigned rowThirteenOnTheDevice()
    {
        // Ticks the device side so that pending writes go out, then reads the simulated Studio and
        // not the device object, which proves that the value crossed the bus.
        EXPECT_TRUE (studio.tick (8));
        return studio.studio->deviceValue (StudioDeviceAccess::row (*studio.device, 13).address);
    }

    StudioOnBus studio;
    RecordingActionQueue* queue = nullptr;
    std::unique_ptr<MixerAndDriverManagement> manager;

private:
    std::shared_ptr<MicParameterInterface> getMicParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<MicParameterInterface> getMicStudioParameterInterfaceForSN (const juce::String& serial) override
    {
        // Serials other than the simulated Studio's get a null pointer, as do the other lookups
        // here, so the manager can reach this one device and no more.
        return serial == "STU0001" ? studio.device : nullptr;
    }
    std::shared_ptr<HeadsetParameterInterface> getHeadsetParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<HeadsetParameterInterface> getDongleParameterInterfaceForHeadsetSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<MixParameterInterface> getMixParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<MixParameterInterface> getMixScreenParameterInterface() override { return nullptr; }
};

TEST_F (StudioOnTheBusWhileMixing, RowThirteenIsOneWhileItMixesAndZeroOnceMixingIsOff)
{
    // Makes sure the row maps to a real address; without one the readings below would say nothing
    // about row 13.
    ASSERT_NE (StudioDeviceAccess::row (*studio.device, 13).address, 0u);
    EXPECT_EQ (rowThirteenOnTheDevice(), 0u);
    manager->setNewConnectedMicStudioList ({ "STU0001" });
    manager->firstHardwareCheckComplete();
    manager->enableMixingForMicOrStudioOrDongleOrHeadset();
    EXPECT_EQ (queue->actions.back().second, "STU0001");
    // The plug-in takes the Studio's mode and the queue completes.
    gCurrentMixerHardwareType = HardwareType::Studio;
    // The recording queue carries nothing out, so the test writes the mixer record itself. Record
    // and pending flag are set before the completion call, because the manager examines the record
    // in that call.
    gCurrentMixerDeviceSN = "STU0001";
    queue->pending = false;
    manager->allDriverProfileActionsComplete();
    EXPECT_EQ (rowThirteenOnTheDevice(), 1u);

    manager->disableMixingForMicAndStudioAndHeadsetAndDongle();
    EXPECT_EQ (rowThirteenOnTheDevice(), 0u);
}

} // namespace olvex::test
