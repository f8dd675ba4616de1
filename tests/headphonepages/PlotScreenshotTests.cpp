// What the headphone EQ plots and side panels show, saved as pictures under build/snapshots:
// bands with their areas and the summed curve, each lane table, the personalisation curves, a
// spectrum, the level, balance and output-mode panels and the link button both ways.

#include "../micpages/FakeSystemOutputs.h"
#include "PlotTestSupport.h"

#include "headphonepages/HeadsetHeadphoneEQBalancePanel.h"
#include "headphonepages/HeadsetHeadphoneEQLevelsPanel.h"
#include "headphonepages/HeadsetHeadphoneEQStereoMonoToggle.h"
#include "headphonepages/HeadsetHeadphonesUILinkButton.h"

using namespace olvex::test;

namespace
{
/** A spectrum falling with frequency, as music does. */
struct SlopeCapture : olvex::IHeadphoneLoopbackCapture
{
    // The channel is ignored, so the same curve is returned for whatever channel the plot asks
    // for.
    bool getChannelSpectrum (int, float* out) const override
    {
        // Adding 1 inside the logarithm keeps bin 0 finite: it gives exactly -25. At k = 180 the
        // argument is 10, so the slope has fallen to -55, and the sine adds a ripple of at most 6
        // either way.
        for (int k = 0; k < kFFTSize; ++k)
            out[k] = -25.0f - 30.0f * std::log10 (1.0f + (float) k / 20.0f) + 6.0f * std::sin ((float) k * 0.05f);
        return true;
    }
    float getSampleRate() const override { return 48000.0f; }
};

/** A plot on the page's background colour. */
juce::Image shoot (juce::Component& c, int w, int h, const juce::String& name)
{
    juce::Component page;
    // The extra 20 pixels leave a 10 pixel border on each side, so anything measured in the
    // picture lies 10 pixels right of and below its place in the component.
    page.setSize (w + 20, h + 20);
    c.setBounds (10, 10, w, h);
    page.addAndMakeVisible (c);
    juce::Image image (juce::Image::ARGB, w + 20, h + 20, true);
    {
        // The inner block ends the graphics context before the image is saved, so the drawing is
        // finished by then.
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff272629));
        // Painting straight into the image needs no window, so the component never has to be on
        // the desktop.
        page.paintEntireComponent (g, false);
    }
    // The page is local but the component belongs to the caller, which may shoot it again, as the
    // plot test does four times.
    page.removeChildComponent (&c);
    saveSnapshot (image, name);
    return image;
}
} // namespace

TEST (PlotPictures, BandsLanesPersonalisationAndSpectrum)
{
    LeftPlotRig rig;
    rig.band (0, 5, 4.0f, 80.0f, 0.7f);
    rig.band (1, 4, -5.0f, 400.0f, 1.4f);
    rig.band (2, 4, 6.0f, 3000.0f, 2.0f);
    rig.band (3, 6, -3.0f, 9000.0f, 0.7f);
    // Set directly on the handle after the last band call. The next paint is the one that shows
    // it.
    rig.owned[2]->selected = true;
    auto image = shoot (*rig.plot, 800, 300, "headphonepages_plot_bands_games");
    // The summed curve is drawn in its near-white, the highlighted frame is not.
    EXPECT_GT (countPixels (image, juce::Colour (0xffeeeef3), {}, 12), 300);
    // Teal belongs to the highlighted state, which is still off here. This zero gives meaning to
    // the teal count further down, after highlighted is set.
    EXPECT_EQ (countPixels (image, juce::Colour (0xff23bcba), {}, 6), 0);

    for (auto mode : { EQIconMode::music, EQIconMode::media })
    {
        rig.plot->laneMode = mode;
        // laneMode is a plain field, so the lanes must be rebuilt by hand after each change.
        // Without this call the second picture would still show the first mode's lanes.
        rig.plot->rebuildLanes();
        ASSERT_FALSE (rig.plot->getLanes().empty());
        shoot (*rig.plot, 800, 300, mode == EQIconMode::music ? "headphonepages_plot_lanes_music" : "headphonepages_plot_lanes_media");
    }

    // The lane mode is cleared and rebuilt first, so that the last picture holds the curves
    // without a lane table.
    rig.plot->laneMode = EQIconMode::none;
    rig.plot->rebuildLanes();
    rig.plot->highlighted = true;
    juce::Array<HearingCompensationBand> target, current;
    // The fields are frequency, gain, Q and type, so this is 5 dB at 2 kHz with a Q of 1.
    target.add ({ 2000.0f, 5.0f, 1.0f, 0 });
    target.add ({ 8000.0f, 7.0f, 1.5f, 0 });
    current.add ({ 2000.0f, 3.0f, 1.0f, 0 });
    current.add ({ 8000.0f, 4.0f, 1.5f, 0 });
    // The target has to be set before the current bands, because the plot makes no current curve
    // while it has no target.
    rig.plot->setPersonalizationGhostBands (target);
    rig.plot->setPersonalizationCurrentBands (current);
    SlopeCapture capture;
    rig.plot->loopbackCapture = &capture;
    for (int i = 0; i < 3; ++i)
        rig.plot->updateSpectrum (0);
    image = shoot (*rig.plot, 800, 300, "headphonepages_plot_personalisation_spectrum");
    EXPECT_GT (countPixels (image, juce::Colour (0xff23bcba), {}, 20), 200) << "the teal frame and current curve";
    // The target's legend: a short line 13 px above the graph's bottom, its text beside it.
    const auto area = rig.plot->getPlotArea().translated (10.0f, 10.0f);
    // In an 800 by 300 plot the graph ends at y = 295, which is 305 in the picture, so the line is
    // looked for at 291.5, rounded to 292.
    const auto legendY = juce::roundToInt (area.getBottom() - 13.0f - 0.5f);
    const auto lineX = juce::roundToInt (area.getX() + 16.0f);
    // Comparing with the pixel five rows higher in the same column keeps the check independent of
    // the exact colours: the line only has to be clearly brighter than what lies above it.
    EXPECT_GT (image.getPixelAt (lineX, legendY).getPerceivedBrightness(), image.getPixelAt (lineX, legendY - 5).getPerceivedBrightness() + 0.15f);
    const juce::Rectangle<int> text ((int) area.getX() + 28, (int) area.getBottom() - 23, 150, 20);
    EXPECT_GT (countPixels (image, juce::Colour (0xff6a6869), text, 40), 20) << "\"Target Preference EQ\"";
}

TEST (PlotPictures, ThePanelsAndTheLinkButton)
{
    SharedLookAndFeel shared;
    FakeSystem system;
    system.devices = { "Headphones (OLVEX Headset)" };
    system.volume = { { "Headphones (OLVEX Headset)", 0.6f } };
    FakeFactory factory { system };
    auto headset = std::make_shared<RecordingHeadset>();
    // The values are held before any panel is constructed, so a panel that reads its parameters
    // while being built already finds them.
    headset->holdF (242, -10.0f);
    headset->holdF (249, -25.0f);
    headset->hold (250, 1);
    // The panels take the interface pointer. It shares ownership of the same recording headset, so
    // values held through either name are the same.
    std::shared_ptr<HeadsetParameterInterface> slot = headset;

    HeadsetHeadphoneEQLevelsPanel levels (slot, &shared.lnf);
    levels.setActive (true);
    HeadsetHeadphoneEQBalancePanel balance (slot, &shared.lnf);
    HeadsetHeadphoneEQStereoMonoToggle mode (slot, &shared.lnf);
    shoot (levels, 200, 110, "headphonepages_levels_panel");
    shoot (balance, 200, 90, "headphonepages_balance_panel");
    shoot (mode, 110, 110, "headphonepages_output_mode_mono");
    levels.setActive (false);

    HeadsetHeadphonesUILinkButton link (nullptr, &shared.lnf);
    const auto off = shoot (link, 44, 34, "headphonepages_link_button_off");
    link.setLinked (true);
    const auto on = shoot (link, 44, 34, "headphonepages_link_button_on");
    // Both counts use the same colour and tolerance. Since the open link has no such pixel, those
    // found in the second picture come from the linked state.
    EXPECT_EQ (countPixels (off, juce::Colour (0xff23bcba), {}, 40), 0);
    EXPECT_GT (countPixels (on, juce::Colour (0xff23bcba), {}, 40), 20) << "the closed link in teal";
}
