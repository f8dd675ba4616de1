/*
 * Checks TextSlider, a number field that can be dragged, wheeled, stepped with two buttons or
 * typed into, on linear and logarithmic scales. A Field holds the slider with a counter attached;
 * tests call the mouse handlers directly and compare the value, the formatted text and the number
 * of calls. Button clicks and the closing of the editor arrive through the message loop, so those
 * tests must run it before they look at the result.
 */
#include "UiTestHelpers.h"

#include "support/MessageLoop.h"
#include "ui/TextSlider.h"

using olvex::test::mouseAt;
using olvex::test::pressAndDrag;
using olvex::test::wheel;

namespace
{
// Counts notifications only; the slider passed in is not used.
struct Counter : TextSlider::Listener
{
    void textSliderValueChanged (TextSlider*) override { ++calls; }
    int calls = 0;
};

// An 80 by 20 slider with its counter. The start value is set silently before the listener is
// added, so the count begins at 0.
struct Field
{
    Field (double minimum, double maximum, double interval, const char* format, bool logarithmic, double start)
        : slider (minimum, maximum, interval, format, logarithmic)
    {
        slider.setSize (80, 20);
        slider.setValue (start, juce::dontSendNotification);
        slider.addListener (&counter);
    }

    juce::String text() { return slider.getValueLabel().getText(); }

    TextSlider slider;
    Counter counter;
};
} // namespace

// A drag of 200 pixels covers the full scale. On a logarithmic scale equal travel multiplies the
// value by equal factors, where a linear one adds equal amounts.
TEST (TextSliderDrag, LinearAndLogarithmicScales)
{
    const juce::Point<int> press { 40, 10 };
    struct Case { const char* name; double minimum, maximum, interval; const char* format; bool log; double start;
                  juce::Point<int> delta; double expected; const char* text; };
    // From 20 to 20000 is a factor of 1000, so half the travel gives 20 times the square root of
    // 1000, or 632.46, rounded to 632. The q case moves a tenth of two decades: 10 to the power
    // 0.2 is 1.585, rounded to 1.6. The linear gain case takes 50 / 200 of 24, which is 6, off 0.
    const Case cases[] = {
        { "frequency: half the travel is half the decades", 20, 20000, 1, "%.0fHz", true, 20, { 0, -100 }, 632, "632Hz" },
        { "frequency: full travel reaches the top", 20, 20000, 1, "%.0fHz", true, 20, { 0, -200 }, 20000, "20000Hz" },
        { "frequency: further travel changes nothing", 20, 20000, 1, "%.0fHz", true, 20, { 0, -350 }, 20000, "20000Hz" },
        { "frequency: down from the top by half", 20, 20000, 1, "%.0fHz", true, 20000, { 0, 100 }, 632, "632Hz" },
        { "threshold: half the travel is half the range", -90, 0, 1, "%.0fdB", false, -90, { 0, -100 }, -45, "-45dB" },
        { "gain: left lowers", -12, 12, 0.1, "%.1fdB", false, 0, { -50, 0 }, -6, "-6.0dB" },
        { "ratio: format with a suffix", 1, 10, 0.1, "%0.1f:1", false, 1, { 20, 0 }, 1.9, "1.9:1" },
        { "q: log steps rounded to the interval", 0.1f, 10, 0.1, "%.1f", true, 1, { 0, -20 }, 1.6, "1.6" },
        { "attack: down from the bottom changes nothing", 1, 2000, 1, "%.0fms", false, 1, { 0, 40 }, 1, "1ms" },
    };
    for (const auto& c : cases)
    {
        Field f (c.minimum, c.maximum, c.interval, c.format, c.log, c.start);
        pressAndDrag (f.slider, press, c.delta);
        // The tolerance is tight enough to catch steps counted from the minimum: 0.1f is about
        // 1.5e-9 above 0.1, so the q case would miss 1.6 by more than is allowed.
        EXPECT_NEAR (f.slider.getValue(), c.expected, 1e-9) << c.name;
        EXPECT_EQ (f.text(), c.text) << c.name;
    }
}

TEST (TextSliderValue, NotifiesOnlyChangesButAlwaysRewritesTheText)
{
    Field f (-90, 0, 1, "%.0fdB", false, -20);
    f.slider.setValue (-30, juce::dontSendNotification);
    EXPECT_EQ (f.counter.calls, 0);
    EXPECT_EQ (f.text(), "-30dB");

    f.slider.setValue (-30, juce::sendNotification);
    EXPECT_EQ (f.counter.calls, 0);

    f.slider.setValue (-31, juce::sendNotificationSync);
    EXPECT_EQ (f.counter.calls, 1);

    // 12 is clamped to 0, which still differs from -31 and so counts as a change.
    f.slider.setValue (12, juce::sendNotification);
    EXPECT_DOUBLE_EQ (f.slider.getValue(), 0.0);
    EXPECT_EQ (f.counter.calls, 2);

    // At the maximum the right button changes nothing, yet the label is rewritten.
    f.slider.getValueLabel().setText ("stale", juce::dontSendNotification);
    // triggerClick() only posts the click, so the loop must run before the label or the count can
    // change.
    f.slider.getIncrementButton().triggerClick();
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return f.text() != "stale"; }, 2000));
    EXPECT_EQ (f.text(), "0dB");
    EXPECT_EQ (f.counter.calls, 2);

    f.slider.getDecrementButton().triggerClick();
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return f.counter.calls == 3; }, 2000));
    EXPECT_DOUBLE_EQ (f.slider.getValue(), -1.0);
}

// The step is one interval even on a logarithmic scale: 1000 goes to 1001, back to 1000, then to
// 999.
TEST (TextSliderInput, WheelStepsLinearlyInBothModes)
{
    Field f (20, 20000, 1, "%.0fHz", true, 1000);
    const auto e = mouseAt (f.slider, { 40, 10 });
    f.slider.mouseWheelMove (e, wheel (0.0f, 1.0f));
    EXPECT_DOUBLE_EQ (f.slider.getValue(), 1001.0);
    // A horizontal wheel has no positive vertical delta, so it steps down.
    f.slider.mouseWheelMove (e, wheel (1.0f, 0.0f));
    f.slider.mouseWheelMove (e, wheel (0.0f, -1.0f));
    EXPECT_DOUBLE_EQ (f.slider.getValue(), 999.0);
    EXPECT_EQ (f.counter.calls, 3);
}

TEST (TextSliderInput, NonInteractiveIgnoresInputButStillRecordsThePress)
{
    Field f (-90, 0, 1, "%.0fdB", false, -90);
    f.slider.setInteractive (false);

    pressAndDrag (f.slider, { 40, 10 }, { 0, -100 });
    f.slider.mouseWheelMove (mouseAt (f.slider, { 40, 10 }), wheel (0.0f, 1.0f));
    f.slider.mouseDoubleClick (mouseAt (f.slider, { 40, 10 }));
    f.slider.getIncrementButton().triggerClick();
    // Gives the posted click time to arrive; without this the checks below would pass before it
    // was handled.
    olvex::test::pumpMessageLoop (30);
    EXPECT_DOUBLE_EQ (f.slider.getValue(), -90.0);
    EXPECT_EQ (f.counter.calls, 0);
    EXPECT_EQ (f.slider.getValueLabel().getCurrentTextEditor(), nullptr);

    // The press at -90 was recorded: a drag after re-enabling works from it.
    f.slider.setInteractive (true);
    f.slider.setValue (-10, juce::dontSendNotification);
    // 100 pixels up are half of the 90 range, so -90 gives -45. Working from the current -10 would
    // have reached the maximum of 0 instead.
    f.slider.mouseDrag (mouseAt (f.slider, { 40, -90 }, { 40, 10 }));
    EXPECT_DOUBLE_EQ (f.slider.getValue(), -45.0);
}

TEST (TextSliderLayout, StepButtonsAndLabel)
{
    Field f (0, 10, 1, "%.0f", false, 0);
    struct Case { int width; bool buttons; juce::Rectangle<int> left, label, right; };
    // Each button wants 10 pixels and the left one is served first. At width 15 the right button
    // gets the remaining 5 and the label none; at width 6 the left button takes everything.
    const Case cases[] = {
        { 80, true, { 0, 0, 10, 20 }, { 10, 0, 60, 20 }, { 70, 0, 10, 20 } },
        { 15, true, { 0, 0, 10, 20 }, { 10, 0, 0, 20 }, { 10, 0, 5, 20 } },
        { 6, true, { 0, 0, 6, 20 }, { 6, 0, 0, 20 }, { 6, 0, 0, 20 } },
        { 60, false, {}, { 0, 0, 60, 20 }, {} },
    };
    for (const auto& c : cases)
    {
        f.slider.setShowStepButtons (c.buttons);
        f.slider.setSize (c.width, 20);
        // JUCE calls resized() from setSize() only when the size really changes, and the first
        // case repeats the 80 by 20 the Field already has.
        f.slider.resized();
        EXPECT_EQ (f.slider.getValueLabel().getBounds(), c.label) << c.width;
        EXPECT_EQ (f.slider.getDecrementButton().isVisible(), c.buttons);
        EXPECT_EQ (f.slider.getIncrementButton().isVisible(), c.buttons);
        // Bounds of hidden buttons are not checked, so the last case leaves them empty.
        if (c.buttons)
        {
            EXPECT_EQ (f.slider.getDecrementButton().getBounds(), c.left) << c.width;
            EXPECT_EQ (f.slider.getIncrementButton().getBounds(), c.right) << c.width;
        }
    }
}

TEST (TextSliderEditor, TypedNumberAppliesAndFocusLossReappliesTheShownText)
{
    Field f (20, 20000, 1, "%.0fHz", true, 1000);
    auto& label = f.slider.getValueLabel();

    f.slider.mouseDoubleClick (mouseAt (f.slider, { 40, 10 }));
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The editor shows the bare number, without the unit from the format.
    EXPECT_EQ (editor->getText(), "1000");
    // Losing focus discards the edit; "1000Hz" parses back to 1000, which is no change.
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return label.getCurrentTextEditor() == nullptr; }, 2000));
    EXPECT_DOUBLE_EQ (f.slider.getValue(), 1000.0);
    EXPECT_EQ (f.counter.calls, 0);

    EXPECT_DOUBLE_EQ (olvex::test::typeIntoLabel (f.slider, label, "2500"), 2500.0);
    // The typed number is put through the format again, which brings the unit back.
    EXPECT_EQ (f.text(), "2500Hz");
    EXPECT_EQ (f.counter.calls, 1);

    // Here the parsed 0 lies below the range, so the result is the minimum of 20.
    EXPECT_DOUBLE_EQ (olvex::test::typeIntoLabel (f.slider, label, "loud"), 20.0) << "junk parses as 0, clamped";
}
