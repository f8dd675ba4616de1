#pragma once
// What the default-device and studio-link panels share: their labels, their combo boxes and a
// layout of heading, then label and combo box pairs, scaled by a twelfth of the shorter side.
#include "DynamicContentsComboBox.h"
#include "ui/CustomLookAndFeel.h"

#include <JuceHeader.h>

namespace olvex::assignmentPanel
{

inline juce::Font fontOf (const std::shared_ptr<juce::Font>& font, float height)
{
    return font != nullptr ? font->withHeight (height) : juce::Font (height);
}

inline void styleLabel (juce::Label& label, CustomLookAndFeel* look, const juce::String& text, juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false);
    label.setFont (fontOf (look != nullptr ? look->boldFont : nullptr, 16.0f));
}

inline void styleComboBox (DynamicContentsComboBox& combo, CustomLookAndFeel* look)
{
    combo.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff0e0e11));
    combo.setColour (juce::ComboBox::textColourId, juce::Colour (0xff7b797f));
    combo.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff0e0e11));
    combo.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffe4e0eb));
    combo.setColour (juce::ComboBox::focusedOutlineColourId, juce::Colour (0xff0e0e11));
    combo.setText ({}, juce::dontSendNotification);
    combo.setLookAndFeel (look);
}

/** u = a twelfth of the panel's shorter side; m = the heading's left text border. */
struct Layout
{
    float u;
    int m;
    int width;
    juce::Font font;

    /** Places the heading and gives it the panel font. */
    static Layout of (juce::Component& panel, juce::Label& heading, CustomLookAndFeel* look)
    {
        const int w = panel.getWidth();
        const int h = std::max (1, panel.getHeight());
        const float u = (float) (w / h >= 1 ? h : w) / 12.0f;
        Layout layout { u, heading.getBorderSize().getLeft(), w, fontOf (look != nullptr ? look->extraBoldFont : nullptr, u) };
        heading.setFont (layout.font);
        // Labels start at m; they end at the panel's edge rather than m beyond it.
        heading.setBounds (layout.m, layout.m, w - layout.m, (int) u);
        return layout;
    }

    /** A label at y and its combo box below it; returns the combo box's bottom. */
    int placeRow (juce::Label& label, juce::ComboBox& combo, int y) const
    {
        label.setFont (font);
        label.setBounds (m, y, width - m, (int) u);
        combo.setBounds (2 * m, label.getBottom(), width - (int) (2.5f * u), (int) (1.2f * u));
        return combo.getBottom();
    }
};

} // namespace olvex::assignmentPanel
