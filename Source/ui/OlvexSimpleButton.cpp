/*
 * Draws a text button from public fields and calls onClick on the mouse press, not the release;
 * code that changes a field must repaint the button itself.
 */
#include "ui/OlvexSimpleButton.h"

OlvexSimpleButton::OlvexSimpleButton (juce::String t) : text (std::move (t)) {}
OlvexSimpleButton::~OlvexSimpleButton() = default;

void OlvexSimpleButton::mouseEnter (const juce::MouseEvent&)
{
    if (hoverHighlight)
    {
        hovered = true;
        repaint();
    }
}

void OlvexSimpleButton::mouseExit (const juce::MouseEvent&)
{
    // Tests hovered rather than hoverHighlight, so a highlight switched off while the pointer is
    // inside is still cleared.
    if (hovered)
    {
        hovered = false;
        repaint();
    }
}

void OlvexSimpleButton::mouseDown (const juce::MouseEvent&)
{
    // This is the button's own flag, separate from the component's enabled state.
    if (enabled && onClick)
        onClick();
}

void OlvexSimpleButton::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto area = bounds.toFloat();
    juce::Colour caption;

    if (filled)
    {
        // In the filled style textColour becomes the fill and the caption turns dark.
        g.setColour (enabled ? textColour : juce::Colour (0xff1e1d1f));
        g.fillRoundedRectangle (area, 5.0f);
        caption = juce::Colour (0xff1e1d1f);
    }
    else
    {
        g.setColour (backgroundColour);
        g.fillRoundedRectangle (area, 5.0f);

        if (hovered && enabled)
        {
            // A faint white veil, 15 of 255 in alpha, so it lightens whatever backgroundColour is
            // set.
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
            g.fillRoundedRectangle (area, 5.0f);
        }

        caption = enabled ? textColour : juce::Colour (0xffa5a2a9);
    }

    g.setColour (caption);
    g.setFont (font);
    g.drawText (text, bounds, juce::Justification::centred, true);
}
