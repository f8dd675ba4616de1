/*
 * Loads and recolours an icon, stretches it over the button, and turns a mouse press inside the
 * circle into clicked().
 */
#include "ui/OlvexRoundIconButton.h"

#include <cmath>

OlvexRoundIconButton::OlvexRoundIconButton (const char* svgData, int svgSize, juce::Colour from, juce::Colour to)
{
    icon = juce::Drawable::createFromImageData (svgData, (size_t) svgSize);
    jassert (icon != nullptr);

    if (icon != nullptr)
    {
        icon->replaceColour (from, to);
        // Without this the icon, as a child on top, would take the presses meant for the button.
        icon->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*icon);
    }
}

OlvexRoundIconButton::~OlvexRoundIconButton() = default;

bool OlvexRoundIconButton::hitTest (int x, int y)
{
    const auto cx = getWidth() / 2, cy = getHeight() / 2;
    // The distance is cut to whole pixels: in a 40 by 40 button 19.8 counts as 19 and hits, while
    // 20 misses.
    const auto d = (int) std::sqrt ((double) (x - cx) * (x - cx) + (double) (y - cy) * (y - cy));
    return d < getWidth() / 2;
}

void OlvexRoundIconButton::resized()
{
    if (icon != nullptr)
        icon->setTransformToFit (getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void OlvexRoundIconButton::mouseDown (const juce::MouseEvent&)
{
    clicked();
}

void OlvexRoundClickButton::clicked()
{
    if (onClick)
        onClick();
}
