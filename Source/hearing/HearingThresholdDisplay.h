#pragma once

#include "common/HearingAssessmentResults.h"

#include <JuceHeader.h>

/** The audiogram-style chart of a hearing result: each ear's thresholds relative to its own
    median over a logarithmic 20 Hz - 20 kHz axis. A pure view: the whole layout follows the
    width in paint, so every length scales with it.

    Message thread only. */
class HearingThresholdDisplay : public juce::Component
{
public:
    HearingThresholdDisplay() = default;
    ~HearingThresholdDisplay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    HearingAssessmentResults results;
    bool skipLowestTestFrequency = false;

    /** The relative values of one ear at the chart's frequencies (0 where it has none). */
    static std::vector<float> relativeThresholds (const juce::Array<HearingThreshold>& thresholds, bool skipLowest);

    /** The level range: 30 or the largest absolute relative value, up to a multiple of 5. */
    static float levelRange (const std::vector<float>& left, const std::vector<float>& right);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HearingThresholdDisplay)
};
