/*
 * Gives the section records one shared way to reach their child tree and to turn a stored property
 * into a word.
 */
#include "parameters/SectionFields.h"

namespace olvex
{

juce::ValueTree findOrCreateChild (juce::ValueTree& parent, const juce::Identifier& type)
{
    return parent.getOrCreateChildWithName (type, nullptr);
}

ParameterWord readWordProperty (const juce::ValueTree& child, const juce::Identifier& key, WordKind kind,
                                ParameterWord missing)
{
    if (! child.hasProperty (key))
        return missing;

    const auto word = wordFromVar (child.getProperty (key));

    // 2139095040 is 0x7F800000, infinity as float bits, so it gives `missing`.
    if (kind == WordKind::floating && ! isFiniteFloatWord (word))
        return missing;

    return word;
}

} // namespace olvex
