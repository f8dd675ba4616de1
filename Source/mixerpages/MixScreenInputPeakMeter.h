#pragma once

#include "mixerpages/SharedMixerControl.h"
#include "systemaudio/IPeakMeter.h"

#include <OlvexMixScreenProtocol.h>

/** The level of one knob strip's mixer input, read from the page's software mixer (0..100). Polled
    on meter poll threads; it follows the page's mixer when the hand-over replaces it and reads 0
    while there is none. */
class MixScreenInputPeakMeter : public IPeakMeter
{
public:
    /** The page's mixer must outlive the meter. */
    MixScreenInputPeakMeter (juce::String name, olvexMixerKnobTypes knobType, const SharedMixerControl& mixerControl);

    void getChannelsPeaks (float& left, float& right) override;
    float getPeakValue() override;
    juce::String getName() override { return meterName; }
    bool representsThisAudioSource (const juce::String& name) override { return name == meterName; }
    juce::String getAudioSourceName() override { return {}; }

private:
    const juce::String meterName;
    const olvexMixerKnobTypes knobType;
    const SharedMixerControl& mixerControl;
};
