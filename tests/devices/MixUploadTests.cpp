/*
 * Runs firmware and animation uploads against a simulated Mix, over WinUSB and over HID, and
 * checks the packets, the result and the state left behind. A fault is set on the simulator by
 * packet number before the upload starts, and the simulator's record for the scheme then tells how
 * far the transfer came. The run() helpers do the upload inside crossOnClock with a manual clock,
 * so that waiting for a missing answer costs no real time-out.
 */
#include "MixTestSupport.h"

#include "BinaryData.h"
#include "devices/OlvexMixHidDevice.h"
#include "usb/DeviceReadinessRegistry.h"
#include "usb/UsbTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace olvex;
using olvex::test::MixOnBus;
using Scheme = sim::SimMix::Scheme;

namespace
{
// 203 * 1016 + 428 = 206676, the image size the first test asserts, so a firmware image of another
// size needs another count here.
constexpr int firmwareChunks = 204; // 203 of 1016 bytes and one of 428

/** A short animation, so that the failure cases stay small. */
std::vector<uint8_t> shortAnimation (size_t n)
{
    std::vector<uint8_t> bytes (n);
    // The pattern repeats after 256 bytes, and 1016 is no multiple of 256. Chunk 0 therefore
    // starts with 3 and chunk 1 with 203, so that swapped or repeated neighbours would show.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = (uint8_t) (i * 7 + 3);
    return bytes;
}

/** A Mix on its bus, opened and filed, with the clock its uploads wait on. */
struct UploadRig
{
    // Forgets what opening and initialising wrote, so that written() starts empty for the upload.
    UploadRig() { rig.openAndInitialize(); rig.mix->clearWritten(); }

    /** Uploads, crossing any time-out the upload waits in on the clock. */
    bool run (Scheme scheme)
    {
        bool result = false;
        test::crossOnClock (clock, [&] {
            if (scheme == Scheme::firmware)
            {
                result = rig.device->updateDeviceFirmware();
                return;
            }
            juce::MemoryInputStream stream (animation.data(), animation.size(), false);
            result = rig.device->updateSplashAnimation (&stream, progress);
        }, 50);
        return result;
    }

    void useShortAnimation (size_t n)
    {
        animation = shortAnimation (n);
        // run() streams the member's bytes while the simulator judges by the image named here, so
        // both have to change together.
        rig.mix->expectImage (Scheme::animation, animation.data(), animation.size());
    }

    // Declared before the rig, so that it exists when the device opens and is destroyed after the
    // device.
    test::ManualClock clock;
    MixOnBus rig;
    std::vector<uint8_t> animation;
    std::atomic<double> progress { 0.0 };
};

class MixUpload : public ::testing::Test, protected UploadRig
{
};

class MixHidUpload : public ::testing::Test
{
protected:
    MixHidUpload()
    {
        sim::SimMix::Options o;
        o.flashMode = true;
        o.screen = true;
        o.serial = "0000000000777";
        mix = std::make_shared<sim::SimMix> (o);
        bus.plug (mix);
        device = std::make_unique<OlvexMixHidDevice> (juce::String (mix->devicePath()), o.serial, mix->personality(), nullptr);
    }

    // Ends the device while the simulated Mix and its bus still exist.
    ~MixHidUpload() override { device.reset(); }

    bool run()
    {
        bool result = false;
        test::crossOnClock (clock, [&] { result = device->updateDeviceFirmware(); }, 20);
        return result;
    }

    test::ManualClock clock;
    sim::SimUsbBus bus;
    std::shared_ptr<sim::SimMix> mix;
    std::unique_ptr<OlvexMixHidDevice> device;
};
} // namespace

//==============================================================================
TEST_F (MixUpload, FirmwareGoesTwiceAChunkThenEndAndFinalAndStopsThePollThread)
{
    ASSERT_EQ (olvex::mix::firmwareImageSize(), 206676u);
    // The thread has to be running beforehand, or the check below that the upload leaves it
    // stopped would prove nothing.
    rig.device->startPollThreadIfStopped();

    EXPECT_TRUE (run (Scheme::firmware));
    EXPECT_TRUE (rig.mix->uploadIntact (Scheme::firmware));
    EXPECT_EQ (rig.mix->upload (Scheme::firmware).chunks, firmwareChunks);
    EXPECT_FALSE (rig.device->isThreadRunning()) << "the upload leaves the poll thread stopped";
    EXPECT_EQ (rig.device->transferTimeoutMs, 10000u) << "long, but not without limit";

    std::vector<sim::Bytes> packets;
    // The poll thread may have written too before it stopped, so only packets of the upload's size
    // are kept.
    for (auto& w : rig.mix->written())
        if (w.size() == 1024)
            packets.push_back (w);
    // Each of the 204 chunks takes a prefix packet and a data packet, and the end and final
    // packets follow: 2 * 204 + 2 = 410.
    ASSERT_EQ (packets.size(), 2u * firmwareChunks + 2);
    EXPECT_EQ (sim::wordAt (packets[0], 0), 0xA7000000u);
    EXPECT_EQ (sim::wordAt (packets[1], 0), 0x80000000u);
    // Even places hold prefixes and odd ones chunks, so the last chunk is at 2 * 204 - 1 = 407.
    // Chunks are numbered from 0, which makes its number 203.
    const auto& last = packets[2 * firmwareChunks - 1];
    EXPECT_EQ (sim::wordAt (last, 0), 0x80000000u | (firmwareChunks - 1));
    // Four bytes of header and 428 of data fill the first 432 bytes; the other 592 must be 0xFF
    // padding.
    for (size_t i = 4 + 428; i < 1024; ++i)
        ASSERT_EQ (last[i], 0xFF) << i;
    EXPECT_EQ (sim::wordAt (packets[2 * firmwareChunks], 0), 0x80FFFFFEu);
    EXPECT_EQ (sim::wordAt (packets.back(), 0), 0x80FFFFFFu);

    juce::int64 pulse = 0;
    EXPECT_TRUE (DeviceReadinessRegistry::lastProgressPulse ("0000000000401", pulse));
}

TEST_F (MixUpload, TheBuiltInAnimationArrivesWholeAndProgressEndsAtOne)
{
    // There is no expectImage() call here: this is the image the simulator checks against unless
    // told otherwise.
    animation.assign (BinaryData::MixBootAnimation_bin, BinaryData::MixBootAnimation_bin + BinaryData::MixBootAnimation_binSize);
    ASSERT_EQ (animation.size(), 1849616u);

    EXPECT_TRUE (run (Scheme::animation));
    EXPECT_TRUE (rig.mix->uploadIntact (Scheme::animation));
    // 1820 full chunks of 1016 bytes carry 1849120 bytes, and the last one carries the remaining
    // 496.
    EXPECT_EQ (rig.mix->upload (Scheme::animation).chunks, 1821);
    EXPECT_EQ (progress.load(), 1.0);
    EXPECT_EQ (rig.device->transferTimeoutMs, 500u);
    EXPECT_EQ (rig.mix->upload (Scheme::firmware).chunks, 0);
}

TEST_F (MixUpload, AnImageOfWholeChunksEndsWithAFullChunkThenTheEndPacket)
{
    // Exactly 2 * 1016 bytes, so no remainder is left. An upload that added an empty last chunk
    // would show as another pair of packets in the list below.
    useShortAnimation (2032);
    EXPECT_TRUE (run (Scheme::animation));
    EXPECT_TRUE (rig.mix->uploadIntact (Scheme::animation));
    juce::StringArray words;
    for (auto& w : rig.mix->written())
        words.add (juce::String::toHexString ((int) sim::wordAt (w, 0)));
    EXPECT_EQ (words, juce::StringArray ({ "a7000000", "81000000", "a7000000", "81000001", "81fffffe", "81ffffff" }));
}

TEST (MixUploadFailures, EndTheUploadCleanlyAndProgressStaysBelowOne)
{
    struct Case
    {
        const char* what;
        std::function<void (sim::SimMix&)> misbehave;
        // What must hold after the fault: the result of the upload, and whether the end and the
        // final packet reached the device.
        bool succeeds, endSent, finalSent;
    };
    // A rejected or unanswered chunk stops the upload before the end packet. A rejected end packet
    // is still followed by the final one, though the upload fails, while an unanswered end packet
    // is the last one sent. Five stale words before an answer are read past; 800 make the upload
    // fail.
    const Case cases[] = {
        { "rejected chunk", [] (auto& m) { m.rejectUploadPacket (3); }, false, false, false },
        { "rejected end", [] (auto& m) { m.rejectUploadPacket (sim::SimMix::endPacket); }, false, true, true },
        { "silent device", [] (auto& m) { m.silenceUploadPacket (2); }, false, false, false },
        { "silent at the end", [] (auto& m) { m.silenceUploadPacket (sim::SimMix::endPacket); }, false, true, false },
        { "unplugged", [] (auto& m) { m.unplugAtUploadPacket (1); }, false, false, false },
        { "stale words first", [] (auto& m) { m.garbleUploadAnswer (1, 5); }, true, true, true },
        { "800 stale words", [] (auto& m) { m.garbleUploadAnswer (1, 800); }, false, false, false },
    };
    for (const auto scheme : { Scheme::firmware, Scheme::animation })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (scheme == Scheme::firmware ? " (firmware)" : " (animation)"));
            // A new rig for each case, so that no fault, record or progress is carried into the
            // next one.
            UploadRig r;
            // 5000 bytes make four full chunks and one of 936, so chunks 1 to 3, which the faults
            // name, all exist. The firmware runs do not send this image.
            r.useShortAnimation (5000);
            c.misbehave (*r.rig.mix);

            EXPECT_EQ (r.run (scheme), c.succeeds);
            const auto record = r.rig.mix->upload (scheme);
            EXPECT_EQ (record.endReceived, c.endSent);
            EXPECT_EQ (record.finalReceived, c.finalSent);
            EXPECT_EQ (record.errors, 0);
            // Only the animation upload is given the progress value. It must stay below 1.0 even
            // when all chunks have gone and just the end packet fails.
            if (scheme == Scheme::animation)
            {
                if (c.succeeds)
                    EXPECT_EQ (r.progress.load(), 1.0);
                else
                    EXPECT_LT (r.progress.load(), 1.0);
            }
        }
}

TEST_F (MixUpload, ClosingTheConnectionWaitsForTheExchangeInFlightAndFailsTheRest)
{
    rig.mix->silenceUploadPacket (3);
    // Both start at the opposite of what is expected, so the checks pass only if the threads have
    // set them.
    std::atomic<bool> result { true }, closed { false };
    // Not through run(), because here the test itself decides when the time-out is crossed.
    std::thread uploader ([&] { result = rig.device->updateDeviceFirmware(); });
    while (rig.mix->readersWaiting() == 0)
        std::this_thread::yield();

    // The path vanished: the connection manager closes the device while chunk 3 waits for its answer.
    std::thread closer ([&] {
        rig.device->closeConnection();
        closed = true;
    });
    clock.advance (olvex::mix::firmwareTransferTimeoutMs);
    closer.join();
    uploader.join();

    EXPECT_FALSE (result.load());
    EXPECT_TRUE (closed.load());
    EXPECT_EQ (rig.mix->openHandles(), 0);
    // Chunk 3 is the fourth, counted from 0. It did arrive, only its answer is missing, and no
    // further chunk may follow it.
    EXPECT_EQ (rig.mix->upload (Scheme::firmware).chunks, 4);
    EXPECT_FALSE (rig.mix->upload (Scheme::firmware).finalReceived);
}

TEST_F (MixUpload, ANullOrUnmeasurableAnimationIsRefused)
{
    EXPECT_FALSE (rig.device->updateSplashAnimation (nullptr, progress));

    // A stream of length -1 gives no chunk count. It also yields no bytes and is never exhausted,
    // so reading it to its end would not finish; it has to be refused before the first packet.
    struct Unmeasurable : juce::InputStream
    {
        juce::int64 getTotalLength() override { return -1; }
        bool isExhausted() override { return false; }
        int read (void*, int) override { return 0; }
        juce::int64 getPosition() override { return 0; }
        bool setPosition (juce::int64) override { return false; }
    } stream;
    EXPECT_FALSE (rig.device->updateSplashAnimation (&stream, progress));
    EXPECT_TRUE (rig.mix->written().empty());
}

//==============================================================================
TEST_F (MixHidUpload, FirmwareGoesAsReportsWithoutPrefixPackets)
{
    EXPECT_TRUE (run());
    EXPECT_TRUE (mix->uploadIntact (Scheme::firmware));
    const auto written = mix->written();
    // One report per chunk plus the end and final packets makes 206, against 410 over WinUSB.
    ASSERT_EQ (written.size(), (size_t) firmwareChunks + 2);
    EXPECT_EQ (written.front().size(), 1024u) << "report id 0 is not sent";
    EXPECT_EQ (sim::wordAt (written.front(), 0), 0x80000000u);
    EXPECT_EQ (device->getSerialNumber(), "0000000000777");
}

TEST_F (MixHidUpload, RejectedUnansweredOrUnpluggedReportsFailAndTheSerialStays)
{
    mix->rejectUploadPacket (sim::SimMix::endPacket);
    EXPECT_FALSE (run());
    EXPECT_TRUE (mix->upload (Scheme::firmware).finalReceived);

    // Takes back the previous fault, which would otherwise still apply to this run.
    mix->rejectUploadPacket (sim::SimMix::noPacket);
    mix->silenceUploadPacket (5);
    EXPECT_FALSE (run());
    // Chunks 0 to 5 arrived, the last without an answer. The count is 6 and not 204 more, so the
    // record starts afresh with each upload.
    EXPECT_EQ (mix->upload (Scheme::firmware).chunks, 6);
    EXPECT_FALSE (mix->upload (Scheme::firmware).finalReceived);
    EXPECT_EQ (device->getSerialNumber(), "0000000000777");
    EXPECT_EQ (device->getDeviceSerialNumber(), "0000000000777");

    mix->silenceUploadPacket (sim::SimMix::noPacket);
    // Comes last, because the device is gone afterwards. The packet that unplugs it is not
    // counted, so only chunks 0 and 1 remain in the record.
    mix->unplugAtUploadPacket (2);
    EXPECT_FALSE (run());
    EXPECT_EQ (mix->upload (Scheme::firmware).chunks, 2);
    EXPECT_FALSE (mix->upload (Scheme::firmware).finalReceived);
}
