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
    /** Also wide enough for the frequency's caption and for its field to show its widest value
        at leastFieldText. */
    int narrowestWidth (int height) const override;
    void textSliderValueChanged (TextSlider*) override;

    TextSlider frequencySlider { 600.0, 5000.0, 1.0, "%.0fHz", false };
    juce::Label amountLabel { "amountLabel", "Amount" }, frequencyLabel { "frequencyLabel", "Frequency" };
    std::function<void()> onFrequencyChanged;

    static constexpr float fieldText = 18.0f, leastFieldText = 14.0f;

private:
    /** The field's bounds beside the knob, and the height its text gets there. */
    struct Field
    {
        juce::Rectangle<int> bounds;
        float textHeight;
    };
    Field fieldFor (int w, int h) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExciterPanel)
};
