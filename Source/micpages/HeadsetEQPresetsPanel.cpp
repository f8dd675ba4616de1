/*
 * Stacks a caption over a combo box, both owned by the caller.
 */
#include "micpages/HeadsetEQPresetsPanel.h"

HeadsetEQPresetsPanel::HeadsetEQPresetsPanel (juce::Label& l, juce::ComboBox& c) : label (l), combo (c)
{
    addAndMakeVisible (label);
    addAndMakeVisible (combo);
}

HeadsetEQPresetsPanel::~HeadsetEQPresetsPanel() = default;

void HeadsetEQPresetsPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto labelHeight = juce::jmax (0, juce::jmin (h - 3, 15));
    label.setBounds (0, 3, w, labelHeight);
    const auto below = juce::jmax (0, h - 3 - labelHeight);
    const auto comboHeight = juce::jmin (20, below);
    // At 150 by 96 the caption ends at 18, leaving 78 below, so the combo sits at y 47, 125 wide.
    combo.setBounds (10, 3 + labelHeight + (below - comboHeight) / 2, juce::jmax (0, w - juce::jmin (w, 15) - 10),
                     comboHeight);
}
