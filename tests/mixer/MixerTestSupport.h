#pragma once

#include "mixer/MixerData.h"

#include <vector>

namespace olvex::test
{

/** A profile tree from XML text, as the profile code reads a file: every property is text. */
inline std::shared_ptr<juce::ValueTree> profileFromXml (const juce::String& xml)
{
    return std::make_shared<juce::ValueTree> (juce::ValueTree::fromXml (xml));
}

/** A profile written to XML text and read back. */
inline std::shared_ptr<juce::ValueTree> throughXml (const juce::ValueTree& profile)
{
    return profileFromXml (profile.toXmlString());
}

inline juce::StringArray childTypes (const juce::ValueTree& tree)
{
    juce::StringArray types;
    for (const auto& child : tree)
        types.add (child.getType().toString());
    return types;
}

inline juce::StringArray propertyNames (const juce::ValueTree& tree)
{
    juce::StringArray names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());
    return names;
}

/** One field of every fader, in page order. */
template <typename Value>
std::vector<Value> eachFader (const MixerData& model, Value faderData::* field)
{
    std::vector<Value> values;
    for (const auto& fader : model.faders)
        values.push_back ((*fader).*field);
    return values;
}

inline std::vector<olvexMixerKnobTypes> knobTypes (const MixerData& model) { return eachFader (model, &faderData::tolvanKnobType); }
inline std::vector<int> places (const MixerData& model)                    { return eachFader (model, &faderData::mixerPlaceInOrder); }

inline juce::StringArray faderNames (const MixerData& model)
{
    const auto names = eachFader (model, &faderData::mixerName);
    return juce::StringArray (names.data(), (int) names.size());
}

/** Every kind that is not the Mix: their faders are knobs of mixer inputs. */
inline const std::vector<HardwareType> knobMixerKinds { HardwareType::Mic, HardwareType::MixScreen, HardwareType::Studio,
                                                        HardwareType::Headset, HardwareType::Dongle };

} // namespace olvex::test
