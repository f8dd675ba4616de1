/*
 * Checks the microphone setup panel: its layout per product, the monitor slider's text conversion,
 * meter smoothing, the peak readout, cached painting and its callbacks. Each test builds its own
 * Panel, so no level history or countdown carries over between tests. Levels go in through
 * update(), one call per meter tick, and the results are read from the plot and the labels. No
 * real time passes in the meter tests, so the number of update() calls is the clock. Reading
 * getMicGain() changes the meter's state too, which makes the order of calls matter.
 */
#include "MicPagesTestSupport.h"

#include "micpages/MicSetupUI.h"

#include <cmath>
#include <cstring>

using namespace olvex::test;

namespace
{
// The look and feel is declared before the panel because members are built in declaration order
// and destroyed in reverse: the panel receives a pointer to it and must go first.
struct Panel
{
    explicit Panel (MicSetupProduct product, int w = 600, int h = 300) : ui (&shared.lnf, product) { ui.setSize (w, h); }

    /** Speech-like levels for a screenshot: syllables rising and falling, with pauses. */
    void speak (int ticks)
    {
        // Each 37-tick cycle has 28 ticks of syllables peaking near 0.35, then 9 ticks scaled by
        // 0.02, so a pause stays below 0.007.
        for (int t = 0; t < ticks; ++t)
            ui.update ((float) (0.35 * std::abs (std::sin (t * 0.45)) * (t % 37 < 28 ? 1.0 : 0.02)));
    }

    SharedLookAndFeel shared;
    MicSetupUI ui;
};
} // namespace

// Runs one table row per product. Mic and studio share a caption, so the failure text adds the
// product's number to tell them apart.
TEST (MicSetupPanel, EachProductHasItsGainRangeCaptionAndColumns)
{
    struct Case
    {
        MicSetupProduct product;
        double lo, hi;
        const char* caption;
        bool phantom, readout;
        float meterWidth;
    };
    const Case cases[] = { { MicSetupProduct::mic, 3, 20, "Mic Gain", false, true, 300 },
                           { MicSetupProduct::studio, 0, 69, "Mic Gain", true, true, 300 },
                           { MicSetupProduct::headset, 1, 9, "Mic Level", false, false, 420 } };
    for (const auto& c : cases)
    {
        Panel p (c.product);
        const auto name = juce::String (c.caption) + " " + juce::String ((int) c.product);
        EXPECT_EQ (p.ui.micGainSlider.getMinimum(), c.lo) << name;
        EXPECT_EQ (p.ui.micGainSlider.getMaximum(), c.hi) << name;
        EXPECT_EQ (p.ui.micGainSlider.getInterval(), 1.0) << name;
        EXPECT_EQ (p.ui.micGainLabel.getText(), c.caption) << name;
        EXPECT_EQ (p.ui.phantomPowerButton != nullptr, c.phantom) << name;
        EXPECT_EQ (p.ui.phantomPowerLabel.isVisible(), c.phantom) << name;
        EXPECT_EQ (p.ui.peakValueLabel.isVisible(), c.readout) << name;
        // With a 600 px panel the two 90 px sliders end at 180. A 300 px meter then stops at 480
        // and leaves 120 px for the readout, while the headset, which has no readout, uses all 420
        // px.
        EXPECT_EQ (p.ui.getPlotArea(), juce::Rectangle<float> (180, 10, c.meterWidth, 280)) << name;
        EXPECT_EQ (p.ui.micGainSlider.getBounds(), juce::Rectangle<int> (0, 30, 90, 238)) << name;
        EXPECT_EQ (p.ui.micMonitorSlider.getBounds(), juce::Rectangle<int> (90, 30, 90, 238)) << name;
    }

    // At 150 px the sliders' usual 180 px no longer fit. The meter's width must stop at zero
    // instead of going negative, and the monitor slider must end at the panel's edge.
    Panel narrow (MicSetupProduct::mic, 150, 300);
    EXPECT_EQ (narrow.ui.getPlotArea().getWidth(), 0.0f) << "the sliders take the whole width";
    EXPECT_EQ (narrow.ui.micMonitorSlider.getRight(), 150);

    Panel studio (MicSetupProduct::studio);
    EXPECT_EQ (studio.ui.phantomPowerButton->getBounds(), juce::Rectangle<int> (504, 10 + studio.ui.phantomPowerLabel.getHeight(), 96, 20));
    // The readout's box ends where the Mic's does but starts under the toggle, covering neither.
    EXPECT_EQ (studio.ui.peakValueLabel.getY(), studio.ui.phantomPowerButton->getBottom());
    // The column below the top margin is 290 px high and is split by integer halves: 10 + 290 -
    // 145 = 155.
    EXPECT_EQ (studio.ui.peakValueLabel.getBottom(), 10 + (300 - 10) - (300 - 10) / 2);
    // The text must fit the 120 px column that remains to the right of the meter.
    EXPECT_LE (juce::roundToInt (studio.ui.peakValueLabel.getFont().getStringWidthFloat ("-100dB")), 120);
}

TEST (MicSetupPanel, MonitorTextBothWays)
{
    Panel p (MicSetupProduct::studio);
    auto& monitor = p.ui.micMonitorSlider;

    struct Typed
    {
        const char* text;
        double value;
        const char* shown;
    };
    // Numbers 1 to 99 map linearly onto -35 to 6 dB, so "50" gives -35 + 49 / 98 * 41 = -14.5.
    // Anything below 1 or without a number becomes -100 (OFF), larger numbers clamp to 6, and
    // trailing letters are dropped, as in "12abc".
    const Typed typed[] = { { "0", -100, "OFF" }, { "-5", -100, "OFF" }, { "loud", -100, "OFF" }, { " max ", 6, "MAX" }, { "150", 6, "MAX" }, { "1", -35, "1" }, { "50", -14.5, "50" }, { "99", 6, "MAX" }, { "off", -100, "OFF" }, { "12abc", -35 + 11.0 / 98 * 41, "12" } };
    for (const auto& t : typed)
    {
        EXPECT_NEAR (MicSetupUI::monitorTextToValue (t.text), t.value, 1e-9) << t.text;
        // Converting back need not return the typed text: "99" already reaches 6 dB and is
        // therefore shown as MAX.
        EXPECT_EQ (MicSetupUI::monitorValueToText (MicSetupUI::monitorTextToValue (t.text)), t.shown) << t.text;
    }

    // These values sit on either side of the two switching points: just under -35 reads OFF, and
    // MAX starts between 5.98 and 5.99.
    const std::pair<double, const char*> shown[] = { { -100, "OFF" }, { -35.01, "OFF" }, { -35, "1" }, { 5.98, "99" }, { 5.99, "MAX" } };
    for (auto [value, text] : shown)
        EXPECT_EQ (monitor.getTextFromValue (value), text) << value;

    EXPECT_EQ (monitor.valueToProportionOfLength (-100), 0.0);
    EXPECT_EQ (monitor.valueToProportionOfLength (6), 1.0);
    EXPECT_EQ (monitor.proportionOfLengthToValue (0), -100.0);
    // The middle of the travel is the same -14.5 dB that typing "50" gives, so slider position and
    // text agree, although the lowest position jumps to -100.
    EXPECT_NEAR (monitor.proportionOfLengthToValue (0.5), -14.5, 1e-9);

    // Through the text box, as the user types it.
    int calls = 0;
    p.ui.onMicMonitorChanged = [&] { ++calls; };
    EXPECT_EQ (textBoxOf (monitor).getText(), "OFF");
    typeInto (monitor, " max ");
    EXPECT_EQ (monitor.getValue(), 6.0);
    EXPECT_EQ (textBoxOf (monitor).getText(), "MAX");
    typeInto (monitor, "50");
    EXPECT_EQ (monitor.getValue(), -14.5);
    // One callback per committed entry: opening the editor and reformatting the text to "MAX" must
    // not add more.
    EXPECT_EQ (calls, 2);
}

TEST (MicSetupPanel, MeterRisesAtOnceAndFallsSlowlyThenFast)
{
    Panel p (MicSetupProduct::mic);
    auto& plot = p.ui.plot;

    p.ui.update (0.5f);
    EXPECT_FLOAT_EQ (plot.smoothedLevel, 0.5f);
    float expected = 0.5f;
    // The slow fall takes 5 % a tick for 13 ticks, from 0.5 to about 0.257. The 14th silent tick
    // is the first fast one and lands near 0.141.
    for (int t = 1; t <= 13; ++t)
    {
        p.ui.update (0.0f);
        expected *= 0.95f;
        ASSERT_NEAR (plot.smoothedLevel, expected, 1e-6) << "tick " << t;
    }
    p.ui.update (0.0f);
    EXPECT_NEAR (plot.smoothedLevel, expected * 0.55f, 1e-6) << "then 45 % a tick";

    // A gain change switches to the fast fall at once.
    p.ui.update (0.5f);
    // Called for its side effect, the result is ignored: reading the gain ends the slow phase, so
    // the next silent tick goes from 0.5 straight to 0.275.
    p.ui.getMicGain();
    p.ui.update (0.0f);
    EXPECT_NEAR (plot.smoothedLevel, 0.5f * 0.55f, 1e-6);
}

TEST (MicSetupPanel, ReadoutShowsNoValueThenTheHeldLevelAndNiceAfterGain69)
{
    // The studio panel is needed here because its gain range is the one that reaches 69.
    Panel p (MicSetupProduct::studio);
    // Before any reading an empty value, not the caption "Peak" in the value's place.
    EXPECT_EQ (p.ui.peakValueLabel.getText(), "--.-dB");
    EXPECT_NE (p.ui.peakValueLabel.getText(), p.ui.peakLabel.getText());
    p.ui.update (0.0f);
    EXPECT_EQ (p.ui.peakValueLabel.getText(), "-100.0dB");

    for (int run = 0; run < 2; ++run) // setting 69 again restarts the countdown
    {
        // No notification is sent, and in the second run the value does not even change, so it is
        // the getMicGain() call below that starts the countdown.
        p.ui.micGainSlider.setValue (69, juce::dontSendNotification);
        EXPECT_EQ (p.ui.getMicGain(), 69);
        juce::Array<int> niceTicks;
        for (int tick = 1; tick <= 135; ++tick)
        {
            p.ui.update (0.1f);
            if (p.ui.peakValueLabel.getText() == "Nice...")
                niceTicks.add (tick);
        }
        // The message covers ticks 122 to 130, nine in all. The loop runs on to 135 so that the
        // level's return is seen as well: 0.1 is -20 dB.
        EXPECT_EQ (niceTicks.getFirst(), 122);
        EXPECT_EQ (niceTicks.getLast(), 130);
        EXPECT_EQ (niceTicks.size(), 9);
    }
    EXPECT_EQ (p.ui.peakValueLabel.getText(), "-20.0dB");
}

TEST (MicSetupPanel, AResizedPanelPaintsItsNewLayoutNotTheOldPicture)
{
    // The bands and scale are painted once into an image; a new size must paint them again.
    const auto picture = [] (MicSetupUI& ui) {
        juce::Image image (juce::Image::RGB, ui.getWidth(), ui.getHeight(), true);
        juce::Graphics g (image);
        ui.paint (g);
        return image;
    };
    Panel resized (MicSetupProduct::mic);
    // The picture is thrown away; painting once at the old size fills the cached image that the
    // resize has to invalidate.
    picture (resized.ui);
    resized.ui.setSize (500, 260);
    Panel fresh (MicSetupProduct::mic, 500, 260);
    const auto a = picture (resized.ui), b = picture (fresh.ui);
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    // Compares just the bytes that hold pixels, since the end of a bitmap row may be padding with
    // arbitrary content.
    for (int y = 0; y < a.getHeight(); ++y)
        ASSERT_EQ (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) a.getWidth() * (size_t) da.pixelStride), 0) << "row " << y;
}

TEST (MicSetupPanel, ABrokenMeterWordIsSilence)
{
    Panel p (MicSetupProduct::mic);
    // Starts from a real level so that the broken values have something to spoil. A NaN let into
    // the smoothing would stay, because any product with it is NaN again.
    p.ui.update (0.5f);
    for (auto broken : { std::nanf (""), -0.25f, INFINITY, -INFINITY })
        for (int t = 0; t < 8; ++t)
            p.ui.update (broken);

    EXPECT_TRUE (std::isfinite (p.ui.plot.smoothedLevel));
    for (auto v : p.ui.plot.history)
        EXPECT_TRUE (std::isfinite (v));
    EXPECT_FALSE (p.ui.peakValueLabel.getText().containsIgnoreCase ("nan"));
    EXPECT_FALSE (p.ui.plot.historyPath.getBounds().isEmpty());

    p.ui.update (1.0f);
    EXPECT_FLOAT_EQ (p.ui.plot.smoothedLevel, 1.0f) << "the meter still follows";
}

TEST (MicSetupPanel, CallbacksPhantomSwitchAndHelp)
{
    Panel p (MicSetupProduct::studio);
    int gain = 0, monitor = 0, phantom = 0;
    p.ui.micGainSlider.setValue (10, juce::sendNotificationSync); // no callbacks set: nothing happens
    p.ui.onMicGainChanged = [&] { ++gain; };
    p.ui.onMicMonitorChanged = [&] { ++monitor; };
    p.ui.onPhantomPowerChanged = [&] { ++phantom; };

    p.ui.micGainSlider.setValue (30, juce::sendNotificationSync);
    // The monitor starts at -100, so 0 is a real change; a slider does not notify when it is set
    // to the value it already has.
    p.ui.micMonitorSlider.setValue (0, juce::sendNotificationSync);
    EXPECT_EQ (gain, 1);
    EXPECT_EQ (monitor, 1);

    auto& button = *p.ui.phantomPowerButton;
    EXPECT_FALSE (button.isEnabled()) << "marked disabled";
    // Calling mouseDown directly skips the framework's own mouse dispatch, so this exercises the
    // button's handler itself: it flips and reports although isEnabled() is false.
    button.mouseDown (mouseAt (button, { 3, 3 }));
    EXPECT_TRUE (button.on) << "and still flips";
    EXPECT_EQ (phantom, 1);

    HelpHost host (p.ui);
    p.ui.tutorial = host.tutorial;
    EXPECT_TRUE (host.startedFromHelp (p.ui.helpButton, "MicGain"));
}

TEST (MicSetupPanel, Screenshots)
{
    for (auto product : { MicSetupProduct::mic, MicSetupProduct::studio, MicSetupProduct::headset })
    {
        Panel p (product, 620, 300);
        p.ui.micGainSlider.setValue (p.ui.micGainSlider.getMaximum() * 0.6, juce::dontSendNotification);
        p.ui.micMonitorSlider.setValue (-10, juce::dontSendNotification);
        p.speak (160);
        // Indexed by the product's enum value, so the names must stay in the enum's order.
        const char* names[] = { "mic", "studio", "headset" };
        snapshot (p.ui, 620, 300, juce::String ("micpages_mic_setup_") + names[(int) product]);
    }
}
