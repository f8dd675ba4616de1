/*
 * Tests the queue that carries images and screen commands to a Mix Screen. Calls on the device put
 * operations in the queue, and nothing is sent until sendPendingScreenOps or a poll pass drains it
 * on the test thread. The simulator logs the packets, puts the images together again and draws
 * them into a framebuffer. The tests can therefore check the bytes sent, the order and limit of
 * the queue, what a failure drops, and the final picture.
 */
#include "MixTestSupport.h"

#include "support/ComponentImages.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace olvex;
using olvex::test::MixOnBus;

namespace
{
using Write = std::pair<uint32_t, uint32_t>;

// The values wrap from 255 to 0. As 1020 is not a multiple of 256, the chunks start with different
// values (1, 253, 249), so swapped or repeated chunks would be noticed.
std::vector<uint8_t> counting (size_t n, uint8_t first = 1)
{
    std::vector<uint8_t> bytes (n);
    std::iota (bytes.begin(), bytes.end(), first);
    return bytes;
}

/** The screen queue of a Mix Screen whose thread is not running: tests fill it, then drain it. */
class MixScreenQueue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (rig.openAndInitialize().connectionFailed);
        // Opening and initializing have already sent packets; they are cleared so that the tests
        // count just their own.
        rig.mix->clearWritten();
        rig.mix->clearCounts();
    }

    void queueImage (std::vector<uint8_t> bytes, unsigned x = 0, unsigned y = 0)
    {
        // The vector is gone when this helper returns, so it relies on the device taking its own
        // copy of the bytes.
        rig.device->transferJpegFileToDevice (bytes.data(), (unsigned) bytes.size(), x, y);
    }

    MixOnBus rig { screenOptions() };

    static sim::SimMix::Options screenOptions()
    {
        sim::SimMix::Options o;
        o.screen = true;
        return o;
    }
};

// The gradient makes colours depend on position, and the two shapes add hard edges. A picture
// drawn at the wrong place or size therefore differs clearly from the original.
juce::Image testPicture (int w, int h, juce::Colour a, juce::Colour b)
{
    juce::Image picture (juce::Image::RGB, w, h, true);
    juce::Graphics g (picture);
    g.setGradientFill (juce::ColourGradient (a, 0.0f, 0.0f, b, (float) w, (float) h, false));
    g.fillAll();
    g.setColour (juce::Colours::white);
    g.fillRect (w / 8, h / 4, w / 4, h / 2);
    g.setColour (juce::Colours::black);
    g.fillEllipse ((float) w * 0.55f, (float) h * 0.2f, (float) w * 0.3f, (float) h * 0.6f);
    return picture;
}

juce::MemoryBlock jpegOf (const juce::Image& picture)
{
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat jpeg;
    jpeg.writeImageToStream (picture, out);
    return out.getMemoryBlock();
}

/** Mean and largest per-channel difference between the picture and the framebuffer at (x, y). */
std::pair<double, int> difference (const juce::Image& picture, const juce::Image& screen, int x, int y)
{
    double sum = 0;
    int largest = 0;
    for (int py = 0; py < picture.getHeight(); ++py)
        for (int px = 0; px < picture.getWidth(); ++px)
        {
            const auto a = picture.getPixelAt (px, py);
            // (x, y) is where the picture's top left corner should be on the screen, and the
            // picture must fit there in full.
            const auto b = screen.getPixelAt (x + px, y + py);
            for (int d : { a.getRed() - b.getRed(), a.getGreen() - b.getGreen(), a.getBlue() - b.getBlue() })
            {
                sum += std::abs (d);
                largest = std::max (largest, std::abs (d));
            }
        }
    // Three channels per pixel go into the mean. The picture must not be empty, or this divides by
    // zero.
    return { sum / (3.0 * picture.getWidth() * picture.getHeight()), largest };
}
} // namespace

TEST_F (MixScreenQueue, AnImageGoesAsStartChunksAndTrailerWithTheBytesInPlace)
{
    struct Case
    {
        size_t length;
        size_t chunks;
    };
    // A packet of 1024 bytes has a 4-byte header and room for 1020. So 1020 bytes just fill one
    // chunk, 1021 spill a single byte into a second, and 3000 split into 1020, 1020 and 960.
    for (const auto c : { Case { 1020, 1 }, Case { 1021, 2 }, Case { 3000, 3 } })
    {
        rig.mix->clearWritten();
        const auto image = counting (c.length);
        queueImage (image, 120, 48);
        ASSERT_TRUE (rig.device->sendPendingScreenOps());

        const auto written = rig.mix->written();
        // The two extra packets are the start and the trailer.
        ASSERT_EQ (written.size(), c.chunks + 2) << c.length;
        // An image starts with the same word as a heartbeat, which is why the heartbeat count is
        // checked at the end.
        EXPECT_EQ (written[0], sim::words ({ 0xF1000000u }));
        for (size_t n = 0; n < c.chunks; ++n)
        {
            ASSERT_EQ (written[1 + n].size(), 1024u);
            EXPECT_EQ (sim::wordAt (written[1 + n], 0), 0x50000000u | (uint32_t) n);
            // For 3000 bytes and n = 2 this is 3000 - 2040 = 960. The last packet still has its
            // full 1024 bytes, but what follows the image data is not compared.
            const auto meaningful = std::min<size_t> (1020, c.length - 1020 * n);
            EXPECT_TRUE (std::equal (image.begin() + (long) (1020 * n), image.begin() + (long) (1020 * n + meaningful),
                                     written[1 + n].begin() + 4));
        }
        const auto& trailer = written.back();
        ASSERT_EQ (trailer.size(), 1024u);
        // The trailer takes the chunk header with 0xFFFFFF in place of the index, followed by the
        // length, x and y.
        EXPECT_EQ (sim::wordAt (trailer, 0), 0x50FFFFFFu);
        EXPECT_EQ (sim::wordAt (trailer, 4), (uint32_t) c.length);
        EXPECT_EQ (sim::wordAt (trailer, 8), 120u);
        EXPECT_EQ (sim::wordAt (trailer, 12), 48u);

        // Received images pile up over the three cases, so the newest one is taken.
        const auto received = rig.mix->receivedImages().back();
        EXPECT_EQ (received.jpeg, image) << "the device reassembles exactly what was queued";
        EXPECT_EQ (rig.mix->imageErrors(), 0);
    }
    EXPECT_EQ (rig.mix->heartbeats(), 0) << "image starts are not heartbeats";
}

TEST_F (MixScreenQueue, TheImageIsCopiedWhenQueuedAndAnEmptyOneQueuesNothing)
{
    auto image = counting (100);
    queueImage (image);
    // Wiping the caller's buffer before the drain shows whether the queue kept a copy or just the
    // pointer.
    std::fill (image.begin(), image.end(), 0);
    rig.device->transferJpegFileToDevice (image.data(), 0, 0, 0);
    rig.device->transferJpegFileToDevice (nullptr, 10, 0, 0);
    ASSERT_TRUE (rig.device->sendPendingScreenOps());
    ASSERT_EQ (rig.mix->imagesReceived(), 1);
    EXPECT_EQ (rig.mix->receivedImages()[0].jpeg, counting (100));
    // Start, one chunk and trailer: exactly one image went out, so the zero length and the null
    // pointer queued nothing.
    EXPECT_EQ (rig.mix->written().size(), 3u);
}

TEST_F (MixScreenQueue, ScreenRequestsBecomeParameterWritesInOrder)
{
    auto& mix = *rig.device;
    mix.shutDownScreen();
    mix.setScreenBrightness (50);
    mix.powerUpScreen (150);
    mix.deSuspendScreen();
    EXPECT_TRUE (rig.mix->written().empty()) << "nothing goes out until the queue is drained";

    // The table follows the brightness asked for, so a fade reading it back finds its own level.
    EXPECT_EQ (mix.getScreenBrightness(), 50u);

    ASSERT_TRUE (mix.sendPendingScreenOps());
    // Four calls end in three writes, sent in the order of the calls. The 150 given to
    // powerUpScreen does not reach the brightness row, which stays at 50.
    EXPECT_EQ (rig.mix->parameterWrites(), (std::vector<Write> { { 0x100, 1 }, { 0x000, 50 }, { 0x100, 0 } }));
    EXPECT_EQ (mix.getScreenBrightness(), 50u);

    // The row is not marked: the poll loop does not write the brightness a second time.
    rig.mix->clearCounts();
    test::MixDeviceAccess::pollPass (mix);
    EXPECT_TRUE (rig.mix->parameterWrites().empty());
}

TEST_F (MixScreenQueue, BeyondSixtyFourTheOldestImageGoesFirstElseTheOldestOperation)
{
    auto& mix = *rig.device;
    mix.setScreenBrightness (1);
    mix.setScreenBrightness (2);
    queueImage (counting (10));
    // Values 3 to 63 add 61 operations to the two brightness changes and the image, so the queue
    // now holds exactly 64.
    for (int v = 3; v < 64; ++v)
        mix.setScreenBrightness (v);
    mix.setScreenBrightness (64); // the 65th: the image makes room

    ASSERT_TRUE (mix.sendPendingScreenOps());
    EXPECT_EQ (rig.mix->imagesReceived(), 0);
    auto writes = rig.mix->parameterWrites();
    // With the image gone, all 64 brightness changes remain. Each is an operation of its own, and
    // a later one does not replace an earlier one.
    ASSERT_EQ (writes.size(), 64u);
    EXPECT_EQ (writes.front().second, 1u);
    EXPECT_EQ (writes.back().second, 64u);

    rig.mix->clearCounts();
    // 65 operations and no image this time, so the very first one, with value 0, has to go.
    for (int v = 0; v < 65; ++v)
        mix.setScreenBrightness (v);
    ASSERT_TRUE (mix.sendPendingScreenOps());
    writes = rig.mix->parameterWrites();
    ASSERT_EQ (writes.size(), 64u);
    EXPECT_EQ (writes.front().second, 1u) << "the oldest operation went";
    EXPECT_EQ (writes.back().second, 64u);
}

TEST_F (MixScreenQueue, AFailedChunkDropsTheRestOfTheImageAndTheQueue)
{
    auto& mix = *rig.device;
    rig.mix->failImageChunk (2);
    const auto attemptsBefore = rig.mix->outAttempts();
    // 5000 bytes need five chunks, so the failure at chunk 2 comes in the middle of the image. The
    // two operations queued next show whether anything behind a failed image is still sent.
    queueImage (counting (5000));
    mix.deSuspendScreen();
    queueImage (counting (50));

    EXPECT_FALSE (mix.sendPendingScreenOps());
    const auto written = rig.mix->written();
    ASSERT_EQ (written.size(), 3u) << "start, chunks 0 and 1";
    EXPECT_EQ (sim::wordAt (written.back(), 0), 0x50000001u);
    // The start and chunks 0, 1 and 2 were attempted. The written list holds just three because
    // the failed one is not recorded.
    EXPECT_EQ (rig.mix->outAttempts() - attemptsBefore, 4) << "nothing after the failed chunk";

    rig.mix->clearWritten();
    // Dropped operations are not kept for a retry, and draining an empty queue counts as success.
    EXPECT_TRUE (mix.sendPendingScreenOps()) << "the queue is empty";
    EXPECT_TRUE (rig.mix->written().empty());
}

TEST_F (MixScreenQueue, PicturesAppearOnTheDisplayWhereTheyWereSent)
{
    auto& mix = *rig.device;
    const auto frame = testPicture (800, 480, juce::Colour (0xff23bcba), juce::Colour (0xff272629));
    const auto tile = testPicture (200, 120, juce::Colour (0xffdb363d), juce::Colour (0xff6cc16d));
    auto frameJpeg = jpegOf (frame);
    auto tileJpeg = jpegOf (tile);

    mix.transferJpegFileToDevice (static_cast<unsigned char*> (frameJpeg.getData()), (unsigned) frameJpeg.getSize(), 0, 0);
    // The tile is queued second, so it is drawn over the full frame. It covers x 540 to 739 and y
    // 300 to 419, well inside the 800x480 screen.
    mix.transferJpegFileToDevice (static_cast<unsigned char*> (tileJpeg.getData()), (unsigned) tileJpeg.getSize(), 540, 300);
    test::MixDeviceAccess::pollPass (mix); // the poll loop drains the queue first

    const auto screen = rig.mix->framebuffer();
    test::saveSnapshot (screen, "MixScreenFramebuffer");
    EXPECT_EQ (rig.mix->imageErrors(), 0);
    ASSERT_EQ (screen.getWidth(), 800);
    ASSERT_EQ (screen.getHeight(), 480);

    const auto [tileMean, tileMax] = difference (tile, screen, 540, 300);
    // JPEG is lossy, so the pixels cannot match exactly. The mean must stay small, while single
    // pixels at hard edges may be further off.
    EXPECT_LT (tileMean, 3.0);
    EXPECT_LT (tileMax, 64);

    // The rest of the frame is still the full picture.
    const auto left = frame.getClippedImage ({ 0, 0, 540, 480 });
    const auto [frameMean, frameMax] = difference (left, screen, 0, 0);
    EXPECT_LT (frameMean, 3.0);
    EXPECT_LT (frameMax, 64);

    // And the tile really replaced what was there.
    const auto [underMean, underMax] = difference (frame.getClippedImage ({ 540, 300, 200, 120 }), screen, 540, 300);
    // The frame's own pixels in this area must be far from what is shown. Otherwise the tile check
    // above could pass without the tile having been drawn.
    EXPECT_GT (underMean, 20.0);
}
