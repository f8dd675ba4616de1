/*
 * Draws a radio list and keeps its selection. A press runs the button's onClick, which calls
 * choose() with notification; setSelectedIndex calls it without. Both paths therefore move the
 * disc and the index together.
 */
#include "micpages/LightingRadioButtons.h"

#include "micpages/PanelKit.h"

LightingRadioButton::LightingRadioButton (const juce::String& text) : label (text) {}

void LightingRadioButton::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    repaint();
}

void LightingRadioButton::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void LightingRadioButton::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const juce::Colour grey (labelColour);
    g.setColour (grey);
    g.setFont (olvex::micpages::boldFont (getLookAndFeel(), 18.0f));
    g.drawText (label, 30, 0, w - 30, h, juce::Justification::centredLeft, true);

    // Taking the side as h - 2 * u keeps the ring centred at odd heights: h 25 gives u 5 and a
    // side of 15, h 24 a side of 14.
    const int u = (h - 14) / 2;
    const auto ring = juce::Rectangle<int> (u, u, h - 2 * u, h - 2 * u);
    g.drawEllipse (ring.toFloat().reduced (1.0f), 2.0f); // the 2-px line lies inside the square
    if (selected)
    {
        g.setColour (juce::Colour (discColour));
        g.fillEllipse (ring.reduced (3).toFloat());
    }
}

LightingRadioButtons::LightingRadioButtons (const juce::StringArray& texts) : labels (texts)
{
    for (int i = 0; i < labels.size(); ++i)
    {
        auto button = std::make_unique<LightingRadioButton> (labels[i]);
        // The captured index stays right because buttons are added only here and never reordered.
        button->onClick = [this, i] { choose (i, true); };
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }
    // Matches selectedIndex, which starts at 0; no callback runs.
    if (! buttons.empty())
        buttons.front()->setSelected (true);
}

void LightingRadioButtons::setSelectedIndex (int index)
{
    choose (index, false);
}

void LightingRadioButtons::choose (int index, bool notify)
{
    // Pressing the selected option again does not notify, and in an empty list every index stops
    // here, before the vector is accessed.
    if (index == selectedIndex || index < 0 || index >= (int) buttons.size())
        return;
    buttons[(size_t) selectedIndex]->setSelected (false);
    buttons[(size_t) index]->setSelected (true);
    // Set before the callback, which may read getSelectedIndex().
    selectedIndex = index;
    if (notify && onSelectionChanged)
        onSelectionChanged();
}

void LightingRadioButtons::resized()
{
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (0, rowHeight * (int) i, getWidth(), rowHeight);
}
