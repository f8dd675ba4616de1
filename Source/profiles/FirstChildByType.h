#pragma once

#include <JuceHeader.h>
#include <unordered_map>

namespace olvex
{

/** The first child of each type of one tree, found in constant time. Profile trees are looked
    up child by child; with the framework's linear getChildWithName a file holding thousands of
    children would make every comparison quadratic. Types are pooled identifiers, so the name's
    address is the key. */
class FirstChildByType
{
public:
    explicit FirstChildByType (const juce::ValueTree& tree)
    {
        for (const auto& child : tree)
            add (child);
    }

    juce::ValueTree find (const juce::Identifier& type) const
    {
        const auto it = first.find (key (type));
        return it != first.end() ? it->second : juce::ValueTree();
    }

    /** Records a child appended after construction, unless one of its type is already known. */
    void add (const juce::ValueTree& child) { first.try_emplace (key (child.getType()), child); }

private:
    static const void* key (const juce::Identifier& type) { return type.getCharPointer().getAddress(); }

    std::unordered_map<const void*, juce::ValueTree> first;
};

} // namespace olvex
