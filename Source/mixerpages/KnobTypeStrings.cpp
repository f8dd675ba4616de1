/*
 * Looks up knob names in a fixed table and filters capture-device names by substring.
 */
#include "KnobTypeStrings.h"

#include <algorithm>
#include <array>

juce::String getKnobTypeStringForHotKeyUI (const olvexMixerKnobTypes& type)
{
    static constexpr std::array<const char*, 17> names { "", "Mic", "Listening Device", "Chat", "Music",
                                                         "Game", "Browser", "System", "Aux 1", "Aux 2",
                                                         "Hardware", "Hardware 2", "", "Link In", "Link In 2",
                                                         "Link In 3", "Link In 4" };
    const auto t = (int) type;
    // The table is indexed by the enum's number, so its order must follow the enum; a value below
    // 0 or above 16 gives an empty string.
    return t >= 0 && t < (int) names.size() ? juce::String (names[(size_t) t]) : juce::String();
}

std::vector<juce::String> MixerSourceListPoll::dropOlvexVirtualInputs (const std::vector<juce::String>& names)
{
    static constexpr const char* makerDevices[] = { "OLVEX Mix Screen", "OLVEX Mic", "OLVEX Studio", "OLVEX Headset",
                                                    "OLVEX Headset Wireless" };
    std::vector<juce::String> kept;
    for (auto& name : names)
    {
        const bool maker = std::any_of (std::begin (makerDevices), std::end (makerDevices), [&] (auto* d) { return name.contains (d); });
        // "OLVEX Headset Chat" is dropped, "Microphone (OLVEX Headset)" stays, and a name without
        // any of the listed parts is untouched.
        if (! maker || name.contains ("Microphone"))
            kept.push_back (name);
    }
    return kept;
}
