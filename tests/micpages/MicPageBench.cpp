// Times one tick of the Mic audio page at 1000 x 600 (not run by ctest):
//   HOME=$(mktemp -d) xvfb-run -a build/tests/micpages/mic_page_bench [ticks]
// The tick feeds every panel (meters that move each tick, both noise spectra) and the voice EQ's
// spectrum over 8192 bins; then the paints it asks for: the EQ plot, the output meter, the shown
// tab's panel and the test strip, each rendered in software.

#include "MicDevicePagesTestSupport.h"

#include "common/SpectrumCaptures.h"
#include "micpages/AudioProcess.h"
#include "micpages/MicAudioComponent.h"
#include "micpages/MicDeviceContainer.h"
#include "ui/CustomLookAndFeel.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

using namespace olvex::test;

namespace
{
/** A capture that always has an 8192-bin spectrum. */
struct BusyCapture : olvex::IMicSpectrumCapture
{
    void attach (const juce::String&) override { attached = true; }
    void detach() override { attached = false; }
    bool isAttached() const override { return attached; }
    float getSampleRate() const override { return 48000.0f; }
    void getFFT (float* out) override
    {
        for (int k = 0; k < kFFTSize; ++k)
            out[k] = -70.0f + 20.0f * std::sin ((float) k * 0.013f + phase);
        phase += 0.1f;
    }
    bool attached = false;
    float phase = 0.0f;
};

struct BusyCaptures : olvex::ISpectrumCaptureFactory
{
    std::unique_ptr<olvex::IMicSpectrumCapture> createMicSpectrumCapture() override { return std::make_unique<BusyCapture>(); }
};

void paint (juce::Component& c, juce::Image& canvas)
{
    juce::Graphics g (canvas);
    c.paintEntireComponent (g, true);
}
} // namespace

int main (int argc, char** argv)
{
    const int ticks = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 1000;
    juce::ScopedJuceInitialiser_GUI gui;
    CustomLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    BusyCaptures captures;
    olvex::ISpectrumCaptureFactory::install (&captures);

    PageRegistry registry;
    PageAudioDevices audioDevices;
    RecordingUnit unit;
    auto device = std::make_shared<PageDevice>();
    device->rows[16] = 1;
    registry.mics["A"] = device;
    {
        MicContainerComponent container ({ &lnf, &registry, nullptr, &audioDevices, &unit });
        container.setSize (1000, 600);
        container.setVisible (true);
        container.showAudioPage ("A");
        container.stopTick(); // ticked by hand below
        auto& page = container.getAudioPage();

        int n = 0;
        auto feed = [&] {
            const auto s = (float) std::sin (n++ * 0.1);
            device->meters = { 0.3f + 0.2f * s, std::bit_cast<float> (1u), -30.0f + 5.0f * s, -36.0f, -12.0f + 3.0f * s, -18.0f,
                               0.5f + 0.2f * s, 0.25f, 0.04f, 0.1f + 0.05f * s };
            for (size_t b = 0; b < device->input.size(); ++b)
            {
                device->input[b] = -40.0f + 10.0f * s - (float) b;
                device->noise[b] = -60.0f - (float) b;
            }
        };
        auto& plot = page.getVoiceEQ().getPlot();
        juce::Image plotCanvas (juce::Image::ARGB, plot.getWidth(), plot.getHeight(), true);
        juce::Image outputCanvas (juce::Image::ARGB, page.getMasterOutput().getWidth(), page.getMasterOutput().getHeight(), true);
        auto& tab = *page.getTabs().getCurrentContentComponent();
        juce::Image tabCanvas (juce::Image::ARGB, tab.getWidth(), tab.getHeight(), true);
        juce::Image stripCanvas (juce::Image::ARGB, page.getTransportPanel().getWidth(), page.getTransportPanel().getHeight(), true);

        using Clock = std::chrono::steady_clock;
        std::chrono::duration<double, std::micro> tickTime {}, paintTime {};
        std::array<std::chrono::duration<double, std::micro>, 4> each {};
        for (int i = 0; i < ticks + 20; ++i)
        {
            feed();
            const auto start = Clock::now();
            page.timerCallback();
            const auto ticked = Clock::now();
            std::array<Clock::time_point, 5> at { ticked };
            paint (plot, plotCanvas);
            at[1] = Clock::now();
            paint (page.getMasterOutput(), outputCanvas);
            at[2] = Clock::now();
            paint (tab, tabCanvas);
            at[3] = Clock::now();
            paint (page.getTransportPanel(), stripCanvas);
            at[4] = Clock::now();
            if (i >= 20) // the first ones warm the caches
            {
                tickTime += ticked - start;
                paintTime += at[4] - ticked;
                for (size_t p = 0; p < 4; ++p)
                    each[p] += at[p + 1] - at[p];
            }
        }
        const auto tick = tickTime.count() / ticks, paints = paintTime.count() / ticks;
        std::printf ("Mic audio page at 1000 x 600, %d ticks (plot %d x %d):\n", ticks, plot.getWidth(), plot.getHeight());
        std::printf ("  tick (meters, spectra, snapshot step, EQ update over 8192 bins): %8.1f us\n", tick);
        std::printf ("  the paints it asks for (plot, output meter, shown tab, test strip): %8.1f us\n", paints);
        std::printf ("    of which plot %.1f, output meter %.1f, shown tab %.1f, test strip %.1f us\n", each[0].count() / ticks,
                     each[1].count() / ticks, each[2].count() / ticks, each[3].count() / ticks);
        std::printf ("  together: %.2f %% of one core at 25 ticks a second\n", (tick + paints) * 25.0 / 1e6 * 100.0);
    }
    olvex::ISpectrumCaptureFactory::install (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
