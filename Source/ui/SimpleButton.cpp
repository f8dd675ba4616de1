/*
 * Paints a flat caption box from two public flags and reports presses through onClick, leaving
 * both flags to the owner.
 */
#include "ui/SimpleButton.h"

SimpleButton::SimpleButton (juce::String t) : text (std::move (t)) {}
SimpleButton::~SimpleButton() = default;

void SimpleButton::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void SimpleButton::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();

    // The box is teal only when both flags hold; an unselected button has a grey caption whatever
    // `active` says.
    const bool lit = selected && active;
    g.setColour (juce::Colour (lit ? 0xff23bcba : 0xff1e1d1f));
    g.fillRoundedRectangle (bounds.toFloat(), 5.0f);

    g.setColour (juce::Colour (lit ? 0xffeeeef3 : selected ? 0xff23bcba
                                                           : 0xffa5a2a9));
    g.setFont (font);
    g.drawText (text, bounds, juce::Justification::centred, true);
}
