// Times the headphone EQ plots (not run by ctest):
//   HOME=$(mktemp -d) xvfb-run -a build/tests/headphonepages/headphone_eq_bench [repetitions]
// the editor tick's spectrum step for both plots (8192-bin spectra on both channels), one
// eqControlDataChanged (true) with nine enabled bands, and one plot's paint at 800 x 300.

#include "HeadphoneTestSupport.h"

#include "headphonepages/HeadphoneOutputSpectrum.h"
#include "headphonepages/HeadsetHeadphoneEQPlot.h"
#include "support/BenchTiming.h"
#include "ui/CustomLookAndFeel.h"

#include <cmath>
#include <cstdio>

using namespace olvex::test;

namespace
{

/** Both channels hold a fixed programme-like spectrum. */
struct BenchCapture : olvex::IHeadphoneLoopbackCapture
{
    // The values swing between -90 and -50, one full swing about every 483 bins (2 pi / 0.013), so
    // the plots get a moving curve to draw and not a flat line.
    BenchCapture()
    {
        for (size_t k = 0; k < spectrum.size(); ++k)
            spectrum[k] = -70.0f + 20.0f * std::sin ((float) k * 0.013f);
    }
    // Both channels get the same data because the channel argument is ignored. The caller's buffer
    // must have room for kFFTSize floats. The answer is true each time, so no repetition is cut
    // short for want of a spectrum.
    bool getChannelSpectrum (int, float* out) const override
    {
        std::copy (spectrum.begin(), spectrum.end(), out);
        return true;
    }
    float getSampleRate() const override { return 48000.0f; }
    // Sized here because member initialisers run before the constructor body, which fills the
    // elements by index.
    std::vector<float> spectrum = std::vector<float> ((size_t) kFFTSize);
};
} // namespace

int main (int argc, char** argv)
{
    // atoi gives 0 for text that is no number, and jmax lifts that, like a negative count, to 1;
    // without an argument 2000 is used.
    const int repetitions = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 2000;
    juce::ScopedJuceInitialiser_GUI gui;
    CustomLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

    auto headset = std::make_shared<RecordingHeadset>();
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
    const float frequencies[] = { 60, 120, 250, 500, 1000, 2000, 4000, 8000, 14000 };
    EQPlotCalculator calc;
    juce::OwnedArray<HeadsetHeadphonesEQDragControlLeft> owned;
    juce::Array<HeadsetHeadphonesEQDragControlLeft*> leftHandles;
    juce::Array<HeadsetHeadphonesEQDragControlRight*> rightHandles;
    for (int b = 0; b < 9; ++b)
    {
        // Side 0 only: the right plot's handle array stays empty. The gains run -2, -1, 0, 1, 2,
        // -2, -1, 0, 1, and the first and last bands take types of their own.
        holdHeadphoneBand (*headset, 0, b, 1, b == 0 ? 5u : b == 8 ? 6u
                                                                   : 4u,
                           (float) (b % 5) - 2.0f, frequencies[b], 1.0f);
        owned.add (new HeadsetHeadphonesEQDragControlLeft (slot, &calc, b));
        leftHandles.add (owned.getLast());
    }
    HeadsetHeadphoneEQPlotLeft left (&calc, &leftHandles, nullptr, &lnf);
    HeadsetHeadphoneEQPlotRight right (&calc, &rightHandles, nullptr, &lnf);
    for (auto* h : owned)
    {
        h->setListener (&left);
        left.addChildComponent (h);
    }
    left.setSize (800, 300);
    right.setSize (800, 300);
    BenchCapture capture;
    // One capture with unchanging data feeds both plots, so every repetition starts from the same
    // spectrum.
    left.loopbackCapture = right.loopbackCapture = &capture;

    namespace spectrum = olvex::headphonepages::outputSpectrum;
    const auto tick = microsecondsPerCall (repetitions, [&] { spectrum::tick (left, right); });
    const auto recompute = microsecondsPerCall (repetitions, [&] { left.eqControlDataChanged (true); });
    // Made once outside the timed call, so its allocation is not counted; later paints draw over
    // earlier ones.
    juce::Image image (juce::Image::ARGB, 800, 300, true);
    // A twentieth of the repetitions, 100 for the default 2000; jmax keeps one run when the
    // division gives 0, as for 10 / 20.
    const auto paint = microsecondsPerCall (juce::jmax (1, repetitions / 20),
                                            [&] {
                                                juce::Graphics g (image);
                                                left.paintEntireComponent (g, false);
                                            });

    // Microseconds a tick times ticks a second gives microseconds a second; dividing by 1.0e4
    // makes that a percentage of 1,000,000. For example, 100 us at 25 ticks a second is 2500 us,
    // or 0.25 %.
    const auto perSecond = 1000.0 / spectrum::tickMs;
    std::printf ("spectrum tick, both plots:          %8.2f us = %.3f %% of a core at a tick every %d ms\n", tick,
                 tick * perSecond / 1.0e4, spectrum::tickMs);
    std::printf ("eqControlDataChanged (true), 9 on:  %8.2f us\n", recompute);
    std::printf ("plot paint 800 x 300 (with handles): %7.2f us\n", paint);
    // The default must not go on pointing at lnf, a local that is destroyed when main returns.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
