/*
 * Sets up the effect panel for de-essing and lays it out with the knob below the title.
 */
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
    placeTitle (3, juce::jmin (15, h - 3));
    // Centred under the 18 pixel title strip: h = 100 gives 18 + 16 = 34.
    amountPot.setBounds ((w - 50) / 2, 3 + 15 + (h - 3 - 15 - 50) / 2, 50, 50);
    helpButton.setBounds (w - 25, 10, 15, 15);
}
