// Times the voice EQ's recomputations (not run by ctest):
//   HOME=$(mktemp -d) xvfb-run -a build/tests/micpages/voice_eq_bench [repetitions]
// one calculateMagnitude, eqControlDataChanged (true) with nine enabled bands, one page tick
// (HeadsetEQUI::update: the summed curve with its decorations and an active 8192-bin spectrum),
// and the plot's paint at 1200 x 400 that the tick asks for.

#include "../support/BenchTiming.h"
#include "VoiceEqTestSupport.h"

#include "micpages/HeadsetEQUI.h"
#include "ui/CustomLookAndFeel.h"

#include <cmath>
#include <cstdio>

using namespace olvex::test;

int main (int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, and jmax lifts that or a negative count to 1.
    const int repetitions = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 2000;
    // Must be created before the look-and-feel and the page, and as the first JUCE object here it
    // is also destroyed last.
    juce::ScopedJuceInitialiser_GUI gui;
    CustomLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

    auto headset = std::make_shared<RecordingHeadset>();
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
    headset->hold (18, 1);
    const float frequencies[] = { 60, 120, 250, 500, 1000, 2000, 4000, 8000, 14000 };
    // Switches all nine bands on with type 2 at the bottom, 6 at the top and 4 between. The gains
    // cycle from -2 to 2, so bands 2 and 7 have gain 0.
    for (int b = 0; b < 9; ++b)
        headset->holdBand (1, b, 1, b == 0 ? 2u : b == 8 ? 6u : 4u, (float) (b % 5) - 2.0f, frequencies[b], 1.0f);

    TestSpectrumSource source (8192, 8192, 48000.0f);
    for (size_t k = 0; k < source.spectrum.size(); ++k)
        source.spectrum[k] = -70.0f + 20.0f * std::sin ((float) k * 0.013f);
    HeadsetEQUI page (slot, &source, &lnf);
    page.setSize (1210, 520);
    page.setVisible (true);
    auto& plot = page.getPlot();
    // Makes the plot match the image painted below, whatever size the page's layout gave it.
    plot.setSize (1200, 400);

    EQPlotCalculator calc;
    EQPlotCalculator::Coefficients peak;
    calc.calculateCoefficients (4, 1000.0f, 6.0f, 1.0f, &peak);
    float out[EQPlotCalculator::numPoints];
    const auto magnitude = microsecondsPerCall (repetitions, [&] { calc.calculateMagnitude (&peak, out); });
    const auto recompute = microsecondsPerCall (repetitions, [&] { plot.eqControlDataChanged (true); });
    const auto tick = microsecondsPerCall (repetitions, [&] { page.update (2.0f, 1.0f); });
    juce::Image image (juce::Image::ARGB, 1200, 400, true);
    // Painting runs a twentieth of the repetitions, 100 for the default 2000, and at least once.
    const auto paint = microsecondsPerCall (juce::jmax (1, repetitions / 20),
                                            [&]
                                            {
                                                juce::Graphics g (image);
                                                plot.paintEntireComponent (g, false);
                                            });

    std::printf ("calculateMagnitude:                %8.2f us\n", magnitude);
    std::printf ("eqControlDataChanged (true), 9 on: %8.2f us\n", recompute);
    // Microseconds times 25 is the time used per second; dividing by 1e6 and taking percent leaves
    // 1e4. A tick of 400 us gives 10000 us per second, or 1 %.
    std::printf ("page tick (update, 8192-bin source): %6.2f us = %.3f %% of a core at 25 ticks/s\n", tick,
                 tick * 25.0 / 1.0e4);
    std::printf ("plot paint 1200 x 400:             %8.2f us = %.3f %% of a core at 25 paints/s\n", paint,
                 paint * 25.0 / 1.0e4);
    // Must happen while lnf still exists, since JUCE would otherwise keep a default that points to
    // a destroyed object.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
