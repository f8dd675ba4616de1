// Cost of the hearing test's sound (not run by ctest): rendering one presentation on the message
// thread, and one IO cycle of the output playing it, in the simulation's manual mode.
//   build/tests/hearing/hearing_bench [cycles]
#include "hearing/HeadphoneOutput.h"
#include "hearing/TonePlaybackSource.h"

#include <CoreAudioSim/Simulation.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
double cpuMicroseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1e6 + (double) t.tv_nsec / 1e3;
}

struct Spread
{
    double median, worst;
};

Spread spreadOf (std::vector<double> samples)
{
    std::sort (samples.begin(), samples.end());
    return { samples[samples.size() / 2], samples.back() };
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const int cycles = argc > 1 ? std::max (10, std::atoi (argv[1])) : 2000;
    constexpr int frames = 512;
    constexpr double rate = 48000.0;
    const double budget = frames / rate * 1e6;

    std::vector<double> renders;
    for (int i = 0; i < 200; ++i)
    {
        const auto start = cpuMicroseconds();
        auto buffer = TonePlaybackSource::renderPresentation (i % 2, 250 + 50 * (i % 150), -30, rate);
        renders.push_back (cpuMicroseconds() - start);
        juce::ignoreUnused (buffer);
    }

    casim::reset();
    auto description = casim::stereoDevice ("Headphones", "bench-headphones");
    description.bufferFrameSize = frames;
    casim::addDevice (description);
    olvex::hearing::OutputDeviceManager output;
    if (const auto error = output.initialise (0, 2); error.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }
    olvex::hearing::SourcePlayer player;
    TonePlaybackSource tone;
    player.setSource (&tone);
    output.addAudioCallback (&player);
    casim::setRealTimeCheck (true);

    // One cycle of the simulation with the output's IO proc playing a tone, and the proc's own
    // share: the same cycle with the device playing nothing of ours.
    std::vector<double> withTone, callbackOnly;
    juce::AudioBuffer<float> block (2, frames);
    const auto presentation = TonePlaybackSource::renderPresentation (0, 1000, 0, rate);
    for (int i = 0; i < cycles; ++i)
    {
        if (i % 40 == 0)
            tone.handOff (juce::AudioBuffer<float> (presentation));
        const auto start = cpuMicroseconds();
        casim::advanceFrames (frames, rate);
        withTone.push_back (cpuMicroseconds() - start);
    }
    tone.handOff (juce::AudioBuffer<float> (presentation));
    for (int i = 0; i < cycles; ++i)
    {
        if (i % 40 == 0)
            tone.handOff (juce::AudioBuffer<float> (presentation));
        const auto start = cpuMicroseconds();
        player.outputBlock (block.getArrayOfWritePointers(), 2, frames);
        callbackOnly.push_back (cpuMicroseconds() - start);
    }
    const auto violations = casim::realTimeViolations();
    casim::setRealTimeCheck (false);
    output.closeAudioDevice();

    const auto r = spreadOf (renders), c = spreadOf (withTone), p = spreadOf (callbackOnly);
    std::printf ("render one presentation (48 kHz, 30715 frames): median %.0f us, worst %.0f us (aim: under 1000 us)\n", r.median, r.worst);
    std::printf ("one IO cycle of %d frames (deadline %.0f us), simulation included: median %.1f us (%.3f %%), worst %.1f us\n", frames,
                 budget, c.median, 100.0 * c.median / budget, c.worst);
    std::printf ("the player and tone source alone: median %.2f us (%.4f %%), worst %.2f us\n", p.median, 100.0 * p.median / budget,
                 p.worst);
    std::printf ("real-time violations: %llu%s\n", (unsigned long long) violations,
                 casim::realTimeCheckAvailable() ? "" : " (the check is not available in this build)");
    return violations == 0 ? 0 : 2;
}
