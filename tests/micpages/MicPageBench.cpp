// Times one tick of the Mic audio page and of the headset microphone page at 1000 x 600 (not run
// by ctest):
//   HOME=$(mktemp -d) xvfb-run -a build/tests/micpages/mic_page_bench [ticks]
// The tick feeds every panel (meters that move each tick, both noise spectra) and the voice EQ's
// spectrum over 8192 bins; then the paints it asks for: the EQ plot, the output meter, the shown
// tab's panel and (on the Mic page) the test strip, each rendered in software.

#include "MicDevicePagesTestSupport.h"
#include "VoiceEqTestSupport.h"

#include "common/SpectrumCaptures.h"
#include "micpages/AudioProcess.h"
#include "micpages/HeadsetAudioComponent.h"
#include "micpages/MicAudioComponent.h"
#include "micpages/MicDeviceContainer.h"
#include "ui/CustomLookAndFeel.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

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

/** Feeds, ticks and paints a page `ticks` times (after 20 that warm the caches) and prints the
    mean of each part. */
void timePage (const char* title, int ticks, const std::function<void()>& feed, const std::function<void()>& tick,
               std::vector<std::pair<const char*, juce::Component*>> parts)
{
    std::vector<juce::Image> canvases;
    for (auto& [name, c] : parts)
        canvases.emplace_back (juce::Image::ARGB, juce::jmax (1, c->getWidth()), juce::jmax (1, c->getHeight()), true);

    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double, std::micro> tickTime {}, paintTime {};
    std::vector<std::chrono::duration<double, std::micro>> each (parts.size());
    for (int i = 0; i < ticks + 20; ++i)
    {
        feed();
        const auto start = Clock::now();
        tick();
        auto last = Clock::now();
        const auto ticked = last;
        for (size_t p = 0; p < parts.size(); ++p)
        {
            paint (*parts[p].second, canvases[p]);
            const auto now = Clock::now();
            if (i >= 20) each[p] += now - last;
            last = now;
        }
        if (i >= 20)
        {
            tickTime += ticked - start;
            paintTime += last - ticked;
        }
    }
    const auto t = tickTime.count() / ticks, paints = paintTime.count() / ticks;
    std::printf ("%s at 1000 x 600, %d ticks:\n", title, ticks);
    std::printf ("  tick (meters, spectra, snapshot step, EQ update over 8192 bins): %8.1f us\n", t);
    std::printf ("  the paints it asks for: %8.1f us, of which", paints);
    for (size_t p = 0; p < parts.size(); ++p)
        std::printf ("%s %s %.1f", p == 0 ? "" : ",", parts[p].first, each[p].count() / ticks);
    std::printf (" us\n  together: %.2f %% of one core at 25 ticks a second\n", (t + paints) * 25.0 / 1e6 * 100.0);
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
        auto& tab = *page.getTabs().getCurrentContentComponent();
        timePage ("Mic audio page", ticks, feed, [&] { page.timerCallback(); },
                  { { "plot", &page.getVoiceEQ().getPlot() },
                    { "output meter", &page.getMasterOutput() },
                    { "shown tab", &tab },
                    { "test strip", &page.getTransportPanel() } });
    }
    {
        // The headset's page over a headset-shaped device holding moving meters.
        auto headset = std::make_shared<RecordingHeadset>();
        std::shared_ptr<HeadsetParameterInterface> slot = headset;
        TestSpectrumSource spectrum { 8192, 8192, 48000.0f };
        HeadsetAudioComponent page { slot, &spectrum, 0, &lnf, nullptr };
        page.setSize (1000, 600);
        page.setVisible (true);
        int n = 0;
        auto feed = [&] {
            const auto s = (float) std::sin (n++ * 0.1);
            auto& m = headset->meters;
            m.micLevel = 0.3f + 0.2f * s;
            m.dynamicsDb = { -30.0f + 5.0f * s, -36.0f, -12.0f + 3.0f * s, -18.0f };
            m.levels = { 0.1f + 0.05f * s, 0.04f, 0.01f, 0.5f + 0.2f * s };
            for (size_t b = 0; b < m.firstSpectrum.size(); ++b)
            {
                m.firstSpectrum[b] = 3000.0f * (1.5f + s) * (float) (b + 1);
                m.secondSpectrum[b] = 100.0f * (float) (b + 1);
            }
            for (size_t b = 0; b < 8192; ++b)
                spectrum.spectrum[b] = -70.0f + 20.0f * std::sin ((float) b * 0.013f + (float) n * 0.1f);
        };
        auto& tab = *page.getTabs().getCurrentContentComponent();
        timePage ("Headset microphone page", ticks, feed, [&] { page.timerCallback(); },
                  { { "plot", &page.getVoiceEQ().getPlot() }, { "output meter", &page.getOutputPanel() }, { "shown tab", &tab } });
    }
    olvex::ISpectrumCaptureFactory::install (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
