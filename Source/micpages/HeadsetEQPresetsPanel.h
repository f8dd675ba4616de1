#pragma once

#include <JuceHeader.h>

/** Frames the voice EQ page's presets caption and combo (neither owned): the caption across the
    top, the combo centred below it. */
class HeadsetEQPresetsPanel : public juce::Component
{
public:
    HeadsetEQPresetsPanel (juce::Label& label, juce::ComboBox& combo);
    ~HeadsetEQPresetsPanel() override;

    void resized() override;

private:
    juce::Label& label;
    juce::ComboBox& combo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetEQPresetsPanel)
};
