// Benchmark of the source panel's and the level displays' periodic work (run by hand, not by ctest):
//  1. one refresh of the source panel (its 1000 ms timer) with 50 recording devices, 50 playback
//     devices and 100 applications: unchanged, and with one device replaced each time;
//  2. one UI tick (41 ms) of 16 level displays with 3 meters each: every display notifies its poll
//     thread and the tick waits until all 16 have polled; the CPU time of the whole process per tick.
// The discovery services answer from memory and the meters are constant, so the figures are the
// panel's and the poll threads' own cost. Usage: source_panel_bench [repetitions]
#include "../mixer/SourceListTestSupport.h"
#include "mixer/PeakMeterPollThread.h"
#include "mixerpages/AudioSourceListComponent.h"

#include <JuceHeader.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>

namespace
{
constexpr int kDevices = 50;
constexpr int kApplications = 100;
constexpr int kDisplays = 16;
constexpr int kMetersPerDisplay = 3;

double processCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec / 1e9;
}

double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<juce::String> numbered (const char* stem, int count)
{
    std::vector<juce::String> names;
    for (int i = 0; i < count; ++i)
        names.push_back (stem + juce::String (i));
    return names;
}

struct ConstantMeter : IPeakMeter
{
    explicit ConstantMeter (juce::String n, juce::WaitableEvent* done, std::atomic<int>* polls) : name (std::move (n)), polled (done), count (polls) {}
    void getChannelsPeaks (float& l, float& r) override
    {
        l = 12.0f;
        r = 30.0f;
    }
    float getPeakValue() override
    {
        // The last meter of a display marks its poll done.
        if (polled != nullptr && ++*count == kDisplays)
            polled->signal();
        return 30.0f;
    }
    juce::String getName() override { return name; }
    bool representsThisAudioSource (const juce::String& s) override { return s == name; }
    juce::String getAudioSourceName() override { return name; }
    juce::String name;
    juce::WaitableEvent* polled;
    std::atomic<int>* count;
};

/** Microseconds per call: the least over runs of 20 calls. */
template <typename Fn>
double leastMicroseconds (int repetitions, Fn fn)
{
    double best = 1e9;
    for (int run = 0; run < std::max (1, repetitions / 20); ++run)
    {
        const double start = processCpuSeconds();
        for (int i = 0; i < 20; ++i)
            fn (i);
        best = std::min (best, (processCpuSeconds() - start) / 20.0 * 1e6);
    }
    return best;
}
} // namespace

int main (int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max (20, std::atoi (argv[1])) : 2000;
    juce::ScopedJuceInitialiser_GUI juce;

    olvex::test::SetFacade set;
    set.devices->capture = numbered ("Recording device ", kDevices);
    set.devices->render = numbered ("Playback device ", kDevices);
    set.sessions->sessions = numbered ("Application ", kApplications);
    auto names = std::make_shared<SourceNameList>();
    AudioSourceListComponent panel (nullptr, { set.facade }, nullptr, nullptr, names, nullptr);
    panel.setSize (1300, 490);

    const double unchanged = leastMicroseconds (repetitions, [&] (int) { panel.timerCallback(); });
    const double changed = leastMicroseconds (repetitions, [&] (int i) {
        set.devices->capture.back() = "Recording device " + juce::String (kDevices + (i % 2));
        panel.timerCallback();
    });
    std::printf ("panel refresh, %d + %d devices and %d applications: unchanged %.1f us (%.4f %% of 1000 ms), one change %.1f us (%.4f %%)\n",
                 kDevices, kDevices, kApplications, unchanged, unchanged / 1e4, changed, changed / 1e4);

    juce::WaitableEvent allPolled;
    std::atomic<int> polls { 0 };
    std::vector<std::unique_ptr<PeakMeterPollThread>> displays;
    std::vector<std::unique_ptr<ConstantMeter>> meters;
    for (int d = 0; d < kDisplays; ++d)
    {
        displays.push_back (std::make_unique<PeakMeterPollThread> ("display " + juce::String (d)));
        for (int m = 0; m < kMetersPerDisplay; ++m)
        {
            // Only the key-order last meter of each display counts the display's poll.
            const bool last = m == kMetersPerDisplay - 1;
            meters.push_back (std::make_unique<ConstantMeter> ("meter " + juce::String (m), last ? &allPolled : nullptr, &polls));
            displays.back()->addAudioSourcePeakMeter (meters.back().get());
        }
    }
    auto tick = [&] {
        polls = 0;
        allPolled.reset();
        float loudest = 0.0f;
        for (auto& display : displays)
        {
            loudest = std::max (loudest, display->leftPeak.load());
            display->notify();
        }
        if (! allPolled.wait (1000))
        {
            std::fprintf (stderr, "source_panel_bench: a display did not poll within 1 s\n");
            std::exit (1);
        }
        return loudest;
    };
    for (auto& display : displays)
        display->startThread();
    tick(); // the first polls after start
    const double wallStart = wallSeconds();
    const double tickCpu = leastMicroseconds (repetitions, [&] (int) { tick(); });
    const double wallPerTick = (wallSeconds() - wallStart) / (double) (std::max (1, repetitions / 20) * 20) * 1e6;
    std::printf ("%d displays x %d meters, one tick: process CPU %.1f us (%.3f %% of 41 ms), wall %.1f us\n", kDisplays,
                 kMetersPerDisplay, tickCpu, tickCpu / 410.0, wallPerTick);
    for (auto& display : displays)
        display->stopThread (1000);
    return 0;
}
