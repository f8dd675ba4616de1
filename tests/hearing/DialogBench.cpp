// Cost of one repaint of the hearing dialog's preference EQ page (not run by ctest): the page
// repaints every 100 ms tick while its knobs swing. Sized as on a display of 1944 points or more.
//   xvfb-run -a build/tests/hearing/hearing_dialog_bench [repaints]
#include "DialogTestAccess.h"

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
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const int repaints = argc > 1 ? std::max (10, std::atoi (argv[1])) : 300;
    const auto k = 1.4f;

    HearingAssessmentDialog dialog (false, "OLVEX Mic");
    dialog.results = hearing_test::sampleResult (2.0f, 3.0f);
    dialog.results.interauralMedianDeltaDb = 7.0f;
    dialog.showResultsMode();
    HearingAssessmentDialogTestAccess::button (dialog, "Next").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    dialog.setSize ((int) (775 * k), (int) (580 * k));

    juce::Image image (juce::Image::ARGB, dialog.getWidth(), dialog.getHeight(), true);
    std::vector<double> samples;
    for (int i = 0; i < repaints; ++i)
    {
        HearingAssessmentDialogTestAccess::tick (dialog); // the knobs move, as between two repaints
        const auto start = cpuMicroseconds();
        {
            juce::Graphics g (image);
            dialog.paintEntireComponent (g, true);
        }
        samples.push_back (cpuMicroseconds() - start);
    }
    std::sort (samples.begin(), samples.end());
    const auto median = samples[samples.size() / 2];
    const auto p95 = samples[samples.size() * 95 / 100];
    std::printf ("preference EQ page %dx%d, %d repaints: median %.0f us (%.1f %% of the 100 ms tick), 95th percentile %.0f us, worst %.0f us\n",
                 dialog.getWidth(), dialog.getHeight(), repaints, median, median / 1000.0, p95, samples.back());
    return 0;
}
