// Benchmark of the mixer faders' meters at the page tick (run by hand, not by ctest): 26 vertical
// mixer faders of a page of knob strips on a window of the X display, each fed by a meter whose
// level moves every tick. One tick is what the page's tick does on the message thread: every fader's
// meter step, then the window's pending repaints. Printed: the message thread's time per tick
// (thread CPU and wall clock), against the 41 ms tick, and the area repainted per tick against the
// faders' whole area. Usage: xvfb-run -a mixer_faders_bench [ticks]
#include "mixerpages/MixerCentralTiming.h"
#include "mixerpages/MixerSlider.h"
#include "ui/CustomLookAndFeel.h"

#include <JuceHeader.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace olvex::test
{
void prepareTestDisplay();
}

namespace
{
constexpr int kFaders = 26;
constexpr int kFaderWidth = 41, kFaderHeight = 230; // a strip of 170 pixels: u = 20.5

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec / 1e9;
}

double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct MovingMeter : IPeakMeter
{
    explicit MovingMeter (int i) : name ("source " + juce::String (i)) {}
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

struct NoReports : MixerSlider::Listener
{
    void sliderValueChanged (float, MixerSlider*) override {}
    void personalMuteStateChange (bool) override {}
    void audienceMuteStateChange (bool) override {}
    void sliderClicked (MixerSlider*) override {}
};

struct Window : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff272629)); }
};
} // namespace

struct MixerSliderTestAccess
{
    static std::array<int, 4> state (MixerSlider& f) { return f.lastMeterState; }
};

int main (int argc, char** argv)
{
    const int ticks = argc > 1 ? std::max (10, std::atoi (argv[1])) : 500;
    olvex::test::prepareTestDisplay();
    juce::ScopedJuceInitialiser_GUI gui;
    CustomLookAndFeel look;
    look.setColourScheme (CustomLookAndFeel::getOlvexDarkScheme());
    NoReports reports;

    Window window;
    window.setSize (kFaders * kFaderWidth, kFaderHeight);
    std::vector<std::unique_ptr<MixerSlider>> faders;
    std::vector<std::unique_ptr<MovingMeter>> meters;
    for (int i = 0; i < kFaders; ++i)
    {
        auto fader = std::make_unique<MixerSlider> (mixerRecordingDevice::PersonalMix, &look, &reports, "fader " + juce::String (i),
                                                    i % 2 == 0 ? HardwareType::MixScreen : HardwareType::Mix);
        fader->setBounds (i * kFaderWidth, 0, kFaderWidth, kFaderHeight);
        fader->setValue (0.75f);
        meters.push_back (std::make_unique<MovingMeter> (i));
        fader->getPeakMeterPollThread().addAudioSourcePeakMeter (meters.back().get());
        window.addAndMakeVisible (*fader);
        faders.push_back (std::move (fader));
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

    juce::Random random (57);
    std::vector<double> cpu, wall;
    double repaintedPixels = 0.0;
    int repaintedFaders = 0;
    const auto meterArea = [] {
        const double d = kFaderHeight / 11.25;
        return (int) ((0.75 * d + 0.5 + 5.0) * (8.325 * d + 0.5 + 5.0));
    }();
    for (int t = 0; t < ticks; ++t)
    {
        for (auto& meter : meters)
            meter->level = random.nextFloat() < 0.3f ? meter->level.load() : 100.0f * random.nextFloat();
        // The poll threads read the new levels before the next tick, as they do in 41 ms.
        juce::Thread::sleep (2);

        const double c0 = threadCpuSeconds(), w0 = wallSeconds();
        for (auto& fader : faders)
        {
            const auto before = MixerSliderTestAccess::state (*fader);
            fader->updatePeak();
            if (MixerSliderTestAccess::state (*fader) != before)
            {
                ++repaintedFaders;
                repaintedPixels += meterArea;
            }
        }
        peer->performAnyPendingRepaintsNow();
        cpu.push_back (threadCpuSeconds() - c0);
        wall.push_back (wallSeconds() - w0);
    }

    const auto stats = [] (std::vector<double> v) {
        std::sort (v.begin(), v.end());
        return std::array<double, 3> { v[v.size() / 2] * 1e3, v[v.size() * 9 / 10] * 1e3, v.back() * 1e3 };
    };
    const auto c = stats (cpu), w = stats (wall);
    const double tickMs = MixerCentralTiming::tickIntervalMs;
    std::printf ("%d mixer faders, %d ticks\n", kFaders, ticks);
    std::printf ("message thread per tick, CPU:  median %.3f ms (%.2f %% of %g ms), 90th %.3f ms, max %.3f ms\n", c[0], 100.0 * c[0] / tickMs,
                 tickMs, c[1], c[2]);
    std::printf ("message thread per tick, wall: median %.3f ms (%.2f %%), 90th %.3f ms, max %.3f ms\n", w[0], 100.0 * w[0] / tickMs, w[1], w[2]);
    std::printf ("repainted per tick: %.1f faders' meter areas, %.0f px of %d px (%.1f %%)\n", (double) repaintedFaders / ticks,
                 repaintedPixels / ticks, kFaders * kFaderWidth * kFaderHeight, 100.0 * repaintedPixels / ticks / (kFaders * kFaderWidth * kFaderHeight));
    faders.clear();
    window.removeFromDesktop();
    return 0;
}
