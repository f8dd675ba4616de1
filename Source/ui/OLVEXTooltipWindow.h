#pragma once

#include <JuceHeader.h>

/** The application's tooltip window; its look comes from CustomLookAndFeel::drawTooltip. */
class OLVEXTooltipWindow : public juce::TooltipWindow
{
public:
    using juce::TooltipWindow::TooltipWindow;
    ~OLVEXTooltipWindow() override;
};
