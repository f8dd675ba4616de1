/*
 * Tests when the firmware gate is closed and what its watchdog does when it stays closed, on a
 * clock moved by hand. The fixture passes itself to the gate as its collaborators and connection
 * manager, so the gate's calls land in the fixture's counters and its questions are answered from
 * the fixture's flags. The watchdog tests set up a record, arm the gate, then advance the clock to
 * run the ticks.
 */
#include "diagnostics/OlvexLog.h"
#include "support/ManualClock.h"
#include "usb/FirmwareGateWatchdog.h"

#include <gtest/gtest.h>

#include <thread>

using namespace olvex;

namespace
{
/** What the gate tells the firmware work, and the connection manager's own firmware work. */
struct FirmwareRecorder : IRegistryFirmwareCollaborator, IFirmwareActivity, ISettledDeviceBringUp
{
    bool isFirmwareUpdateInProgress() const override { return managerBusy; }
    bool isFirmwareDialogOpen() override { return dialogOpen; }
    void pushFirmwareDeviceStatus (const juce::String& serial, const juce::String& family, FirmwareDeviceUiState state,
                                   const juce::String& detail) override
    {
        failed.add (serial + " " + family + " " + juce::String ((int) state) + " " + detail);
    }
    void advanceFirmwareFlashQueue() override { ++queueAdvances; }
    void bringUpSettledDevices() override { ++bringUps; }

    bool managerBusy = false, dialogOpen = false;
    juce::StringArray failed;
    int queueAdvances = 0, bringUps = 0;
};

class FirmwareGateTest : public ::testing::Test, protected FirmwareRecorder
{
protected:
    void SetUp() override
    {
        OlvexLog::start();
        gate.setConnectionManager (this);
    }
    void TearDown() override { OlvexLog::shutdown(); }

    void startFlash (const juce::String& serial, ReadinessState state)
    {
        auto& record = readiness[serial];
        record.state = state;
        record.hardwareType = HardwareType::Mix;
        record.stateSinceMs = clock.nowMs();
    }

    static int countOf (const juce::String& text)
    {
        const auto log = OlvexLog::logFileAt (0).loadFileAsString();
        int n = 0;
        // indexOf returns -1 when nothing more is found, which ends the loop, and a log that
        // cannot be read counts as 0. The search is case-sensitive and covers the whole file, so
        // matching lines from an earlier test would be counted too.
        for (int i = log.indexOf (text); i >= 0; i = log.indexOf (i + 1, text))
            ++n;
        return n;
    }

    test::ManualClock clock;
    DeviceReadinessRegistry readiness;
    // Declared after readiness because it is given that registry: members are built in order and
    // destroyed in reverse, so the registry outlives the gate.
    FirmwareGateWatchdog gate { readiness, *this, *this }; // reports to this fixture
};
} // namespace

TEST_F (FirmwareGateTest, GateFollowsRecordsFlagsAndTheConnectionManager)
{
    EXPECT_FALSE (gate.isFirmwareUpdateInProgress());
    readiness["A"].state = ReadinessState::ReadyDeferred;
    EXPECT_FALSE (gate.isFirmwareUpdateInProgress());
    readiness["B"].state = ReadinessState::AwaitingConfirm;
    EXPECT_TRUE (gate.isFirmwareUpdateInProgress());

    bool seenElsewhere = false;
    std::thread other ([&] { seenElsewhere = gate.isFirmwareUpdateInProgressFromAnyThread(); });
    // The join has to come before seenElsewhere is read, since it is a plain bool written by the
    // other thread.
    other.join();
    EXPECT_TRUE (seenElsewhere);

    readiness.remove ("B");
    gate.firmwareConfirmationShowing = true;
    EXPECT_TRUE (gate.isFirmwareUpdateInProgress());
    gate.firmwareConfirmationShowing = false;
    managerBusy = true;
    EXPECT_TRUE (gate.isFirmwareUpdateInProgress());
    managerBusy = false;
    EXPECT_FALSE (gate.isFirmwareUpdateInProgress());
    EXPECT_FALSE (gate.isFirmwareUpdateInProgressFromAnyThread());

    gate.arm();
    EXPECT_FALSE (gate.firmwareWatchdogArmed) << "an open gate is not watched";
}

TEST_F (FirmwareGateTest, AStalledFlashFailsAtSixtySeconds)
{
    startFlash ("M1", ReadinessState::PostReset);
    DeviceReadinessRegistry::noteFirmwareProgress ("M1");
    clock.advance (1000);
    readiness["M1"].stateSinceMs = clock.nowMs(); // entered PostReset after its last pulse
    gate.arm();
    ASSERT_TRUE (gate.firmwareWatchdogArmed);

    // Ticks are 5 s apart, so 59999 ms covers eleven of them, the last at 55 s. The missing
    // millisecond brings the twelfth, where the time since stateSinceMs reaches 60 s.
    clock.advance (59999);
    EXPECT_TRUE (failed.isEmpty()) << "an older pulse does not shorten the time";
    clock.advance (1); // the twelfth tick, at 60 s
    ASSERT_EQ (failed.size(), 1);
    EXPECT_EQ (failed[0], "M1 Mix 5 watchdog: no progress for 60 s");
    EXPECT_EQ (readiness.find ("M1"), nullptr);
    EXPECT_EQ (queueAdvances, 1);
    EXPECT_FALSE (gate.firmwareWatchdogArmed) << "the gate opened, the watchdog stops";
}

TEST_F (FirmwareGateTest, AFlashThatPulsesIsNeverFailed)
{
    startFlash ("M2", ReadinessState::Updating);
    gate.arm();
    // Ten minutes pass with stateSinceMs unchanged, so the age of the state alone would have
    // failed this flash at 60 s. A pulse every 4 s keeps restarting the time.
    for (int s = 0; s < 600; s += 4)
    {
        DeviceReadinessRegistry::noteFirmwareProgress ("M2");
        clock.advance (4000);
    }
    EXPECT_TRUE (failed.isEmpty());
    EXPECT_EQ (countOf ("gate stuck"), 0) << "a running flash is activity";
    EXPECT_TRUE (gate.firmwareWatchdogArmed);
}

TEST_F (FirmwareGateTest, AGateStuckWithNothingActiveIsReportedOncePerArming)
{
    readiness["S1"].state = ReadinessState::AwaitingConfirm;
    gate.firmwareConfirmationShowing = true;
    gate.arm();
    clock.advance (3600 * 1000);
    EXPECT_EQ (countOf ("gate stuck"), 0) << "the dialog on screen is activity";

    gate.firmwareConfirmationShowing = false;
    // The stuck time runs from the end of the activity, not from arm(): one tick short of stuckMs
    // is still quiet, and the next tick reports.
    clock.advance (FirmwareGateWatchdog::stuckMs - FirmwareGateWatchdog::tickMs);
    EXPECT_EQ (countOf ("gate stuck"), 0);
    clock.advance (FirmwareGateWatchdog::tickMs);
    EXPECT_EQ (countOf ("firmware: gate stuck with no active update: registry={S1=AwaitingConfirm} udcmFw=0"), 1);
    clock.advance (FirmwareGateWatchdog::stuckMs * 2);
    // The longer search text matters here: the report leaves two lines in the log, and plain "gate
    // stuck" would match both.
    EXPECT_EQ (countOf ("firmware: gate stuck"), 1) << "once per arming";
    EXPECT_EQ (countOf ("Firmware update gate stuck with no active update"), 1) << "and one diagnostic event";

    readiness.remove ("S1");
    clock.advance (FirmwareGateWatchdog::tickMs);
    EXPECT_FALSE (gate.firmwareWatchdogArmed);
    EXPECT_GE (bringUps, 1);
}
