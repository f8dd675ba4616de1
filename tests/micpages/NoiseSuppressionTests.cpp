/*
 * Checks the noise suppression panel: style switching, its look when off, the spectrum path, the
 * snapshot button and the layout. The fixture gives each test a fresh 700 x 300 panel with a
 * listener attached, and clicks or slider changes leave a trail of parameter ids in the recorder.
 * Tests compare that trail with the panel's visible state, because some changes must alter the
 * panel without being reported. Drawing is checked by feeding 14 bands, rendering to an image and
 * counting pixels of the expected colours.
 */
#include "MicPagesTestSupport.h"

#include "micpages/NoiseSuppressionUI.h"

#include <cmath>

using namespace olvex::test;

namespace
{
using Id = NoiseSuppressionUI::ParameterIds;

// Keeps the ids in order of arrival, duplicates included, so a test can check how often and in
// which order the panel reported.
struct Recorder : NoiseSuppressionUI::Listener
{
    void noiseSuppressionParameterChanged (Id id) override { ids.push_back (id); }
    std::vector<Id> ids;
};

// The panel starts switched off and in the adaptive style; tests that need another state click
// their way there.
struct NoisePanel : ::testing::Test
{
    NoisePanel()
    {
        ui.setSize (700, 300);
        ui.addListener (&recorder);
    }

    // A press without a release is enough, since the panel's buttons act on mouseDown.
    void click (juce::Component& c) { c.mouseDown (mouseAt (c, { 3, 3 })); }

    /** A voice over a low hum, and a flat noise floor. */
    void feed (bool highlight)
    {
        std::array<float, 14> input {}, noise {};
        for (int i = 0; i < 14; ++i)
        {
            // The voice peaks at 10^4 in band 5 and loses 0.35 decades per band on either side.
            // The noise starts at 10^2.2 and falls gently, staying just under the voice even at
            // both ends: 10^2.25 against 10^2.2 in band 0, and 10^1.2 against 10^1.16 in band 13.
            input[(size_t) i] = std::pow (10.0f, (float) (4.0 - std::abs (i - 5) * 0.35));
            noise[(size_t) i] = std::pow (10.0f, (float) (2.2 - i * 0.08));
        }
        ui.update (input.data(), noise.data(), 14, highlight);
    }

    SharedLookAndFeel shared;
    NoiseSuppressionUI ui { &shared.lnf };
    Recorder recorder;
};
} // namespace

TEST_F (NoisePanel, StyleNotifiesOnlyForSendNotificationAndEveryClick)
{
    EXPECT_FALSE (ui.snapshotStyle);
    EXPECT_TRUE (ui.sensitivitySlider.isVisible());
    EXPECT_FALSE (ui.takeSnapshotButton.isVisible());

    // All three kinds change the style silently, the sync and async ones included, so code that
    // restores a saved style with them does not trigger a report.
    for (auto kind : { juce::dontSendNotification, juce::sendNotificationSync, juce::sendNotificationAsync })
        ui.setStyle (true, kind);
    EXPECT_TRUE (recorder.ids.empty());
    EXPECT_TRUE (ui.snapshotStyle);
    EXPECT_TRUE (ui.snapshotStyleButton.selected);
    EXPECT_FALSE (ui.adaptiveStyleButton.selected);
    EXPECT_FALSE (ui.sensitivityLabel.isVisible());
    EXPECT_FALSE (ui.sensitivitySlider.isVisible());
    EXPECT_TRUE (ui.takeSnapshotButton.isVisible());

    click (ui.snapshotStyleButton); // already selected: still notifies
    click (ui.adaptiveStyleButton);
    // Two clicks give two reports, even though the first one did not change the style.
    EXPECT_EQ (recorder.ids, (std::vector<Id> { Id::style, Id::style }));
    EXPECT_FALSE (ui.snapshotStyle);
    EXPECT_TRUE (ui.sensitivitySlider.isVisible());
    EXPECT_FALSE (ui.takeSnapshotButton.isVisible());
}

TEST_F (NoisePanel, SwitchedOffItLooksGreyAndStillReports)
{
    const auto grey = juce::Colour (0xffa5a2a9), teal = juce::Colour (0xff23bcba);
    EXPECT_EQ (ui.amountSlider.findColour (juce::Slider::trackColourId), grey);
    EXPECT_EQ (ui.sensitivitySlider.findColour (juce::Slider::textBoxTextColourId), grey);
    EXPECT_FALSE (ui.adaptiveStyleButton.active);

    // Being off changes the colours but does not block input: both sliders still take values and
    // report them.
    ui.amountSlider.setValue (40, juce::sendNotificationSync);
    ui.sensitivitySlider.setValue (60, juce::sendNotificationSync);
    EXPECT_EQ (recorder.ids, (std::vector<Id> { Id::amount, Id::sensitivity }));
    EXPECT_EQ (textBoxOf (ui.amountSlider).getText(), "40%");

    click (ui.enableButton);
    EXPECT_EQ (recorder.ids.back(), Id::enable);
    EXPECT_EQ (ui.amountSlider.findColour (juce::Slider::trackColourId), teal);
    EXPECT_EQ (ui.sensitivitySlider.findColour (juce::Slider::textBoxTextColourId), teal);
    EXPECT_TRUE (ui.snapshotStyleButton.active);

    int snapshots = 0;
    // With the callback unset the click must do nothing; the count of 1 below comes from the
    // second click alone.
    click (ui.takeSnapshotButton); // no callback yet
    ui.onTakeSnapshot = [&] { ++snapshots; };
    click (ui.takeSnapshotButton);
    EXPECT_EQ (snapshots, 1);
}

TEST_F (NoisePanel, SpectrumLinesSpanTheDisplayFrom0dBTo148Below)
{
    std::array<float, 14> silent {};
    auto bounds = NoiseSuppressionUI::generateSpectrumPath (silent.data()).getBounds();
    // The path is in unit coordinates, with 150 dB over the full height. Zero power has no
    // logarithm, so it is held at 148 dB below the top, which gives a flat line at 148 / 150,
    // about 0.987.
    EXPECT_FLOAT_EQ (bounds.getY(), 148.0f / 150.0f);
    EXPECT_FLOAT_EQ (bounds.getHeight(), 0.0f);
    EXPECT_FLOAT_EQ (bounds.getWidth(), 1.0f);

    std::array<float, 14> loud;
    // This is 10^4.8, a power of 48 dB, which the path places at the very top. The far larger band
    // 3 must clamp there as well and not rise above the display.
    loud.fill (std::pow (10.0f, 2.0f * 48.0f / 20.0f));
    loud[3] = 1.0e12f;
    EXPECT_NEAR (NoiseSuppressionUI::generateSpectrumPath (loud.data()).getBounds().getY(), 0.0f, 1e-6) << "0 dB and above: the top";

    std::array<float, 14> broken;
    // NaN, a negative power and infinity are mixed in one spectrum. Infinity counts as unreadable
    // too, so it must not be drawn as a very loud band.
    broken.fill (std::nanf (""));
    broken[1] = -4.0f;
    broken[2] = INFINITY;
    bounds = NoiseSuppressionUI::generateSpectrumPath (broken.data()).getBounds();
    EXPECT_TRUE (std::isfinite (bounds.getY()) && std::isfinite (bounds.getHeight()));
    EXPECT_FLOAT_EQ (bounds.getBottom(), 148.0f / 150.0f) << "unreadable powers are silence";
}

TEST_F (NoisePanel, SnapshotButtonFillsWithProgress)
{
    auto& button = ui.takeSnapshotButton;
    const auto teal = juce::Colour (0xff23bcba), white = juce::Colour (0xffeeeef3), grey = juce::Colour (0xffa5a2a9);

    auto image = renderComponent (button, 200, 30);
    EXPECT_EQ (countPixels (image, teal, {}, 4), 0);
    EXPECT_GT (countPixels (image, grey, {}, 8), 10);
    EXPECT_EQ (countPixels (image, white, {}, 8), 0);

    // 0.004 of 200 px is 0.8 px, too little to fill, yet progress is above zero and that alone
    // switches the text colour.
    button.progress = 0.004f;
    image = renderComponent (button, 200, 30);
    EXPECT_EQ (countPixels (image, teal, {}, 4), 0) << "under one pixel: no fill";
    EXPECT_GT (countPixels (image, white, {}, 8), 10) << "the text turns near-white";

    button.progress = 1.0f;
    image = renderComponent (button, 200, 30);
    // Sampled six pixels in from each end at mid height, so a full bar has to reach both sides.
    EXPECT_TRUE (pixelIs (image, 6, 15, teal));
    EXPECT_TRUE (pixelIs (image, 193, 15, teal));

    ui.setSnapshotButtonText ("Be Quiet ... 3");
    EXPECT_EQ (button.text, "Be Quiet ... 3");
}

TEST_F (NoisePanel, LayoutAndNoiseLineColours)
{
    EXPECT_EQ (ui.getSpectrumArea(), juce::Rectangle<float> (200, 10, 500, 280));
    EXPECT_EQ (ui.enableButton.getBounds(), juce::Rectangle<int> (5, 5, 170, 20));
    EXPECT_EQ (ui.adaptiveStyleButton.getBounds(), juce::Rectangle<int> (15, 55, 72, 30));
    EXPECT_EQ (ui.snapshotStyleButton.getBounds(), juce::Rectangle<int> (93, 55, 72, 30));
    EXPECT_EQ (ui.amountSlider.getBounds(), juce::Rectangle<int> (5, 135, 170, 30));
    EXPECT_EQ (ui.sensitivitySlider.getBounds(), juce::Rectangle<int> (5, 195, 170, 30));
    // Shares its row with the sensitivity slider, which works because the style shows just one of
    // the two at a time.
    EXPECT_EQ (ui.takeSnapshotButton.getBounds(), juce::Rectangle<int> (15, 195, 150, 30));
    EXPECT_EQ (ui.amountSlider.getTextBoxPosition(), juce::Slider::TextBoxLeft);

    // Pixel counts are limited to the spectrum, as the sliders and buttons at the left use teal
    // too.
    const juce::Rectangle<int> display (200, 10, 500, 280);
    const auto teal = juce::Colour (0xff23bcba), yellow = juce::Colour (0xffffca14);
    feed (false);
    auto image = snapshot (ui, 700, 300, "micpages_noise_suppression_off");
    EXPECT_EQ (countPixels (image, teal, display, 4) + countPixels (image, yellow, display, 4), 0) << "off: the noise line is in the background colour";

    ui.amountSlider.setValue (70, juce::dontSendNotification);
    ui.sensitivitySlider.setValue (45, juce::dontSendNotification);
    click (ui.enableButton);
    feed (false);
    image = snapshot (ui, 700, 300, "micpages_noise_suppression_adaptive");
    EXPECT_GT (countPixels (image, teal, display, 4), 100);

    click (ui.snapshotStyleButton);
    ui.takeSnapshotButton.progress = 0.45f;
    ui.setSnapshotButtonText ("Be Quiet ... 3");
    feed (true);
    image = snapshot (ui, 700, 300, "micpages_noise_suppression_snapshot");
    // The colour follows the highlight flag passed to update(), which feed (true) sets.
    EXPECT_GT (countPixels (image, yellow, display, 4), 100) << "a flagged noise line is yellow";
    click (ui.enableButton);
    snapshot (ui, 700, 300, "micpages_noise_suppression_snapshot_off");

    // The host makes the panel a child of its own page, so this comes after the layout checks and
    // pictures.
    HelpHost host (ui);
    ui.tutorial = host.tutorial;
    EXPECT_TRUE (host.startedFromHelp (ui.helpButton, "NoiseSuppression"));
}
