/*
 * Lets tests look at a parameter model from outside. Saved trees are flattened to path and value
 * pairs, the model's words are listed as labelled pointers, and changes to a watched tree are
 * logged as text. The profile helpers pass a tree through XML, so a model can be loaded from
 * properties that are text, as they are after reading a file.
 */
#include "ParameterTestSupport.h"

namespace olvex::test
{

TreeChangeLog::TreeChangeLog (juce::ValueTree treeToWatch) : tree (std::move (treeToWatch))
{
    // JUCE registers listeners with the ValueTree object, not with the data it refers to, so the
    // log listens through its own member, which lives as long as the log does.
    tree.addListener (this);
}

TreeChangeLog::~TreeChangeLog()
{
    tree.removeListener (this);
}

std::vector<juce::String> TreeChangeLog::changedTrees() const
{
    std::vector<juce::String> trees;

    for (const auto& change : changes)
    {
        const auto type = change.upToFirstOccurrenceOf (".", false, false);

        // "a/b.x" and then "a/b.y" yield one "a/b". Entries for added children are skipped, and
        // the linear search keeps the order of first change.
        if (! change.startsWith ("+") && std::find (trees.begin(), trees.end(), type) == trees.end())
            trees.push_back (type);
    }

    return trees;
}

void TreeChangeLog::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& key)
{
    // A changed tree without a parent gets an empty first part, as in "/DSPData.key".
    changes.push_back (changed.getParent().getType().toString() + "/" + changed.getType().toString() + "." + key.toString());
}

void TreeChangeLog::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    changes.push_back ("+" + child.getType().toString());
}

static void flattenInto (const juce::ValueTree& tree, const juce::String& prefix, std::map<juce::String, juce::var>& out)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto key = tree.getPropertyName (i);
        // The root's own type is not part of the path. Siblings of the same type would share a
        // prefix, and the later one would overwrite the earlier.
        out[prefix + key.toString()] = tree.getProperty (key);
    }

    for (const auto& child : tree)
        flattenInto (child, prefix + child.getType().toString() + "/", out);
}

std::map<juce::String, juce::var> flatten (const juce::ValueTree& tree)
{
    std::map<juce::String, juce::var> out;
    flattenInto (tree, {}, out);
    return out;
}

juce::ValueTree savedMicTree (HardwareType type)
{
    auto model = std::make_shared<MicTreeData> (type);
    auto profile = std::make_shared<juce::ValueTree> ("DSPData");
    model->SaveToTree (profile);
    return profile->getChildWithName ("micTree");
}

template <typename Record>
static void addWords (std::vector<WordRef>& out, const juce::String& prefix, Record& record)
{
    // The pointers lead into the record itself, so the model must outlive the list.
    for (const auto& field : Record::fields())
        out.push_back ({ prefix + field.key, &(record.*(field.member)), field.kind });
}

std::vector<WordRef> allWords (MicTreeData& model)
{
    std::vector<WordRef> out;
    auto& data = model.parameterData;

    addWords (out, "", data);
    addWords (out, "system/", *data.systemData);
    addWords (out, "led/", *data.ledData);
    addWords (out, "input/", *data.inputData);
    addWords (out, "noise/", *data.noiseReductionData);
    addWords (out, "exciter/", *data.exciterData);
    addWords (out, "micLow/", *data.micBigBottomData);
    addWords (out, "deEsser/", *data.deesserData);
    addWords (out, "hpLow/", *data.hpBigBottomData);

    for (int set = 0; set < 2; ++set)
    {
        addWords (out, "compressor" + juce::String (set) + "/", *data.compressorData[(size_t) set]);
        addWords (out, "expander" + juce::String (set) + "/", *data.expanderData[(size_t) set]);

        for (auto& band : data.micInputEQ[(size_t) set]->bands)
            addWords (out, "voice" + juce::String (set) + "." + juce::String (band.bandIndex) + "/", band);
    }

    for (auto& [left, right] : data.hpInputEQ->bandPairs)
    {
        addWords (out, "hpL" + juce::String (left.bandIndex) + "/", left);
        addWords (out, "hpR" + juce::String (right.bandIndex) + "/", right);
    }

    return out;
}

std::shared_ptr<juce::ValueTree> profileFromXml (const juce::String& xml)
{
    // Text that does not parse gives a non-null pointer to an invalid tree.
    return std::make_shared<juce::ValueTree> (juce::ValueTree::fromXml (xml));
}

std::shared_ptr<juce::ValueTree> throughXml (const juce::ValueTree& profile)
{
    return profileFromXml (profile.toXmlString());
}

AttachedModel attachedThroughText (HardwareType type)
{
    auto model = std::make_shared<MicTreeData> (type);
    auto saved = std::make_shared<juce::ValueTree> ("DSPData");
    model->SaveToTree (saved);

    auto profile = throughXml (*saved);
    model->LoadFromTree (profile);
    // This is the same tree object the model was loaded from, not another copy.
    return { model, profile };
}

} // namespace olvex::test
