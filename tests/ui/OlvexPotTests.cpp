/*
 * Drives OlvexPot by calling its mouse handlers and setters directly, then checks the value,
 * angle, label text, rendered pixels and number of listener calls. Cases that count notifications
 * use a Knob, which pairs a pot with a Counter; the rest build a bare pot. A gesture is a
 * mouseDown followed by mouseDrag events that carry the same press point, because the pot works
 * from the state it recorded at the press. Editor cases also run the message loop, since the
 * editor closes there and not inside the call that opened it.
 */
#include "UiTestHelpers.h"

#include "support/ComponentImages.h"
#include "support/MessageLoop.h"
#include "ui/OlvexPot.h"

#include <cmath>

using olvex::test::mouseAt;
using olvex::test::pressAndDrag;
using olvex::test::wheel;

namespace
{
// Ignores which pot called and only counts, so a test can tell a real change from a call that left
// the value alone.
struct Counter : OlvexPot::Listener
{
    void olvexPotValueChanged (OlvexPot*) override { ++calls; }
    int calls = 0;
};

// A 60 by 60 pot ranging from 0 to `maximum`, with a counter attached. The editor test relies on
// the height of 60 when it checks the centring.
struct Knob
{
    Knob (double maximum, double interval, double start)
        : pot (0.0, maximum, interval)
    {
        pot.setSize (60, 60);
        // The start value is set silently and before the listener is added, so `calls` counts only
        // what the test itself does.
        pot.setValue (start, juce::dontSendNotification);
        pot.addListener (&counter);
    }

    OlvexPot pot;
    Counter counter;
};

constexpr float pi = juce::MathConstants<float>::pi;
} // namespace

// A drag of 200 pixels covers the whole range. The direction picks the sign, the straight-line
// distance picks the amount, and the result is rounded to the interval and clamped.
TEST (OlvexPotDrag, DirectionAndDistanceFromThePressPoint)
{
    const juce::Point<int> press { 30, 30 };
    struct Case { const char* name; double maximum, interval, start; juce::Point<int> delta; double expected; int notified; };
    // For { 50, 50 } the distance 70.7 is cut to 70, and 70 / 200 of 10 is 3.5, so 5 becomes 8.5.
    // With interval 10 over 100, 10 pixels give 5, half a step, which rounds up to 10, while 9
    // pixels give 4.5 and round to 0. For { 2, -2 } the distance 2.83 is cut to 2; uncut it would
    // have rounded to 3.
    const Case cases[] = {
        { "100 up from 0 is half the range", 10, 0.25, 0, { 0, -100 }, 5.0, 1 },
        { "down from the minimum changes nothing", 10, 0.25, 0, { 0, 100 }, 0.0, 0 },
        { "left from the minimum changes nothing", 10, 0.25, 0, { -60, 0 }, 0.0, 0 },
        { "right raises", 10, 0.25, 5, { 40, 0 }, 7.0, 1 },
        { "left lowers", 10, 0.25, 5, { -40, 0 }, 3.0, 1 },
        { "down lowers", 10, 0.25, 5, { 0, 40 }, 3.0, 1 },
        { "exactly up-left lowers", 10, 0.25, 5, { -50, -50 }, 1.5, 1 },
        { "exactly down-right raises", 10, 0.25, 5, { 50, 50 }, 8.5, 1 },
        { "up from the maximum changes nothing", 10, 0.25, 10, { 0, -50 }, 10.0, 0 },
        { "right from the maximum changes nothing", 10, 0.25, 10, { 80, 0 }, 10.0, 0 },
        { "far travel clamps at the maximum", 10, 0.25, 5, { 0, -300 }, 10.0, 1 },
        { "far travel clamps at the minimum", 10, 0.25, 5, { 0, 300 }, 0.0, 1 },
        { "halves round away from zero", 100, 10, 0, { 0, -10 }, 10.0, 1 },
        { "below half rounds down", 100, 10, 0, { 0, -9 }, 0.0, 0 },
        { "distance is truncated to whole pixels", 200, 1, 0, { 2, -2 }, 2.0, 1 },
    };
    for (const auto& c : cases)
    {
        // A fresh knob for each case keeps the press state and the call count from carrying over.
        Knob k (c.maximum, c.interval, c.start);
        pressAndDrag (k.pot, press, c.delta);
        EXPECT_DOUBLE_EQ (k.pot.getValue(), c.expected) << c.name;
        EXPECT_EQ (k.counter.calls, c.notified) << c.name;
    }
}

TEST (OlvexPotDrag, RecomputedFromThePressStateNotAccumulated)
{
    Knob k (10, 0.25, 4);
    k.pot.mouseDown (mouseAt (k.pot, { 30, 30 }, { 30, 30 }));
    k.pot.mouseDrag (mouseAt (k.pot, { 30, -10 }, { 30, 30 }));
    EXPECT_DOUBLE_EQ (k.pot.getValue(), 6.0);
    // The same position again must still give 4 + 2 = 6. Adding the distance to the current value
    // would give 8.
    k.pot.mouseDrag (mouseAt (k.pot, { 30, -10 }, { 30, 30 }));
    EXPECT_DOUBLE_EQ (k.pot.getValue(), 6.0);

    // Back to the press point restores the value at press.
    k.pot.mouseDrag (mouseAt (k.pot, { 30, 30 }, { 30, 30 }));
    EXPECT_DOUBLE_EQ (k.pot.getValue(), 4.0);

    // At the maximum a zero-length drag counts as upward and changes nothing.
    Knob top (10, 0.25, 10);
    top.pot.mouseDown (mouseAt (top.pot, { 30, 30 }, { 30, 30 }));
    // 30 pixels down take 30 / 200 of 10, which is 1.5, off the 10 held at the press.
    top.pot.mouseDrag (mouseAt (top.pot, { 30, 60 }, { 30, 30 }));
    EXPECT_DOUBLE_EQ (top.pot.getValue(), 8.5);
    top.pot.mouseDrag (mouseAt (top.pot, { 30, 30 }, { 30, 30 }));
    // Unlike the knob pressed at 4, this one does not return to its press value: the ignored move
    // leaves 8.5 in place.
    EXPECT_DOUBLE_EQ (top.pot.getValue(), 8.5);
}

// Only the sign of the vertical delta counts, not its size: 0.3 moves a full interval of 10.
TEST (OlvexPotWheel, StepsByOneIntervalDownUnlessVerticalDeltaPositive)
{
    Knob k (100, 10, 50);
    const auto e = mouseAt (k.pot, { 30, 30 }, { 30, 30 });
    k.pot.mouseWheelMove (e, wheel (0.0f, 0.3f));
    EXPECT_DOUBLE_EQ (k.pot.getValue(), 60.0);
    // A purely horizontal wheel has a vertical delta of 0, which is not positive, so it steps
    // down.
    k.pot.mouseWheelMove (e, wheel (0.5f, 0.0f));
    EXPECT_DOUBLE_EQ (k.pot.getValue(), 50.0);
    k.pot.mouseWheelMove (e, wheel (0.0f, -0.1f));
    EXPECT_DOUBLE_EQ (k.pot.getValue(), 40.0);
    EXPECT_EQ (k.counter.calls, 3);

    // Already at the maximum, the step clamps to the same value and so notifies nobody.
    k.pot.setValue (100, juce::dontSendNotification);
    k.pot.mouseWheelMove (e, wheel (0.0f, 1.0f));
    EXPECT_DOUBLE_EQ (k.pot.getValue(), 100.0);
    EXPECT_EQ (k.counter.calls, 3);
}

TEST (OlvexPotInput, DisabledKnobIgnoresEverything)
{
    juce::Component parent;
    Knob k (10, 0.25, 5);
    parent.addAndMakeVisible (k.pot);
    // Disabling the parent is enough, because a JUCE component counts as enabled only while its
    // ancestors are too.
    parent.setEnabled (false);

    pressAndDrag (k.pot, { 30, 30 }, { 0, -100 });
    k.pot.mouseWheelMove (mouseAt (k.pot, { 30, 30 }), wheel (0.0f, 1.0f));
    k.pot.mouseDoubleClick (mouseAt (k.pot, { 30, 30 }));
    EXPECT_DOUBLE_EQ (k.pot.getValue(), 5.0);
    EXPECT_EQ (k.counter.calls, 0);
    EXPECT_EQ (k.pot.getValueLabel().getCurrentTextEditor(), nullptr);
}

TEST (OlvexPotValue, ClampsSkipsUnchangedAndMapsToAngle)
{
    Knob k (10, 0.25, 0);
    // The sweep runs from -0.9 pi to 0.9 pi, or 162 degrees either side of 12 o'clock, with the
    // middle of the range at 0.
    EXPECT_FLOAT_EQ (k.pot.getValueAngle(), -0.9f * pi);

    k.pot.setValue (5, juce::sendNotification);
    EXPECT_NEAR (k.pot.getValueAngle(), 0.0f, 1e-6f);
    EXPECT_EQ (k.counter.calls, 1);

    k.pot.setValue (5, juce::sendNotification);
    EXPECT_EQ (k.counter.calls, 1) << "unchanged value notifies nobody";

    // 25 is clamped to 10 before the comparison with the old value 5, so this is one change. The
    // count is read without running the message loop, which shows the call was immediate.
    k.pot.setValue (25, juce::sendNotificationAsync);
    EXPECT_DOUBLE_EQ (k.pot.getValue(), 10.0);
    EXPECT_FLOAT_EQ (k.pot.getValueAngle(), 0.9f * pi);
    EXPECT_EQ (k.counter.calls, 2) << "asynchronous types notify synchronously too";

    k.pot.setValue (-3, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (k.pot.getValue(), 0.0);
    EXPECT_EQ (k.counter.calls, 2);

    // A new range clamps the value without telling anyone.
    k.pot.setValue (8, juce::dontSendNotification);
    k.pot.setRange (0, 1, 0.25);
    EXPECT_DOUBLE_EQ (k.pot.getValue(), 1.0);
    EXPECT_FLOAT_EQ (k.pot.getValueAngle(), 0.9f * pi);
    EXPECT_EQ (k.counter.calls, 2);
}

// Each listener logs its own id, so the log shows both the order and any repeated call.
TEST (OlvexPotValue, ListenersHearInTheOrderAddedOnceEach)
{
    struct Recorder : OlvexPot::Listener
    {
        Recorder (std::vector<int>& l, int i) : log (l), id (i) {}
        void olvexPotValueChanged (OlvexPot*) override { log.push_back (id); }
        std::vector<int>& log;
        int id;
    };
    std::vector<int> log;
    Recorder first (log, 1), second (log, 2), third (log, 3);
    OlvexPot pot (0, 10, 1);
    pot.addListener (&first);
    pot.addListener (&second);
    // Adding a listener twice neither doubles its calls nor moves it from its first place.
    pot.addListener (&first);
    pot.addListener (&third);
    pot.setValue (3, juce::sendNotification);
    EXPECT_EQ (log, (std::vector<int> { 1, 2, 3 }));

    pot.removeListener (&second);
    log.clear();
    pot.setValue (4, juce::sendNotification);
    EXPECT_EQ (log, (std::vector<int> { 1, 3 }));
}

TEST (OlvexPotLabel, FormatsAndMinMaxWords)
{
    OlvexPot pot (0, 100, 10);
    pot.setValue (40, juce::dontSendNotification);
    EXPECT_EQ (pot.getValueLabel().getText(), "40");

    // A new format rewrites the label at once, without waiting for a value change.
    pot.setTextFormat ("%.0f%%");
    EXPECT_EQ (pot.getValueLabel().getText(), "40%");

    OlvexPot level (0, 1, 0.25);
    level.setTextFormat ("%.1f");
    level.setMinMaxLabelMode (true);
    struct Case { double value; const char* text; };
    // 0.00005 and 0.99995 are close enough to an end to get its word; values in between get empty
    // text. The last case leaves the pot at 0, which the checks after the loop rely on.
    for (auto c : { Case { 0.00005, "Off" }, Case { 0.25, "" }, Case { 0.75, "" }, Case { 0.99995, "Max" },
                    Case { 1.0, "Max" }, Case { 0.0, "Off" } })
    {
        level.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (level.getValueLabel().getText(), c.text) << c.value;
    }

    level.setMinMaxLabelMode (false);
    EXPECT_EQ (level.getValueLabel().getText(), "0.0");
    level.setMinMaxLabelMode (true);
    // The format always writes the number, even in min/max mode.
    level.setTextFormat ("%.1f");
    EXPECT_EQ (level.getValueLabel().getText(), "0.0");
}

// The label shows while the value is always visible, or after a mouseEnter with hover display on.
// Each setter updates it at once.
TEST (OlvexPotLabel, VisibilityFollowsHoverFlags)
{
    OlvexPot pot (0, 10, 1);
    pot.setSize (40, 40);
    auto& label = pot.getValueLabel();
    EXPECT_FALSE (label.isVisible());

    const auto e = mouseAt (pot, { 20, 20 });
    pot.mouseEnter (e);
    EXPECT_FALSE (label.isVisible()) << "hover shows nothing by default";

    pot.setShowValueOnHover (true);
    pot.mouseEnter (e);
    EXPECT_TRUE (label.isVisible());
    pot.mouseExit (e);
    EXPECT_FALSE (label.isVisible());

    pot.setValueAlwaysVisible (true);
    EXPECT_TRUE (label.isVisible());
    pot.mouseExit (e);
    EXPECT_TRUE (label.isVisible());

    pot.setValueAlwaysVisible (false);
    EXPECT_FALSE (label.isVisible());
    pot.setValueAlwaysVisible (true);
    pot.setShowValueOnHover (false);
    EXPECT_TRUE (label.isVisible()) << "always-visible wins";
}

TEST (OlvexPotLabel, EditorShowsTheNumberAndAppliesTheLabelTextOnClose)
{
    Knob k (10, 0.25, 2.25);
    k.pot.setTextFormat ("%.1f");
    auto& label = k.pot.getValueLabel();
    // 2.25 is exact in binary and lies midway between two tenths, and the tie goes to the even
    // digit. The shown text therefore differs from the value, which the rest of the test depends
    // on.
    EXPECT_EQ (label.getText(), "2.2");

    k.pot.setEditOnDoubleClick (false);
    k.pot.mouseDoubleClick (mouseAt (k.pot, { 30, 30 }));
    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);

    k.pot.setEditOnDoubleClick (true);
    k.pot.mouseDoubleClick (mouseAt (k.pot, { 30, 30 }));
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The editor starts from the unrounded value, not the label's text, with all four characters
    // selected.
    EXPECT_EQ (editor->getText(), "2.25");
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 4));
    EXPECT_EQ (editor->getHeight(), 12);
    EXPECT_EQ (editor->getY(), (60 - 12) / 2);

    // Closing without keeping the typed text (focus lost): the label's text is parsed again, so
    // the value takes its displayed rounding.
    editor->setText ("9", false);
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return label.getCurrentTextEditor() == nullptr; }, 2000));
    // The typed 9 is dropped, yet 2.25 becoming 2.2 is still a change, hence one notification.
    EXPECT_DOUBLE_EQ (k.pot.getValue(), 2.2);
    EXPECT_EQ (k.counter.calls, 1);
    EXPECT_FALSE (label.isVisible());

    // Return: the label holds the typed text when the editor closes.
    EXPECT_DOUBLE_EQ (olvex::test::typeIntoLabel (k.pot, label, "7.5"), 7.5);
    EXPECT_EQ (k.counter.calls, 2);

    // Words and junk parse as 0.
    EXPECT_DOUBLE_EQ (olvex::test::typeIntoLabel (k.pot, label, "Max"), 0.0);
}

TEST (OlvexPotDrawing, ArcThicknessBodyAndValueArc)
{
    OlvexPot pot (0, 10, 0.25);
    pot.setDrawFromZero (false);
    // 12 o'clock is the middle of the sweep, so the value arc covers it at the maximum and leaves
    // bare track there at 0.
    pot.setValue (10, juce::dontSendNotification);
    auto image = olvex::test::renderComponent (pot, 40, 40);
    EXPECT_FLOAT_EQ (pot.getThickness(), 3.0f);
    // Full value: the arc at 12 o'clock is accent; the body centre is raised grey.
    EXPECT_TRUE (olvex::test::pixelIs (image, 20, 1, juce::Colour (0xff23bcba), 30));
    EXPECT_TRUE (olvex::test::pixelIs (image, 20, 28, juce::Colour (0xff3a383d)));
    // The 36-degree gap at 6 o'clock stays empty.
    EXPECT_EQ (image.getPixelAt (20, 39).getAlpha(), 0);

    pot.setValue (0, juce::dontSendNotification);
    image = olvex::test::renderComponent (pot, 40, 40);
    EXPECT_TRUE (olvex::test::pixelIs (image, 20, 1, juce::Colour (0xff0e0e11), 30)) << "track without value";
}
