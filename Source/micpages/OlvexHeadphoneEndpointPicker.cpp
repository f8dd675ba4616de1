/*
 * Picks a headset's output name in one pass, remembering fallbacks on the way.
 */
#include "micpages/OlvexHeadphoneEndpointPicker.h"

juce::String OlvexHeadphoneEndpointPicker::pickHeadphoneEndpointName (const std::vector<juce::String>& names,
                                                                      const juce::String& exactName, const juce::String& token)
{
    juce::String first, headphones;
    for (const auto& name : names)
    {
        if (! name.contains (token))
            continue;
        if (exactName.isNotEmpty() && name == exactName)
            return name;
        if (first.isEmpty())
            first = name;
        // Only the earliest match is kept, and the loop goes on because the exact name may still
        // follow.
        if (headphones.isEmpty() && name.contains ("Headphones"))
            headphones = name;
    }
    return headphones.isNotEmpty() ? headphones : first;
}
