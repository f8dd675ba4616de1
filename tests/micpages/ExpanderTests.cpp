/*
 * Drives an expander panel through its sliders, buttons, threshold strip and meter input, and
 * checks the values, the change reports, the plotted history and the layout. Slider values and
 * mouse events go in by direct calls, and a recording listener keeps the reported ids in order.
 * Meter readings go in through update(), where four ticks make one point of the plot. The fixture
 * gives each test a fresh panel of 700 by 300 and a list of ids that starts empty and grows over
 * the whole test.
 */
#include "MicPagesTestSupport.h"

#include "micpages/ExpanderUI.h"

#include <cmath>

using namespace olvex::test;

namespace
{
using Id = ExpanderUI::ParameterIds;

struct Recorder : ExpanderUI::Listener
{
    void expanderParameterChanged (Id id) override { ids.push_back (id); }
    std::vector<Id> ids;
};

struct ExpanderPanel : ::testing::Test
{
    ExpanderPanel()
    {
        ui.setSize (700, 300);
        ui.addListener (&recorder);
    }

    /** Speech over a noise floor: the expander closes (down to -24 dB) in the pauses. */
    void speak (int ticks)
    {
        // A cycle is 40 ticks: 26 of talk at -22 to -30 dB with no gain change, then 14 of pause
        // at -68 dB with a gain change of -20 to -24 dB.
        for (int t = 0; t < ticks; ++t)
        {
            const bool talking = t % 40 < 26;
            const auto level = talking ? -22.0f - 8.0f * (float) std::abs (std::sin (t * 0.5)) : -68.0f;
            ui.update (level, talking ? 0.0f : -20.0f - (float) (t % 5));
        }
    }

    SharedLookAndFeel shared;
    ExpanderUI ui { &shared.lnf };
    Recorder recorder;
};
} // namespace

TEST_F (ExpanderPanel, AmountAndRatio)
{
    // A straight line from 50 to 100 would give 3.14 at 51, so the 3.1 here shows that the upper
    // half of the scale is not linear.
    const std::pair<float, double> table[] = { { 0.0f, 1.0 }, { 50.0f, 3.0 }, { 51.0f, 3.1 }, { 100.0f, 10.0 } };
    for (auto [amount, ratio] : table)
    {
        EXPECT_NEAR (ExpanderUI::amountToRatio (amount), ratio, 1e-5) << amount;
        EXPECT_NEAR (ExpanderUI::ratioToAmount (ratio), amount, 1e-4) << ratio;
    }

    ui.amountSlider.setValue (51, juce::sendNotificationSync);
    EXPECT_EQ (recorder.ids, (std::vector<Id> { Id::ratio })) << "the amount reports as the ratio";
    EXPECT_NEAR (ui.ratioSlider.getValue(), 3.1, 1e-5);
    EXPECT_EQ (ui.ratioSlider.getValueLabel().getText(), "3.1:1");
}

TEST_F (ExpanderPanel, ModesAndTheirNotifications)
{
    ui.setMode (true, juce::dontSendNotification);
    EXPECT_TRUE (recorder.ids.empty());
    EXPECT_TRUE (ui.advancedMode);
    EXPECT_TRUE (ui.ratioSlider.isVisible());
    EXPECT_FALSE (ui.amountSlider.isVisible());

    ui.simpleButton.mouseDown (mouseAt (ui.simpleButton, { 2, 2 }));
    EXPECT_EQ (recorder.ids, (std::vector<Id> { Id::mode }));
    EXPECT_FALSE (ui.advancedMode);
    EXPECT_TRUE (ui.simpleButton.selected);
    EXPECT_TRUE (ui.amountLabel.isVisible());
    EXPECT_FALSE (ui.releaseSlider.isVisible());

    // The ids are compared without running the message loop, so each report has to arrive before
    // its call returns. The release slider reports although it is hidden in simple mode.
    ui.enableButton.mouseDown (mouseAt (ui.enableButton, { 2, 2 }));
    ui.attackSlider.setValue (20, juce::sendNotification);
    ui.releaseSlider.setValue (300, juce::sendNotification);
    ui.thresholdSlider.setValue (-40, juce::sendNotification);
    EXPECT_EQ (recorder.ids, (std::vector<Id> { Id::mode, Id::enable, Id::attack, Id::release, Id::threshold }));
}

// The marker for -90 dB is at y = 280 - 28 = 252. A press at 236 is 16 pixels off and grabs
// nothing, while one at 237 grabs it. Then y = 140 gives -100 * 140 / 280 = -50 dB, and y = 275
// would be about -98 dB, so it stops at -90.
TEST_F (ExpanderPanel, MarkerDragsWithinSixteenPixels)
{
    auto& strip = ui.getThresholdControl();
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (210, 10, 30, 280));
    const auto marker = 280 - 10 * 280 / 100; // -90 dB on a -100..0 plot 280 high

    strip.mouseDown (mouseAt (strip, { 15, marker - 16 }));
    strip.mouseDrag (mouseAt (strip, { 15, 100 }));
    EXPECT_EQ (ui.thresholdSlider.getValue(), -90.0) << "16 px away: no drag";
    EXPECT_TRUE (recorder.ids.empty());

    strip.mouseDown (mouseAt (strip, { 15, marker - 15 }));
    strip.mouseDrag (mouseAt (strip, { 15, 140 }));
    EXPECT_EQ (ui.thresholdSlider.getValue(), -50.0);
    strip.mouseDrag (mouseAt (strip, { 15, -30 }));
    EXPECT_EQ (ui.thresholdSlider.getValue(), 0.0) << "above the top";
    strip.mouseDrag (mouseAt (strip, { 15, 275 }));
    EXPECT_EQ (ui.thresholdSlider.getValue(), -90.0) << "below -90: the slider's minimum";
    // One report for each of the three drags; the press that grabs the marker adds none.
    EXPECT_EQ (recorder.ids, (std::vector<Id> (3, Id::threshold)));
    strip.mouseUp (mouseAt (strip, { 15, 275 }));
    strip.mouseDrag (mouseAt (strip, { 15, 100 }));
    EXPECT_EQ (ui.thresholdSlider.getValue(), -90.0);

    // The tutorial's target sits on the arrows at the marker.
    const auto target = ui.getThresholdComponent()->getBounds();
    // The strip starts at y = 10, so the marker is at 262 in the panel, and a target 16 high
    // centred there starts at 254 = 2 + 252.
    EXPECT_EQ (target, juce::Rectangle<int> (210, 2 + marker, 30, 16));
}

// A block keeps its highest level and highest gain change. Levels -30, -31, -32 and -40 give -30,
// and the gains of -6 and -8 lose to the starting 0; in the next block a gain of -30 loses to the
// starting -24.
TEST_F (ExpanderPanel, HistoryInBlocksOfFourTicksWithItsGradient)
{
    auto& plot = ui.getPlot();
    for (int t = 0; t < 3; ++t)
        ui.update (-30.0f - (float) t, -6.0f);
    EXPECT_EQ (plot.levelHistory.back(), -100.0f);
    ui.update (-40.0f, -8.0f);
    EXPECT_EQ (plot.levelHistory.back(), -30.0f);
    EXPECT_EQ (plot.gainHistory.back(), 0.0f) << "the first block starts from no gain change";

    for (int t = 0; t < 4; ++t)
        ui.update (-60.0f, -30.0f);
    EXPECT_EQ (plot.levelHistory.back(), -60.0f);
    EXPECT_EQ (plot.gainHistory.back(), -24.0f) << "later blocks start from (-100, -24)";
    EXPECT_EQ (plot.levelHistory[29], -30.0f);

    EXPECT_EQ (ExpanderUI::Plot::colourOf (ExpanderUI::Plot::colourValueOf (0.0f)), juce::Colour (0xff23bcba));
    EXPECT_EQ (ExpanderUI::Plot::colourOf (ExpanderUI::Plot::colourValueOf (-12.0f)), juce::Colour (0xffffca14));
    EXPECT_EQ (ExpanderUI::Plot::colourOf (ExpanderUI::Plot::colourValueOf (-24.0f)), juce::Colour (0xffef383e));

    // Gain changes near -24 dB paint the line red, but only while the expander is on.
    for (int t = 0; t < 31 * 4; ++t)
        ui.update (-20.0f, -24.0f);
    const auto red = juce::Colour (0xffef383e);
    auto image = renderComponent (ui, 700, 300);
    EXPECT_EQ (countPixels (image, red, { 200, 10, 500, 280 }, 12), 0) << "off: plain teal";
    ui.enableButton.mouseDown (mouseAt (ui.enableButton, { 2, 2 }));
    image = renderComponent (ui, 700, 300);
    EXPECT_GT (countPixels (image, red, { 200, 10, 500, 280 }, 12), 100);
}

TEST_F (ExpanderPanel, LayoutRowsAndANarrowPanel)
{
    struct Row
    {
        juce::Component* c;
        juce::Rectangle<int> bounds;
    };
    ui.setMode (false, juce::dontSendNotification);
    // The amount and ratio rows share y = 151: the layout places the controls of both modes, and
    // the mode decides which are visible.
    const Row simple[] = { { &ui.enableButton, { 5, 5, 170, 20 } }, { &ui.thresholdSlider, { 25, 25, 130, 36 } }, { &ui.thresholdLabel, { 5, 61, 170, 30 } }, { &ui.simpleButton, { 15, 91, 64, 30 } }, { &ui.advancedButton, { 87, 91, 88, 30 } }, { &ui.amountLabel, { 5, 151, 170, 20 } }, { &ui.amountSlider, { 5, 171, 170, 30 } }, { &ui.ratioLabel, { 5, 151, 64, 30 } }, { &ui.ratioSlider, { 87, 151, 88, 30 } }, { &ui.attackSlider, { 87, 181, 88, 30 } }, { &ui.releaseLabel, { 5, 211, 64, 30 } }, { &ui.helpButton, { 10, 275, 15, 15 } } };
    for (const auto& r : simple)
        EXPECT_EQ (r.c->getBounds(), r.bounds) << r.c->getName() << " " << r.bounds.toString();
    EXPECT_EQ (ui.getPlotArea(), juce::Rectangle<float> (200, 10, 500, 280));

    // 200 wide or less: a plot of no width, which draws nothing.
    for (int t = 0; t < 8; ++t)
        ui.update (-20.0f, -12.0f);
    // Two finished blocks and an enabled expander give the plot a history to draw, so its zero
    // width (200 - 200) is really exercised.
    ui.enableButton.mouseDown (mouseAt (ui.enableButton, { 2, 2 }));
    const auto image = renderComponent (ui, 200, 300);
    EXPECT_EQ (ui.getPlot().getWidth(), 0);
    EXPECT_EQ (image.getWidth(), 200);
}

// A broken tick still counts towards the four, as the block is finished after two good and two
// broken ones, but its values are dropped: infinity would otherwise win as the highest level.
TEST_F (ExpanderPanel, ABrokenMeterWordLeavesTheBlockAlone)
{
    ui.update (-30.0f, -3.0f);
    ui.update (std::nanf (""), std::nanf (""));
    ui.update (INFINITY, -INFINITY);
    ui.update (-35.0f, -4.0f);
    EXPECT_EQ (ui.getPlot().levelHistory.back(), -30.0f);
    EXPECT_EQ (ui.getPlot().gainHistory.back(), 0.0f);
    for (int t = 0; t < 4 * 31; ++t)
        ui.update (std::nanf (""), std::nanf (""));
    for (auto v : ui.getPlot().levelHistory)
        EXPECT_TRUE (std::isfinite (v));
    // The gradient is painted only while the expander is on, so it is switched on before the
    // drawing.
    ui.enableButton.mouseDown (mouseAt (ui.enableButton, { 2, 2 }));
    renderComponent (ui, 700, 300); // the gradient's stops stay finite
}

TEST_F (ExpanderPanel, HelpAndScreenshots)
{
    ui.thresholdSlider.setValue (-48, juce::dontSendNotification);
    ui.amountSlider.setValue (60, juce::sendNotificationSync);
    speak (130);
    snapshot (ui, 700, 300, "micpages_expander_simple_disabled");

    ui.enableButton.mouseDown (mouseAt (ui.enableButton, { 2, 2 }));
    snapshot (ui, 700, 300, "micpages_expander_simple_enabled");

    ui.setMode (true, juce::dontSendNotification);
    ui.attackSlider.setValue (12, juce::dontSendNotification);
    ui.releaseSlider.setValue (250, juce::dontSendNotification);
    speak (30);
    snapshot (ui, 700, 300, "micpages_expander_advanced_enabled");
    ui.enableButton.mouseDown (mouseAt (ui.enableButton, { 2, 2 }));
    snapshot (ui, 700, 300, "micpages_expander_advanced_disabled");

    HelpHost host (ui);
    ui.tutorial = host.tutorial;
    EXPECT_TRUE (host.startedFromHelp (ui.helpButton, "Expander"));
}
