#pragma once

#include <JuceHeader.h>

#include <vector>

/** Chooses, among the system's output device names, the one endpoint of a headset that stands
    for its headphones. */
class OlvexHeadphoneEndpointPicker
{
public:
    /** Only names containing the token count (case-sensitive). The exact name, when it is one of
        them, wins at once; else the first whose name contains "Headphones"; else the first; else
        the empty string. */
    static juce::String pickHeadphoneEndpointName (const std::vector<juce::String>& names, const juce::String& exactName,
                                                   const juce::String& token);
};
