// Times one tick of the Mic audio page and of the headset microphone page at 1000 x 600 (not run
// by ctest):
//   HOME=$(mktemp -d) xvfb-run -a build/tests/micpages/mic_page_bench [ticks]
// The tick feeds every panel (meters that move each tick, both noise spectra) and the voice EQ's
// spectrum over 8192 bins; then the paint it asks for: the areas its repaints marked, painted in
// software as a window paints them (the page clipped to those areas), with the area of each part
// (the EQ plot, the output meter, the shown tab's panel and, on the Mic page, the test strip).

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

/** Holds a page as a window would and collects the areas its repaints mark, in its coordinates. */
class RepaintRecorder final : public juce::Component
{
public:
    explicit RepaintRecorder (juce::Component& page)
    {
        setBounds (page.getBounds().withZeroOrigin());
        addAndMakeVisible (page);
        setVisible (true); // repaints reach only a visible parent
        setCachedComponentImage (new Marks (*this));
    }
    ~RepaintRecorder() override { setCachedComponentImage (nullptr); }

    juce::RectangleList<int> marked;

private:
    struct Marks final : juce::CachedComponentImage
    {
        explicit Marks (RepaintRecorder& r) : owner (r) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            owner.marked.add (area.getIntersection (owner.getLocalBounds()));
            return false; // no further: there is no window
        }
        void releaseResources() override {}
        RepaintRecorder& owner;
    };
};

long areaOf (const juce::RectangleList<int>& list)
{
    long n = 0;
    for (auto& r : list)
        n += (long) r.getWidth() * r.getHeight();
    return n;
}

/** Feeds, ticks and paints a page `ticks` times (after 20 that warm the caches) and prints the
    means: the tick, the paint of the areas it marked, and those areas per part. */
void timePage (const char* title, int ticks, juce::Component& page, const std::function<void()>& feed, const std::function<void()>& tick,
               std::vector<std::pair<const char*, juce::Component*>> parts)
{
    RepaintRecorder window (page);
    juce::Image canvas (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
    {
        juce::Graphics g (canvas);
        window.paintEntireComponent (g, true);
    }

    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double, std::micro> tickTime {}, paintTime {};
    double area = 0;
    std::vector<double> areas (parts.size());
    for (int i = 0; i < ticks + 20; ++i)
    {
        feed();
        window.marked.clear();
        const auto start = Clock::now();
        tick();
        const auto ticked = Clock::now();
        if (! window.marked.isEmpty())
        {
            juce::Graphics g (canvas);
            if (g.reduceClipRegion (window.marked))
                window.paintEntireComponent (g, true);
        }
        const auto painted = Clock::now();
        if (i < 20)
            continue;
        tickTime += ticked - start;
        paintTime += painted - ticked;
        window.marked.consolidate();
        area += (double) areaOf (window.marked);
        for (size_t p = 0; p < parts.size(); ++p)
        {
            auto inPart = window.marked;
            inPart.clipTo (window.getLocalArea (parts[p].second, parts[p].second->getLocalBounds()));
            areas[p] += (double) areaOf (inPart);
        }
    }
    const auto t = tickTime.count() / ticks, paints = paintTime.count() / ticks;
    std::printf ("%s at 1000 x 600, %d ticks:\n", title, ticks);
    std::printf ("  tick (meters, spectra, snapshot step, EQ update over 8192 bins): %8.1f us\n", t);
    std::printf ("  the paint of what it marked: %8.1f us, %.0f px a tick (of %d); of them", paints, area / ticks, window.getWidth() * window.getHeight());
    for (size_t p = 0; p < parts.size(); ++p)
        std::printf ("%s %s %.0f", p == 0 ? "" : ",", parts[p].first, areas[p] / ticks);
    std::printf (" px\n  together: %.2f %% of one core at 25 ticks a second\n", (t + paints) * 25.0 / 1e6 * 100.0);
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
        timePage ("Mic audio page", ticks, container, feed, [&] { page.timerCallback(); },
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
        timePage ("Headset microphone page", ticks, page, feed, [&] { page.timerCallback(); },
                  { { "plot", &page.getVoiceEQ().getPlot() }, { "output meter", &page.getOutputPanel() }, { "shown tab", &tab } });
    }
    olvex::ISpectrumCaptureFactory::install (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
