/*
 * Declares an EffectPanel variant that adds no state, just its own construction and layout.
 */
#pragma once

#include "micpages/EffectPanel.h"

/** "DE-ESSER": one amount knob, 0 to 100. */
class DeesserPanel : public olvex::micpages::EffectPanel
{
public:
    explicit DeesserPanel (CustomLookAndFeel* lookAndFeel);
    ~DeesserPanel() override;

    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeesserPanel)
};
