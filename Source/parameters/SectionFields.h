#pragma once

#include "common/HardwareType.h"
#include "parameters/ParameterWord.h"

#include <cstring>
#include <optional>
#include <span>

/** The machinery shared by the section records: each record describes its words in one table
    (key, word, kind, defaults per hardware type) that reads like the record's own documentation,
    and saving, reading and defaulting are done from that table. */
namespace olvex
{

/** How a word is meant, as far as a profile load needs to know. */
enum class WordKind
{
    integer,  // a signed integer
    floating, // IEEE-754 single bits
    colour,   // 0x00RRGGBB
    word      // a value no device interprets; only stored and restored
};

constexpr ParameterWord f (float value) noexcept            { return wordFromFloat (value); }
constexpr ParameterWord bits (std::uint32_t pattern) noexcept { return wordFromBits (pattern); }

/** "Same as the Mic" in a Studio or Headset column. */
inline constexpr std::optional<ParameterWord> same = std::nullopt;

/** Defaults of a field: the Mic's (also every type but Studio and Headset), and the Studio's and
    the Headset's where they differ. */
struct TypeDefaults
{
    ParameterWord mic = 0;
    std::optional<ParameterWord> studio = same;
    std::optional<ParameterWord> headset = same;

    constexpr ParameterWord forType (HardwareType type) const noexcept
    {
        if (type == HardwareType::Studio && studio.has_value())
            return *studio;

        if (type == HardwareType::Headset && headset.has_value())
            return *headset;

        return mic;
    }
};

/** Defaults of a field of the two compressor or expander sets: both sets of the Mic and the
    Studio share one value, the Headset has one per set. */
struct SetDefaults
{
    ParameterWord micAndStudio = 0;
    ParameterWord headsetSet0 = 0;
    ParameterWord headsetSet1 = 0;

    constexpr ParameterWord forType (HardwareType type, int set) const noexcept
    {
        if (type != HardwareType::Headset)
            return micAndStudio;

        return set == 0 ? headsetSet0 : headsetSet1;
    }
};

/** The five value words of an EQ band, in the order of their address field numbers 2 to 6. */
struct EqBandWords
{
    ParameterWord type = 0;
    ParameterWord gain = 0;      // dB, float bits
    ParameterWord frequency = 0; // Hz, float bits
    ParameterWord q = 0;         // float bits
    ParameterWord enable = 0;
};

/** Fields whose defaults live elsewhere (the EQ bands). */
struct NoDefaults {};

/** One field of a record: its property key, the word that holds it, its kind and its defaults. */
template <typename Record, typename Defaults = TypeDefaults>
struct WordField
{
    const char* key;
    ParameterWord Record::* member;
    WordKind kind;
    Defaults defaults {};
    ParameterWord missing = 0; // what a profile load reads when the property is absent
};

/** First child of that type, appended empty (no undo manager) when there is none. Invalid when
    the parent is. */
juce::ValueTree findOrCreateChild (juce::ValueTree& parent, const juce::Identifier& type);

/** The general reading rule for one property: its integer conversion, or `missing` when the
    property is absent. A float word that is not a finite number reads as missing too, so a
    hand-edited profile cannot send one to a device. */
ParameterWord readWordProperty (const juce::ValueTree& child, const juce::Identifier& key, WordKind kind,
                                ParameterWord missing = 0);

/** Writes every field as an integer property, one by one; other properties stay. */
template <typename Record, typename Field>
void saveFields (juce::ValueTree& child, const Record& record, std::span<const Field> fields)
{
    if (! child.isValid())
        return;

    for (const auto& field : fields)
        child.setProperty (field.key, varFromWord (record.*(field.member)), nullptr);
}

/** Reads every field by the general rule (a missing property gives the field's missing value, 0
    but for one system field). */
template <typename Record, typename Field>
void loadFields (const juce::ValueTree& child, Record& record, std::span<const Field> fields)
{
    for (const auto& field : fields)
        record.*(field.member) = readWordProperty (child, field.key, field.kind, field.missing);
}

/** Sets every field to its default for the hardware type. */
template <typename Record>
void applyDefaults (Record& record, std::span<const WordField<Record>> fields, HardwareType type)
{
    for (const auto& field : fields)
        record.*(field.member) = field.defaults.forType (type);
}

/** Sets every field of a compressor or expander set to its default for the hardware type. */
template <typename Record>
void applyDefaults (Record& record, std::span<const WordField<Record, SetDefaults>> fields, HardwareType type, int set)
{
    for (const auto& field : fields)
        record.*(field.member) = field.defaults.forType (type, set);
}

/** Saves a record into its child of the mic tree (found or created by the record's getTree). */
template <typename Record>
void saveSection (juce::ValueTree& micTree, const Record& record)
{
    juce::ValueTree child;
    record.getTree (micTree, child);
    saveFields (child, record, Record::fields());
}

/** Reads a record from its child of the mic tree, creating the child when it is missing. */
template <typename Record>
void loadSection (juce::ValueTree& micTree, Record& record)
{
    juce::ValueTree child;
    record.getTree (micTree, child);
    loadFields (child, record, Record::fields());
}

/** The field of that key, or null. */
template <typename Field>
const Field* findField (std::span<const Field> fields, const char* key)
{
    for (const auto& field : fields)
        if (std::strcmp (key, field.key) == 0)
            return &field;

    return nullptr;
}

} // namespace olvex
