// Benchmark of an input strip's capture-device poll (run by hand, not by ctest): one poll of a Mic
// page's microphone strip (its 3000 ms timer) over 50 capture devices, unchanged, and with one
// device replaced each time, on the message thread. The discovery answers from memory, so the
// figures are the strip's own cost: the filters, the comparison and, on a change, the list rebuild.
// Usage: device_strip_poll_bench [repetitions]
#include "../mixer/SourceListTestSupport.h"
#include "mixerpages/MicMixerKnobUI.h"
#include "ui/CustomLookAndFeel.h"

#include <JuceHeader.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace
{
constexpr int kDevices = 50;

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec / 1e9;
}

/** Microseconds per call: the least over runs of 20 calls. */
template <typename Fn>
double leastMicroseconds (int repetitions, Fn fn)
{
    double best = 1e9;
    for (int run = 0; run < std::max (1, repetitions / 20); ++run)
    {
        const double start = threadCpuSeconds();
        for (int i = 0; i < 20; ++i)
            fn (i);
        best = std::min (best, (threadCpuSeconds() - start) / 20.0 * 1e6);
    }
    return best;
}
} // namespace

int main (int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max (20, std::atoi (argv[1])) : 2000;
    juce::ScopedJuceInitialiser_GUI juce;

    // Maker's microphones, other makers' devices and the maker's virtual inputs, as a studio has them.
    auto devices = std::make_shared<olvex::test::SetDeviceDiscovery>();
    for (int i = 0; i < kDevices; ++i)
        devices->capture.push_back (i % 10 == 0   ? "Microphone (OLVEX Mic " + juce::String (i) + ")"
                                    : i % 10 == 1 ? "OLVEX Mix Screen Chat " + juce::String (i)
                                                  : "Recording device " + juce::String (i));

    CustomLookAndFeel look;
    SharedMixerControl noMixer;
    auto f = std::make_shared<faderData>();
    f->mixerName = "Mic";
    f->tolvanKnobType = olvexMixerKnobTypes::Mic;
    f->firstTimeFaderLoad = false;
    f->routedDevices.add ("Recording device 2");
    MicMixerKnobUI strip (f, &look, nullptr, olvexMixerKnobTypes::Mic, noMixer, std::make_shared<SourceNameList>(), nullptr, nullptr);
    strip.setSize (160, 640);
    strip.getSystemAudio().audioDeviceDiscovery = devices;
    strip.timerCallback();

    const double unchanged = leastMicroseconds (repetitions, [&] (int) { strip.timerCallback(); });
    const double changed = leastMicroseconds (repetitions, [&] (int i) {
        devices->capture.back() = "Recording device " + juce::String (kDevices + (i % 2));
        strip.timerCallback();
    });
    std::printf ("input strip poll, %d capture devices (%zu listed): unchanged %.1f us (%.4f %% of 3000 ms), one change %.1f us (%.4f %%)\n",
                 kDevices, strip.getSourceList().getRows().size(), unchanged, unchanged / 3e4, changed, changed / 3e4);
    return 0;
}
