// Benchmark of the faders' metering at the page tick on the message thread (run by hand, not by
// ctest). A window of the X display holds what the pages meter at once: 26 vertical mixer faders
// (41 x 230, a 170-pixel strip's), each polling one meter whose level jumps at random every tick
// (their worst case), and the two horizontal faders of the monitor panels (230 x 40), whose meters
// swing between two loud levels so that both repaint every tick. One tick is what the page's tick
// and the panels' meter timers do on the message thread: every fader's meter step, then the
// window's pending repaints. Reported: the message thread's CPU and wall time per tick against the
// 41 ms tick, and the area repainted per tick (mixer faders: their meter areas, only when the drawn
// levels changed; horizontal faders: the whole fader when the shown level changed).
// Usage: xvfb-run -a fader_bench [ticks]
#include "mixerpages/HorizontalSlider.h"
#include "mixerpages/MixerCentralTiming.h"
#include "mixerpages/MixerSlider.h"
#include "support/BenchTiming.h"
#include "ui/CustomLookAndFeel.h"

#include <JuceHeader.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

struct HorizontalSliderTestAccess
{
    static void meterStep (HorizontalSlider& s) { s.timerCallback(); }
    static std::array<int, 2> shown (HorizontalSlider& s)
    {
        return { (int) (s.displayedPeaks[0] + 0.5f), (int) (s.displayedPeaks[1] + 0.5f) };
    }
};

struct MixerSliderTestAccess
{
    static std::array<int, 4> state (MixerSlider& f) { return f.lastMeterState; }
};

namespace olvex::test
{
void prepareTestDisplay();
}

namespace
{
constexpr int kMixerFaders = 26;
constexpr int kMixerWidth = 41, kMixerHeight = 230;
constexpr int kHorizontalWidth = 230, kHorizontalHeight = 40; // a monitor panel's fader at 460 x 90

struct JumpingMeter : IPeakMeter
{
    explicit JumpingMeter (int i) : name ("source " + juce::String (i)) {}
    void getChannelsPeaks (float& l, float& r) override
    {
        l = level.load();
        r = level.load() * 0.8f;
    }
    float getPeakValue() override { return level.load(); }
    juce::String getName() override { return name; }
    bool representsThisAudioSource (const juce::String& s) override { return s == name; }
    juce::String getAudioSourceName() override { return name; }
    std::atomic<float> level { 0.0f };
    juce::String name;
};

/** Swings between two loud levels so that the shown level changes on every step. */
struct SwingingMeter : IPeakMeter
{
    void getChannelsPeaks (float& l, float& r) override
    {
        const bool high = (++polls % 2) == 0;
        l = high ? 92.0f : 55.0f;
        r = high ? 85.0f : 48.0f;
    }
    float getPeakValue() override { return 0.0f; }
    juce::String getName() override { return "swing"; }
    bool representsThisAudioSource (const juce::String& s) override { return s == getName(); }
    juce::String getAudioSourceName() override { return {}; }
    std::atomic<int> polls { 0 };
};

struct Quiet : MixerSlider::Listener, HorizontalSlider::Listener
{
    void sliderValueChanged (float, MixerSlider*) override {}
    void personalMuteStateChange (bool) override {}
    void audienceMuteStateChange (bool) override {}
    void sliderClicked (MixerSlider*) override {}
    void volumeLevelSliderChanged (float) override {}
};

struct Window : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff272629)); }
};

} // namespace

int main (int argc, char** argv)
{
    const int ticks = argc > 1 ? std::max (10, std::atoi (argv[1])) : 1000;
    olvex::test::prepareTestDisplay();
    juce::ScopedJuceInitialiser_GUI gui;
    CustomLookAndFeel look;
    look.setColourScheme (CustomLookAndFeel::getOlvexDarkScheme());
    Quiet quiet;

    Window window;
    window.setSize (kMixerFaders * kMixerWidth, kMixerHeight + kHorizontalHeight);
    std::vector<std::unique_ptr<MixerSlider>> mixerFaders;
    std::vector<std::unique_ptr<JumpingMeter>> jumping;
    for (int i = 0; i < kMixerFaders; ++i)
    {
        auto& f = mixerFaders.emplace_back (std::make_unique<MixerSlider> (mixerRecordingDevice::PersonalMix, &look, &quiet, "fader " + juce::String (i),
                                                                           i % 2 == 0 ? HardwareType::MixScreen : HardwareType::Mix));
        f->setBounds (i * kMixerWidth, 0, kMixerWidth, kMixerHeight);
        f->setValue (0.75f);
        jumping.push_back (std::make_unique<JumpingMeter> (i));
        f->getPeakMeterPollThread().addAudioSourcePeakMeter (jumping.back().get());
        window.addAndMakeVisible (*f);
    }
    std::vector<std::unique_ptr<HorizontalSlider>> horizontalFaders;
    std::vector<std::shared_ptr<SwingingMeter>> swinging;
    for (int i = 0; i < 2; ++i)
    {
        auto& f = horizontalFaders.emplace_back (std::make_unique<HorizontalSlider> (&quiet));
        f->setBounds (i * kHorizontalWidth, kMixerHeight, kHorizontalWidth, kHorizontalHeight);
        f->setVolume (0.7f);
        f->setMeterColour (juce::Colour (0xff6cc16d));
        swinging.push_back (std::make_shared<SwingingMeter>());
        f->addPeakForDevice (swinging.back());
        f->getPollThread().notify();
        window.addAndMakeVisible (*f);
    }
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    auto* peer = window.getPeer();
    if (peer == nullptr)
    {
        std::fprintf (stderr, "no window: run under xvfb-run\n");
        return 1;
    }
    peer->performAnyPendingRepaintsNow();

    const double d = kMixerHeight / 11.25;
    const double meterArea = (0.75 * d + 0.5 + 5.0) * (8.325 * d + 0.5 + 5.0);
    juce::Random random (57);
    std::vector<double> cpu, wall;
    double mixerPixels = 0.0, horizontalPixels = 0.0;
    for (int t = 0; t < ticks; ++t)
    {
        for (auto& meter : jumping)
            meter->level = random.nextFloat() < 0.3f ? meter->level.load() : 100.0f * random.nextFloat();
        // The poll threads read the new levels before the next tick, as they do within 41 ms.
        juce::Thread::sleep (2);
        for (auto& m : swinging)
            while (m->polls.load() < t + 1)
                juce::Thread::yield();

        const double c0 = olvex::test::threadCpuSeconds(), w0 = olvex::test::wallSeconds();
        for (auto& f : mixerFaders)
        {
            const auto before = MixerSliderTestAccess::state (*f);
            f->updatePeak();
            mixerPixels += MixerSliderTestAccess::state (*f) != before ? meterArea : 0.0;
        }
        for (auto& f : horizontalFaders)
        {
            const auto before = HorizontalSliderTestAccess::shown (*f);
            HorizontalSliderTestAccess::meterStep (*f);
            horizontalPixels += HorizontalSliderTestAccess::shown (*f) != before ? kHorizontalWidth * kHorizontalHeight : 0.0;
        }
        peer->performAnyPendingRepaintsNow();
        cpu.push_back (olvex::test::threadCpuSeconds() - c0);
        wall.push_back (olvex::test::wallSeconds() - w0);
    }

    const auto c = olvex::test::medianP95MaxMs (cpu), w = olvex::test::medianP95MaxMs (wall);
    const double tickMs = MixerCentralTiming::tickIntervalMs;
    std::printf ("%d mixer faders and 2 horizontal faders, %d ticks\n", kMixerFaders, ticks);
    std::printf ("message thread per tick, CPU:  median %.3f ms (%.2f %% of %g ms), 95th %.3f ms, max %.3f ms\n", c[0], 100.0 * c[0] / tickMs,
                 tickMs, c[1], c[2]);
    std::printf ("message thread per tick, wall: median %.3f ms (%.2f %%), 95th %.3f ms, max %.3f ms\n", w[0], 100.0 * w[0] / tickMs, w[1], w[2]);
    const double all = kMixerFaders * kMixerWidth * kMixerHeight + 2.0 * kHorizontalWidth * kHorizontalHeight;
    std::printf ("repainted per tick: mixer faders %.0f px (meter areas), horizontal faders %.0f px; %.1f %% of all faders' %.0f px\n",
                 mixerPixels / ticks, horizontalPixels / ticks, 100.0 * (mixerPixels + horizontalPixels) / ticks / all, all);
    for (auto& f : horizontalFaders)
        f->removePeakForDevice ("swing");
    mixerFaders.clear();
    window.removeFromDesktop();
    return 0;
}
