#pragma once

#include "micpages/EffectPanel.h"

#include <array>

/** "BASS ENHANCE": four style buttons in one radio group (the chosen one in selectedStyle,
    reported through onStyleChanged) and an amount knob, 0 to 10. */
class BassEnhancePanel : public olvex::micpages::EffectPanel
{
public:
    explicit BassEnhancePanel (CustomLookAndFeel* lookAndFeel);
    ~BassEnhancePanel() override;

    void resized() override;

    /** Shows a style (0 to 3) without reporting it. */
    void showStyle (int style);

    std::array<juce::TextButton, 4> styleButtons;
    int selectedStyle = 0;
    juce::Label styleLabel { "styleLabel", "Style" }, amountLabel { "amountLabel", "Amount" };
    std::function<void()> onStyleChanged;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BassEnhancePanel)
};
