/*
 * Checks how stored profile trees are brought to the current schema and how missing model sections
 * are added. Most tests take the default Mic profile, damage or age it through child(), run
 * upgraded() and compare the result with literal values or with a fresh default. Profiles are
 * changed in place, and ValueTree handles share their data, so an edit through a handle reaches
 * the profile, while a "before" state has to be a deep copy. The last tests cover the tree
 * operations on their own and the handler sets, which depend on an installed mixer factory.
 */
#include "ProfileTestSupport.h"

#include "parameters/MicTreeData.h"
#include "profiles/ProfileTreeBuilder.h"

#include <bit>

using namespace olvex;
using Builder = ProfileTreeBuilder;

namespace
{
// Profiles keep some floats as the int with the same bits: 5.0f is stored as 1084227584, not as 5.
int bitsOf (float f) { return std::bit_cast<int> (f); }

Builder::HandlerSet micSet() { return { std::make_shared<MicTreeData> (HardwareType::Mic) }; }

/** A profile whose "micTree" is the Mic default, for a test to change before it upgrades. */
std::shared_ptr<juce::ValueTree> defaultMicProfile()
{
    auto profile = std::make_shared<juce::ValueTree> ("DSPData");
    MicTreeData (HardwareType::Mic).SaveToTree (profile);
    return profile;
}

// Follows a path such as "micTree/LEDTree" one name at a time, taking the first child of that
// name. The result shares its data with the profile, so setting a property on it changes the
// profile; a missing name yields an invalid tree.
juce::ValueTree child (const std::shared_ptr<juce::ValueTree>& profile, const char* path)
{
    auto tree = *profile;
    for (const auto& name : juce::StringArray::fromTokens (path, "/", {}))
        tree = tree.getChildWithName (name);
    return tree;
}

// Upgrades in place and returns the same pointer, so callers may ignore the result.
std::shared_ptr<juce::ValueTree> upgraded (std::shared_ptr<juce::ValueTree> profile)
{
    Builder::upgradeProfileTreeWithHandlers (micSet(), profile);
    return profile;
}
} // namespace

TEST (ProfileTreeBuilder, LowEndValuesAreBroughtToTheirCurrentForms)
{
    struct Case
    {
        // A var, because a stored value may be an int or, when read from a file, text.
        juce::var amount, style;
        int expectedAmount, expectedStyle;
    };
    // Amounts from 0 to 10 are old plain ints and become float bits, so 5 turns into 1084227584.
    // Anything outside that range is left alone, which is also why an amount already converted is
    // not converted twice. Styles go the other way: float bits are rounded and limited to 0 to 6,
    // so 2.6 gives 3, -3 gives 0 and 9 gives 6, while a small int such as 2 is already current.
    const Case cases[] = {
        { 5, bitsOf (2.6f), bitsOf (5.0f), 3 },       // old int amount, old float style
        { -1, 2, -1, 2 },                             // negative amount left; current style left
        { bitsOf (4.0f), bitsOf (-3.0f), bitsOf (4.0f), 0 },
        { 10, bitsOf (9.0f), bitsOf (10.0f), 6 },
        { 11, bitsOf (2.5f), 11, 2 },                 // above the maximum: taken as converted; halves to even
        { 0, bitsOf (3.5f), bitsOf (0.0f), 4 },
        { "7", (int) 0x7fc00000, bitsOf (7.0f), 0 },  // text as a file gives it; NaN bits
    };

    for (const auto& c : cases)
    {
        auto profile = defaultMicProfile();
        // The microphone and the headphone section hold the same three properties and must be
        // converted alike.
        for (auto* section : { "micTree/micolvexBottomTree", "micTree/HPolvexBottomTree" })
        {
            auto lowEnd = child (profile, section);
            lowEnd.setProperty ("olvexBottomAmount", c.amount, nullptr);
            lowEnd.setProperty ("olvexBottomStyle", c.style, nullptr);
            lowEnd.setProperty ("olvexBottomEnable", 0, nullptr);
        }
        // Removed so that the version checked at the end can only come from the upgrade.
        profile->removeProperty ("profileSchemaVersion", nullptr);

        upgraded (profile);

        for (auto* section : { "micTree/micolvexBottomTree", "micTree/HPolvexBottomTree" })
        {
            const auto lowEnd = child (profile, section);
            EXPECT_EQ ((int) lowEnd["olvexBottomAmount"], c.expectedAmount) << section << " amount " << c.amount.toString();
            EXPECT_EQ ((int) lowEnd["olvexBottomStyle"], c.expectedStyle) << section << " style " << c.style.toString();
            // Stored as 0 above: the upgrade switches the section on whatever the profile said.
            EXPECT_EQ ((int) lowEnd["olvexBottomEnable"], 1);
        }
        EXPECT_EQ ((int) (*profile)["profileSchemaVersion"], 3);
    }
}

TEST (ProfileTreeBuilder, DisabledExciterAndDeEsserLoseTheirAmount)
{
    for (int enable : { 0, 1 })
    {
        auto profile = defaultMicProfile();
        child (profile, "micTree/exciterTree").setProperty ("exciterEnable", enable, nullptr).setProperty ("exciterAmount", 40, nullptr);
        // The flag is written as text here and as an int for the exciter, since values loaded from
        // XML arrive as strings; "0" has to count as off just like 0.
        child (profile, "micTree/deEsserTree").setProperty ("deEsserEnable", juce::String (enable), nullptr).setProperty ("deEsserAmount", 30, nullptr);
        upgraded (profile);
        // Switched off, the stored 40 becomes 0; switched on, it stays 40.
        EXPECT_EQ ((int) child (profile, "micTree/exciterTree")["exciterAmount"], enable == 0 ? 0 : 40);
        EXPECT_EQ ((int) child (profile, "micTree/deEsserTree")["deEsserAmount"], enable == 0 ? 0 : 30);
    }
}

TEST (ProfileTreeBuilder, VoiceEQOfAnOldProfileMovesIntoTheSetInUse)
{
    struct Case
    {
        const char* what;
        juce::var index;          // void: property absent
        bool set1Band4InUse;
        bool copied;
    };
    // With index 0 the old set always wins. With index 1, or none, set 1 is kept if it shows signs
    // of use and is filled from set 0 if it does not.
    const Case cases[] = {
        { "index 0 copies over bands in use", 0, true, true },
        { "index 1 with a band in use keeps set 1", 1, true, false },
        { "set 1 never used is filled from set 0", 1, false, true },
        { "no index reads as 1", juce::var(), true, false },
    };

    for (const auto& c : cases)
    {
        auto profile = defaultMicProfile();
        auto micTree = child (profile, "micTree");
        if (c.index.isVoid())
            micTree.removeProperty ("micEQindex", nullptr);
        else
            micTree.setProperty ("micEQindex", c.index, nullptr);

        auto set0 = child (profile, "micTree/micEQTree0");
        auto set1 = child (profile, "micTree/micEQTree1");
        for (int b = 0; b < 9; ++b)
        {
            // Every band gets its own numbers, so a copied value shows where it came from: band 4
            // of set 0 has gain 104 and frequency 1004.
            set0.getChild (b).setProperty ("micEQgain", 100 + b, nullptr).setProperty ("micEQFC", 1000 + b, nullptr);
            for (auto* p : { "micEQenable", "micEQtype", "micEQgain" })
                set1.getChild (b).setProperty (p, 0, nullptr);
            // Not zero, yet the third case still treats the set as never used, so a frequency
            // alone does not count as use.
            set1.getChild (b).setProperty ("micEQFC", 2000 + b, nullptr);
        }
        // One gain in one band is enough to mark the whole set as used.
        if (c.set1Band4InUse)
            set1.getChildWithName ("micEQBand4").setProperty ("micEQgain", 7, nullptr);

        upgraded (profile);

        const auto band4 = child (profile, "micTree/micEQTree1/micEQBand4");
        EXPECT_EQ ((int) band4["micEQgain"], c.copied ? 104 : (c.set1Band4InUse ? 7 : 0)) << c.what;
        EXPECT_EQ ((int) band4["micEQFC"], c.copied ? 1004 : 2004) << c.what;
        // Set 1 is the one in use after an upgrade, whether or not anything was copied.
        EXPECT_EQ ((int) child (profile, "micTree")["micEQindex"], 1) << c.what;
    }
}

TEST (ProfileTreeBuilder, UpgradeKeepsTheDefaultShapeWithStoredValuesAndResetsTheHeadphoneEQ)
{
    auto profile = defaultMicProfile();
    auto micTree = child (profile, "micTree");
    micTree.setProperty ("retiredProperty", 1, nullptr);
    micTree.appendChild (juce::ValueTree ("retiredSection"), nullptr);
    micTree.getChildWithName ("LEDTree").setProperty ("LEDbrightness", 77, nullptr).setProperty ("retired", 2, nullptr);
    // Covers the opposite of a retired property: one that the defaults have and the stored profile
    // lacks.
    micTree.getChildWithName ("systemTree").removeProperty ("systemSuspendTimeout", nullptr);
    auto hpEq = micTree.getChildWithName ("HPEQTree");
    // Remembered to show that resetting the section does not change its place among its siblings.
    const auto hpIndex = micTree.indexOf (hpEq);
    // Changes whatever property comes first, so the test does not depend on its name.
    hpEq.getChild (0).setProperty (hpEq.getChild (0).getPropertyName (0), 12345, nullptr);

    upgraded (profile);

    const auto defaults = defaultMicProfile();
    // Looked up again, because the handle taken before the upgrade may belong to a child that is
    // no longer in the profile.
    const auto result = child (profile, "micTree");
    EXPECT_FALSE (result.hasProperty ("retiredProperty"));
    EXPECT_FALSE (result.getChildWithName ("retiredSection").isValid());
    EXPECT_FALSE (result.getChildWithName ("LEDTree").hasProperty ("retired"));
    EXPECT_EQ ((int) result.getChildWithName ("LEDTree")["LEDbrightness"], 77);
    EXPECT_EQ (result.getChildWithName ("systemTree")["systemSuspendTimeout"], child (defaults, "micTree/systemTree")["systemSuspendTimeout"]);
    EXPECT_EQ (result.indexOf (result.getChildWithName ("HPEQTree")), hpIndex);
    // Compares the whole subtree, so a single stored value left over from the 12345 above would
    // fail it.
    EXPECT_TRUE (result.getChildWithName ("HPEQTree").isEquivalentTo (child (defaults, "micTree/HPEQTree")));
}

TEST (ProfileTreeBuilder, UpgradeMovesModelChildrenLastLeavesTheSnapshotAndIsIdempotent)
{
    auto profile = std::make_shared<juce::ValueTree> ("DSPData");
    juce::ValueTree snapshot ("Snapshot");
    // The snapshot has a micTree of its own, which the upgrade must not take for the profile's;
    // only direct children of the root count.
    snapshot.appendChild (juce::ValueTree ("micTree").setProperty ("old", 1, nullptr), nullptr);
    profile->appendChild (snapshot, nullptr);
    profile->appendChild (juce::ValueTree ("micTree").setProperty ("micEQindex", 0, nullptr), nullptr);
    profile->appendChild (juce::ValueTree ("micTree").setProperty ("staleDuplicate", 1, nullptr), nullptr);
    profile->appendChild (juce::ValueTree ("mixerTree"), nullptr);
    // A deep copy: the plain handle shares its data with the profile and would change along with
    // it.
    const auto snapshotBefore = snapshot.createCopy();

    upgraded (profile);

    // Four children went in. The two micTrees become one, placed last, and mixerTree stays as it
    // is because the Mic set has no handler for it.
    ASSERT_EQ (profile->getNumChildren(), 3) << "a duplicated model child does not survive in front of the upgraded one";
    EXPECT_EQ (profile->getChild (0).getType().toString(), "Snapshot");
    EXPECT_EQ (profile->getChild (1).getType().toString(), "mixerTree");
    EXPECT_EQ (profile->getChild (2).getType().toString(), "micTree");
    EXPECT_FALSE (profile->getChild (2).hasProperty ("staleDuplicate"));
    EXPECT_TRUE (profile->getChild (0).isEquivalentTo (snapshotBefore));

    const auto once = profile->createCopy();
    upgraded (profile);
    EXPECT_TRUE (profile->isEquivalentTo (once));
}

TEST (ProfileTreeBuilder, UpgradeSuppliesAMissingModelChildAndStampsEvenWithNoModels)
{
    auto profile = std::make_shared<juce::ValueTree> ("DSPData");
    upgraded (profile);
    // Upgrading an empty profile gives exactly the defaults, so the defaults must already be in
    // the forms the upgrade produces.
    EXPECT_TRUE (profile->getChildWithName ("micTree").isEquivalentTo (child (defaultMicProfile(), "micTree")));

    auto bare = std::make_shared<juce::ValueTree> ("DSPData");
    // With no handlers there is no section to upgrade, and the version stamp is the one thing
    // written.
    Builder::upgradeProfileTreeWithHandlers ({}, bare);
    EXPECT_EQ (bare->getNumProperties(), 1);
    EXPECT_EQ ((int) (*bare)["profileSchemaVersion"], 3);

    // A default-constructed ValueTree is invalid and cannot hold properties. The upgrade has to
    // return without effect for it, and for a null pointer as well.
    auto invalid = std::make_shared<juce::ValueTree>();
    Builder::upgradeProfileTreeWithHandlers (micSet(), invalid);
    Builder::upgradeProfileTreeWithHandlers (micSet(), nullptr);
    EXPECT_FALSE (invalid->isValid());
}

TEST (ProfileTreeBuilder, OverlayAndPruneFollowTheFirstChildOfEachType)
{
    auto target = juce::ValueTree::fromXml ("<t a=\"1\"><c x=\"1\"/><c x=\"2\"/></t>");
    const auto source = juce::ValueTree::fromXml ("<s b=\"2\"><c x=\"9\" y=\"1\"/><d/><d z=\"1\"/></s>");
    // Children are matched by type, and the first match takes the values: the first c gets x=9 and
    // y=1, the second keeps x=2. The empty d is added first, and the next d then finds it and
    // merges z=1 into it, so a single d results. The root keeps its own type t.
    Builder::overlayValueTree (target, source);
    EXPECT_EQ (target.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<t a=\"1\" b=\"2\"><c x=\"9\" y=\"1\"/><c x=\"2\"/><d z=\"1\"/></t>");

    const auto shape = juce::ValueTree::fromXml ("<t a=\"0\"><c x=\"0\"/></t>");
    // The shape decides which names stay, not their values: b, d and y go because the shape lacks
    // them, while a stays 1 although the shape says 0. The second c stays too, since its type is
    // in the shape.
    Builder::pruneToDefaultShape (target, shape);
    EXPECT_EQ (target.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<t a=\"1\"><c x=\"9\"/><c x=\"2\"/></t>");
}

TEST (ProfileTreeBuilder, FamilyOperationsAppendOnlyWhatIsMissing)
{
    // Has to come before makeHandlerSets(), which leaves the mixer sets empty when no factory is
    // installed.
    test::MixerModels mixers;
    const Builder builder (Builder::makeHandlerSets());
    ASSERT_EQ (builder.getHandlerSet (HardwareType::MixScreen).size(), 1u);
    EXPECT_TRUE (builder.getHandlerSet (HardwareType::None).empty());

    auto profile = std::make_shared<juce::ValueTree> ("DSPData");
    profile->appendChild (juce::ValueTree ("micTree").setProperty ("kept", 1, nullptr), nullptr);
    builder.appendMicrophoneProfileTreeIfNeeded (profile);
    EXPECT_EQ (profile->getNumChildren(), 1);
    // An existing section is left as found and not filled up with defaults; the append looks only
    // for its presence.
    EXPECT_TRUE (profile->getChild (0).hasProperty ("kept"));

    auto mixScreen = std::make_shared<juce::ValueTree> ("MixData");
    builder.buildMixScreenProfileTree (mixScreen);
    EXPECT_EQ ((int) mixScreen->getChildWithName ("mixerTree")["mixerDeviceType"], 2);
    // Building a tree does not stamp a schema version, unlike an upgrade.
    EXPECT_FALSE (mixScreen->hasProperty ("profileSchemaVersion"));

    auto mix = std::make_shared<juce::ValueTree> ("MixData");
    builder.appendMixProfileTree (mix);
    // The second call finds the mixerTree of the first and adds nothing.
    builder.appendMixProfileTree (mix);
    EXPECT_EQ (mix->getNumChildren(), 1);
    // Mix and MixScreen share the section name mixerTree and differ in this value, 1 against 2.
    EXPECT_EQ ((int) mix->getChild (0)["mixerDeviceType"], 1);
}

TEST (ProfileTreeBuilder, WithoutAMixerFactoryTheMixerSetsAreEmpty)
{
    // Relies on no factory being installed at this point; MixerModels takes its factory out again
    // when the test that used it ends.
    const Builder builder (Builder::makeHandlerSets());
    EXPECT_TRUE (builder.getHandlerSet (HardwareType::Mix).empty());
    EXPECT_EQ (builder.getHandlerSet (HardwareType::Headset).size(), 1u);
    auto mix = std::make_shared<juce::ValueTree> ("MixData");
    // An empty set makes the append do nothing, so the tree stays without children.
    builder.appendMixProfileTree (mix);
    EXPECT_EQ (mix->getNumChildren(), 0);
}
