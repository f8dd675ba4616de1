#pragma once

#include <JuceHeader.h>
#include "mixer/MixerTypes.h"

#include <span>
#include <type_traits>
#include <variant>

/** The stored properties of the mixer records, described as tables (key, member, value when the
    key is absent) in the order they are written, so that saving and loading are one walk over
    the table each and the table reads like the format it writes. */
namespace olvex::mixer
{

/** A colour held as its 32-bit ARGB value; stored as that integer (so opaque colours are
    negative). */
using ArgbColour = juce::uint32;

/** A count of faders, sources or routed devices as read from a profile: a negative one is 0, and
    one beyond any page's reach is corrupt and capped, since honouring it would stall the message
    thread or exhaust memory. */
constexpr int maxStoredCount = 1024;

constexpr int storedCount (int count) noexcept
{
    return count < 0 ? 0 : (count > maxStoredCount ? maxStoredCount : count);
}

/** The source records (Mix) or routed devices (the knob devices) that one profile's faders may
    make in all. Each count alone is capped above, but 1024 faders of 1024 sources each would
    still make a million records from a few kilobytes of text: the product is bounded here, far
    beyond any real profile. */
constexpr int maxStoredRecords = 4096;

template <typename Record>
struct TreeField
{
    using Member = std::variant<juce::String Record::*, bool Record::*, int Record::*, float Record::*,
                                ArgbColour Record::*, olvexMixerKnobTypes Record::*, MuteModes Record::*,
                                AudioSourceType Record::*>;

    const char* key;
    Member member;
    juce::var absent {}; // the empty var reads as 0, false or an empty string
};

namespace detail
{
    inline juce::var toVar (const juce::String& value) { return value; }
    inline juce::var toVar (bool value)                 { return value; }
    inline juce::var toVar (int value)                  { return value; }
    inline juce::var toVar (float value)                { return (double) value; }
    inline juce::var toVar (ArgbColour value)           { return (int) value; }

    template <typename Enum>
    juce::var toVar (Enum value) requires std::is_enum_v<Enum>
    {
        return (int) value;
    }

    template <typename T>
    T fromVar (const juce::var& value)
    {
        if constexpr (std::is_same_v<T, juce::String>)
            return value.toString();
        else if constexpr (std::is_same_v<T, bool>)
            return (bool) value;
        else if constexpr (std::is_same_v<T, float>)
            return (float) (double) value;
        else if constexpr (std::is_same_v<T, ArgbColour>)
            return (ArgbColour) (int) value;
        else
            return static_cast<T> ((int) value);
    }
} // namespace detail

/** Writes every field in table order, without an undo manager. */
template <typename Record>
void writeFields (juce::ValueTree& tree, const Record& record, std::span<const TreeField<Record>> fields)
{
    for (const auto& field : fields)
        std::visit ([&] (auto member) { tree.setProperty (field.key, detail::toVar (record.*member), nullptr); },
                    field.member);
}

namespace detail
{
    template <typename Record>
    void assign (Record& record, const typename TreeField<Record>::Member& member, const juce::var& value)
    {
        std::visit ([&] (auto field)
                    {
                        using Value = std::remove_reference_t<decltype (record.*field)>;
                        record.*field = fromVar<Value> (value);
                    },
                    member);
    }
} // namespace detail

/** Reads every field; an absent key (or an invalid tree) gives the field's absent value. */
template <typename Record>
void readFields (const juce::ValueTree& tree, Record& record, std::span<const TreeField<Record>> fields)
{
    for (const auto& field : fields)
        detail::assign (record, field.member, tree.getProperty (field.key, field.absent));
}

/** Reads only the fields whose keys the tree holds; the others keep their values. */
template <typename Record>
void readPresentFields (const juce::ValueTree& tree, Record& record, std::span<const TreeField<Record>> fields)
{
    for (const auto& field : fields)
        if (tree.hasProperty (field.key))
            detail::assign (record, field.member, tree.getProperty (field.key));
}

} // namespace olvex::mixer
