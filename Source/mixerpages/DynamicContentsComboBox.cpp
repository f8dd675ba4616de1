/*
 * Fills the combo box afresh from its provider just before the pop-up opens, then restores the
 * text that was showing, by selection if an item still matches and as plain text otherwise.
 */
#include "DynamicContentsComboBox.h"

DynamicContentsComboBox::DynamicContentsComboBox (const juce::String& componentName, ItemProvider provider)
    : juce::ComboBox (componentName), itemProvider (std::move (provider))
{
    jassert (itemProvider != nullptr);
}

void DynamicContentsComboBox::rebuildItems()
{
    // Read before clear(), which can blank the shown text.
    const auto current = getText();
    clear (juce::dontSendNotification);
    const auto items = itemProvider != nullptr ? itemProvider() : std::vector<juce::String> {};

    int selected = 0;
    int id = 1;
    for (auto& item : items)
    {
        juce::PopupMenu::Item entry (item);
        if (highlightText.isNotEmpty() && item.contains (highlightText))
        {
            // Drops only items that have highlightText but lack requiredText. With "A" and "B",
            // "A1" goes, "A B" is coloured and "C" stays plain.
            if (requiredText.isNotEmpty() && ! item.contains (requiredText))
                continue;
            entry.setColour (juce::Colour (highlightColour));
        }
        // IDs start at 1 because 0 means no selection, and dropped items use none up. Of duplicate
        // texts the first is selected.
        entry.setID (id);
        getRootMenu()->addItem (std::move (entry));
        if (item == current && selected == 0)
            selected = id;
        ++id;
    }

    if (selected != 0)
        setSelectedId (selected, juce::dontSendNotification);
    else
        setText (current, juce::dontSendNotification);
}

void DynamicContentsComboBox::showPopup()
{
    rebuildItems();
    juce::ComboBox::showPopup();
}

void DynamicContentsComboBox::mouseEnter (const juce::MouseEvent& event)
{
    if (tooltipFollowsText)
        setTooltip (getText());
    juce::ComboBox::mouseEnter (event);
}

juce::String DynamicContentsComboBox::getSelectedItemString() const
{
    const auto index = getSelectedItemIndex();
    return index >= 0 ? getItemText (index) : juce::String();
}
