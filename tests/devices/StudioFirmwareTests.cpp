/*
 * Tests the firmware upload against a simulated Studio that records what it receives, and the log
 * file used for link tracking. The fixture first gets a device ticking with its link coordination
 * started, because the upload has to silence that traffic. The upload waits on the clock, so it
 * runs on another thread while the clock is moved for it. On the wire it is a run of numbered
 * chunks, an end marker, a pause and a final word.
 */
#include "StudioTestSupport.h"

#include "../usb/UsbTestHelpers.h"
#include "BinaryData.h"
#include "devices/StudioLinkTracking.h"
#include "usb/DeviceReadinessRegistry.h"

#include <gtest/gtest.h>

using namespace olvex;
using olvex::test::StudioOnBus;

namespace
{
class StudioFirmware : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (rig.open().connectionFailed);
        rig.file();
        rig.device->startLinkCoordinationThread();
        // Four ticks take the device through its first write pass and status read, so ordinary
        // traffic is flowing when a test begins.
        ASSERT_TRUE (rig.tick (4));
        rig.studio->clearWritten();
    }

    /** Runs the upload on a thread of its own, crossing its waits on the clock; returns its result
        and the clock time it took. */
    std::pair<bool, juce::int64> flash()
    {
        bool result = false;
        const auto took = test::crossOnClock (rig.clock, [&] { result = rig.device->updateDeviceFirmware(); }, 50);
        return { result, took };
    }

    StudioOnBus rig;
};
} // namespace

TEST_F (StudioFirmware, TheWholeImageGoesOutAndTheFinalWordFollowsAPause)
{
    ASSERT_EQ (BinaryData::StudioFirmware_binSize, 280644);
    const auto started = rig.clock.nowMs();

    const auto [flashed, took] = flash();
    EXPECT_TRUE (flashed);
    EXPECT_TRUE (rig.studio->imageReceivedIntact());
    // A full chunk holds 504 image bytes behind its 4-byte word: 556 x 504 = 280224, and the
    // remaining 420 bytes go into chunk 557.
    EXPECT_EQ (rig.studio->chunksReceived(), 557);
    EXPECT_GE (took, 2000) << "the pause before the final word is on the clock";

    // Nothing but the upload on the wire from its first chunk on: the device thread stopped
    // first, link included.
    auto written = rig.studio->written();
    // The device thread may still have written something before the upload began, so that part is
    // cut off. What is left must be 557 chunks plus the end marker and the final word, 559 writes.
    const auto firstChunk = std::find_if (written.begin(), written.end(), [] (const auto& w) { return sim::wordAt (w, 0) == 0x80000000u; });
    written.erase (written.begin(), firstChunk);
    ASSERT_EQ (written.size(), 559u);
    for (size_t i = 0; i < 557; ++i)
        ASSERT_EQ (sim::wordAt (written[i], 0), 0x80000000u | (uint32_t) i);
    // Index 556 is the short chunk. Its image data ends at offset 4 + 419 with byte 280643, the
    // last of the image, and the rest up to 512 is filled with 0xFF.
    const auto& last = written[556];
    EXPECT_EQ (last[4 + 419], reinterpret_cast<const uint8_t*> (BinaryData::StudioFirmware_bin)[280643]);
    for (size_t i = 4 + 420; i < 512; ++i)
        ASSERT_EQ (last[i], 0xFF) << i;
    EXPECT_EQ (written[557], sim::words ({ 0x80FFFFFEu }));
    EXPECT_EQ (written[558], sim::words ({ 0x80FFFFFFu }));

    juce::int64 pulse = 0;
    EXPECT_TRUE (DeviceReadinessRegistry::lastProgressPulse ("STU0001", pulse));
    EXPECT_GE (pulse, started);
    EXPECT_FALSE (test::StudioDeviceAccess::threadRunning (*rig.device)) << "the device does not restart itself";
}

TEST_F (StudioFirmware, FailuresEndTheUploadCleanly)
{
    struct Case
    {
        const char* what;
        std::function<void (sim::SimStudio&)> fault;
        bool endMarker, finalWord;
    };
    // An error among the chunks means that neither closing word is sent. After a rejected end
    // marker the final word still goes out, but the upload reports failure all the same.
    const Case cases[] = {
        { "rejected chunk", [] (auto& s) { s.rejectChunk (10); }, false, false },
        { "no acknowledgement at all", [] (auto& s) { s.script ({}); }, false, false },
        { "only other words for 100 ms", [] (auto& s) { s.garbleAckOfChunk (3, 6); }, false, false },
        { "empty acknowledgement", [] (auto& s) { s.emptyAckOfChunk (5); }, false, false },
        { "unplugged mid-transfer", [] (auto& s) { s.unplugAtChunk (20); }, false, false },
        { "rejected end marker", [] (auto& s) { s.rejectEndMarker (true); }, true, true },
    };
    for (const auto& c : cases)
    {
        StudioOnBus fresh;
        ASSERT_FALSE (fresh.open().connectionFailed);
        c.fault (*fresh.studio);
        // Starts as true, so an upload that never ran could not pass for one that failed.
        bool result = true;
        test::crossOnClock (fresh.clock, [&] { result = fresh.device->updateDeviceFirmware(); }, 50);
        EXPECT_FALSE (result) << c.what;
        EXPECT_EQ (fresh.studio->endMarkerReceived(), c.endMarker) << c.what;
        EXPECT_EQ (fresh.studio->finalWordReceived(), c.finalWord) << c.what;
    }
}

//==============================================================================
TEST (StudioLinkTracking, LinesAreStampedAndWholeAndTheFileIsCapped)
{
    const auto file = studio::linkTrackingFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    {
        // One byte over the cap, so logging has to move this file aside whole and begin a new one.
        // The inner scope closes the stream before the first line is logged.
        juce::FileOutputStream big (file);
        big.writeRepeatedByte ('x', (size_t) studio::linkTrackingMaxBytes + 1);
    }

    // JUCE counts months from 0, so the 2 here is March, as in the expected stamps.
    test::ManualClock clock (juce::Time (2025, 2, 5, 21, 7, 3));
    olvexLinkTrackingLog ("first\r\nforged line");
    olvexLinkTrackingLog ("second");
    ASSERT_TRUE (studio::flushLinkTracking());

    EXPECT_EQ (studio::olderLinkTrackingFile().getSize(), studio::linkTrackingMaxBytes + 1);
    EXPECT_EQ (file.loadFileAsString(), "5 Mar 2025 9:07:03pm  first\\r\\nforged line\r\n5 Mar 2025 9:07:03pm  second\r\n");
}
