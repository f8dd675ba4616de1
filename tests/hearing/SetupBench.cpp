// Costs of the setup wizard on the message thread (not run by ctest): building the music clip
// (decode, normalise, resample) at each start of the music, against the level page's 66 ms tick,
// and one paint of the ready and room-check pages at 840 wide, against their 33 ms tick.
//   xvfb-run -a build/tests/hearing/hearing_setup_bench [repetitions]
#include "SetupTestAccess.h"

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

void report (const char* what, std::vector<double> samples, double tickMs)
{
    std::sort (samples.begin(), samples.end());
    const auto median = samples[samples.size() / 2];
    std::printf ("%s, %zu runs: median %.0f us (%.1f %% of the %.0f ms tick), 95th percentile %.0f us, worst %.0f us\n", what,
                 samples.size(), median, median / (tickMs * 10.0), tickMs, samples[samples.size() * 95 / 100], samples.back());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const int repetitions = argc > 1 ? std::max (10, std::atoi (argv[1])) : 40;
    using Access = HearingAssessmentSetupTestAccess;
    using Page = HearingAssessmentSetup::Page;

    for (const double rate : { 48000.0, 44100.0 })
    {
        std::vector<double> samples;
        for (int i = 0; i < repetitions; ++i)
        {
            const auto start = cpuMicroseconds();
            const auto clip = HearingAssessmentSetup::buildMusicClip (rate);
            samples.push_back (cpuMicroseconds() - start);
            juce::ignoreUnused (clip);
        }
        report (rate == 48000.0 ? "music clip at 48 kHz (decode, normalise)" : "music clip at 44.1 kHz (decode, normalise, resample)", samples,
                66.0);
    }

    HearingAssessmentSetup wizard (std::make_shared<hearing_test::RecordingHost> (HeadphoneEQHost::Mic));
    wizard.setSize (840, 735);
    juce::Image image (juce::Image::ARGB, wizard.getWidth(), wizard.getHeight(), true);
    for (const auto page : { Page::ready, Page::roomCheck })
    {
        wizard.goToPage (page);
        std::vector<double> samples;
        for (int i = 0; i < repetitions * 10; ++i)
        {
            // Every moment of the demonstration, and the meter across its range.
            Access::setReadyPhase (wizard, std::fmod ((float) i * 0.37f, 11.0f));
            Access::setRoomLevel (wizard, -82.0f + (float) (i % 25));
            const auto start = cpuMicroseconds();
            {
                juce::Graphics g (image);
                wizard.paintEntireComponent (g, true);
            }
            samples.push_back (cpuMicroseconds() - start);
        }
        report (page == Page::ready ? "paint of ready at 840 x 735" : "paint of roomCheck at 840 x 735", samples, 33.0);
    }
    return 0;
}
