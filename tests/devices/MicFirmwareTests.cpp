/*
 * Drives a firmware upload into a simulated Mic and checks how it ends when the Mic rejects,
 * garbles or withholds an answer, or is unplugged. The upload sends numbered 512-byte chunks and
 * needs an acknowledgement for each, then sends an end marker and a final word. One test runs it
 * on a second thread under a manual clock, so that other calls can be tried while it waits. The
 * last test covers the HID input report, which is read by a control transfer.
 */
#include "DeviceTestSupport.h"

#include "support/ManualClock.h"
#include "usb/DeviceReadinessRegistry.h"
#include "usb/DeviceReportLines.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace olvex;
using olvex::test::MicOnBus;
using olvex::test::ReportsOn;

namespace
{
class MicFirmware : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (rig.open().connectionFailed);
        // The handshake's writes are dropped, so that entry n of written() is chunk n.
        rig.mic->clearWritten();
    }

    bool flash() { return rig.device->updateDeviceFirmware(); }

    MicOnBus rig;
};
} // namespace

TEST_F (MicFirmware, EveryChunkIsAcknowledgedAndTheImageArrivesIntact)
{
    ASSERT_EQ (sim::SimMic::firmwareImageSize(), 114388u);
    juce::int64 before = 0;
    DeviceReadinessRegistry::lastProgressPulse ("MIC0001", before);

    EXPECT_TRUE (flash());
    EXPECT_TRUE (rig.mic->imageReceivedIntact());
    // A chunk carries 504 bytes of the image behind a 4-byte number word. 226 × 504 = 113904
    // leaves 484 bytes for the last chunk, number 226, whose remainder is filled with 0xFF. The
    // two closing words bring the writes to 229.
    EXPECT_EQ (rig.mic->chunksReceived(), 227);
    EXPECT_EQ (rig.device->transferTimeoutMs, 1000u) << "the pipes' own limit is back";

    const auto written = rig.mic->written();
    ASSERT_EQ (written.size(), 229u);
    const auto& last = written[226];
    EXPECT_EQ (sim::wordAt (last, 0), 0x80000000u | 226);
    EXPECT_EQ (last[4 + 483], sim::SimMic::firmwareImage()[114387]);
    for (size_t i = 4 + 484; i < 512; ++i)
        ASSERT_EQ (last[i], 0xFF) << i;
    EXPECT_EQ (written[227], sim::words ({ 0x80FFFFFEu }));
    EXPECT_EQ (written[228], sim::words ({ 0x80FFFFFFu }));

    juce::int64 pulse = 0;
    EXPECT_TRUE (DeviceReadinessRegistry::lastProgressPulse ("MIC0001", pulse));
}

TEST_F (MicFirmware, RejectedChunkEndsTheUpload)
{
    rig.mic->rejectChunk (10);
    EXPECT_FALSE (flash());
    // Chunks count from 0, so rejecting number 10 means that eleven arrived. Neither closing word
    // may follow them.
    EXPECT_EQ (rig.mic->chunksReceived(), 11);
    EXPECT_FALSE (rig.mic->endMarkerReceived());
    EXPECT_FALSE (rig.mic->finalWordReceived());
}

TEST_F (MicFirmware, AcknowledgementThatNeverComesWithinTheDeadlineFails)
{
    rig.mic->garbleAckOfChunk (3, 6);   // unrelated words for 150 ms
    EXPECT_FALSE (flash());
    EXPECT_EQ (rig.mic->chunksReceived(), 4);
}

TEST_F (MicFirmware, EmptyAcknowledgementFailsWithoutTheFinalWord)
{
    rig.mic->emptyAckOfChunk (0);
    EXPECT_FALSE (flash());
    EXPECT_EQ (rig.mic->chunksReceived(), 1);
    EXPECT_FALSE (rig.mic->finalWordReceived());
}

TEST_F (MicFirmware, RejectedEndMarkerStillGetsTheFinalWord)
{
    rig.mic->rejectEndMarker (true);
    EXPECT_FALSE (flash());
    EXPECT_TRUE (rig.mic->endMarkerReceived());
    EXPECT_TRUE (rig.mic->finalWordReceived());
}

TEST_F (MicFirmware, AMicThatStopsAnsweringFailsTheUploadWithoutHoldingTheMessageThread)
{
    test::ManualClock clock;
    ReportsOn reports;
    rig.mic->script ({}); // attached, but chunk 0 is never acknowledged
    auto upload = std::async (std::launch::async, [&] { return flash(); });
    // Waits until the upload is blocked in its read; otherwise the calls below could run before it
    // has begun.
    while (rig.mic->readersWaiting() == 0)
        std::this_thread::yield();

    // What the pages and the resume call on the message thread, while the upload waits.
    auto calls = std::async (std::launch::async, [&] {
        rig.device->getMeterData();
        rig.device->getInputSpectrum();
        rig.device->getNoiseSpectrum();
        rig.device->performCommand (MicAudioCommands::SaveNoiseSpectrum);
        rig.device->reopenHandlesAfterResume();
    });
    // The calls are judged before the clock moves. Once the upload has timed out they could return
    // anyway, and the check would prove nothing.
    const bool returned = calls.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    EXPECT_TRUE (returned) << "a message-thread call waited for the upload";
    if (! returned)
        rig.bus.unplug (rig.mic); // ends an endless read, so that the test can end

    clock.advance (mic::firmwareTransferTimeoutMs);
    const bool ended = upload.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    EXPECT_TRUE (ended) << "the upload still waits after its time limit";
    if (! ended)
        rig.bus.unplug (rig.mic);
    EXPECT_FALSE (upload.get());
    const auto written = rig.mic->written();
    ASSERT_EQ (written.size(), 1u) << "chunk 0 only: nothing slipped in between the upload's transfers";
    EXPECT_EQ (sim::wordAt (written[0], 0), 0x80000000u);
    const auto lines = usbInfoOutputItems.copy();
    // The snapshot command gives up with this line instead of sending between the upload's
    // transfers.
    EXPECT_NE (std::find (lines.begin(), lines.end(), "Failed to Save noise Spectrum"), lines.end());
    EXPECT_EQ (rig.device->transferTimeoutMs, 1000u);
}

TEST_F (MicFirmware, UnpluggedInTheMiddleOfTheTransferFails)
{
    rig.mic->unplugAtChunk (100);
    EXPECT_FALSE (flash());
    EXPECT_FALSE (rig.mic->isAttached());
    // Chunks 0 to 99 had arrived when the Mic went away at number 100.
    EXPECT_EQ (rig.mic->chunksReceived(), 100);
}

TEST_F (MicFirmware, StopsThePollThreadForGood)
{
    ASSERT_TRUE (rig.fileAndWaitUntilReady());
    EXPECT_TRUE (flash());
    EXPECT_FALSE (rig.device->isThreadRunning());
    EXPECT_TRUE (rig.mic->imageReceivedIntact());
}

TEST_F (MicFirmware, HidInputReportRead)
{
    const int before = receiveErrorCount;
    unsigned char buffer[64] = {};
    EXPECT_EQ (HIDReceiveForMicrophone (buffer, nullptr), -1);
    EXPECT_EQ (receiveErrorCount, before);

    int answer = 64;
    rig.mic->setControlHandler ([&] (uint8_t type, uint8_t request, uint16_t value, uint16_t index, sim::Bytes& data) {
        // This is a HID GET_REPORT to an interface: 0x0100 asks for an input report with ID 0, and
        // the index is the interface number. EXPECT is used because a fatal assertion cannot
        // return from a lambda that yields an int.
        EXPECT_EQ (type, 0xA1);
        EXPECT_EQ (request, 0x01);
        EXPECT_EQ (value, 0x0100);
        EXPECT_EQ (index, 3);
        EXPECT_EQ (data.size(), 64u);
        data.assign (data.size(), 0x5A);
        return answer;
    });
    EXPECT_EQ (HIDReceiveForMicrophone (buffer, rig.device->deviceHandle.get()), 64);
    EXPECT_EQ (buffer[63], 0x5A);
    EXPECT_EQ (receiveErrorCount, before);

    // One byte short of 64: the caller still gets the count, but the global error counter goes up
    // by one. The null handle above gave -1 without being counted.
    answer = 63;
    EXPECT_EQ (HIDReceiveForMicrophone (buffer, rig.device->deviceHandle.get()), 63);
    EXPECT_EQ (receiveErrorCount, before + 1);
}
