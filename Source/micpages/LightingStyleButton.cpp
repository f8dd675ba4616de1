#include "micpages/LightingStyleButton.h"

#include "micpages/LightingKit.h"
#include "micpages/PanelKit.h"

LightingStyleButton::LightingStyleButton (const juce::String& name, std::unique_ptr<LightingOptionPage> p)
    : styleName (name), page (std::move (p))
{
}

LightingStyleButton::~LightingStyleButton() = default;

void LightingStyleButton::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    repaint();
}

void LightingStyleButton::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void LightingStyleButton::resized()
{
    repaint();
}

void LightingStyleButton::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The bold face carries the bold style; without style flags the family's regular face.
    if (selected)
    {
        g.setColour (juce::Colour (selectedBoxColour));
        // The entry ends at the style column's edge, and the box runs up to it.
        g.fillRoundedRectangle (juce::Rectangle<int> (10, 5, w - 10, h - 10).toFloat(), 5.0f);
        g.setColour (juce::Colour (selectedTextColour));
    }
    else
    {
        g.setColour (juce::Colour (textColour));
    }
    const auto font = selected ? olvex::micpages::boldFont (getLookAndFeel(), 16.0f)
                               : olvex::micpages::lighting::regularFont (getLookAndFeel(), 18.0f);
    g.setFont (font);
    g.drawText (styleName, 25, 0, w - 25, h, juce::Justification::centredLeft, true);
}
