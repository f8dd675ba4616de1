#pragma once

#include "parameters/MicTreeData.h"

#include <bit>
#include <map>
#include <vector>

namespace olvex::test
{

/** A word as the value tables write it: a float's bits, or a hexadecimal pattern. */
constexpr ParameterWord fl (float value)          { return std::bit_cast<ParameterWord> (value); }
constexpr ParameterWord hex (std::uint32_t pattern) { return std::bit_cast<ParameterWord> (pattern); }

/** Records what a tree announces: "parentType/childType.key" per changed property,
    "+childType" per added child. */
class TreeChangeLog : public juce::ValueTree::Listener
{
public:
    explicit TreeChangeLog (juce::ValueTree treeToWatch);
    ~TreeChangeLog() override;

    std::vector<juce::String> changes;

    /** The distinct "parentType/childType" whose properties changed, in order of first change. */
    std::vector<juce::String> changedTrees() const;
    void clear() { changes.clear(); }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;

private:
    juce::ValueTree tree;
};

/** Every property below a tree, keyed "childType/.../key", with its value. */
std::map<juce::String, juce::var> flatten (const juce::ValueTree& tree);

/** The "micTree" that a fresh model of that type saves into an empty profile. */
juce::ValueTree savedMicTree (HardwareType type);

/** Every word of a model with a label and its kind; for filling and comparing whole models. */
struct WordRef
{
    juce::String label;
    ParameterWord* word;
    WordKind kind;
};
std::vector<WordRef> allWords (MicTreeData& model);

/** A profile tree from XML text, as the profile code reads a file: every property is text. */
std::shared_ptr<juce::ValueTree> profileFromXml (const juce::String& xml);

/** A whole model written to XML text and read back. */
std::shared_ptr<juce::ValueTree> throughXml (const juce::ValueTree& profile);

/** A fresh model of that type attached to a profile that went through XML text, so every
    property is text and any re-save announces each property of what it rewrites. */
struct AttachedModel
{
    std::shared_ptr<MicTreeData> model;
    std::shared_ptr<juce::ValueTree> profile;
};
AttachedModel attachedThroughText (HardwareType type);

/** The model's address map itself, for tests that check where its entries point or set words
    without running an update function. */
struct MicTreeDataAccess
{
    static std::map<unsigned int, std::shared_ptr<MicValueUpdater>>& map (MicTreeData& model)
    {
        return model.parameterUpdateMap;
    }

    /** Writes the bound word directly, as a profile load does; no update function runs. */
    static void setBoundWord (MicTreeData& model, unsigned address, ParameterWord word)
    {
        *model.parameterUpdateMap.at (address)->valuePointer = word;
    }
};

} // namespace olvex::test
