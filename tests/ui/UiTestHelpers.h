#pragma once

#include "support/MessageLoop.h"
#include "ui/CustomLookAndFeel.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace olvex::test
{

/** A mouse event on a component at a local position, as the framework would deliver it. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> pos, juce::Point<int> downPos = {},
                                 int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(),
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, now, downPos.toFloat(), now, clicks, pos != downPos);
}

inline juce::MouseWheelDetails wheel (float deltaX, float deltaY)
{
    juce::MouseWheelDetails d;
    d.deltaX = deltaX;
    d.deltaY = deltaY;
    d.isReversed = false;
    d.isSmooth = false;
    d.isInertial = false;
    return d;
}

/** Press at `from`, then drag to `from + delta`. */
template <typename Widget>
void pressAndDrag (Widget& w, juce::Point<int> from, juce::Point<int> delta)
{
    w.mouseDown (mouseAt (w, from, from));
    w.mouseDrag (mouseAt (w, from + delta, from));
}

/** Opens a widget's label editor by double-click, types `text` and presses Return; returns the
    widget's value afterwards. Headless windows have no keyboard focus, which the label would
    take as the editor losing it, so another component is modal meanwhile. */
template <typename Widget>
double typeIntoLabel (Widget& w, juce::Label& label, const juce::String& text)
{
    w.mouseDoubleClick (mouseAt (w, w.getLocalBounds().getCentre()));
    auto* editor = label.getCurrentTextEditor();
    if (editor == nullptr)
    {
        ADD_FAILURE() << "no editor";
        return w.getValue();
    }

    juce::Component blocker;
    blocker.enterModalState (false);
    editor->setText (text, false);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return label.getCurrentTextEditor() == nullptr; }, 2000));
    blocker.exitModalState (0);
    return w.getValue();
}

/** The app's shared look and feel for the length of a test: dark scheme, installed as default. */
struct SharedLookAndFeel
{
    SharedLookAndFeel()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
        lnf.setColourScheme (CustomLookAndFeel::getOlvexDarkScheme());
    }

    ~SharedLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    CustomLookAndFeel lnf;
};

inline bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

/** The pixel at (x, y) is `colour`, within a small tolerance per channel. */
inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour colour, int tolerance = 2)
{
    const auto actual = image.getPixelAt (x, y);
    if (sameColour (actual, colour, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << colour.toDisplayString (true);
}

/** Number of pixels in a region close to a colour. */
inline int countPixels (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area = {}, int tolerance = 8)
{
    if (area.isEmpty())
        area = image.getBounds();
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (sameColour (image.getPixelAt (x, y), colour, tolerance))
                ++n;
    return n;
}

} // namespace olvex::test
