// Benchmark of the faders' metering on the message thread (run by hand, not by ctest): per tick,
// the two horizontal faders of a page's monitor panels each take one meter step (smoothing, the
// repaint it asks for) and are painted, in software, at the panels' size, with levels that change
// every tick so that every tick repaints. Reported: the message thread's CPU time per tick (the
// median and the 95th percentile over the runs) against the 41 ms tick, and the area repainted.
// Usage: fader_bench [ticks]
#include "mixerpages/HorizontalSlider.h"

#include <JuceHeader.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

struct HorizontalSliderTestAccess
{
    static void meterStep (HorizontalSlider& s) { s.timerCallback(); }
};

namespace
{
constexpr int kTickMs = 41;
constexpr int kFaderWidth = 230, kFaderHeight = 40; // a monitor panel's fader at 460 x 90

double threadCpuMicroseconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec * 1e6 + (double) ts.tv_nsec / 1e3;
}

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

struct Quiet : HorizontalSlider::Listener
{
    void volumeLevelSliderChanged (float) override {}
};
} // namespace

int main (int argc, char** argv)
{
    const int ticks = argc > 1 ? std::max (10, std::atoi (argv[1])) : 2000;
    juce::ScopedJuceInitialiser_GUI gui;

    Quiet quiet;
    std::vector<std::unique_ptr<HorizontalSlider>> faders;
    std::vector<std::shared_ptr<SwingingMeter>> meters;
    for (int i = 0; i < 2; ++i)
    {
        auto& f = faders.emplace_back (std::make_unique<HorizontalSlider> (&quiet));
        f->setBounds (0, 0, kFaderWidth, kFaderHeight);
        f->setVolume (0.7f);
        f->setMeterColour (juce::Colour (0xff6cc16d));
        meters.push_back (std::make_shared<SwingingMeter>());
        f->addPeakForDevice (meters.back());
        f->getPollThread().notify();
    }
    juce::Image canvas (juce::Image::ARGB, kFaderWidth, kFaderHeight, true, juce::SoftwareImageType());

    std::vector<double> perTick;
    perTick.reserve ((size_t) ticks);
    for (int t = 0; t < ticks; ++t)
    {
        // Each step shows what the last poll found; the poll after it runs on the fader's thread.
        for (auto& m : meters)
            while (m->polls.load() < t + 1)
                juce::Thread::yield();
        const auto start = threadCpuMicroseconds();
        for (auto& f : faders)
        {
            HorizontalSliderTestAccess::meterStep (*f);
            juce::Graphics g (canvas);
            f->paintEntireComponent (g, false);
        }
        perTick.push_back (threadCpuMicroseconds() - start);
    }

    std::sort (perTick.begin(), perTick.end());
    const auto median = perTick[perTick.size() / 2];
    const auto p95 = perTick[perTick.size() * 95 / 100];
    std::printf ("two horizontal faders, %d ticks: message-thread CPU per tick median %.1f us (%.2f %% of %d ms), 95th percentile %.1f us (%.2f %%)\n",
                 ticks, median, median / (kTickMs * 10.0), kTickMs, p95, p95 / (kTickMs * 10.0));
    std::printf ("area repainted per tick: %d x %d px per fader, %d px in all (each tick changes the shown level)\n", kFaderWidth,
                 kFaderHeight, 2 * kFaderWidth * kFaderHeight);
    for (auto& f : faders)
        f->removePeakForDevice ("swing");
    return 0;
}
