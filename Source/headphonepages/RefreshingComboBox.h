#pragma once

#include <JuceHeader.h>
#include <functional>

/** A combo box whose drop-down can be replaced: before it opens, onBeforeShowPopup runs (the
    owner refreshes the items), and when showCustomPopup answers true the owner has shown its own
    list in place of the standard menu. Message thread. */
class RefreshingComboBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    void showPopup() override;

    std::function<void()> onBeforeShowPopup;
    std::function<bool()> showCustomPopup;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RefreshingComboBox)
};
