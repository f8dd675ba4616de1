// Benchmark of the Mix family's device work on the simulated bus (not run by ctest):
//   mix_bench [passes] [images]
// One poll pass: an idle pass (no screen work, no pending rows), that is the input poll and its
// reply, with the heartbeat every 75th pass. One full-screen transfer: an 800x480 JPEG queued with
// transferJpegFileToDevice and sent by sendPendingScreenOps (start packet, chunks, trailer). The
// simulated device reassembles each image but does not decode it here.

#include "MixTestSupport.h"

#include <chrono>
#include <cstdio>

using namespace olvex;

namespace
{
using Stopwatch = std::chrono::steady_clock;

double microsecondsSince (Stopwatch::time_point start)
{
    return std::chrono::duration<double, std::micro> (Stopwatch::now() - start).count();
}

juce::Image fullScreenPicture()
{
    juce::Image picture (juce::Image::RGB, olvex::mix::screenWidth, olvex::mix::screenHeight, true);
    juce::Graphics g (picture);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff23bcba), 0, 0, juce::Colour (0xff272629), 800, 480, false));
    g.fillAll();
    juce::Random random (19);
    for (int i = 0; i < 60; ++i)
    {
        g.setColour (juce::Colour (random.nextInt()).withAlpha (1.0f));
        g.fillEllipse ((float) random.nextInt (760), (float) random.nextInt (440), 40.0f + (float) random.nextInt (120), 40.0f);
    }
    return picture;
}
} // namespace

int main (int argc, char** argv)
{
    const int passes = argc > 1 ? std::atoi (argv[1]) : 20000;
    const int images = argc > 2 ? std::atoi (argv[2]) : 200;
    juce::MessageManager::getInstance();

    {
        sim::SimUsbBus bus;
        sim::SimMix::Options options;
        options.screen = true;
        auto mix = std::make_shared<sim::SimMix> (options);
        bus.plug (mix);
        auto device = std::make_shared<OlvexMixWinUsbDevice> (juce::String (mix->devicePath()), juce::String (options.serial),
                                                              mix->personality(), nullptr);
        if (device->connectionFailed)
        {
            std::fprintf (stderr, "open failed: %s\n", device->lastErrorText.toRawUTF8());
            return 1;
        }
        device->initialize();

        auto start = Stopwatch::now();
        for (int i = 0; i < passes; ++i)
        {
            test::MixDeviceAccess::pollPass (*device);
            if (i % 1000 == 999)
                mix->clearWritten();
        }
        const auto passUs = microsecondsSince (start) / passes;

        juce::MemoryOutputStream jpegStream;
        juce::JPEGImageFormat jpeg;
        const auto picture = fullScreenPicture();
        start = Stopwatch::now();
        for (int i = 0; i < 20; ++i)
        {
            jpegStream.reset();
            jpeg.writeImageToStream (picture, jpegStream);
        }
        const auto encodeUs = microsecondsSince (start) / 20;
        auto* bytes = static_cast<unsigned char*> (const_cast<void*> (jpegStream.getData()));
        const auto size = (unsigned) jpegStream.getDataSize();

        start = Stopwatch::now();
        for (int i = 0; i < images; ++i)
        {
            device->transferJpegFileToDevice (bytes, size, 0, 0);
            if (! device->sendPendingScreenOps())
            {
                std::fprintf (stderr, "transfer failed\n");
                return 1;
            }
            mix->clearWritten();
            mix->clearReceivedImages();
        }
        const auto transferUs = microsecondsSince (start) / images;

        std::printf ("poll pass (idle, simulated bus):          %8.2f us  (%d passes, %d polls answered, %d heartbeats)\n",
                     passUs, passes, mix->polls(), mix->heartbeats());
        std::printf ("full-screen image transfer (%u bytes, %zu chunks): %8.1f us  (%.1f MB/s, %d images)\n", size,
                     olvex::mix::imageChunkCount (size), transferUs, size / transferUs, images);
        std::printf ("for comparison, encoding that JPEG:        %8.1f us\n", encodeUs);
    }

    juce::MessageManager::deleteInstance();
    return 0;
}
