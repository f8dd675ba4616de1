/*
 * Tests one Studio device object against a simulated Studio, from the opening handshake through
 * single exchanges, bring-up and the tick schedule to recovery. The usual path is rig.open() for
 * the handshake, rig.file() to read the parameter rows and start the ticks, and rig.tick() to move
 * the device on. Page setters change a row and mark it pending for a later write pass, while
 * commands and registry writes go out between ticks. The fixtures clear the simulator's records
 * after their own setup, so the numbers in a test cover its own traffic.
 */
#include "DeviceTestSupport.h"
#include "StudioTestSupport.h"

#include "devices/StudioOutgoingEncoderActionManager.h"
#include "diagnostics/OlvexLog.h"
#include "support/MessageLoop.h"
#include "usb/DeviceReportLines.h"
#include "usb/UsbDeviceFactory.h"

#include <gtest/gtest.h>

#include <bit>

using namespace olvex;
using olvex::test::StudioDeviceAccess;
using olvex::test::LogSession;
using olvex::test::ReportsOn;
using olvex::test::StudioOnBus;
using olvex::test::logLines;

namespace
{
// Gives the 32-bit pattern of a float, for rows the simulator stores as words; 2.5f becomes
// 0x40200000.
unsigned bitsOf (float f) { return std::bit_cast<unsigned> (f); }

// Picks the rebuild attempts out of the recovery log. The back-off test counts these lines to tell
// on which tick an attempt was made.
juce::StringArray rebuildLines()
{
    juce::StringArray lines;
    for (const auto& line : logLines ("usb-recovery"))
        if (line.contains (": rebuild "))
            lines.add (line);
    return lines;
}

// Compares whole lines, so an entry with more text before or after it does not count as found.
bool hasLine (const std::vector<juce::String>& lines, const juce::String& text)
{
    return std::find (lines.begin(), lines.end(), text) != lines.end();
}

} // namespace

//==============================================================================
TEST (StudioHandshake, ReadsTheInfoBlockAndSelectsTheAlternateSetting)
{
    StudioOnBus rig;
    auto& studio = rig.open();

    ASSERT_NO_FATAL_FAILURE (test::expectCompletedHandshake (studio, *rig.studio, "1.2.3 BUILD 125", 125, "STU0001"));
    EXPECT_FALSE (studio.firmwareUpdateRequestedByDevice());
    EXPECT_FALSE (StudioDeviceAccess::threadRunning (studio)) << "the registry starts it";
}

// The USB serial gives way only if it is the placeholder and the info block offers a usable one. A
// real USB serial such as USB42 is kept even though the block's OTHER would be acceptable.
TEST (StudioHandshake, PlaceholderSerialIsReplacedOnlyByAUsableInfoSerial)
{
    const test::InfoSerialCase cases[] = {
        { "####", { 'R', 'E', 'A', 'L', '1' }, "REAL1" },
        { "####", { 'R', 0x90, 'X' }, "####" },    // not ASCII: both serials stay
        { "####", { 'a', '/', 'b' }, "####" },     // not a serial the scanner would take
        { "USB42", { 'O', 'T', 'H', 'E', 'R' }, "USB42" },
    };
    for (const auto& c : cases)
    {
        StudioOnBus rig (test::withInfoSerial (sim::SimStudio::defaults(), c.usbSerial, c.infoSerial));
        auto& studio = rig.open();
        EXPECT_EQ (studio.getSerialNumber(), c.expected);
        // Checked in each case to show that a rejected info serial does not spoil the rest of the
        // handshake.
        EXPECT_EQ (studio.getFirmwareString(), "1.2.3 BUILD 125");
    }
}

TEST (StudioHandshake, FailedStepsMarkTheDeviceWithTheirText)
{
    auto wrongHeader = sim::SimStudio::defaults();
    wrongHeader.infoHeader = 0x12;
    auto cutBlock = sim::SimStudio::defaults();
    cutBlock.infoReplyBytes = 20;

    // The first case sends all 512 bytes with a wrong header and the second stops after 20 bytes,
    // so the text has to name a different cause for each. In both the build stays 0, because
    // nothing from the block was taken over.
    const std::pair<sim::SimMic::Options, const char*> cases[] = {
        { wrongHeader, "app info read failed: info header 0x12 (512 bytes), err 0" },
        { cutBlock, "app info read failed: info read (20 bytes), err 0" },
    };
    for (const auto& [options, text] : cases)
    {
        StudioOnBus rig (options);
        auto& studio = rig.open();
        EXPECT_TRUE (studio.connectionFailed);
        EXPECT_EQ (studio.lastErrorText, text);
        EXPECT_EQ (studio.getFirmwareBuild(), 0);
    }
}

TEST (StudioHandshake, FlashRequestIsRecordedNotFlashedAndTheFactoryMakesStudios)
{
    OlvexMicStudioUsbDevice::registerWithFactory();
    auto o = sim::SimStudio::defaults();
    // The word is little-endian: 0x0701 puts 0x01 into byte 24 and 0x07 into byte 25, which is
    // where the profile version 7 below comes from.
    o.updateRequest = 0x0701; // byte 24: flash me; byte 25: profile version 7
    StudioOnBus rig (o);

    // The rig is not opened here. The factory builds its own device on the simulator's path and
    // completes the handshake while doing so, which is why the results can be read straight away.
    auto made = UsbDeviceFactory::create (UsbDeviceId::Studio, rig.studio->devicePath(), "STU0001", nullptr);
    auto* studio = dynamic_cast<OlvexMicStudioUsbDevice*> (made.get());
    ASSERT_NE (studio, nullptr);
    EXPECT_FALSE (studio->connectionFailed) << studio->lastErrorText;
    EXPECT_TRUE (studio->firmwareUpdateRequestedByDevice());
    EXPECT_EQ (studio->getProfileVersionOnDevice(), 7);
    EXPECT_EQ (rig.studio->chunksReceived(), 0);
    EXPECT_NE (dynamic_cast<IRegistryStudioDevice*> (made.get()), nullptr);
}

//==============================================================================
class StudioExchange : public ::testing::Test
{
protected:
    // The handshake's own writes are cleared, so written() begins with the first exchange of the
    // test.
    void SetUp() override
    {
        ASSERT_FALSE (rig.open().connectionFailed);
        rig.studio->clearWritten();
    }

    StudioOnBus rig;
};

TEST_F (StudioExchange, SetSendsTheWordsAndConfirmsByReading)
{
    EXPECT_TRUE (rig.device->usbSetParameter (0x1400, 2));
    const auto written = rig.studio->written();
    ASSERT_EQ (written.size(), 2u);
    // Words go out little-endian. 0xA4 in the top byte over address 0x1400 makes 0xA4001400, sent
    // as 00 14 00 A4 and followed by the value 2. The read that confirms it carries 0xA3 and no
    // value, so it is 4 bytes long.
    EXPECT_EQ (written[0], (sim::Bytes { 0x00, 0x14, 0x00, 0xA4, 0x02, 0x00, 0x00, 0x00 }));
    EXPECT_EQ (written[1], (sim::Bytes { 0x00, 0x14, 0x00, 0xA3 }));
    EXPECT_EQ (rig.studio->deviceValue (0x1400), 2u);

    rig.studio->staleRepliesFor (0x1100, 1);
    EXPECT_TRUE (rig.device->usbSetParameter (0x1100, 9)) << "one stale confirmation is skipped";
    // The stale reply is read past; the set itself is not sent a second time.
    EXPECT_EQ (rig.studio->setCount (0x1100), 1);
}

// The simulator takes the set but keeps 3, so the confirmation never matches 4 and the set is
// repeated until ten have gone out. The report goes to both the device list and the USB list, with
// the address in decimal: 0x409 appears as 1033.
TEST_F (StudioExchange, AValueThatDoesNotStickIsTriedTenTimesThenReported)
{
    ReportsOn reports;
    rig.studio->setDeviceValue (0x409, 3);
    rig.studio->valueDoesNotStick (0x409);

    EXPECT_FALSE (rig.device->usbSetParameter (0x409, 4));
    EXPECT_EQ (rig.studio->setCount (0x409), 10);
    const auto text = juce::String ("Failed to write studio parameter: ") + juce::String (0x409) + " to device with value: 4";
    EXPECT_TRUE (hasLine (deviceInfoOutputItems.copy(), text));
    EXPECT_TRUE (hasLine (usbInfoOutputItems.copy(), text));
}

// Failure travels in the return value, so a caller has to compare it with 32600. Three stale
// replies are skipped to reach the right one; with four the read gives up, although the row still
// holds 77.
TEST_F (StudioExchange, GetAndStatusFailInBand)
{
    rig.studio->setDeviceValue (0x700, 77);
    rig.studio->emptyReads (1);
    EXPECT_EQ (rig.device->usbGetParameter (0x700), 32600u) << "the Studio has one failure value";
    rig.studio->staleRepliesFor (0x700, 3);
    EXPECT_EQ (rig.device->usbGetParameter (0x700), 77u);

    EXPECT_TRUE (rig.device->usbGetStatus());
    rig.studio->setStatusReplyBytes (500);
    EXPECT_FALSE (rig.device->usbGetStatus()) << "only a whole status reply counts";

    rig.studio->staleRepliesFor (0x700, 4);
    EXPECT_EQ (rig.device->usbGetParameter (0x700), 32600u);
}

//==============================================================================
TEST (StudioFiling, BringUpReadsEveryRowAndTheStatusThenTicksEvery35Ms)
{
    // The device's state is put in place before open() and file(), because bring-up reads each row
    // a single time and the checks below expect these values from that read.
    StudioOnBus rig;
    rig.studio->setDeviceValue (0x1300, 1);
    rig.studio->setDeviceFloat (0x400, 0.6f);
    rig.studio->setDeviceValue (0x10303, bitsOf (2.5f)); // headphone side 1, band 0, gain
    rig.studio->setMeters ({ 0.25f });
    rig.studio->setNoiseSpectrum ({ -60.0f });
    rig.studio->setInputSpectrum ({ -6.0f });
    rig.open();
    rig.file();

    auto& studio = *rig.device;
    EXPECT_EQ (StudioDeviceAccess::table (studio).size(), 258u);
    // A count of exactly 1 rules out both a skipped row and a repeated read among the 258.
    for (const auto& [index, row] : StudioDeviceAccess::table (studio).snapshot())
        ASSERT_EQ (rig.studio->getCount (row.address), 1) << "row " << index;
    EXPECT_EQ (studio.getRowValue (8), 1u);
    EXPECT_EQ (studio.getParameterF (MicAudioParameters::HeadphoneLevel), 0.6f);
    EXPECT_EQ (studio.getParameterF (MicAudioParameters (187)), 2.5f);
    EXPECT_EQ (studio.getMeterData()[0], 0.25f) << "the bring-up's status read";
    EXPECT_EQ (studio.getNoiseSpectrum()[0], -60.0f);
    EXPECT_EQ (studio.getInputSpectrum()[0], -6.0f);
    EXPECT_EQ (StudioDeviceAccess::tickPeriodMs (studio), 35);
    // This one request belongs to bring-up. Ticks 4 and 6 below therefore raise the count to 2 and
    // 3, while tick 5 leaves it alone.
    EXPECT_EQ (rig.studio->statusRequests (0), 1);

    // The write pass and the status read first run on the fourth tick, then every second one;
    // the encoder is polled on every tick.
    rig.studio->clearWritten();
    studio.setParameterU (MicAudioParameters (1), 5);
    EXPECT_TRUE (rig.studio->written().empty()) << "setters never touch USB";
    ASSERT_TRUE (rig.tick (3));
    EXPECT_EQ (rig.studio->setCount (0x1100), 0);
    EXPECT_EQ (rig.studio->encoderPolls(), 3);
    ASSERT_TRUE (rig.tick());
    EXPECT_EQ (rig.studio->deviceValue (0x1100), 5u);
    EXPECT_EQ (rig.studio->statusRequests (0), 2);
    ASSERT_TRUE (rig.tick());
    EXPECT_EQ (rig.studio->statusRequests (0), 2);
    ASSERT_TRUE (rig.tick());
    EXPECT_EQ (rig.studio->statusRequests (0), 3);
    EXPECT_EQ (rig.studio->encoderPolls(), 6);
}

// Bring-up stops once rows 0 and 1 (0x800 and 0x1100) have gone unanswered: 0x700 is not asked for
// and row 8 stays 0. Otherwise a dead device would cost a failed read for each of the 258 rows.
TEST (StudioFiling, ASilentDeviceIsAskedForTwoRowsOnly)
{
    StudioOnBus rig;
    rig.open();
    rig.studio->emptyReads (0);
    rig.file();

    EXPECT_EQ (rig.studio->getCount (0x800), 1);
    EXPECT_EQ (rig.studio->getCount (0x1100), 1);
    EXPECT_EQ (rig.studio->getCount (0x700), 0);
    EXPECT_EQ (rig.device->getRowValue (8), 0u);
}

TEST (StudioFiling, RegistryRowWritesGoOutBeforeTheNextTickEvenWhenUnchanged)
{
    StudioOnBus rig;
    rig.open();
    rig.file();
    IRegistryStudioDevice& contract = *rig.device;

    contract.storeAndSendRow (12, 0);  // equal to what the device holds: sent all the same
    contract.storeAndSendRow (13, 1);
    EXPECT_EQ (contract.getRowValue (13), 1u) << "stored at once";
    // Row 13 was queued last, so its write is the one to wait for. The check on row 12 relies on
    // the two going out in order.
    ASSERT_TRUE (test::eventually ([&] { return rig.studio->setCount (0x600) == 1; }));
    EXPECT_EQ (rig.studio->setCount (0x1400), 1);
    EXPECT_EQ (rig.studio->deviceValue (0x600), 1u);
    // The clock has not moved, so the rows were sent as queued work and not by a write pass.
    EXPECT_EQ (StudioDeviceAccess::ticksRun (*rig.device), 0);
}

TEST (StudioFiling, DirectRowWritesAreRecordedOnlyOnceConfirmed)
{
    StudioOnBus rig;
    rig.open();
    rig.file();
    IRegistryStudioDevice& contract = *rig.device;

    unsigned value = 99;
    EXPECT_FALSE (contract.getRowValueForAddress (0xFFFFF0, value));
    EXPECT_EQ (value, 99u) << "an address no row carries reads nothing";

    rig.studio->failSetsFor (0x1400);
    // Unlike storeAndSendRow, this leaves the stored value alone until the device confirms it, and
    // a failure is not left pending for a later pass. finishQueuedCommands waits for the device
    // thread, so the row is not read while the write is still under way.
    contract.sendRowValue (12, 1);
    ASSERT_TRUE (contract.finishQueuedCommands (5000));
    EXPECT_EQ (contract.getRowValue (12), 0u) << "a failed write is not taken for done";
    EXPECT_FALSE (StudioDeviceAccess::row (*rig.device, 12).pending);

    rig.studio->failSetsFor (0x1400, false);
    contract.sendRowValue (12, 1);
    ASSERT_TRUE (contract.finishQueuedCommands (5000));
    EXPECT_EQ (contract.getRowValue (12), 1u);
    EXPECT_EQ (rig.studio->deviceValue (0x1400), 1u);
    ASSERT_TRUE (contract.getRowValueForAddress (0x1400, value));
    EXPECT_EQ (value, 1u);
    EXPECT_EQ (StudioDeviceAccess::ticksRun (*rig.device), 0) << "sent before the next tick";
}

//==============================================================================
class StudioTicking : public ::testing::Test
{
protected:
    // Two ticks are used up here because the first write pass falls on the fourth. From then on
    // each pair of ticks holds one pass: 3 and 4, then 5 and 6, and so on. A test that ticks an
    // odd number of times shifts which half of the pair has it, but pass() still covers one.
    void SetUp() override
    {
        ASSERT_FALSE (rig.open().connectionFailed);
        rig.device->addListener (&listener);
        rig.file();
        ASSERT_TRUE (rig.tick (2)); // the countdown: every second tick from the fourth on
        rig.studio->clearCounts();
    }

    // The listener is declared after the rig and so is destroyed before it. The device has to let
    // go of it here, or it would be left with a pointer to a dead object.
    void TearDown() override { rig.device->removeListener(); }

    /** Two ticks, one of which runs a write pass, and the deliveries of both. */
    bool pass()
    {
        if (! rig.tick (2))
            return false;
        // Calls to the listener and the router arrive through the message loop and would not be
        // seen without running it.
        test::pumpMessageLoop (5);
        return true;
    }

    StudioOnBus rig;
    test::VolatileListener listener;
};

// Two sets between passes become one write of the last value, 0.5. Once that is confirmed, setting
// 0.5 again sends nothing, whereas row 0 (0x800) is written after each set and reaches a count of
// 2. In the cases where nothing is sent the pending mark is still cleared, so the row does not
// linger.
TEST_F (StudioTicking, PageWritesAreSentOnceWithTheLastValueAndReadBack)
{
    rig.device->setParameterF (LightingTabParameters (257), 0.25f);
    rig.device->setParameterF (LightingTabParameters (257), 0.5f);
    rig.device->setParameterU (MicAudioParameters (0), 0); // a poll-back row: always written
    ASSERT_TRUE (pass());
    EXPECT_EQ (rig.studio->setCount (0x701), 1);
    EXPECT_EQ (rig.studio->deviceFloat (0x701), 0.5f);
    EXPECT_EQ (rig.studio->setCount (0x800), 1);
    EXPECT_TRUE (StudioDeviceAccess::row (*rig.device, 257).sentOnce);
    EXPECT_FALSE (StudioDeviceAccess::row (*rig.device, 257).pending);

    // The same confirmed value is not sent again; a poll-back row is.
    rig.device->setParameterF (LightingTabParameters (257), 0.5f);
    rig.device->setParameterU (MicAudioParameters (0), 0);
    ASSERT_TRUE (pass());
    EXPECT_EQ (rig.studio->setCount (0x701), 1);
    EXPECT_EQ (rig.studio->setCount (0x800), 2);
    EXPECT_FALSE (StudioDeviceAccess::row (*rig.device, 257).pending);
    // Values confirmed after the page's own writes are not reported as changes, so a page does not
    // hear its own edits back.
    EXPECT_EQ (listener.calls, 0);

    // A row the Studio does not have is kept but never sent.
    rig.device->setParameterU (MicAudioParameters (14), 3);
    ASSERT_TRUE (pass());
    EXPECT_EQ (rig.studio->setCount (0), 0);
    EXPECT_FALSE (StudioDeviceAccess::row (*rig.device, 14).pending);
}

// A pass works through the pending rows in order and ends at the first failed write, so row 4 is
// not tried behind row 1 and 0x700 is not read. Both rows keep their value and their mark, and the
// next pass delivers 5 and 6 without the page doing anything.
TEST_F (StudioTicking, AFailedWriteStaysPendingAndGoesOutOnTheNextPass)
{
    rig.studio->failSetsFor (0x1100);
    rig.device->setParameterU (MicAudioParameters (1), 5);  // 0x1100 fails
    rig.device->setParameterU (MicAudioParameters (4), 6);  // 0x1200, behind it
    ASSERT_TRUE (pass());
    EXPECT_TRUE (StudioDeviceAccess::row (*rig.device, 1).pending);
    EXPECT_TRUE (StudioDeviceAccess::row (*rig.device, 4).pending);
    EXPECT_EQ (rig.studio->setCount (0x1200), 0);
    EXPECT_EQ (rig.studio->getCount (0x700), 0) << "the pass ends at the failure";

    rig.studio->failSetsFor (0x1100, false);
    ASSERT_TRUE (pass());
    EXPECT_EQ (rig.studio->deviceValue (0x1100), 5u);
    EXPECT_EQ (rig.studio->deviceValue (0x1200), 6u);
    EXPECT_FALSE (StudioDeviceAccess::row (*rig.device, 1).pending);
}

// Here the transfer works but the device keeps 3, which is not the same as a failed write. After
// ten tries the row takes over 3 in place of 40, its mark is cleared and the listener is told. If
// the row stayed pending, further sets would go out on the next pass.
TEST_F (StudioTicking, AValueTheDeviceRefusesBecomesTheDevicesValue)
{
    rig.studio->setDeviceValue (0x409, 3);
    rig.studio->valueDoesNotStick (0x409);
    rig.device->setParameterU (MicAudioParameters (17), 40);
    ASSERT_TRUE (pass());
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return listener.calls > 0; }));
    EXPECT_EQ (rig.device->getParameterU (MicAudioParameters (17)), 3u);
    EXPECT_FALSE (StudioDeviceAccess::row (*rig.device, 17).pending);
    EXPECT_EQ (rig.studio->setCount (0x409), 10) << "not hammered again on later passes";
    ASSERT_TRUE (pass());
    EXPECT_EQ (rig.studio->setCount (0x409), 10);
}

TEST_F (StudioTicking, DeviceChangesReachTheListenerAndTheHeadphoneLevelTheRouter)
{
    test::StudioActionsRecorder actions;
    rig.device->setOutgoingActions (&actions);

    rig.studio->setDeviceValue (0x800, 2);
    // The pass reads row 0 back from the device, and the difference from the stored value is what
    // leads to the listener call. A change to this row must not reach the router, which hears
    // about the headphone level.
    ASSERT_TRUE (pass());
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return listener.calls > 0; }));
    EXPECT_TRUE (listener.onMessageThread);
    EXPECT_EQ (rig.device->getParameterU (MicAudioParameters (0)), 2u);
    EXPECT_TRUE (actions.hpLevels.empty());

    rig.studio->setDeviceFloat (0x400, 0.8f);
    ASSERT_TRUE (pass());
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! actions.hpLevels.empty(); }));
    EXPECT_EQ (actions.hpLevels, std::vector<float> { 0.8f });

    // A page write of the headphone level moves the listening-device slider at once.
    rig.device->setParameterF (MicAudioParameters::HeadphoneLevel, 0.4f);
    rig.device->setParameterF (LightingTabParameters (257), 0.9f);
    // No tick lies between the two writes and this check, so the slider is moved inside the
    // setter. The single entry also shows that the write to row 257 left the slider alone.
    EXPECT_EQ (actions.sliderLevels, std::vector<float> { 0.4f });
}

TEST_F (StudioTicking, MetersAndSpectraFollowTheStatusReads)
{
    rig.studio->setMeters ({ 0.1f, 0.2f, 0.3f });
    rig.studio->setNoiseSpectrum ({ -70.0f });
    rig.studio->setInputSpectrum ({ -3.0f });
    ASSERT_TRUE (pass());
    EXPECT_EQ (rig.device->getMeterData()[2], 0.3f);
    EXPECT_EQ (rig.device->getNoiseSpectrum()[0], -70.0f);
    EXPECT_EQ (rig.device->getInputSpectrum()[0], -3.0f);

    // A 100-byte reply is dropped as a whole. Meter 0 therefore stays at 0.1 from the pass before
    // and does not become 0.9.
    rig.studio->setStatusReplyBytes (100);
    rig.studio->setMeters ({ 0.9f });
    ASSERT_TRUE (pass());
    EXPECT_EQ (rig.device->getMeterData()[0], 0.1f) << "a short reply keeps the last records";
}

TEST_F (StudioTicking, CommandsOfThePagesAreCarriedOutByTheDeviceThread)
{
    rig.device->performCommand (MicAudioCommands::SaveNoiseSpectrum);
    rig.device->performCommand (static_cast<MicAudioCommands> (1));
    // Commands do not wait for a tick, so the test watches the simulator here and leaves the clock
    // alone.
    ASSERT_TRUE (test::eventually ([&] { return rig.studio->noiseSnapshots() == 1; }));

    rig.device->setMuteStateFromAppUI (true);
    ASSERT_TRUE (test::eventually ([&] { return rig.studio->deviceValue (0x200) == 1u; }));

    // A mute write that fails is written on the next pass.
    rig.studio->failSetsFor (0x200);
    // The count is taken before the mute changes. Waiting for it to rise and then settling makes
    // sure the failing write is over before the fault is lifted. Otherwise that first write might
    // succeed, and the retry by the pass would go untested.
    const int attempts = rig.studio->outAttempts();
    rig.device->setMuteStateFromAppUI (false);
    ASSERT_TRUE (test::eventually ([&] { return rig.studio->outAttempts() > attempts; }));
    ASSERT_TRUE (rig.settle());
    EXPECT_EQ (rig.studio->deviceValue (0x200), 1u);
    rig.studio->failSetsFor (0x200, false);
    ASSERT_TRUE (pass());
    EXPECT_EQ (rig.studio->deviceValue (0x200), 0u);
}

//==============================================================================
class StudioEncoder : public StudioTicking
{
protected:
    // The level starts at 10 and is written to the device, so both sides agree before the first
    // turn and the steps in the tests can be added up by hand.
    void SetUp() override
    {
        StudioTicking::SetUp();
        rig.device->setParameterF (MicAudioParameters::HeadphoneLevel, 10.0f);
        ASSERT_TRUE (pass());
    }

    /** One tick (one encoder poll) and its deliveries on the message thread. */
    void poll()
    {
        ASSERT_TRUE (rig.tick());
        test::pumpMessageLoop (5);
    }

    float headphoneLevel() { return rig.device->getParameterF (MicAudioParameters::HeadphoneLevel); }
};

TEST_F (StudioEncoder, TurnsMoveTheHeadphoneLevelUnlessAPageTakesThem)
{
    // Steps are added to the level: 10 + 2 = 12, and then 0xFF has to be read as signed, giving 12
    // - 1 = 11. Read as unsigned it would add 255.
    rig.studio->turnEncoder (2);
    poll();
    EXPECT_EQ (headphoneLevel(), 12.0f);
    rig.studio->turnEncoder (-1); // step byte 0xFF
    poll();
    EXPECT_EQ (headphoneLevel(), 11.0f);
    ASSERT_TRUE (pass());
    EXPECT_EQ (rig.studio->deviceFloat (0x400), 11.0f) << "and the level is written";

    // Routed through the encoder manager: the Studio mixer's listener (HardwareType 3) comes
    // before the Mix's (1).
    struct Turns : StudioOutgoingEncoderActionManager::EncoderTurnListener
    {
        void studioEncoderTurnOccurred (float const& s) override { steps.push_back (s); }
        void studioHPVolumeChangeFromOutsideApp (float const&) override {}
        void updateListeningDeviceSlider (float const&) override {}
        std::vector<float> steps;
    } studioPage, mixPage;
    StudioOutgoingEncoderActionManager manager;
    // The Mix listener is added first, so the Studio's precedence cannot come from the order of
    // registration.
    manager.addOutgoingEncoderTurnActionListener (&mixPage, HardwareType::Mix);
    manager.addOutgoingEncoderTurnActionListener (&studioPage, HardwareType::Studio);
    rig.device->setOutgoingActions (&manager);
    const int callsBefore = listener.calls;

    rig.studio->turnEncoder (3);
    poll();
    EXPECT_EQ (studioPage.steps, std::vector<float> { 3.0f });
    EXPECT_TRUE (mixPage.steps.empty());
    EXPECT_EQ (headphoneLevel(), 11.0f) << "the page took the turn";
    // A turn taken by a page leaves the level as it is, yet the device's own listener still gets
    // one call for it.
    EXPECT_EQ (listener.calls, callsBefore + 1);

    manager.removeOutgoingEncoderTurnActionListener (HardwareType::Studio);
    manager.removeOutgoingEncoderTurnActionListener (HardwareType::Mix);
    rig.studio->turnEncoder (1);
    poll();
    EXPECT_EQ (headphoneLevel(), 12.0f) << "no live page: the device applies it";
    // The manager ends with this test body while the device lives on in the fixture, so the
    // pointer is cleared first.
    rig.device->setOutgoingActions (nullptr);
}

TEST_F (StudioEncoder, AQuickPressTogglesTheMuteAndALongPressDoesNot)
{
    test::StudioActionsRecorder actions;
    rig.device->setOutgoingActions (&actions);

    // One poll sees the press and the next one the release, so two polls make a quick press. The
    // toggle goes from the state the device is in, 0 to 1 and later 1 to 0, and the recorder is
    // given the new state.
    rig.studio->setButtonHeld (true);
    poll();
    rig.studio->setButtonHeld (false);
    poll();
    ASSERT_TRUE (test::eventually ([&] { return rig.studio->deviceValue (0x200) == 1u; }));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return actions.quickPresses.size() == 1; }));
    EXPECT_TRUE (actions.quickPresses[0]) << "0 -> 1: muted";

    rig.studio->setButtonHeld (true);
    poll();
    rig.studio->setButtonHeld (false);
    poll();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return actions.quickPresses.size() == 2; }));
    EXPECT_FALSE (actions.quickPresses[1]);
    EXPECT_EQ (rig.studio->deviceValue (0x200), 0u);

    // Held for 400 ms: one long press, and the release toggles nothing.
    const int setsBefore = rig.studio->setCount (0x200);
    rig.studio->setButtonHeld (true);
    poll();
    rig.clock.advance (400); // the hold timer runs on the message thread
    EXPECT_EQ (actions.longPresses, 1);
    rig.studio->setButtonHeld (false);
    poll();
    // A second poll after the release gives a late toggle time to show before the counts are
    // compared.
    poll();
    EXPECT_EQ (actions.longPresses, 1);
    EXPECT_EQ (rig.studio->setCount (0x200), setsBefore);
    EXPECT_EQ (actions.quickPresses.size(), 2u);
    rig.device->setOutgoingActions (nullptr);
}

TEST_F (StudioEncoder, AMuteWordOtherThanZeroOrOneIsNotToggled)
{
    ReportsOn reports;
    test::StudioActionsRecorder actions;
    rig.device->setOutgoingActions (&actions);
    rig.studio->setDeviceValue (0x200, 2);

    rig.studio->setButtonHeld (true);
    poll();
    rig.studio->setButtonHeld (false);
    poll();
    // The toggle reads the mute word before deciding, and 2 has no opposite to switch to. Waiting
    // for that one read and then polling again gives a mistaken write the chance to appear before
    // the set count is checked.
    ASSERT_TRUE (test::eventually ([&] { return rig.studio->getCount (0x200) == 1; }));
    poll();
    EXPECT_EQ (rig.studio->setCount (0x200), 0);
    EXPECT_EQ (rig.studio->deviceValue (0x200), 2u);
    EXPECT_TRUE (actions.quickPresses.empty());
    rig.device->setOutgoingActions (nullptr);
}

// A reply counts only if both length and header are right. The first is a byte short; the second
// has the full 12 bytes but the header 0xAC. Either turn of 4, if accepted, would have moved the
// level from 10 to 14.
TEST_F (StudioEncoder, RepliesOfAnotherLengthOrHeaderAreIgnored)
{
    rig.studio->setEncoderReply (11);
    rig.studio->turnEncoder (4);
    poll();
    rig.studio->setEncoderReply (12, 0xAC);
    rig.studio->turnEncoder (4);
    poll();
    EXPECT_EQ (headphoneLevel(), 10.0f);
}

//==============================================================================
TEST (StudioRecovery, RebuildBackOffDoublesToThirtySecondsAndTheThirdFailureAsksForAReplug)
{
    LogSession log;
    // The replug state and its presenter are shared by the whole process. Failures from earlier
    // tests are forgotten here, and the presenter is removed at the end because it captures the
    // local prompts list by reference.
    usb::resetReplugPromptsForTesting();
    juce::StringArray prompts;
    usb::setReplugPromptPresenterForTesting ([&] (const juce::String& name) { prompts.add (name); });
    {
        StudioOnBus rig;
        rig.open();
        rig.file();
        rig.device->requestConnectionRecovery();
        rig.studio->clearWritten();

        std::vector<int> announced;
        // The waits double from 2000 ms; after 16000 the next would be 32000 and is cut to 30000.
        // The leading 0 is for the first attempt, which is due on the very next tick.
        const int gaps[] = { 0, 2000, 4000, 8000, 16000, 30000 };
        for (const int gap : gaps)
        {
            // The last attempt was two ticks ago; the next falls due on the tick after this.
            if (gap > 0)
            {
                // With an attempt at time T, the tick after it falls on T + 35. Advancing by 2000
                // - 70 = 1930 reaches T + 1965, and the 35 ms tick below lands on T + 2000. An
                // attempt made too early, during the advance, would leave that tick without one
                // and fail the count.
                ASSERT_TRUE (rig.advance (gap - 70));
            }
            const auto before = rebuildLines().size();
            ASSERT_TRUE (rig.tick());
            ASSERT_EQ (rebuildLines().size(), before + 1) << "one attempt once the back-off has passed";
            announced.push_back (StudioDeviceAccess::rebuildBackoffMs (*rig.device));
            ASSERT_TRUE (rig.tick());
            ASSERT_EQ (rebuildLines().size(), before + 1) << "none before";
        }
        // The value read after an attempt is the wait until the next one, so this list runs one
        // step ahead of the gaps and ends with 30000 twice.
        EXPECT_EQ (announced, (std::vector<int> { 2000, 4000, 8000, 16000, 30000, 30000 }));
        EXPECT_EQ (rebuildLines()[0], "OlvexMicStudio sn=STU0001: rebuild FAILED to reopen handle; ; next try in 2 s");
        EXPECT_EQ (rig.device->connectionErrorCode, 1167);

        // Quiet meanwhile: setters only mark rows, nothing goes on the wire.
        rig.device->setParameterU (MicAudioParameters (1), 4);
        rig.device->setMuteStateFromAppUI (true);
        // The literal is split so that the hex escape ends before the A; written together, \x01A
        // would be read as one escape. The length is passed as 4 because the data itself ends in a
        // zero byte.
        rig.device->setNewSecondPCAppAssignment (reinterpret_cast<const unsigned char*> ("\x01\x01" "A\x00"), 4);
        ASSERT_TRUE (rig.tick (2));
        EXPECT_TRUE (rig.studio->written().empty());
        EXPECT_TRUE (StudioDeviceAccess::row (*rig.device, 1).pending);
        EXPECT_FALSE (rig.device->reopenHandlesAfterResume());
        EXPECT_FALSE (rig.device->updateDeviceFirmware());
    }
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return prompts.size() == 1; }));
    // Six attempts have failed by now, yet one prompt is expected. The extra pumping lets a second
    // one arrive, if there is one, before the count is checked again.
    test::pumpMessageLoop (20);
    EXPECT_EQ (prompts.size(), 1);
    usb::setReplugPromptPresenterForTesting (nullptr);
}

TEST (StudioRecovery, AStudioUnpluggedWhileTickingStopsPromptly)
{
    StudioOnBus rig;
    rig.open();
    rig.file();
    ASSERT_TRUE (rig.tick (4));
    rig.bus.unplug (rig.studio);
    rig.device->setParameterU (MicAudioParameters (1), 1);
    ASSERT_TRUE (rig.tick (2));
    EXPECT_TRUE (StudioDeviceAccess::row (*rig.device, 1).pending) << "kept for a device that may come back";
    // Dropping the rig's pointer has to destroy the device, even with the hardware gone, which
    // shows that its thread keeps no shared reference to it.
    std::weak_ptr<OlvexMicStudioUsbDevice> weak = rig.device;
    rig.device.reset();
    EXPECT_TRUE (weak.expired());
}
