#pragma once

#include "ui/CustomLookAndFeel.h"

/** The hearing-profile combo's look: the bold face, sized to the combo's height. */
class ProfileComboLookAndFeel : public CustomLookAndFeel
{
public:
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
};
