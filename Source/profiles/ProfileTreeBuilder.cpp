/*
 * Turns a stored profile tree into one that has the shape the data models write today, and fills
 * in parts a profile lacks. For an upgrade, each model saves its defaults into a scratch tree, the
 * stored child is laid over them, microphone values are migrated, and whatever the defaults do not
 * have is cut away. The result then replaces the stored child in the profile. The order matters:
 * the migration may need old properties that the cut removes, and both use an untouched copy of
 * the defaults. Only the upgrade stamps the schema version; the append and build calls leave it
 * alone.
 */
#include "profiles/ProfileTreeBuilder.h"

#include "parameters/MicTreeData.h"
#include "parameters/ParameterWord.h"
#include "profiles/FirstChildByType.h"
#include "profiles/MixerDataFactory.h"

#include <bit>
#include <cmath>

using namespace olvex;

namespace
{
namespace ids
{
    // The keys have to match the saved trees letter for letter. A different spelling raises no
    // error: the migrations test for presence first and would simply skip the value.
    const juce::Identifier profileSchemaVersion ("profileSchemaVersion");
    const juce::Identifier upgradeScratch ("UpgradeScratch");
    const juce::Identifier micTree ("micTree");
    const juce::Identifier hpEqTree ("HPEQTree");
    const juce::Identifier micLowEnd ("micolvexBottomTree");
    const juce::Identifier hpLowEnd ("HPolvexBottomTree");
    const juce::Identifier lowEndAmount ("olvexBottomAmount");
    const juce::Identifier lowEndStyle ("olvexBottomStyle");
    const juce::Identifier lowEndEnable ("olvexBottomEnable");
    const juce::Identifier exciterTree ("exciterTree");
    const juce::Identifier exciterEnable ("exciterEnable");
    const juce::Identifier exciterAmount ("exciterAmount");
    const juce::Identifier deEsserTree ("deEsserTree");
    const juce::Identifier deEsserEnable ("deEsserEnable");
    const juce::Identifier deEsserAmount ("deEsserAmount");
    const juce::Identifier micEQindex ("micEQindex");
    const juce::Identifier micEQTree0 ("micEQTree0");
    const juce::Identifier micEQTree1 ("micEQTree1");
    const juce::Identifier micEQenable ("micEQenable");
    const juce::Identifier micEQtype ("micEQtype");
    const juce::Identifier micEQgain ("micEQgain");
}

// Bands are named micEQBand0 to micEQBand8.
constexpr int eqBandCount = 9;

juce::Identifier eqBand (int band) { return "micEQBand" + juce::String (band); }

bool valid (const std::shared_ptr<juce::ValueTree>& profile) { return profile != nullptr && profile->isValid(); }

/** A band is in use when any of its enable, type or gain words is not 0. */
bool bandInUse (const juce::ValueTree& band)
{
    for (const auto& id : { ids::micEQenable, ids::micEQtype, ids::micEQgain })
        if (wordFromVar (band.getProperty (id)) != 0)
            return true;
    return false;
}

/** An old profile kept its voice EQ in set 0; set 1 is the one in use now. Copy set 0 over it
    when the index says so, or when set 1 was never used. */
void migrateVoiceEQ (juce::ValueTree& micTree)
{
    // A tree without the index counts as using set 1, so set 0 is then copied only if no band of
    // set 1 is in use.
    const int index = micTree.hasProperty (ids::micEQindex) ? wordFromVar (micTree.getProperty (ids::micEQindex)) : 1;
    auto from = micTree.getChildWithName (ids::micEQTree0);
    auto to = micTree.getChildWithName (ids::micEQTree1);

    if (from.isValid() && to.isValid())
    {
        // The search ends at the first band in use; a band missing from set 1 counts as unused.
        bool set1InUse = false;
        for (int b = 0; b < eqBandCount && ! set1InUse; ++b)
        {
            const auto band = to.getChildWithName (eqBand (b));
            set1InUse = band.isValid() && bandInUse (band);
        }

        // With index 0 the copy happens even if set 1 holds values. With index 1 and, say, only
        // band 4 of set 1 in use, set 1 stays as it is.
        if (index == 0 || ! set1InUse)
        {
            for (int b = 0; b < eqBandCount; ++b)
            {
                // Bands are paired by name, and a band that either set lacks is skipped.
                // Properties found only in the target band keep their value.
                const auto source = from.getChildWithName (eqBand (b));
                auto target = to.getChildWithName (eqBand (b));
                if (source.isValid() && target.isValid())
                    for (int i = 0; i < source.getNumProperties(); ++i)
                    {
                        const auto name = source.getPropertyName (i);
                        target.setProperty (name, source.getProperty (name), nullptr);
                    }
            }
        }
    }

    // Set after the copy so that a later upgrade does not take index 0 again and write set 0 over
    // edits made in set 1.
    micTree.setProperty (ids::micEQindex, 1, nullptr);
}

// Works on the merged tree, defaults with the stored values laid over them, and changes it in
// place. The defaults must stay unchanged because the caller prunes against them afterwards.
void migrateMicTree (juce::ValueTree& stored, const juce::ValueTree& defaults)
{
    // The headphone EQ of an old profile is not kept: it was saved in another form.
    const auto defaultHpEq = defaults.getChildWithName (ids::hpEqTree);
    const auto storedHpEq = stored.getChildWithName (ids::hpEqTree);
    if (defaultHpEq.isValid() && storedHpEq.isValid())
    {
        // The replacement goes in at the old index, which keeps the order of the children. It is a
        // copy because a tree node can have only one parent and the defaults still need theirs.
        const auto index = stored.indexOf (storedHpEq);
        stored.removeChild (index, nullptr);
        stored.addChild (defaultHpEq.createCopy(), index, nullptr);
    }

    for (const auto& id : { ids::micLowEnd, ids::hpLowEnd })
    {
        // A missing child gives an invalid tree, which has no properties, so both conversions
        // below leave it alone.
        auto lowEnd = stored.getChildWithName (id);
        // A stored amount of 7 becomes 1088421888, the bits of 7.0f. That is far above 10, so a
        // second run does not convert it again.
        ProfileTreeBuilder::convertIntToFloatBits (lowEnd, ids::lowEndAmount, 10);
        // The style goes the other way: 1077936128, the bits of 3.0f, becomes 3, and a value
        // already in 0 to 6 stays.
        ProfileTreeBuilder::convertFloatBitsToInt (lowEnd, ids::lowEndStyle, 6);
    }
    // Enable is set to 1 whatever was stored, even where the profile had it at 0.
    for (const auto& id : { ids::micLowEnd, ids::hpLowEnd })
        if (auto lowEnd = stored.getChildWithName (id); lowEnd.isValid())
            lowEnd.setProperty (ids::lowEndEnable, 1, nullptr);

    auto exciter = stored.getChildWithName (ids::exciterTree);
    // An effect that was switched off keeps that state as an amount of 0, whatever amount was
    // stored with it.
    ProfileTreeBuilder::zeroAmountWhenDisabled (exciter, ids::exciterEnable, ids::exciterAmount);
    auto deEsser = stored.getChildWithName (ids::deEsserTree);
    ProfileTreeBuilder::zeroAmountWhenDisabled (deEsser, ids::deEsserEnable, ids::deEsserAmount);

    migrateVoiceEQ (stored);
}
} // namespace

//==============================================================================
ProfileTreeBuilder::HandlerSets ProfileTreeBuilder::makeHandlerSets()
{
    auto mixer = [] (HardwareType type)
    {
        HandlerSet set;
        // Without a model from the factory the set stays empty, and every later operation on that
        // family does nothing to its children.
        if (auto model = IMixerDataFactory::get().createMixerData (type))
            set.push_back (std::move (model));
        return set;
    };

    HandlerSets s;
    s.mic = { std::make_shared<MicTreeData> (HardwareType::Mic) };
    s.studio = { std::make_shared<MicTreeData> (HardwareType::Studio) };
    s.mix = mixer (HardwareType::Mix);
    s.mixScreen = mixer (HardwareType::MixScreen);
    s.headset = { std::make_shared<MicTreeData> (HardwareType::Headset) };
    return s;
}

ProfileTreeBuilder::ProfileTreeBuilder (HandlerSets handlerSets) : sets (std::move (handlerSets)) {}

const ProfileTreeBuilder::HandlerSet& ProfileTreeBuilder::getHandlerSet (HardwareType type) const
{
    // The function returns a reference, so the empty set for types without models must outlive the
    // call. The other references point into this builder and last as long as it does.
    static const HandlerSet none;
    switch (type)
    {
        case HardwareType::Mic:       return sets.mic;
        case HardwareType::Mix:       return sets.mix;
        case HardwareType::MixScreen: return sets.mixScreen;
        case HardwareType::Studio:    return sets.studio;
        case HardwareType::Headset:   return sets.headset;
        case HardwareType::Dongle:
        case HardwareType::None:      break;
    }
    return none;
}

void ProfileTreeBuilder::appendMissingHandlerTrees (const HandlerSet& set, std::shared_ptr<juce::ValueTree> profile)
{
    if (! valid (profile))
        return;
    // Only the presence of the child counts. One that exists but is incomplete or old is left for
    // the upgrade.
    for (const auto& handler : set)
        if (! profile->getChildWithName (handler->getName()).isValid())
            handler->SaveToTree (profile);
}

void ProfileTreeBuilder::saveAllHandlerTrees (const HandlerSet& set, std::shared_ptr<juce::ValueTree> profile)
{
    if (! valid (profile))
        return;
    for (const auto& handler : set)
        handler->SaveToTree (profile);
}

void ProfileTreeBuilder::appendMicrophoneProfileTreeIfNeeded (std::shared_ptr<juce::ValueTree> profile) const
{
    appendMissingHandlerTrees (sets.mic, std::move (profile));
}

void ProfileTreeBuilder::appendMixProfileTree (std::shared_ptr<juce::ValueTree> profile) const
{
    appendMissingHandlerTrees (sets.mix, std::move (profile));
}

void ProfileTreeBuilder::appendMixScreenProfileTree (std::shared_ptr<juce::ValueTree> profile) const
{
    appendMissingHandlerTrees (sets.mixScreen, std::move (profile));
}

void ProfileTreeBuilder::buildMixScreenProfileTree (std::shared_ptr<juce::ValueTree> profile) const
{
    saveAllHandlerTrees (sets.mixScreen, std::move (profile));
}

void ProfileTreeBuilder::stampProfileSchemaVersion (std::shared_ptr<juce::ValueTree> profile)
{
    if (valid (profile))
        profile->setProperty (ids::profileSchemaVersion, currentSchemaVersion, nullptr);
}

// The version already on the tree is not read here, so the caller decides when an upgrade is due.
// For a microphone tree each call puts the headphone EQ back to its default.
void ProfileTreeBuilder::upgradeProfileTreeWithHandlers (const HandlerSet& set, std::shared_ptr<juce::ValueTree> profile)
{
    if (! valid (profile))
        return;

    for (const auto& handler : set)
    {
        const juce::Identifier name (handler->getName());

        auto scratch = std::make_shared<juce::ValueTree> (ids::upgradeScratch);
        // Saving into a scratch tree gives the defaults without touching the profile, whose stored
        // child is still needed for the merge.
        handler->SaveToTree (scratch);
        auto upgraded = scratch->getChildWithName (name);
        // A model that wrote no child under its own name has no shape to upgrade to; the profile's
        // child then stays as stored.
        if (! upgraded.isValid())
            continue;

        // A real copy is needed: a plain ValueTree assignment shares its data, and the overlay
        // below would change the defaults as well.
        const auto defaults = upgraded.createCopy();
        const auto stored = profile->getChildWithName (name);

        if (stored.isValid())
        {
            // Stored values win over defaults, and defaults remain where nothing was stored.
            overlayValueTree (upgraded, stored);
            if (name == ids::micTree)
                migrateMicTree (upgraded, defaults);
            // Runs after the migration, which can thus still read stored properties that the
            // default shape no longer has.
            pruneToDefaultShape (upgraded, defaults);

            // A hand-edited file may hold the child twice; readers take the first, so a stale
            // second one would otherwise stand in front of the upgraded child.
            for (int i = profile->getNumChildren(); --i >= 0;)
                if (profile->getChild (i).hasType (name))
                    profile->removeChild (i, nullptr);
        }

        // Also reached when the profile had no such child, which then gets the plain defaults. A
        // copy is appended because the upgraded tree still belongs to the scratch tree.
        profile->appendChild (upgraded.createCopy(), nullptr);
    }

    stampProfileSchemaVersion (profile);
}

void ProfileTreeBuilder::overlayValueTree (juce::ValueTree& target, const juce::ValueTree& source)
{
    if (! target.isValid() || ! source.isValid())
        return;

    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto name = source.getPropertyName (i);
        target.setProperty (name, source.getProperty (name), nullptr);
    }

    // Looks up children by type and must be kept in step with the children appended below.
    FirstChildByType targetChildren (target);
    for (const auto& child : source)
    {
        if (auto match = targetChildren.find (child.getType()); match.isValid())
        {
            // The match shares its data with the target's child, so the recursion writes straight
            // into the target.
            overlayValueTree (match, child);
        }
        else
        {
            auto copy = child.createCopy();
            target.appendChild (copy, nullptr);
            // Registering the copy lets a second source child of the same type merge into it
            // instead of being appended too; where both hold a property, the later one wins.
            targetChildren.add (copy);
        }
    }
}

void ProfileTreeBuilder::pruneToDefaultShape (juce::ValueTree& tree, const juce::ValueTree& shape)
{
    if (! tree.isValid() || ! shape.isValid())
        return;

    // Counts down because each removal shifts the later entries. The same holds for the children
    // below.
    for (int i = tree.getNumProperties(); --i >= 0;)
    {
        const auto name = tree.getPropertyName (i);
        if (! shape.hasProperty (name))
            tree.removeProperty (name, nullptr);
    }

    const FirstChildByType shapeChildren (shape);
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        // Several children of one type are all kept and pruned against the first child of that
        // type in the shape. Values are not checked, only names and types.
        if (const auto match = shapeChildren.find (child.getType()); match.isValid())
            pruneToDefaultShape (child, match);
        else
            tree.removeChild (i, nullptr);
    }
}

void ProfileTreeBuilder::convertIntToFloatBits (juce::ValueTree& tree, const juce::Identifier& property, int maximum)
{
    if (! tree.hasProperty (property))
        return;

    const int value = wordFromVar (tree.getProperty (property));
    // The unsigned comparison also rules out negative numbers: -1 turns into 4294967295 and is
    // left unchanged.
    if ((unsigned) value <= (unsigned) maximum)
        tree.setProperty (property, std::bit_cast<int> ((float) value), nullptr);
}

void ProfileTreeBuilder::convertFloatBitsToInt (juce::ValueTree& tree, const juce::Identifier& property, int maximum)
{
    if (! tree.hasProperty (property))
        return;

    const int bits = wordFromVar (tree.getProperty (property));
    // A small number is already a converted value. Negative words count as large here and go on to
    // be read as floats.
    if ((unsigned) bits <= (unsigned) maximum)
        return;

    // With a maximum of 6, the bits of 2.5f give 2, those of 9.0f give 6 and those of -1.0f give
    // 0.
    const auto value = std::bit_cast<float> (bits);
    // Default rounding: to nearest, halves to even. Not-a-number reads as 0.
    const auto rounded = std::isnan (value) ? 0.0f : std::nearbyint (value);
    // The clamp comes before the cast so that infinity or a huge float never reaches the
    // conversion to int, which is undefined outside the range of int.
    tree.setProperty (property, (int) juce::jlimit (0.0f, (float) maximum, rounded), nullptr);
}

void ProfileTreeBuilder::zeroAmountWhenDisabled (juce::ValueTree& tree, const juce::Identifier& enable, const juce::Identifier& amount)
{
    // Both properties must exist: a missing enable does not count as off, and no amount is added.
    // The 0 written reads the same as an integer and as float bits.
    if (tree.hasProperty (enable) && tree.hasProperty (amount) && wordFromVar (tree.getProperty (enable)) == 0)
        tree.setProperty (amount, 0, nullptr);
}
