#pragma once

#include "common/HardwareType.h"
#include "common/TreeHandlerBase.h"

#include <memory>
#include <vector>

/** Fills new profile trees, completes trees that lack a model's part, and upgrades trees written
    under an older layout to the current schema.

    A profile is one juce::ValueTree: a root ("DSPData", or "MixData" for a Mix or Mix Screen)
    with the properties "profileSchemaVersion", "snapshotAvailable" and "snapshotMigrated", one
    child per data model of its family (typed by the model's name, "micTree" or "mixerTree") and at
    most one "Snapshot" child. The builder's models are never loaded from anything, so their
    SaveToTree always writes the family's default state.

    Message thread. Every operation leaves an invalid or null tree alone. */
class ProfileTreeBuilder
{
public:
    using HandlerSet = std::vector<std::shared_ptr<TreeHandlerBase>>;

    struct HandlerSets
    {
        HandlerSet mic, studio, mix, mixScreen, headset;
    };

    /** New models for every family: a parameter model each for Mic, Studio and Headset, and the
        mixer models of the installed mixer factory for Mix and Mix Screen. */
    static HandlerSets makeHandlerSets();

    explicit ProfileTreeBuilder (HandlerSets sets);

    /** The set of a family (Mic, Mix, Mix Screen, Studio, Headset); empty for any other type. */
    const HandlerSet& getHandlerSet (HardwareType type) const;

    static constexpr int currentSchemaVersion = 3;

    void appendMicrophoneProfileTreeIfNeeded (std::shared_ptr<juce::ValueTree> profile) const;
    void appendMixProfileTree (std::shared_ptr<juce::ValueTree> profile) const;
    void appendMixScreenProfileTree (std::shared_ptr<juce::ValueTree> profile) const;

    /** SaveToTree of every Mix Screen model; no schema version. */
    void buildMixScreenProfileTree (std::shared_ptr<juce::ValueTree> profile) const;

    /** For each model of the set whose child the profile lacks, the model's SaveToTree. */
    static void appendMissingHandlerTrees (const HandlerSet& set, std::shared_ptr<juce::ValueTree> profile);

    /** SaveToTree of every model of the set, in order. */
    static void saveAllHandlerTrees (const HandlerSet& set, std::shared_ptr<juce::ValueTree> profile);

    /** "profileSchemaVersion" = 3 on the root. */
    static void stampProfileSchemaVersion (std::shared_ptr<juce::ValueTree> profile);

    /** Brings each model's child to the model's default shape, keeping every stored value the
        default shape has room for (with the microphone migrations for "micTree"), moves the
        upgraded children behind all others, then stamps the schema version. One pass; a second
        changes nothing. Children no model names (the "Snapshot") are left as they are. */
    static void upgradeProfileTreeWithHandlers (const HandlerSet& set, std::shared_ptr<juce::ValueTree> profile);

    /** Copies every property of the source onto the target, and recursively each child onto the
        target's first child of the same type, appending a copy where there is none. */
    static void overlayValueTree (juce::ValueTree& target, const juce::ValueTree& source);

    /** Removes every property and child of the tree that the shape lacks, recursively. */
    static void pruneToDefaultShape (juce::ValueTree& tree, const juce::ValueTree& shape);

    /** A value 0..maximum (compared unsigned) becomes the bits of that value as a float. */
    static void convertIntToFloatBits (juce::ValueTree& tree, const juce::Identifier& property, int maximum);

    /** A value above maximum (compared unsigned) is taken as float bits: rounded half to even
        and clamped to 0..maximum. A value that is no number becomes 0. */
    static void convertFloatBitsToInt (juce::ValueTree& tree, const juce::Identifier& property, int maximum);

    /** The amount becomes 0 when the enable property reads 0. */
    static void zeroAmountWhenDisabled (juce::ValueTree& tree, const juce::Identifier& enable, const juce::Identifier& amount);

private:
    HandlerSets sets;
};
