// Costs of the setup wizard (not run by ctest): building the music clip (decode, normalise,
// resample), which the worker opening the output does; the message thread's longest step while the
// wizard opens its output on the simulated audio system and starts the music on the level page,
// against the level page's 66 ms tick; and the change to the ready and room-check pages and one
// paint of each at 840 wide, against their 33 ms tick. The program's look and feel is the default,
// as the main window makes it, so the pages draw with the program's built-in typefaces.
//   xvfb-run -a build/tests/hearing/hearing_setup_bench [repetitions]
#include "HearingTestSupport.h"
#include "SetupTestAccess.h"
#include "ui/CustomLookAndFeel.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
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

/** Turns of the message loop until `done` (at most limitMs), each turn's CPU time of this thread
    added to `steps`; whether `done` came. */
bool runSteps (std::vector<double>& steps, const std::function<bool()>& done, double limitMs)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > until)
            return false;
        const auto start = cpuMicroseconds();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        steps.push_back (cpuMicroseconds() - start);
    }
    return true;
}

/** The wizard of a Mic on an output at `rate`: opens its output, goes to the level page, starts the
    music and lets it play with the page's ticks; the message thread's steps meanwhile. */
void timeMusicStart (double rate)
{
    using Access = HearingAssessmentSetupTestAccess;
    using Page = HearingAssessmentSetup::Page;
    casim::reset();
    casim::addDevice (hearing_test::speakers());
    casim::addDevice (hearing_test::makersDevice ("OLVEX Mic", hearing_test::ProductId::mic, 2, rate));
    std::vector<double> steps;
    double pressUs = 0;
    int frames = 0;
    {
        HearingAssessmentSetup wizard (std::make_shared<hearing_test::RecordingHost> (HeadphoneEQHost::Mic));
        wizard.setSize (840, 735);
        wizard.goToPage (Page::welcome);
        wizard.prewarmAudioDevice();
        const bool opened = runSteps (
            steps, [&] { return ! Access::warmingUp (wizard); }, 10'000);
        wizard.goToPage (Page::setLevel);
        // The press of "Play" as the button delivers it: the music starts within this step.
        const auto start = cpuMicroseconds();
        Access::lock (wizard).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        pressUs = cpuMicroseconds() - start;
        steps.push_back (pressUs);
        runSteps (
            steps, [] { return false; }, 2000); // the music plays, the page ticks
        frames = Access::clip (wizard).frames;
        if (! opened)
            std::printf ("  the worker did not open the output within 10 s\n");
    }
    casim::reset();
    std::sort (steps.begin(), steps.end());
    std::printf ("message thread with the wizard at %.1f kHz (output opened, level page, music started and playing 2 s), %zu loop turns: "
                 "longest %.0f us (%.1f %% of the 66 ms tick), 99th percentile %.0f us, median %.0f us; the press of Play %.0f us; "
                 "music clip %d frames\n",
                 rate / 1000.0, steps.size(), steps.back(), steps.back() / 660.0, steps[steps.size() * 99 / 100], steps[steps.size() / 2], pressUs,
                 frames);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    CustomLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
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
        report (rate == 48000.0 ? "music clip at 48 kHz (decode, normalise; the worker's)"
                                : "music clip at 44.1 kHz (decode, normalise, resample; the worker's)",
                samples, 66.0);
    }
    for (const double rate : { 48000.0, 44100.0 })
        timeMusicStart (rate);

    {
        HearingAssessmentSetup wizard (std::make_shared<hearing_test::RecordingHost> (HeadphoneEQHost::Mic));
        wizard.setSize (840, 735);
        // A page change lays out the page's pictures: scales its photograph, or draws the ready
        // page's backdrop. Against the wizard's shortest tick.
        const std::pair<Page, const char*> pages[] = { { Page::welcome, "welcome" },       { Page::fit, "fit" },
                                                       { Page::quietSpace, "quietSpace" }, { Page::setLevel, "setLevel" },
                                                       { Page::howItWorks, "howItWorks" }, { Page::ready, "ready" },
                                                       { Page::roomCheck, "roomCheck" } };
        for (const auto& [page, name] : pages)
        {
            std::vector<double> samples;
            for (int i = 0; i < repetitions; ++i)
            {
                wizard.goToPage (page == Page::roomCheck ? Page::welcome : Page::roomCheck);
                const auto start = cpuMicroseconds();
                wizard.goToPage (page);
                samples.push_back (cpuMicroseconds() - start);
            }
            report (("change to " + std::string (name) + " at 840 x 735").c_str(), samples, 33.0);
        }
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
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
