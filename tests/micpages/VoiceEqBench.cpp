// Times the voice EQ's recomputations (not run by ctest):
//   xvfb-run -a build/tests/micpages/voice_eq_bench [repetitions]
// one calculateMagnitude, eqControlDataChanged (true) with nine enabled bands, and one page tick
// (the summed curve with its decorations and an active 8192-bin spectrum) with and without
// painting the plot at 1200 x 400.

#include "VoiceEqTestSupport.h"

#include "micpages/HeadsetEQPlot.h"
#include "ui/CustomLookAndFeel.h"

#include <chrono>
#include <cmath>
#include <cstdio>

using namespace olvex::test;

namespace
{
template <typename Fn>
double microsecondsPerCall (int repetitions, Fn&& fn)
{
    fn(); // warm
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repetitions; ++i)
        fn();
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / repetitions;
}
} // namespace

int main (int argc, char** argv)
{
    const int repetitions = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 2000;
    juce::ScopedJuceInitialiser_GUI gui;
    CustomLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

    auto headset = std::make_shared<RecordingHeadset>();
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
    headset->hold (18, 1);
    const float frequencies[] = { 60, 120, 250, 500, 1000, 2000, 4000, 8000, 14000 };
    for (int b = 0; b < 9; ++b)
        headset->holdBand (1, b, 1, b == 0 ? 2u : b == 8 ? 6u : 4u, (float) (b % 5) - 2.0f, frequencies[b], 1.0f);

    EQPlotCalculator calc;
    juce::OwnedArray<HeadsetEQDragControl> handles;
    for (int b = 0; b < 9; ++b)
        handles.add (new HeadsetEQDragControl (slot, &calc, b));

    TestSpectrumSource source (8192, 8192, 48000.0f);
    for (size_t k = 0; k < source.spectrum.size(); ++k)
        source.spectrum[k] = -70.0f + 20.0f * std::sin ((float) k * 0.013f);
    HeadsetEQPlot plot (&calc, &handles, &lnf, &source);
    plot.setSize (1200, 400);
    plot.setVoiceMode (1);
    plot.setLaneStyle (0);
    plot.rebuildLanes();

    float out[EQPlotCalculator::numPoints];
    const auto magnitude = microsecondsPerCall (repetitions, [&] { calc.calculateMagnitude (&handles[3]->getCoefficients(), out); });
    const auto recompute = microsecondsPerCall (repetitions, [&] { plot.eqControlDataChanged (true); });
    const auto tick = microsecondsPerCall (repetitions,
                                           [&]
                                           {
                                               plot.setDecorationAmounts (2.0f, 1.0f);
                                               plot.calculateEQSumPath();
                                               plot.updateSpectrum();
                                           });
    juce::Image image (juce::Image::ARGB, 1200, 400, true);
    const auto paint = microsecondsPerCall (juce::jmax (1, repetitions / 20),
                                            [&]
                                            {
                                                juce::Graphics g (image);
                                                plot.paintEntireComponent (g, false);
                                            });

    std::printf ("calculateMagnitude:                %8.2f us\n", magnitude);
    std::printf ("eqControlDataChanged (true), 9 on: %8.2f us\n", recompute);
    std::printf ("tick (sum path + 8192-bin spectrum): %6.2f us = %.3f %% of a core at 25 ticks/s\n", tick,
                 tick * 25.0 / 1.0e4);
    std::printf ("plot paint 1200 x 400:             %8.2f us = %.3f %% of a core at 25 paints/s\n", paint,
                 paint * 25.0 / 1.0e4);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
