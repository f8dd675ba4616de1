#include "micpages/DeesserPanel.h"

DeesserPanel::DeesserPanel (CustomLookAndFeel* lookAndFeel)
    : EffectPanel (100.0, "DeesserPanel", "deesserLabel", "DE-ESSER", "De-Esser")
{
    initializeComponents (lookAndFeel);
}

DeesserPanel::~DeesserPanel() = default;

void DeesserPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    // Centred over the panel; where the text would run under the help button (a panel squeezed
    // below about 120 px), centred in the width left of the button instead.
    const auto text = juce::roundToInt (std::ceil (titleLabel.getFont().getStringWidthFloat (titleLabel.getText())));
    const auto clear = w - 25;
    titleLabel.setBounds (0, 3, (w + text) / 2 > clear ? juce::jmax (0, clear) : w, juce::jmax (0, juce::jmin (15, h - 3)));
    amountPot.setBounds ((w - 50) / 2, 3 + 15 + (h - 3 - 15 - 50) / 2, 50, 50);
    helpButton.setBounds (w - 25, 10, 15, 15);
}
