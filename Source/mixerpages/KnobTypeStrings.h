#pragma once
// Texts and filters the knob strips of every mixer page share.
#include "common/MixerChannelTypes.h"

#include <JuceHeader.h>

#include <vector>

/** The knob's name in hotkey command texts; empty for types without a command of their own. */
juce::String getKnobTypeStringForHotKeyUI (const olvexMixerKnobTypes& type);

/** The capture-device poll of the input-device knobs. No instances. */
class MixerSourceListPoll
{
public:
    MixerSourceListPoll() = delete;
    /** The names, in order, without the maker's virtual devices: a name containing one of the
        maker's device names stays only when it also contains "Microphone" (case-sensitive). */
    static std::vector<juce::String> dropOlvexVirtualInputs (const std::vector<juce::String>& names);
};
