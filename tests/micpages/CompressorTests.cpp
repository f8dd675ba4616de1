/*
 * Drives the compressor panel through its sliders, buttons and meter updates, and checks what it
 * reports and shows. A recorder keeps the parameter ids in the order they arrive, so a test can
 * tell user changes from values loaded silently. The meters advance one tick per update call and
 * not by time, which lets the tests follow smoothing and peak hold step by step. The last tests
 * cover the threshold marker, the layout and the colours of the on and off states.
 */
#include "MicPagesTestSupport.h"

#include "micpages/CompressorUI.h"

#include <cmath>

using namespace olvex::test;

namespace
{
using Id = CompressorUI::ParameterIds;

struct Recorder : CompressorUI::Listener
{
    void compressorParameterChanged (Id id) override { ids.push_back (id); }
    std::vector<Id> ids;
};

struct CompressorPanel : ::testing::Test
{
    CompressorPanel()
    {
        ui.setSize (700, 300);
        ui.addListener (&recorder);
    }

    void speak (int ticks)
    {
        for (int t = 0; t < ticks; ++t)
        {
            // The input swings between -30 and -6 dB. Above -20 dB the gain drops by 0.6 dB per
            // dB: an input of -6 gives -8.4, and the output is -6 - 8.4 + 4 = -10.4. Below -20 dB
            // the formula turns positive, and jmin holds it at 0.
            const auto in = -18.0f + 12.0f * (float) std::sin (t * 0.3);
            const auto gain = juce::jmin (0.0f, -(in + 20.0f) * 0.6f);
            ui.update (in, in + gain + 4.0f, gain);
        }
    }

    SharedLookAndFeel shared;
    CompressorUI ui { &shared.lnf };
    Recorder recorder;
};
} // namespace

TEST_F (CompressorPanel, AmountSetsTheRatioAndEveryControlReports)
{
    // The amount maps 0..100 to ratios 1..10, that is 1 + 9 * amount / 100.
    ui.amountSlider.setValue (100, juce::sendNotificationSync);
    EXPECT_NEAR (ui.ratioSlider.getValue(), 10.0, 1e-5);
    ui.amountSlider.setValue (0, juce::sendNotificationSync);
    EXPECT_NEAR (ui.ratioSlider.getValue(), 1.0, 1e-9);
    // This is the inverse formula. A ratio of 16 asks for 166.7, which the slider's range cuts to
    // 100. It is set silently, so it adds no id to the list below.
    ui.amountSlider.setValue ((16.0 - 1.0) * 100.0 / 9.0, juce::dontSendNotification);
    EXPECT_EQ (ui.amountSlider.getValue(), 100.0) << "a loaded ratio of 16 shows 100";

    ui.makeupSlider.setValue (3.5, juce::sendNotificationSync);
    ui.advancedButton.mouseDown (mouseAt (ui.advancedButton, { 2, 2 }));
    ui.ratioSlider.setValue (12, juce::sendNotification);
    ui.attackSlider.setValue (5, juce::sendNotification);
    ui.releaseSlider.setValue (90, juce::sendNotification);
    ui.enableButton.mouseDown (mouseAt (ui.enableButton, { 2, 2 }));
    ui.setMode (false, juce::dontSendNotification);
    // The two leading ratio entries come from the amount slider, which reports as the ratio it
    // sets. The silent amount and the silent change of mode leave no entry.
    EXPECT_EQ (recorder.ids, (std::vector<Id> { Id::ratio, Id::ratio, Id::makeupGain, Id::mode, Id::ratio, Id::attack,
                                                Id::release, Id::enable }));
    EXPECT_TRUE (ui.makeupSlider.isVisible()) << "make-up gain in both modes";
    EXPECT_TRUE (ui.amountSlider.isVisible());
    EXPECT_EQ (textBoxOf (ui.makeupSlider).getText(), "3.5dB");
}

TEST_F (CompressorPanel, MeterBallistics)
{
    // The first update sets the meters directly to its values, with no smoothing from a starting
    // level.
    ui.update (-10.0f, -14.0f, -12.0f);
    EXPECT_EQ (ui.getInputMeter().smoothed, -10.0f);
    EXPECT_EQ (ui.getInputMeter().peak, -10.0f);
    EXPECT_EQ (ui.getAttenuationMeter().smoothed, -12.0f);
    EXPECT_EQ (ui.attenuationValueLabel.getText(), "-12.0dB");

    float input = -10.0f, attenuation = -12.0f;
    // The test keeps its own copy of the smoothing, 2.5% of the remaining distance per tick for
    // the input and 10% for the attenuation. The first tick takes them from -10 to -11 and from
    // -12 to -10.8. The peaks stay put for these 49 ticks.
    for (int t = 1; t <= 49; ++t)
    {
        ui.update (-50.0f, -50.0f, 0.0f);
        input += 0.025f * (-50.0f - input);
        attenuation += 0.1f * (0.0f - attenuation);
        ASSERT_NEAR (ui.getInputMeter().smoothed, input, 1e-4) << t;
        ASSERT_NEAR (ui.getAttenuationMeter().smoothed, attenuation, 1e-4) << t;
        ASSERT_EQ (ui.getInputMeter().peak, -10.0f) << "held, tick " << t;
        ASSERT_EQ (ui.getOutputMeter().peak, -14.0f) << "held, tick " << t;
    }
    EXPECT_EQ (ui.attenuationValueLabel.getText(), "-12.0dB") << "the deepest attenuation is held";

    // The 50th tick ends the hold. The input peak falls by 5% of its distance of 40, from -10 to
    // -12, and the output peak from -14 to -15.8.
    ui.update (-50.0f, -50.0f, 0.0f);
    EXPECT_NEAR (ui.getInputMeter().peak, -10.0f + 0.05f * -40.0f, 1e-4) << "then falls 5 % a tick";
    EXPECT_NEAR (ui.getOutputMeter().peak, -14.0f + 0.05f * -36.0f, 1e-4);
    EXPECT_GT (ui.getAttenuationMeter().peak, -12.0f) << "and the attenuation recovers 10 % a tick";
    EXPECT_EQ (ui.attenuationValueLabel.getText(), juce::String::formatted ("%.1fdB", (double) ui.getAttenuationMeter().peak));
}

TEST_F (CompressorPanel, ABrokenMeterWordIsSilence)
{
    ui.update (-20.0f, -20.0f, -6.0f);
    // 80 ticks outlast the peak hold, so the bad values also reach the falling peaks. A NaN that
    // got into the smoothing once would stay there, as every later step builds on the last.
    for (int t = 0; t < 80; ++t)
        ui.update (std::nanf (""), -INFINITY, std::nanf (""));
    for (const auto* m : { &ui.getInputMeter(), &ui.getOutputMeter(), &ui.getAttenuationMeter() })
        EXPECT_TRUE (std::isfinite (m->smoothed) && std::isfinite (m->peak));
    EXPECT_FALSE (ui.attenuationValueLabel.getText().containsIgnoreCase ("nan"));
    // A louder input shows at once, without smoothing, so a single update is enough to prove that
    // the meter has recovered.
    ui.update (-5.0f, -5.0f, -3.0f);
    EXPECT_EQ (ui.getInputMeter().smoothed, -5.0f);
}

TEST_F (CompressorPanel, MarkerDragOnTheInputMeter)
{
    auto& strip = ui.getThresholdControl();
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (225, 30, 50, 250));
    EXPECT_EQ (ui.getAttenuationMeterArea(), juce::Rectangle<float> (325, 30, 50, 100)) << "0 to -20 dB only";

    // The strip maps 0 to -50 dB onto 250 px, 5 px per dB, so the marker is at y 250. A press at
    // 234 misses it, and the drag that follows must do nothing.
    strip.mouseDown (mouseAt (strip, { 25, 234 })); // the marker sits at -50 dB, the bottom
    strip.mouseDrag (mouseAt (strip, { 25, 100 }));
    EXPECT_EQ (ui.thresholdSlider.getValue(), -50.0) << "16 px away: no drag";

    // 10 px away is close enough to take the marker. The value then follows the pointer itself,
    // 100 / 5 = 20 dB down, without keeping the 10 px offset of the press.
    strip.mouseDown (mouseAt (strip, { 25, 240 }));
    strip.mouseDrag (mouseAt (strip, { 25, 100 }));
    EXPECT_EQ (ui.thresholdSlider.getValue(), -20.0);
    strip.mouseDrag (mouseAt (strip, { 25, 400 }));
    EXPECT_EQ (ui.thresholdSlider.getValue(), -50.0) << "the bottom is -50 dB";
    strip.mouseDrag (mouseAt (strip, { 25, -10 }));
    EXPECT_EQ (ui.thresholdSlider.getValue(), 0.0) << "above the top: 0 dB";
    // One id for each of the three drags that moved the marker, and none for the press that
    // missed.
    EXPECT_EQ (recorder.ids, (std::vector<Id> (3, Id::threshold)));
}

TEST_F (CompressorPanel, LayoutColoursAndScreenshots)
{
    EXPECT_EQ (ui.getInputMeterArea(), juce::Rectangle<float> (225, 30, 50, 250));
    // The label is centred under the attenuation meter: 275 + 150 / 2 = 350, the same as 325 + 50
    // / 2.
    EXPECT_EQ (ui.attenuationValueLabel.getBounds(), juce::Rectangle<int> (275, 30 + 100 + (270 - 100 - 56) / 2, 150, 36));
    EXPECT_EQ (ui.makeupSlider.getBounds(), juce::Rectangle<int> (500, 55, 195, 222));
    EXPECT_EQ (ui.simpleButton.getBounds(), juce::Rectangle<int> (25, 91, 66, 30));

    const auto grey = juce::Colour (0xffa5a2a9);
    EXPECT_EQ (ui.attenuationValueLabel.findColour (juce::Label::textColourId), grey);
    EXPECT_EQ (ui.makeupSlider.findColour (juce::Slider::textBoxTextColourId), grey);
    // The 90th tick lands almost on the crest of the sine, so the picture is taken with the
    // attenuation near its deepest, about -8.4 dB.
    speak (90);
    ui.thresholdSlider.setValue (-22, juce::dontSendNotification);
    ui.makeupSlider.setValue (4, juce::dontSendNotification);
    auto image = snapshot (ui, 700, 300, "micpages_compressor_simple_disabled");
    EXPECT_EQ (countPixels (image, juce::Colour (0xffef383e), {}, 6), 0) << "no red while off";

    // The panel starts switched off. This press turns it on, and the label must be red straight
    // away, before anything is drawn.
    ui.enableButton.mouseDown (mouseAt (ui.enableButton, { 2, 2 }));
    EXPECT_EQ (ui.attenuationValueLabel.findColour (juce::Label::textColourId), juce::Colour (0xffef383e));
    image = snapshot (ui, 700, 300, "micpages_compressor_simple_enabled");
    EXPECT_GT (countPixels (image, juce::Colour (0xffef383e), ui.getAttenuationMeterArea().toNearestInt(), 6), 20);

    ui.setMode (true, juce::dontSendNotification);
    ui.ratioSlider.setValue (4, juce::dontSendNotification);
    ui.attackSlider.setValue (8, juce::dontSendNotification);
    ui.releaseSlider.setValue (120, juce::dontSendNotification);
    snapshot (ui, 700, 300, "micpages_compressor_advanced_enabled");
    ui.enableButton.mouseDown (mouseAt (ui.enableButton, { 2, 2 }));
    snapshot (ui, 700, 300, "micpages_compressor_advanced_disabled");

    HelpHost host (ui);
    // The panel gets the host's tutorial before its help button is tried.
    ui.tutorial = host.tutorial;
    EXPECT_TRUE (host.startedFromHelp (ui.helpButton, "Compressor"));
}
