#pragma once

#include <JuceHeader.h>

#include <functional>
#include <vector>

/** A combo box whose items are rebuilt from its provider each time its pop-up opens, so lists of
    the system's devices are always current. Opening never changes the shown text nor notifies.
    Message thread. */
class DynamicContentsComboBox : public juce::ComboBox
{
public:
    using ItemProvider = std::function<std::vector<juce::String>()>;

    /** The provider is required. */
    DynamicContentsComboBox (const juce::String& componentName, ItemProvider itemProvider);

    void showPopup() override;
    void mouseEnter (const juce::MouseEvent&) override;

    /** Replaces the items with the provider's, keeping the shown text: the step before opening. */
    void rebuildItems();

    /** The selected item's text; empty when the shown text is not the selected item's. */
    juce::String getSelectedItemString() const;

    static constexpr juce::uint32 highlightColour = 0xff23bcba;

    // Owners set these directly.
    juce::String highlightText;
    juce::String requiredText;
    bool tooltipFollowsText = false;

private:
    ItemProvider itemProvider;

    JUCE_DECLARE_NON_COPYABLE (DynamicContentsComboBox)
};
