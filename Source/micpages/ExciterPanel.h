#pragma once

#include "micpages/EffectPanel.h"
#include "ui/TextSlider.h"

/** "EXCITER": an amount knob, 0 to 100, and a frequency field, 600 to 5000 Hz, reported through
    onFrequencyChanged. */
class ExciterPanel : public olvex::micpages::EffectPanel, public TextSlider::Listener
{
public:
    explicit ExciterPanel (CustomLookAndFeel* lookAndFeel);
    ~ExciterPanel() override;

    void resized() override;
    void textSliderValueChanged (TextSlider*) override;

    TextSlider frequencySlider { 600.0, 5000.0, 1.0, "%.0fHz", false };
    juce::Label amountLabel { "amountLabel", "Amount" }, frequencyLabel { "frequencyLabel", "Frequency" };
    std::function<void()> onFrequencyChanged;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExciterPanel)
};
