/*
 * Reads one knob's level by fetching the current mixer anew on every call and holding it until the
 * call ends.
 */
#include "mixerpages/MixScreenInputPeakMeter.h"

MixScreenInputPeakMeter::MixScreenInputPeakMeter (juce::String name, olvexMixerKnobTypes type, const SharedMixerControl& mixer)
    : meterName (std::move (name)), knobType (type), mixerControl (mixer)
{
}

void MixScreenInputPeakMeter::getChannelsPeaks (float& left, float& right)
{
    // Zeroed first, so both outputs are set even without a mixer.
    left = right = 0.0f;
    if (auto mixer = mixerControl.get())
        std::tie (left, right) = mixer->getStereoMeterFromZeroToOneHundredForVirtualInputDevice (knobType);
}

float MixScreenInputPeakMeter::getPeakValue()
{
    auto mixer = mixerControl.get();
    return mixer != nullptr ? mixer->getMeterFromZeroToOneHundredForVirtualInputDevice (knobType) : 0.0f;
}
