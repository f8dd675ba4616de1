// Times one drag report of the headphone EQ editor in linked mode (not run by ctest):
//   HOME=$(mktemp -d) xvfb-run -a build/tests/headphonepages/headphone_eq_editor_bench [repetitions]
// The page at 1700 x 760 on a recording device with nine enabled bands per ear, shown and
// linked; each report moves the left band of slot 4 by a pixel, as a handle's throttled report
// does: the band's write, the mirror to the right ear, both curves, the selection, the band
// editor and the preset name. A handle reports at most once per 15 ms.

#include "HeadphoneTestSupport.h"

#include "headphonepages/HeadsetHeadphoneEQUI.h"
#include "support/BenchTiming.h"
#include "ui/CustomLookAndFeel.h"

#include <cstdio>

using namespace olvex::test;

namespace
{
/** A device holding values by id, as the headset's store does, without recording writes. */
struct StoreOnly : RecordingHeadset
{
    void setParameterF (HeadsetAudioParameters id, float v) override { holdF ((unsigned) id, v); }
    void setParameterU (HeadsetAudioParameters id, unsigned v) override { hold ((unsigned) id, v); }
    int getPersistedHpEqLink() const override { return 1; }
};
} // namespace

int main (int argc, char** argv)
{
    const int repetitions = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 2000;
    juce::ScopedJuceInitialiser_GUI gui;
    CustomLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

    auto device = std::make_shared<StoreOnly>();
    const float frequencies[] = { 60, 120, 250, 500, 1000, 2000, 4000, 8000, 14000 };
    for (int side = 0; side < 2; ++side)
        for (int b = 0; b < 9; ++b)
            holdHeadphoneBand (*device, side, b, 1, b == 0 ? 5u : b == 8 ? 6u
                                                                         : 4u,
                               (float) (b % 5) - 2.0f, frequencies[b], 1.0f);
    std::shared_ptr<HeadsetParameterInterface> slot = device;
    {
        HeadsetHeadphoneEQUI page (slot, &lnf);
        page.setSize (1700, 760);
        page.setVisible (true);
        auto& plot = page.getLeftPlot();
        auto& handle = page.getLeftHandle (4);

        int step = 0;
        const auto report = microsecondsPerCall (repetitions, [&] { plot.leftEqControlMoved (&handle, 0, (step++ & 1) != 0 ? 1 : -1); });
        const auto throttleUs = HeadsetHeadphonesEQDragControl::throttleMs * 1000.0;
        std::printf ("drag report, linked, 9 bands per ear: %8.2f us = %.2f %% of the %d ms report period\n", report,
                     100.0 * report / throttleUs, HeadsetHeadphonesEQDragControl::throttleMs);
        page.setVisible (false);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
