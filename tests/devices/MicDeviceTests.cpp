/*
 * Exercises the Mic's USB device class against a simulated Mic, from the handshake to recovery
 * after failed transfers. Setters store a word in a row of the parameter table and mark it
 * pending; a pass of checkParameters sends the pending rows and then reads some rows back. The
 * write-pass tests call these steps directly, while the poll-thread tests let the device's own
 * thread do them and wait for the results on the message loop. Rows and addresses are different
 * numbers: row 257, for example, is address 0x701.
 */
#include "DeviceTestSupport.h"

#include "support/ManualClock.h"
#include "diagnostics/OlvexLog.h"
#include "support/MessageLoop.h"
#include "usb/DeviceReportLines.h"
#include "usb/UsbDeviceFactory.h"

#include <gtest/gtest.h>

#include <bit>

using namespace olvex;
using olvex::test::LogSession;
using olvex::test::MicOnBus;
using olvex::test::logLines;
using olvex::test::withInfoSerial;

namespace
{
// Parameters travel as 32-bit words, a float as its bit pattern: 0.5f is 0x3F000000.
unsigned bitsOf (float f) { return std::bit_cast<unsigned> (f); }
} // namespace

//==============================================================================
TEST (MicHandshake, ReadsTheInfoBlockAndSelectsTheAlternateSetting)
{
    MicOnBus rig;
    auto& mic = rig.open();

    // A fatal assertion inside the helper ends only the helper; this macro makes it end the test
    // as well.
    ASSERT_NO_FATAL_FAILURE (test::expectCompletedHandshake (mic, *rig.mic, "1.1.2 BUILD 199", 199, "MIC0001"));
    EXPECT_FALSE (mic.isThreadRunning()) << "the registry starts the thread";
}

TEST (MicHandshake, PlaceholderSerialIsReplacedOnlyByAUsableInfoSerial)
{
    // The info block is outside input: only a serial the scanner would take from a descriptor.
    const test::InfoSerialCase cases[] = {
        { "####", { 'R', 'E', 'A', 'L', '1' }, "REAL1" },
        { "####", { 'R', 0x90, 'X' }, "####" },
        { "####", { 'A', ':', 'B' }, "####" },
        { "####", { '.', '.', '/', 'x' }, "####" },
        { "####", { 'A', '\\', 'B' }, "####" },
        { "####", { 'A', ' ', 'B' }, "####" },
        { "####", { 'A', '\n', 'B' }, "####" },
        { "####", { 0x7F }, "####" },
        { "####", {}, "####" },
        { "USB42", { 'O', 'T', 'H', 'E', 'R' }, "USB42" }, // only the placeholder is replaced
    };
    for (const auto& c : cases)
    {
        // Each case needs a fresh rig, as the serial is settled while the device opens. The first
        // serial is the one USB reports, the second the one in the info block.
        MicOnBus rig (withInfoSerial ({}, c.usbSerial, c.infoSerial));
        auto& mic = rig.open();
        EXPECT_EQ (mic.getSerialNumber(), c.expected) << (int) (&c - cases);
        EXPECT_EQ (mic.getFirmwareString(), "1.1.2 BUILD 199");
    }
}

TEST (MicHandshake, WrongInfoHeaderFailsTheDeviceWithTheStepText)
{
    // The reply keeps its full 512 bytes, so the header alone is what fails it. The firmware text
    // then stays at its zero value.
    sim::SimMic::Options o;
    o.infoHeader = 0x12;
    MicOnBus rig (o);
    auto& mic = rig.open();

    EXPECT_TRUE (mic.connectionFailed);
    EXPECT_EQ (mic.lastErrorText, "app info read failed: info header 0x12 (512 bytes), err 0");
    EXPECT_EQ (mic.getFirmwareString(), "0.0.0 BUILD 0");
}

TEST (MicHandshake, AnInfoReplyCutShortFailsTheDeviceInsteadOfInventingABuild)
{
    // The limit lies at 32 bytes: 31 is one short and 32 passes. For 8 and 31 the error text has
    // to give the count that arrived, and the build has to stay 0 instead of being read from bytes
    // that never came.
    for (const int bytes : { 8, 31, 32 })
    {
        sim::SimMic::Options o;
        o.infoReplyBytes = bytes;
        MicOnBus rig (o);
        auto& mic = rig.open();
        if (bytes < 32)
        {
            EXPECT_TRUE (mic.connectionFailed) << bytes;
            EXPECT_EQ (mic.lastErrorText, "app info read failed: info read (" + juce::String (bytes) + " bytes), err 0");
            EXPECT_EQ (mic.getFirmwareBuild(), 0);
        }
        else
        {
            EXPECT_FALSE (mic.connectionFailed) << mic.lastErrorText;
            EXPECT_EQ (mic.getFirmwareBuild(), 199);
        }
    }
}

TEST (MicHandshake, FlashRequestIsRecordedNotFlashedOnTheCallingThread)
{
    sim::SimMic::Options o;
    o.updateRequest = 1;
    MicOnBus rig (o);
    auto& mic = rig.open();

    // Asking for an update is not a connection error: opening succeeds and sets the flag, and no
    // chunk has been sent by then.
    EXPECT_FALSE (mic.connectionFailed);
    EXPECT_TRUE (mic.firmwareUpdateRequestedByDevice());
    EXPECT_EQ (rig.mic->chunksReceived(), 0);
}

TEST (MicHandshake, CompatibilityModeAndFactoryRegistration)
{
    OlvexMicWinUsbDevice::registerWithFactory();

    sim::SimMic::Options o;
    o.productId = sim::SimMic::compatibilityProductId;
    MicOnBus rig (o);
    // The rig's own open is left out, since the factory has to build and open the device itself.
    // The compliance id passed in must come back as usbDeviceId.
    auto made = UsbDeviceFactory::create (UsbDeviceId::MicCompliance, rig.mic->devicePath(), "MIC0001", nullptr);
    auto* mic = dynamic_cast<OlvexMicWinUsbDevice*> (made.get());
    ASSERT_NE (mic, nullptr);
    EXPECT_FALSE (mic->connectionFailed) << mic->lastErrorText;
    EXPECT_TRUE (mic->isMicCompliant());
    EXPECT_EQ (mic->usbDeviceId, UsbDeviceId::MicCompliance);
}

//==============================================================================
class MicExchange : public ::testing::Test
{
protected:
    // Clearing here drops the handshake's transfers, so written() starts with the first transfer
    // of the test itself.
    void SetUp() override { ASSERT_FALSE (rig.open().connectionFailed); rig.mic->clearWritten(); }
    // The report switches and line buffers are globals. A test that turns them on must not leave
    // lines behind, because another one counts them exactly.
    void TearDown() override
    {
        outputDeviceInfo = outputUsbInfo = false;
        deviceInfoOutputItems.take();
        usbInfoOutputItems.take();
    }

    MicOnBus rig;
};

TEST_F (MicExchange, SetSendsTheWordsOnTheWireAndConfirmsByReading)
{
    EXPECT_TRUE (rig.device->usbSetParameter (0x1400, 2));
    const auto written = rig.mic->written();
    ASSERT_EQ (written.size(), 2u);
    // Words go out low byte first. The set is 0xA4001400, which is 0xA4 above the address 0x1400,
    // followed by the value 2. The confirming read is the single word 0xA3001400.
    EXPECT_EQ (written[0], (sim::Bytes { 0x00, 0x14, 0x00, 0xA4, 0x02, 0x00, 0x00, 0x00 }));
    EXPECT_EQ (written[1], (sim::Bytes { 0x00, 0x14, 0x00, 0xA3 }));
    EXPECT_EQ (rig.mic->deviceValue (0x1400), 2u);
}

TEST_F (MicExchange, GetSkipsUpToThreeStaleRepliesAndReportsFailuresInBand)
{
    rig.mic->setDeviceValue (0x700, 77);
    // Each stale reply costs one more read within the same request. After three of them the fourth
    // read still brings 77; with four, as below, the request gives up.
    rig.mic->staleRepliesFor (0x700, 3);
    EXPECT_EQ (rig.device->usbGetParameter (0x700), 77u);

    rig.mic->setDeviceValue (0x600, 5);
    rig.mic->staleRepliesFor (0x600, 4);
    // A failure comes back as an ordinary return value: 32600 for too many stale replies or a
    // failed write, 36000 for an empty read. Code that stores the result has to rule these out
    // first.
    EXPECT_EQ (rig.device->usbGetParameter (0x600), 32600u);

    rig.mic->emptyReads (1);
    EXPECT_EQ (rig.device->usbGetParameter (0x1100), 36000u);

    rig.mic->failAllWrites (true);
    EXPECT_EQ (rig.device->usbGetParameter (0x1100), 32600u);
}

TEST_F (MicExchange, AValueThatDoesNotStickIsTriedTenTimesThenReported)
{
    // Both switches must be on before the set, as the lines are collected while it runs.
    outputDeviceInfo = outputUsbInfo = true;
    rig.mic->setDeviceValue (0x409, 3);
    rig.mic->valueDoesNotStick (0x409);

    EXPECT_FALSE (rig.device->usbSetParameter (0x409, 4));
    // Each try is a set followed by a read that does not find 4. Ten sets reach the device, but
    // the device buffer gets one line for the whole call, not one per try.
    EXPECT_EQ (rig.mic->setCount (0x409), 10);
    // The address is printed in decimal, so 0x409 appears as 1033.
    const auto text = juce::String ("Failed to write parameter: ") + juce::String (0x409) + " to device with value: 4";
    const auto deviceLines = deviceInfoOutputItems.copy();
    ASSERT_EQ (deviceLines.size(), 1u);
    EXPECT_EQ (deviceLines[0], text);
    const auto usbLines = usbInfoOutputItems.copy();
    EXPECT_NE (std::find (usbLines.begin(), usbLines.end(), text), usbLines.end());
}

TEST_F (MicExchange, RepliesCutShortAreFailedReads)
{
    using sim::SimReply;
    // The right header in 4 bytes: the value word would be whatever the buffer held before.
    rig.mic->setDeviceValue (0x700, 77);
    // A script entry replaces the Mic's answer to one request, so the second read of 0x700 gets
    // the normal reply with 77.
    rig.mic->script ({ SimReply::bytes (sim::words ({ 0xA4000700u })) });
    EXPECT_EQ (rig.device->usbGetParameter (0x700), 32600u);
    EXPECT_EQ (rig.device->usbGetParameter (0x700), 77u);

    // The buffer still holds the value just sent: a cut confirmation must not confirm it.
    rig.mic->setDeviceValue (0x409, 3);
    rig.mic->script ({});                                                  // the set is lost
    rig.mic->script ({ SimReply::bytes (sim::words ({ 0xA4000409u })) }); // a cut confirmation
    // The device still holds 3 afterwards, so no second set got through: a cut first confirmation
    // ends the call, whereas a confirmation with the wrong value leads to another try.
    EXPECT_FALSE (rig.device->usbSetParameter (0x409, 4));
    EXPECT_EQ (rig.mic->deviceValue (0x409), 3u);

    // A cut read after a stale one fails only that attempt; the next one goes through.
    rig.mic->script ({});
    // The first reply names address 1 instead of 0x409, so it is skipped and the cut reply is met
    // on the next read. The second attempt finds no script left, and the Mic answers it normally.
    rig.mic->script ({ SimReply::bytes (sim::words ({ 0xA4000001u, 0 })), SimReply::bytes (sim::words ({ 0xA4000409u })) });
    EXPECT_TRUE (rig.device->usbSetParameter (0x409, 4));
    EXPECT_EQ (rig.mic->deviceValue (0x409), 4u);
}

TEST_F (MicExchange, StaleConfirmationIsSkippedOnce)
{
    rig.mic->staleRepliesFor (0x1100, 1);
    EXPECT_TRUE (rig.device->usbSetParameter (0x1100, 9));
    // A count of 1 shows that the stale reply was passed by reading again, not by sending the set
    // again.
    EXPECT_EQ (rig.mic->setCount (0x1100), 1);
}

TEST_F (MicExchange, ShortStatusRepliesCountAndNoiseSnapshotIsSent)
{
    rig.mic->setStatusReplyBytes (20);
    EXPECT_TRUE (rig.device->usbGetStatus (0));

    rig.device->performCommand (MicAudioCommands::SaveNoiseSpectrum);
    // Command 1 sends nothing, so the snapshot stays the last transfer and can be checked through
    // back().
    rig.device->performCommand (static_cast<MicAudioCommands> (1));
    EXPECT_EQ (rig.mic->noiseSnapshots(), 1);
    const auto written = rig.mic->written();
    EXPECT_EQ (written.back().size(), 512u);
    EXPECT_EQ (sim::wordAt (written.back(), 0), 0x0A000000u);
}

//==============================================================================
TEST (MicWritePass, OneWritePerRowAndAddressZeroRowsNeverGoOut)
{
    MicOnBus rig;
    auto& mic = rig.open();
    // No poll thread runs in this group. The test fills the table and calls checkParameters
    // itself, so a pass happens exactly where the test wants one.
    test::MicDeviceAccess::table (mic).initializeParameters();

    rig.mic->clearWritten();
    mic.setParameterF (LightingTabParameters (257), 0.25f);
    // Two sets before a pass become one write, since the row keeps just the latest word: 0x701
    // receives 0.5, and 0.25 does not go out.
    mic.setParameterF (LightingTabParameters (257), 0.5f);
    EXPECT_EQ (mic.getParameterU (MicAudioParameters (7)), 0u);
    // Row 7 has address 0. It takes a value and is marked pending like row 257, but the pass does
    // not send it.
    mic.setParameterU (MicAudioParameters (7), 1);
    EXPECT_TRUE (test::MicDeviceAccess::table (mic).read (7).pending);
    EXPECT_TRUE (rig.mic->written().empty()) << "setters never touch USB";

    mic.checkParameters();
    EXPECT_EQ (rig.mic->setCount (0x701), 1);
    EXPECT_EQ (rig.mic->deviceFloat (0x701), 0.5f);
    EXPECT_EQ (rig.mic->setCount (0), 0);
    EXPECT_FALSE (test::MicDeviceAccess::table (mic).read (257).pending);
    EXPECT_TRUE (test::MicDeviceAccess::table (mic).read (257).sentOnce);
    EXPECT_EQ (test::MicDeviceAccess::table (mic).read (257).lastSent, bitsOf (0.5f));

    // The same confirmed value is not sent again; a poll-back row always is.
    mic.setParameterF (LightingTabParameters (257), 0.5f);
    // Both passes find the same 0 in row 0 and write it again, which gives a count of 2 at 0x700.
    // Row 257 matches its lastSent of 0.5 and stays at its one earlier write.
    mic.setParameterU (MicAudioParameters (0), 0);
    mic.checkParameters();
    mic.setParameterU (MicAudioParameters (0), 0);
    mic.checkParameters();
    EXPECT_EQ (rig.mic->setCount (0x701), 1);
    EXPECT_EQ (rig.mic->setCount (0x700), 2);
}

TEST (MicWritePass, AFailedWriteStopsThePassAndItsReadBack)
{
    MicOnBus rig;
    auto& mic = rig.open();
    test::MicDeviceAccess::table (mic).initializeParameters();
    rig.mic->failSetsFor (0x1100);

    mic.setParameterU (MicAudioParameters (1), 5);   // 0x1100 fails
    mic.setParameterU (MicAudioParameters (4), 6);   // 0x1200
    mic.setParameterU (MicAudioParameters (15), 7);  // 0x00A
    // Address 0x700 belongs to the read-back, so its read count tells whether a pass got that far.
    const int readsBefore = rig.mic->getCount (0x700);
    mic.checkParameters();

    EXPECT_EQ (rig.mic->setCount (0x1200) + rig.mic->setCount (0x00A), 0);
    EXPECT_FALSE (test::MicDeviceAccess::table (mic).read (1).pending) << "the failed row waits for its next change";
    EXPECT_FALSE (test::MicDeviceAccess::table (mic).read (1).sentOnce);
    EXPECT_TRUE (test::MicDeviceAccess::table (mic).read (4).pending);
    EXPECT_TRUE (test::MicDeviceAccess::table (mic).read (15).pending);
    EXPECT_EQ (rig.mic->getCount (0x700), readsBefore) << "no read-back after a failed write";

    rig.mic->failSetsFor (0x1100, false);
    // The fault is lifted before this pass, yet 0x1100 still sees no set, because its row lost the
    // pending mark when it failed. Rows 4 and 15 kept theirs and go out now, and the pass goes on
    // to its read-back.
    mic.checkParameters();
    EXPECT_EQ (rig.mic->deviceValue (0x1200), 6u);
    EXPECT_EQ (rig.mic->deviceValue (0x00A), 7u);
    EXPECT_EQ (rig.mic->setCount (0x1100), 0);
    EXPECT_EQ (rig.mic->getCount (0x700), readsBefore + 1);
}

TEST (MicWritePass, ReadBackStopsAtTheFirstFailedReadAndSparesPendingRows)
{
    MicOnBus rig;
    auto& mic = rig.open();
    test::MicDeviceAccess::table (mic).initializeParameters();
    rig.mic->setDeviceValue (0x700, 3);
    rig.mic->setDeviceValue (0x600, bitsOf (0.75f));

    // Nothing is pending, so the empty reply hits the first read of the read-back. Row 0 has to
    // stay at 0: storing the result unchecked would put the failure value 36000 into the table.
    rig.mic->emptyReads (1);   // the read of 0x700 fails
    mic.checkParameters();
    EXPECT_EQ (mic.getParameterU (MicAudioParameters (0)), 0u);
    EXPECT_EQ (rig.mic->getCount (0x600), 0);

    mic.checkParameters();
    EXPECT_EQ (mic.getParameterU (MicAudioParameters (0)), 3u);
    EXPECT_EQ (mic.getParameterF (MicAudioParameters::MonitorLevel), 0.75f);
}

//==============================================================================
TEST (MicPollThread, LoadsEveryRowThenBecomesReadyOnTheMessageThread)
{
    MicOnBus rig;
    rig.mic->setDeviceValue (0x700, 1);
    rig.mic->setDeviceFloat (0x400, 0.6f);
    // Address 0x19503 is row 234, a float set here by its bits: 2.5f is 0x40200000. These values
    // are in place before the poll thread starts, so the load can find them.
    rig.mic->setDeviceValue (0x19503, bitsOf (2.5f));
    rig.mic->setDeviceValue (0x1300, 1);   // suspended
    rig.open();

    ASSERT_TRUE (rig.fileAndWaitUntilReady());
    EXPECT_TRUE (rig.readyOnMessageThread);
    EXPECT_TRUE (test::MicDeviceAccess::initialReadComplete (*rig.device));

    auto& mic = *rig.device;
    EXPECT_EQ (mic.getParameterU (MicAudioParameters (0)), 1u);
    EXPECT_EQ (mic.getParameterF (MicAudioParameters::HeadphoneLevel), 0.6f);
    EXPECT_EQ (mic.getParameterF (MicAudioParameters (234)), 2.5f);
    for (const auto& [index, row] : test::MicDeviceAccess::table (mic).snapshot())
        EXPECT_GE (rig.mic->getCount (row.address), 1) << "row " << index << " was read";
    // The flag was 1 on the Mic. The device's word and the table's copy both have to end at 0, or
    // the two sides would disagree about it.
    EXPECT_EQ (rig.mic->deviceValue (0x1300), 0u) << "the suspend flag is cleared at once";
    EXPECT_EQ (mic.getParameterU (MicAudioParameters::System_Suspend), 0u);

    // Pumping for another 100 ms gives a second ready call time to show itself.
    olvex::test::pumpMessageLoop (100);
    EXPECT_EQ (rig.readyCalls.load(), 1);
}

TEST (MicPollThread, ConnectMilestoneNamesTheSuspendFlagAndAnAbandonedLoad)
{
    // The log session spans both rigs, and the inner blocks close each rig before the lines are
    // read. Each connection adds one line, whether or not its load was completed.
    LogSession log;
    {
        MicOnBus rig;
        rig.mic->setDeviceValue (0x1300, 1);
        rig.open();
        ASSERT_TRUE (rig.fileAndWaitUntilReady());
    }
    {
        sim::SimMic::Options o;
        o.serial = "MIC0002";
        o.productId = sim::SimMic::compatibilityProductId;
        MicOnBus rig (o);
        // With reads coming back empty the load is given up, but the device still becomes ready
        // and the log line records the abandoned load.
        rig.mic->emptyReads (0);
        rig.open (true);
        ASSERT_TRUE (rig.fileAndWaitUntilReady());
    }
    const auto lines = logLines ("device");
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].startsWith ("OlvexMic_WinUsb sn=MIC0001 connected with System_Suspend=1; parameters read on the poll thread in "));
    EXPECT_TRUE (lines[0].endsWith (" ms")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("OlvexMic_Compliance sn=MIC0002 connected with System_Suspend=0;"));
    EXPECT_TRUE (lines[1].endsWith (" ms, load abandoned after failed reads")) << lines[1];
}

TEST (MicPollThread, APageChangeDuringTheLoadWins)
{
    test::ManualClock clock;
    MicOnBus rig;
    rig.mic->setDeviceValue (0x409, 7);
    rig.mic->delayReplyFor (0x409, 300);
    rig.open();
    rig.file();

    // The manual clock holds the load inside the read of 0x409, so the page's 42 is set while the
    // reply with 7 is still on its way. When that reply arrives the row has to keep 42, and a
    // write pass then carries 42 to the device.
    ASSERT_TRUE (clock.awaitWaitingThreads (1));   // the load waits for the reply of row 17
    rig.device->setParameterU (MicAudioParameters (17), 42);
    clock.advance (300);
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return rig.readyCalls.load() > 0; }));
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return rig.mic->deviceValue (0x409) == 42u; }));
    EXPECT_EQ (rig.device->getParameterU (MicAudioParameters (17)), 42u);
}

TEST (MicPollThread, SilentDeviceStopsBeingAskedAfterTwoFailedReads)
{
    MicOnBus rig;
    rig.open();
    rig.mic->emptyReads (0);
    ASSERT_TRUE (rig.fileAndWaitUntilReady());

    // Rows 0 and 1 failed; nothing after them was asked (the loop's read-back then stops at
    // row 0 every pass).
    EXPECT_EQ (rig.mic->getCount (0x1100), 1);
    EXPECT_EQ (rig.mic->getCount (0x600), 0);
    EXPECT_EQ (rig.mic->getCount (0x1000), 0);
}

TEST (MicPollThread, PageWriteIsWrittenAndConfirmedAndDeviceChangesReachTheListener)
{
    MicOnBus rig;
    rig.open();
    olvex::test::VolatileListener listener;
    rig.device->addListener (&listener);
    ASSERT_TRUE (rig.fileAndWaitUntilReady());

    // Page side: stored and marked at once, written by the poll thread.
    rig.device->setParameterU (LightingTabParameters::MuteColour, 0x00FF00);
    EXPECT_EQ (rig.device->getParameterU (LightingTabParameters::MuteColour), 0x00FF00u);
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return rig.mic->deviceValue (0x901) == 0x00FF00u; }));
    // The device holds the colour before the confirming read is done, so sentOnce needs a wait of
    // its own.
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return test::MicDeviceAccess::table (*rig.device).read (249).sentOnce; }));
    // The page's own write does not come back to it as a change notice; the change made on the
    // device below does.
    EXPECT_EQ (listener.calls.load(), 0);

    // Device side: a poll-back row changes on the device.
    rig.mic->setDeviceValue (0x700, 2);
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return listener.calls.load() > 0; }));
    EXPECT_TRUE (listener.onMessageThread);
    EXPECT_EQ (rig.device->getParameterU (MicAudioParameters (0)), 2u);

    // The listener is declared after the rig and so is destroyed before it, while the poll thread
    // may still run. It has to be taken off the device first.
    rig.device->removeListener();
}

TEST (MicPollThread, MetersAndSpectraArriveFromTheStatusReplies)
{
    MicOnBus rig;
    std::array<float, 10> meters;
    std::array<float, 14> input, noise;
    for (size_t i = 0; i < 10; ++i)
        meters[i] = 0.1f * float (i + 1);
    for (size_t i = 0; i < 14; ++i)
    {
        input[i] = -float (i);
        noise[i] = -100.0f + float (i);
    }
    rig.mic->setMeters (meters);
    rig.mic->setInputSpectrum (input);
    rig.mic->setNoiseSpectrum (noise);
    rig.open();
    EXPECT_EQ (rig.device->getMeterData(), MicMeterRecord {});

    ASSERT_TRUE (rig.fileAndWaitUntilReady());
    // The last noise value is -87, so it cannot be confused with the 0 this wait takes as not yet
    // arrived. The checks below have no wait, so the meters and the input spectrum must be there
    // by then too.
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return rig.device->getNoiseSpectrum()[13] != 0.0f; }));
    EXPECT_EQ (rig.device->getMeterData(), meters);
    EXPECT_EQ (rig.device->getInputSpectrum(), input);
    EXPECT_EQ (rig.device->getNoiseSpectrum(), noise);
}

TEST (MicPollThread, HeadphoneLevelFollowsAMonitorChangeToTheOutgoingActions)
{
    MicOnBus rig;
    rig.open();
    olvex::test::OutgoingRecorder actions;
    olvex::test::VolatileListener listener;
    rig.device->setOutgoingActions (&actions);
    rig.device->addListener (&listener);
    ASSERT_TRUE (rig.fileAndWaitUntilReady());

    // Without a monitor change: only the listener hears of a new headphone level.
    rig.mic->setDeviceFloat (0x400, 0.3f);
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return listener.calls.load() > 0; }));
    EXPECT_TRUE (actions.hpLevels.empty());

    // A monitor change opens the way for the next headphone level from the device to reach the
    // outgoing actions. Before it, the 0.3 went to the listener alone.
    rig.device->setParameterF (MicAudioParameters::MonitorLevel, 0.5f);
    rig.mic->setDeviceFloat (0x400, 0.8f);
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return ! actions.hpLevels.empty(); }));
    EXPECT_EQ (actions.hpLevels.front(), 0.8f);

    // A page write of the headphone level moves the listening-device slider at once.
    rig.device->setParameterF (MicAudioParameters::HeadphoneLevel, 0.4f);
    rig.device->setParameterF (LightingTabParameters (257), 0.9f);
    // The slider call is made within the setter, so no pumping is needed before this check. The
    // single 0.4 also shows that the monitor write and the levels read from the device left the
    // slider alone.
    EXPECT_EQ (actions.sliderLevels, (std::vector<float> { 0.4f })) << "lighting setters never reach the actions";
    rig.device->removeListener();
}

TEST (MicPollThread, UsbModeIsRestoredOnlyAfterThePendingRowsWereWritten)
{
    MicOnBus rig;
    rig.open();
    ASSERT_TRUE (rig.fileAndWaitUntilReady());
    rig.mic->clearCounts();

    // Row 1 fails, so row 4 behind it is retried in the next pass; the mode follows it.
    rig.mic->failSetsFor (0x1100);
    rig.device->setParameterU (MicAudioParameters (1), 3);
    rig.device->setParameterU (MicAudioParameters (4), 4);
    rig.device->restoreUsbModeAfterPendingWrites (2);
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return rig.mic->deviceValue (0x1400) == 2u; }));
    const auto order = rig.mic->setOrder();
    const auto modeAt = std::find (order.begin(), order.end(), 0x1400u);
    // find gives the first set of each address. Had 0x1200 not been sent at all, it would give
    // end(), which does not lie before modeAt, so the check would fail then too.
    EXPECT_LT (std::find (order.begin(), order.end(), 0x1200u), modeAt);
    EXPECT_EQ (rig.mic->deviceValue (0x1200), 4u);
}

TEST (MicPollThread, UnpluggedMicStopsPromptlyAndLeavesNothingBehind)
{
    MicOnBus rig;
    rig.open();
    ASSERT_TRUE (rig.fileAndWaitUntilReady());
    std::weak_ptr<OlvexMicWinUsbDevice> weak = rig.device;

    rig.bus.unplug (rig.mic);
    // This write is meant for a Mic that is already gone, so the thread has to cope with a pending
    // row it cannot deliver and still stop.
    rig.device->setParameterU (MicAudioParameters (1), 1);
    olvex::test::pumpMessageLoop (60);
    rig.device->removedByOwner = true;
    rig.device.reset();   // the registry's release: stops and joins the thread
    EXPECT_TRUE (weak.expired());
}

TEST (MicPollThread, ResumeRestartsOnlyARunningThreadWithoutReloading)
{
    MicOnBus rig;
    rig.open();
    // The call returns false with and without a running thread, because the rebuild fails in both
    // cases. What differs is the thread: one that ran is running afterwards, one that did not
    // stays off.
    EXPECT_FALSE (rig.device->reopenHandlesAfterResume());
    EXPECT_FALSE (rig.device->isThreadRunning()) << "a stopped thread stays stopped";
    EXPECT_EQ (rig.device->connectionErrorCode, 1167);

    ASSERT_TRUE (rig.fileAndWaitUntilReady());
    rig.mic->clearCounts();
    EXPECT_FALSE (rig.device->reopenHandlesAfterResume());
    EXPECT_TRUE (rig.device->isThreadRunning());
    olvex::test::pumpMessageLoop (100);
    EXPECT_EQ (rig.readyCalls.load(), 1);
    // The regular read-back does not touch 0x1100, as the zero after 100 ms of polling shows. A
    // read there would mean that the load had run again.
    EXPECT_EQ (rig.mic->getCount (0x1100), 0) << "no second load";
}

//==============================================================================
TEST (MicRecovery, BackOffDoublesUpToThirtySecondsOnTheClock)
{
    LogSession log;
    test::ManualClock clock;
    MicOnBus rig;
    auto& mic = rig.open();

    std::vector<int> announced;
    for (int attempt = 0; attempt < 6; ++attempt)
    {
        // Each round asks three times: when an attempt is due, right after it, and 1 ms before the
        // delay ends. The first request alone may move the back-off, and the final advance makes
        // the next round's request due.
        mic.requestConnectionRecovery();
        announced.push_back (mic.getRecoveryBackoffMs());
        mic.requestConnectionRecovery();   // within the back-off: ignored
        EXPECT_EQ (mic.getRecoveryBackoffMs(), announced.back());
        clock.advance (announced.back() - 1);
        mic.requestConnectionRecovery();
        EXPECT_EQ (mic.getRecoveryBackoffMs(), announced.back());
        clock.advance (1);
    }
    // The delay doubles from 2000. After 16000 it would be 32000, which is cut to 30000, and it
    // stays there.
    EXPECT_EQ (announced, (std::vector<int> { 2000, 4000, 8000, 16000, 30000, 30000 }));
    const auto lines = logLines ("usb-recovery");
    ASSERT_EQ (lines.size(), 6) << "one line per attempt, none for the ignored requests";
    EXPECT_EQ (lines[0], "OlvexMic_WinUsb sn=MIC0001: rebuild FAILED to reopen handle; ; next try in 2 s");
    EXPECT_EQ (lines[5], "OlvexMic_WinUsb sn=MIC0001: rebuild FAILED to reopen handle; ; next try in 30 s");
    EXPECT_EQ (mic.connectionErrorCode, 1167);
    EXPECT_EQ (mic.connectionErrorText, "Mac handle rebuild not implemented");
}

TEST (MicRecovery, TransportAsksForRecoveryAfterARunOfFailedWrites)
{
    test::ManualClock clock;
    MicOnBus rig;
    auto& mic = rig.open();
    rig.mic->failAllWrites (true);

    // Ten failing sets leave the back-off at 0, and the eleventh starts it at its first step of
    // 2000.
    for (int i = 0; i < 10; ++i)
        mic.usbSetParameter (0x700, 1);
    EXPECT_EQ (mic.getRecoveryBackoffMs(), 0);
    mic.usbSetParameter (0x700, 1);
    EXPECT_EQ (mic.getRecoveryBackoffMs(), 2000);
}
