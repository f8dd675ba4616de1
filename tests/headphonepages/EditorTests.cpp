// The headphone EQ page after construction: selection, bands, the linked mirror and the unlinked
// rule, link, presets, warnings, keys, show, hide and the tick, over a recording headset.

#include "EditorTestSupport.h"

#include "micpages/HeadsetEQUI.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

using namespace olvex::test;
using Hp = HeadsetAudioParameters;
using Band = EditorRig::Band;
using Access = HeadsetHeadphoneEQUITestAccess;
using LinkMode = HeadsetHeadphoneEQUI::LinkMode;

namespace
{
// These index the ears for the rig's holdBand and bandOn. The page's own calls take a bool
// instead, where true is the left ear, so passing left (0) to getSlotRecord would ask for the
// right ear.
constexpr int left = 0, right = 1;

/** The page shown on a headset whose stored link is linked (1) or unlinked (0). */
struct Editor : ::testing::Test
{
    HeadsetHeadphoneEQUI& showWithLink (int link)
    {
        // The link has to be stored before the page is shown: the first show reads it, and later
        // shows keep the page's own mode.
        rig.headset->link = link;
        return rig.shown();
    }

    /** What a plot does after a drag: the band takes the values, the page hears of it. */
    void dragLeft (int slot, unsigned type, float gain, float hz = 1000.0f, float q = 0.7f)
    {
        // The values go straight into the handle without passing through pixels, so tests built on
        // this helper can compare bands exactly. The handle is filled in completely before the
        // page is told, because the page works from what the handle holds at that moment.
        auto& h = rig.editor->getLeftHandle (slot);
        h.setType (type);
        h.setFrequency (hz);
        h.setQ (q);
        h.setGain (gain);
        // Tests drag slots that hold no band yet; enabling the handle is what turns such a slot
        // into one.
        h.setEnable (1);
        rig.editor->leftEqDragControlChanged (&h);
    }

    // Declared before the rig, so it is constructed first and destroyed last, and is there for as
    // long as the rig and its page live.
    ManualClock clock;
    EditorRig rig;
};
} // namespace

// The right band is derived from where its handle is drawn, in whole pixels, so its gain and
// frequency match the left ones only to about a pixel, while type and Q are copied exactly.
TEST_F (Editor, LinkedADraggedBandIsMirroredToWhereItsRightHandleIsDrawn)
{
    rig.holdBand (left, 0, 4, 0.0f, 1000.0f, 0.7f);
    rig.holdBand (right, 0, 4, 0.0f, 1000.0f, 0.7f);
    auto& page = showWithLink (1);

    // A drag on the plot: five decibels up, a step to the right.
    auto& plot = page.getLeftPlot();
    auto& h = page.getLeftHandle (0);
    // The plot takes a movement in pixels. Y grows downwards, so yOf (5) - yOf (0) is negative for
    // a boost. Rounding it costs at most half a pixel, which is 12 / height dB: 0.06 dB on a plot
    // 200 px high, well inside the 0.2 dB allowed below.
    plot.leftEqControlMoved (&h, 40, (int) std::lround (plot.yOf (5.0f) - plot.yOf (0.0f)));
    const auto l = rig.bandOn (left, 0), r = rig.bandOn (right, 0);
    EXPECT_NEAR (l.gain, 5.0f, 0.2f);
    EXPECT_EQ (r.type, 4u);
    EXPECT_EQ (r.q, 0.7f);
    // The overlay's full height stands for 24 dB, so this is the gain that one pixel is worth.
    const auto dbPerPixel = 24.0f / (float) plot.getOverlay().getHeight();
    EXPECT_NEAR (r.gain, l.gain, dbPerPixel);
    // Frequencies are compared in decades, so the allowance is a ratio and not a number of hertz.
    // At a width of 600 it is 0.005 of a decade, about 1.2 % of the frequency.
    EXPECT_NEAR (std::log10 (r.hz), std::log10 (l.hz), 3.0f / (float) plot.getOverlay().getWidth());
    // The right values are those of the right handle's drawn centre.
    auto& rh = page.getRightHandle (0);
    const auto rightPlot = page.getRightPlot().getOverlay().getBounds();
    EXPECT_NEAR (page.getRightPlot().yOf (r.gain), (float) rh.getBounds().getCentreY(), 1.0f);
    // Equal widths let the pixel tolerances worked out from the left plot count for the right one
    // too.
    EXPECT_EQ (rightPlot.getWidth(), plot.getOverlay().getWidth());
    EXPECT_TRUE (h.selected && rh.selected) << "linked: both handles of the slot";
    // Both handles are marked, but the band editor is bound to one handle, that of the ear that
    // was dragged.
    EXPECT_EQ (page.getBandEditor().getEQControlData(), &h);
}

// Unlinked, a gain beyond 4 dB either way puts a band on the other ear, 4 dB nearer to zero: +5
// gives +1 and -6 gives -2. At 4 dB or less that band is switched off. The notch and the high-pass
// are copied whole and carry no follower mark, so their handles stay clickable.
TEST_F (Editor, UnlinkedFollowersTrailTheEditedEarByFourDecibels)
{
    auto& page = showWithLink (0);
    ASSERT_EQ (page.getLinkMode(), LinkMode::unlinked);

    struct Step
    {
        const char* what;
        int slot;
        unsigned type;
        float gain;
        // Expected band on the other ear, in the order enable, type, gain, frequency, Q. A removed
        // follower has enable 0 but keeps its last gain, so going back to +3 still leaves 1.0 in
        // the slot.
        Band right;
        bool follower;
    };
    // The steps share one page and build on each other: "back to +3" needs the follower that +5
    // left behind, and "-4 exactly" the one from -6.
    const Step steps[] = {
        { "peaking +5 gives a follower at +1", 0, 4, 5.0f, { 1, 4, 1.0f, 1000.0f, 0.7f }, true },
        { "back to +3 removes it", 0, 4, 3.0f, { 0, 4, 1.0f, 1000.0f, 0.7f }, false },
        { "a low shelf at -6 gives -2", 0, 5, -6.0f, { 1, 5, -2.0f, 1000.0f, 0.7f }, true },
        { "-4 exactly removes it", 0, 5, -4.0f, { 0, 5, -2.0f, 1000.0f, 0.7f }, false },
        { "a notch is copied unmarked", 1, 3, -8.0f, { 1, 3, -8.0f, 1000.0f, 0.7f }, false },
        { "a high-pass too", 2, 2, 0.0f, { 1, 2, 0.0f, 1000.0f, 0.7f }, false },
    };
    for (const auto& s : steps)
    {
        dragLeft (s.slot, s.type, s.gain);
        EXPECT_EQ (rig.bandOn (right, s.slot), s.right) << s.what;
        EXPECT_EQ (page.getRightHandle (s.slot).follower, s.follower) << s.what;
        // The mark is kept twice, on the handle and in the page's slot record, and the two have to
        // agree after each edit. The edited ear's own record never gets one here.
        EXPECT_EQ (page.getSlotRecord (false, s.slot).follower, s.follower) << s.what;
        EXPECT_FALSE (page.getSlotRecord (true, s.slot).follower) << s.what;
        EXPECT_EQ (page.getRightHandle (s.slot).hitTest (8, 8), ! s.follower) << s.what << ": a follower takes no clicks";
    }
}

// Creating a follower raises this toast, but only the first time after a show. Hiding and showing
// the page arms it again.
TEST_F (Editor, TheDifferentialToastShowsOnceBetweenShows)
{
    auto& page = showWithLink (0);
    dragLeft (0, 4, 5.0f);
    EXPECT_EQ (rig.toastText(), HeadsetHeadphoneEQUI::differentialWarningText);
    // Without this the first toast would still be up, and its text would be read as a second
    // warning.
    rig.dismissToasts();
    dragLeft (1, 4, -7.0f);
    EXPECT_EQ (rig.toastText(), "") << "once";
    // Shows that the silence above is the once-only rule at work: -7 did create a follower.
    EXPECT_TRUE (page.getSlotRecord (false, 1).follower);

    // Enlarging an existing follower is no new difference.
    page.setVisible (false);
    page.setVisible (true);
    // Slot 1 has had its follower since the -7 drag, so going to -9 only moves it and neither
    // shows the toast nor uses up the newly armed one.
    dragLeft (1, 4, -9.0f);
    EXPECT_EQ (rig.toastText(), "");
    // +6 is past the 4 dB that creates a follower but not past the 6 dB of the hearing warning, so
    // the differential text is the one to expect.
    dragLeft (2, 4, 6.0f);
    EXPECT_EQ (rig.toastText(), HeadsetHeadphoneEQUI::differentialWarningText) << "after a show, again";
}

// Removal takes the selected band and, where the other ear's slot is marked as a follower, that
// band too. An unmarked band on the other ear is the user's own and has to survive.
TEST_F (Editor, RemovingABandRemovesItsFollower)
{
    auto& page = showWithLink (0);
    dragLeft (0, 4, 1.0f);
    dragLeft (1, 4, 2.0f);
    // Only this drag exceeds 4 dB, so slot 2 is the one with a follower. The last drag also leaves
    // its handle selected, which is what the remove click acts on.
    dragLeft (2, 4, 6.0f);
    ASSERT_TRUE (page.getSlotRecord (false, 2).follower);
    ASSERT_TRUE (page.getLeftHandle (2).selected);

    page.removeBandButtonClicked();
    EXPECT_EQ (rig.bandOn (left, 2).enable, 0u);
    EXPECT_EQ (rig.bandOn (right, 2).enable, 0u);
    EXPECT_FALSE (page.getSlotRecord (false, 2).follower);
    EXPECT_FALSE (page.getRightHandle (2).follower);
    // After a removal the selection goes to the last band of the unbroken run that starts at slot
    // 0. Slots 0 and 1 are still in use, so slot 1 is chosen.
    EXPECT_TRUE (page.getLeftHandle (1).selected) << "the last band of the run from slot 0";

    // Without a follower the other ear keeps its band.
    rig.holdBand (right, 0, 4, 3.0f, 500.0f, 1.0f);
    page.setSelectedDragControl (&page.getLeftHandle (0));
    page.removeBandButtonClicked();
    EXPECT_EQ (rig.bandOn (right, 0).enable, 1u);
    // Slot 1 still holds a band, but with slot 0 free the run from slot 0 is empty, and the editor
    // is left unbound.
    EXPECT_EQ (page.getBandEditor().getEQControlData(), nullptr) << "slot 0 is free now: nothing selected";
}

// The limit is strict: 6.0 dB is silent and 6.1 dB warns. One toast then covers later boosts until
// the page is shown again or Add Band is clicked.
TEST_F (Editor, TheHearingWarningShowsOnceUntilAShowOrAddBand)
{
    // Linked, so the unlinked follower rule and its own toast stay out of the way of gains like 9
    // dB.
    auto& page = showWithLink (1);
    struct Step
    {
        const char* what;
        std::function<void()> before;
        float gain;
        bool toast;
    };
    // A real lambda that does nothing, because calling an empty std::function throws.
    const auto none = [] {};
    // The order matters, as each row depends on whether an earlier one has already used up the
    // warning.
    const Step steps[] = {
        { "exactly 6 dB", none, 6.0f, false },
        { "6.1 dB", none, 6.1f, true },
        { "later boosts", none, 9.0f, false },
        { "after a show", [&] { page.setVisible (false), page.setVisible (true); }, 7.0f, true },
        { "later boosts again", none, 8.0f, false },
        { "after Add Band", [&] { page.addBandButtonClicked(); }, 6.5f, true },
    };
    for (const auto& s : steps)
    {
        s.before();
        // Dismissed after the preparation and before the drag, so that the text read below can
        // only come from the drag.
        rig.dismissToasts();
        dragLeft (0, 4, s.gain);
        EXPECT_EQ (rig.toastText(), s.toast ? HeadsetHeadphoneEQUI::hearingWarningText : "") << s.what;
    }
}

// Gain changes made with the band editor's slider go through the same mirror, follower and warning
// rules as a drag on the plot, whichever ear is active.
TEST_F (Editor, TheBandEditorsEditsFollowTheSameRules)
{
    // Unlinked with the right ear active: the edit of a right band warns and leaves a follower.
    rig.holdBand (right, 3, 4, 0.0f, 300.0f, 1.0f);
    auto& page = showWithLink (0);
    page.rightPlotClicked();
    ASSERT_FALSE (page.isLeftActive());
    ASSERT_EQ (page.getBandEditor().getEQControlData(), &page.getRightHandle (3));
    // The label colours tell which ear is active: grey for the idle left, teal for the right.
    EXPECT_EQ (page.getLeftPlot().getSideLabel().findColour (juce::Label::textColourId), juce::Colour (0xff89878d));
    EXPECT_EQ (page.getRightPlot().getSideLabel().findColour (juce::Label::textColourId), juce::Colour (0xff23bcba));

    // Synchronous notification runs the listeners before setValue returns, so the headset can be
    // read on the next line.
    page.getBandEditor().getGainSlider().setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (rig.bandOn (right, 3).gain, 7.0f);
    // The follower rule works from right to left as well: 7 - 4 = 3 dB in the same slot, with the
    // edited band's type, frequency and Q.
    EXPECT_EQ (rig.bandOn (left, 3), (Band { 1, 4, 3.0f, 300.0f, 1.0f }));
    // +7 passes both limits, the 4 dB of the follower and the 6 dB of the hearing warning; the
    // hearing text is the one on show.
    EXPECT_EQ (rig.toastText(), HeadsetHeadphoneEQUI::hearingWarningText);

    // Linked: the edit of the bound left band is mirrored.
    rig.holdBand (left, 0, 4, 0.0f, 1000.0f, 0.7f);
    auto& linked = showWithLink (1);
    linked.getBandEditor().getGainSlider().setValue (-4.0, juce::sendNotificationSync);
    // Linked, the whole -4 dB goes across and no 4 dB gap is kept. The tolerance is there because
    // the mirror follows the drawn position.
    EXPECT_NEAR (rig.bandOn (right, 0).gain, -4.0f, 0.2f);
}

// A slot counts as free only if neither ear uses it. Left 0 and right 1 are taken, so the new band
// goes to slot 2, and while unlinked only on the active ear.
TEST_F (Editor, AddBandTakesTheLowestSlotFreeOnBothEarsOnTheActiveEar)
{
    rig.holdBand (left, 0, 4, 2.0f, 100.0f, 1.0f);
    rig.holdBand (right, 1, 4, 2.0f, 100.0f, 1.0f);
    auto& page = showWithLink (0);
    page.rightPlotClicked();
    // The button wears the colour of the slot that the next click would fill, here slot 2.
    EXPECT_EQ (page.getBandEditor().getAddButton().textColour, juce::Colour (HeadsetEQUI::argbColourTable[2]));

    page.addBandButtonClicked();
    EXPECT_EQ (rig.bandOn (right, 2), (Band { 1, 4, 0.0f, 1000.0f, 0.7f }));
    EXPECT_EQ (rig.bandOn (left, 2).enable, 0u);
    EXPECT_TRUE (page.getRightHandle (2).selected);
    EXPECT_EQ (page.getBandEditor().getEQControlData(), &page.getRightHandle (2));
    EXPECT_EQ (page.getBandEditor().getRemoveButton().textColour, juce::Colour (HeadsetEQUI::argbColourTable[2]));

    // Linked, one click adds the band to both ears; with every slot taken nothing is added.
    page.linkButtonClicked (true);
    // The active right ear brings two bands into the link, in slots 1 and 2, which leaves seven
    // slots to fill. Nine clicks are therefore enough, and the surplus ones add nothing.
    for (int i = 0; i < 9; ++i)
        page.addBandButtonClicked();
    for (int s = 0; s < 9; ++s)
        EXPECT_EQ (rig.bandOn (left, s), rig.bandOn (right, s)) << "slot " << s;
    // Empties the log of recorded writes, so that the check below sees only what the next click
    // does.
    rig.takeWrites();
    page.addBandButtonClicked();
    EXPECT_TRUE (rig.takeWrites().empty());
    // With no slot to offer, the button goes grey instead of wearing a slot's colour.
    EXPECT_EQ (page.getBandEditor().getAddButton().textColour, juce::Colour (0xffa5a2a9));
}

// On linking, the active ear's bands are gathered in slot order and written to both ears, each
// into the next slot that holds no personalisation on either ear. The other ear's bands are
// dropped; personalisation bands are neither gathered nor moved.
TEST_F (Editor, LinkingPacksTheActiveEarsBandsIntoSlotsFreeOnBoth)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<bool, int>> personal; // (left ear, slot)
        // Slots where the three gathered bands end up, in order. With personalisation at left 1
        // and right 3, both slots are closed to both ears, which gives 0, 2 and 4.
        std::vector<int> packedInto;
    };
    const Case cases[] = {
        { "no personalisation", {}, { 0, 1, 2 } },
        { "personalisation at left 1 and right 3", { { true, 1 }, { false, 3 } }, { 0, 2, 4 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.use (HeadphoneEQHost::Headset);
        auto& r = rig;
        r.headset->link = 0;
        // These two belong to the idle ear and have to disappear: slot 0 is overwritten by a
        // gathered band and slot 5 is cleared.
        r.holdBand (left, 0, 4, 1.0f, 100.0f, 1.0f);
        r.holdBand (left, 5, 4, 2.0f, 200.0f, 1.0f);
        // No two of these share a type, gain, frequency or Q, so bands that change places or mix
        // their fields cannot pass unnoticed.
        const Band gathered[] = { { 1, 5, -3.0f, 80.0f, 0.9f }, { 1, 4, 4.0f, 900.0f, 2.0f }, { 1, 6, 2.5f, 9000.0f, 0.5f } };
        for (const auto& [side, slot, b] : { std::tuple { right, 2, gathered[0] }, std::tuple { right, 6, gathered[1] }, std::tuple { right, 8, gathered[2] } })
            r.holdBand (side, slot, b.type, b.gain, b.hz, b.q);
        auto& page = r.shown();
        for (const auto& [isLeft, slot] : c.personal)
        {
            Access::markPersonalisation (page, isLeft, slot);
            r.holdBand (isLeft ? left : right, slot, 4, 3.0f, 4000.0f, 1.0f);
        }
        // Linking gathers from the active ear, so the right one is chosen first. The click then
        // makes the left ear active.
        page.rightPlotClicked();

        page.linkButtonClicked (true);
        EXPECT_EQ (page.getLinkMode(), LinkMode::linked);
        EXPECT_TRUE (page.isLeftActive());
        EXPECT_EQ (r.headset->getParameterU (Hp::HeadphoneEqLink), 1u);
        EXPECT_TRUE (r.headset->persisted.contains ("link 1"));
        for (size_t k = 0; k < c.packedInto.size(); ++k)
            for (const auto side : { left, right })
                EXPECT_EQ (r.bandOn (side, c.packedInto[k]), gathered[k]) << "band " << k << " side " << side;
        // The slots that are neither personal nor packed have to be off on both ears, such as
        // right 6 and 8, from which bands were gathered. A sum of zero covers the two ears in one
        // check.
        for (int s = 0; s < 9; ++s)
        {
            const auto personal = std::find (c.personal.begin(), c.personal.end(), std::pair { true, s }) != c.personal.end()
                                  || std::find (c.personal.begin(), c.personal.end(), std::pair { false, s }) != c.personal.end();
            const auto packed = std::find (c.packedInto.begin(), c.packedInto.end(), s) != c.packedInto.end();
            if (! personal && ! packed)
            {
                EXPECT_EQ (r.bandOn (left, s).enable + r.bandOn (right, s).enable, 0u) << "slot " << s << " cleared";
            }
        }
        for (const auto& [isLeft, slot] : c.personal)
            EXPECT_EQ (r.bandOn (isLeft ? left : right, slot), (Band { 1, 4, 3.0f, 4000.0f, 1.0f })) << "personalisation stays";

        // Unlinking keeps the bands and makes the left ear active.
        page.rightPlotClicked();
        page.linkButtonClicked (false);
        EXPECT_EQ (page.getLinkMode(), LinkMode::unlinked);
        EXPECT_TRUE (page.isLeftActive());
        EXPECT_EQ (r.headset->getParameterU (Hp::HeadphoneEqLink), 0u);
        EXPECT_EQ (r.headset->link, 0);
        EXPECT_EQ (r.bandOn (left, c.packedInto[0]), gathered[0]);
    }
}

// A preset goes to both ears and passes over a slot if either ear has personalisation there. With
// left 2 and right 5 marked, its four bands land in 0, 1, 3 and 4. It also links the page, which
// starts unlinked here.
TEST_F (Editor, APresetFillsTheSlotsAroundPersonalisation)
{
    auto& page = showWithLink (0);
    Access::markPersonalisation (page, true, 2);
    Access::markPersonalisation (page, false, 5);
    rig.holdBand (left, 2, 4, 3.0f, 4000.0f, 1.0f);
    rig.holdBand (right, 5, 4, -2.0f, 250.0f, 1.0f);
    // Old bands in slots that a four-band preset does not reach; they have to be switched off, or
    // they would add to the preset's curve.
    for (const auto s : { 6, 7, 8 })
        for (const auto side : { left, right })
            rig.holdBand (side, s, 4, 1.0f, 100.0f, 1.0f);

    HeadsetHeadphoneEQPreset preset;
    preset.name = "Four";
    // The preset band's arguments run type, frequency, gain, Q, while the rig puts gain before
    // frequency. For k = 2 this is type 4 at 300 Hz, +0.5 dB, Q 2.5.
    for (int k = 0; k < 4; ++k)
        preset.bands.add (new HeadsetHeadphoneEQPresetBand (k == 0 ? 5 : 4, 100.0f * (float) (k + 1), (float) k - 1.5f, 0.5f + (float) k));
    page.presetChanged (preset);

    const int into[] = { 0, 1, 3, 4 };
    for (int k = 0; k < 4; ++k)
        for (const auto side : { left, right })
        {
            const auto& b = *preset.bands[k];
            EXPECT_EQ (rig.bandOn (side, into[k]), (Band { 1, (unsigned) b.type, b.gain, b.frequency, b.Q })) << k;
        }
    for (const auto s : { 6, 7, 8 })
        for (const auto side : { left, right })
            EXPECT_EQ (rig.bandOn (side, s).enable, 0u) << s;
    EXPECT_EQ (rig.bandOn (left, 2), (Band { 1, 4, 3.0f, 4000.0f, 1.0f }));
    EXPECT_EQ (rig.bandOn (right, 5), (Band { 1, 4, -2.0f, 250.0f, 1.0f }));
    EXPECT_EQ (rig.headset->getParameterU (Hp::HeadphoneEqLink), 1u);
    EXPECT_EQ (page.getLinkMode(), LinkMode::linked);
    EXPECT_TRUE (page.getLinkButton().isLinked());
    EXPECT_TRUE (rig.headset->persisted.contains ("link 1"));

    // A compensation band is never bound to the band editor, offered by Add Band or deleted.
    page.setSelectedDragControl (&page.getLeftHandle (2));
    // Selecting a personalisation handle marks it but binds nothing to the editor, and so the
    // remove click below leaves the band alone.
    EXPECT_EQ (page.getBandEditor().getEQControlData(), nullptr);
    EXPECT_TRUE (page.getLeftHandle (2).selected);
    EXPECT_TRUE (page.getRightHandle (2).selected) << "linked: the other ear's slot is marked too";
    page.removeBandButtonClicked();
    EXPECT_EQ (rig.bandOn (left, 2).enable, 1u);
    page.presetChanged (*page.getPresetPanel().getPresets()[0]);
    EXPECT_NE (page.getNextAvailableEQDragControl(), &page.getLeftHandle (2));

    struct Case
    {
        int slot;
        bool managed;
    };
    // One ear is enough to make a slot managed: 2 is marked on the left only and 5 on the right
    // only. Numbers outside 0 to 8, such as -1 and 9, give false.
    for (const auto& c : { Case { 9, false }, Case { -1, false }, Case { 2, true }, Case { 5, true }, Case { 0, false }, Case { 8, false } })
        EXPECT_EQ (page.isManagedSlot (c.slot), c.managed) << c.slot;
}

// Plain backspace or delete removes the selected band and reports the key as used. With a modifier
// held, or for another key, the page returns false, so the key can travel on to other handlers.
TEST_F (Editor, TheDeleteKeysRemoveTheSelectedBandOnlyWithoutModifiers)
{
    struct Case
    {
        int key;
        juce::ModifierKeys mods;
        bool removes;
    };
    const auto backspace = juce::KeyPress::backspaceKey, del = juce::KeyPress::deleteKey;
    const Case cases[] = {
        { backspace, {}, true },
        { del, {}, true },
        { backspace, juce::ModifierKeys::commandModifier, false },
        { backspace, juce::ModifierKeys::shiftModifier, false },
        { del, juce::ModifierKeys::altModifier, false },
        { del, juce::ModifierKeys::ctrlModifier, false },
        { 'x', {}, false },
        { 127, {}, false }, // another system's code for backspace is just a key here
    };
    for (const auto& c : cases)
    {
        // Put back for each case, since an earlier one may have removed it, and before the show,
        // which selects it.
        rig.holdBand (left, 0, 4, 2.0f, 100.0f, 1.0f);
        auto& page = showWithLink (1);
        EXPECT_EQ (page.keyPressed (juce::KeyPress (c.key, c.mods, 0)), c.removes) << c.key;
        EXPECT_EQ (rig.bandOn (left, 0).enable, c.removes ? 0u : 1u) << c.key;
    }
}

// A stored link of 0 or 1 wins over the headset's flag. -1 means that nothing is stored, and then
// a flag other than zero counts as linked, as the 5 shows.
TEST_F (Editor, TheFirstShowTakesTheStoredLinkElseTheDevicesFlag)
{
    struct Case
    {
        int stored;
        unsigned flag;
        LinkMode mode;
    };
    const Case cases[] = { { 0, 1, LinkMode::unlinked }, { 1, 0, LinkMode::linked }, { -1, 0, LinkMode::unlinked }, { -1, 1, LinkMode::linked }, { -1, 5, LinkMode::linked } };
    for (const auto& c : cases)
    {
        rig.use (HeadphoneEQHost::Headset);
        auto& r = rig;
        r.headset->link = c.stored;
        r.headset->hold ((unsigned) Hp::HeadphoneEqLink, c.flag);
        // Made but not yet shown, so that the setVisible below is the first show.
        auto& page = r.make();
        page.setVisible (true);
        EXPECT_TRUE (page.isLinkStateLoaded());
        EXPECT_EQ (page.getLinkMode(), c.mode) << c.stored << " " << c.flag;
        EXPECT_EQ (page.getLinkButton().isLinked(), c.mode == LinkMode::linked);
        // The chosen mode is also written to the headset: a stored 0 turns a flag of 1 into 0.
        EXPECT_EQ (r.headset->getParameterU (Hp::HeadphoneEqLink), c.mode == LinkMode::linked ? 1u : 0u);
        EXPECT_TRUE (r.headset->persisted.isEmpty()) << "the show persists nothing";

        // Later shows keep the page's own state; an active zone writes the flag off.
        r.headset->link = c.mode == LinkMode::linked ? 0 : 1;
        Access::setZoneMaxima (page, 2.0f, 0.0f);
        page.setVisible (false);
        page.setVisible (true);
        EXPECT_EQ (page.getLinkMode(), c.mode);
        // Flag and mode part here: with a zone maximum above zero the flag is 0 even though a
        // linked page stays linked.
        EXPECT_EQ (r.headset->getParameterU (Hp::HeadphoneEqLink), 0u);
        page.setVisible (false);
    }
}

// The knob runs from 0 to 100 and the headset's amount from 0 to 10, a factor of ten: 3.0 shows as
// 30, and 50 is written as 5.0. Changes pass both ways without echoing.
TEST_F (Editor, BassExtensionBothWays)
{
    rig.headset->holdF ((unsigned) Hp::BassExtensionAmount, 3.0f);
    auto& page = showWithLink (1);
    auto& knob = *page.getSubwooferPanel().knob;
    EXPECT_EQ (knob.getValue(), 30.0) << "the show reads the device";

    page.subWooferAmountChangedFromDevice (7.0f);
    EXPECT_EQ (knob.getValue(), 70.0);
    EXPECT_TRUE (rig.takeWrites().empty()) << "the device's own change is not written back";

    knob.setValue (50.0, juce::sendNotificationSync);
    EXPECT_EQ (rig.takeWrites(), (std::vector<RecordingHeadset::Write> { RecordingHeadset::f (241, 5.0f) }));
    page.subWooferAmountChanged (12.0f);
    // 12 is above the range and is limited to 10 before it is written.
    EXPECT_EQ (rig.headset->valueF (241), 10.0f);
}

// Showing the page starts its tick and attaches the level capture under a name prefix chosen by
// host and connection; hiding it undoes both. Only the dongle gives the "Wireless" prefix.
TEST_F (Editor, ShowStartsTheCaptureAndTickHideStopsThem)
{
    struct Case
    {
        const char* what;
        HeadphoneEQHost host;
        bool dongle;
        const char* prefix;
    };
    const Case cases[] = { { "headset by cable", HeadphoneEQHost::Headset, false, "OLVEX Headset" },
                           { "headset by dongle", HeadphoneEQHost::Headset, true, "OLVEX Headset Wireless" },
                           { "Mic", HeadphoneEQHost::Mic, false, "OLVEX Mic" },
                           { "Studio", HeadphoneEQHost::Studio, false, "OLVEX Studio" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new log for each case, in place before the page is made, so that the attach is the
        // first entry.
        LoggingCaptures captures;
        rig.use (c.host);
        auto& r = rig;
        r.headset->dongle = c.dongle;
        auto& page = r.make();
        page.setVisible (true);
        EXPECT_TRUE (page.isTicking());
        EXPECT_EQ (captures.log, juce::StringArray ("attach " + juce::String (c.prefix)));
        // Polling is required of the Headset host alone; for the others this check passes either
        // way.
        EXPECT_TRUE (page.getLevelsPanel().isPolling() || c.host != HeadphoneEQHost::Headset);
        page.setVisible (false);
        EXPECT_FALSE (page.isTicking());
        // A JUCE StringArray returns an empty string for an index past its end, so a detach that
        // never came fails the comparison and does not crash.
        EXPECT_EQ (captures.log[1], "detach");
        EXPECT_FALSE (page.getLevelsPanel().isPolling());
    }
}

// On a Mic the tick copies the device's levels into the sliders. The headphone level is scaled to
// 0 to 100 and limited at both ends: -35 dB gives 50, -80 gives 0 and +3 gives 100. The monitor
// slider shows its decibels unchanged.
TEST_F (Editor, TheTickMirrorsAMicsLevelsWithoutWriting)
{
    rig.use (HeadphoneEQHost::Mic);
    struct Case
    {
        float levelDb, monitorDb;
        double slider, monitor;
    };
    auto& page = showWithLink (1);
    auto& level = page.getLevelsPanel().getHeadphoneSlider();
    auto& monitor = page.getLevelsPanel().getMicMonitorSlider();
    for (const auto& c : { Case { -35.0f, -20.0f, 50.0, -20.0 }, Case { -80.0f, 6.0f, 0.0, 6.0 }, Case { 3.0f, -100.0f, 100.0, -100.0 } })
    {
        rig.headset->holdF ((unsigned) Hp::HeadphoneLevel, c.levelDb);
        rig.headset->holdF ((unsigned) Hp::MicMonitorLevel, c.monitorDb);
        // One tick period on the manual clock is enough for the page to pick up the new levels,
        // with no real waiting.
        clock.advance (HeadsetHeadphoneEQUI::tickMs);
        EXPECT_EQ (level.getValue(), c.slider) << c.levelDb;
        EXPECT_EQ (monitor.getValue(), c.monitor) << c.monitorDb;
    }
    // If the copied value came back as a user's change, each tick could overwrite the level that
    // it had just read.
    EXPECT_TRUE (rig.takeWrites().empty()) << "mirroring writes nothing";
}

// With no device bound, showing the page starts neither tick nor capture, and the user's actions
// leave no trace on the headset or in the stored settings.
TEST_F (Editor, WithoutADeviceNothingStartsAndNothingIsWritten)
{
    LoggingCaptures captures;
    rig.use (HeadphoneEQHost::Headset, false);
    auto& page = rig.make();
    TestWindow window (1700, 760);
    window.window.addAndMakeVisible (page);
    EXPECT_FALSE (page.isTicking());
    EXPECT_TRUE (captures.log.isEmpty());

    // The link click is put back; preset, bass extension and Add Band write nothing.
    const auto before = page.getLinkButton().isLinked();
    window.click (page.getLinkButton().getToggle());
    EXPECT_EQ (page.getLinkButton().isLinked(), before);
    EXPECT_EQ (page.getLinkMode(), LinkMode::linked);
    page.presetChanged (*page.getPresetPanel().getPresets()[1]);
    page.subWooferAmountChanged (4.0f);
    page.addBandButtonClicked();
    page.profileChanged();
    // Gives a timer that was started by mistake the time to fire before the records are checked.
    clock.advance (1000);
    EXPECT_TRUE (rig.headset->writes.empty());
    EXPECT_TRUE (rig.headset->persisted.isEmpty());
    // The page belongs to the rig and outlives this local window, so it is taken out before the
    // window goes.
    window.window.removeChildComponent (&page);
}

TEST_F (Editor, FollowerMarksGoWhenTheirSlotsAreRewrittenOrTheProfileReloads)
{
    // A mark left behind would hide a real band's handle for good.
    struct Case
    {
        const char* what;
        // Each of these makes the page rewrite or reload its slots, and has to drop the follower
        // marks on the way.
        std::function<void (HeadsetHeadphoneEQUI&)> rewrite;
    };
    const Case cases[] = {
        { "a preset", [] (HeadsetHeadphoneEQUI& p) { p.presetChanged (*p.getPresetPanel().getPresets()[1]); } },
        { "linking", [] (HeadsetHeadphoneEQUI& p) { p.linkButtonClicked (true); } },
        { "a profile reload", [] (HeadsetHeadphoneEQUI& p) { p.profileChanged(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.use (HeadphoneEQHost::Headset);
        auto& page = showWithLink (0);
        // +6 leaves a marked follower at +2 in right slot 0.
        dragLeft (0, 4, 6.0f);
        ASSERT_TRUE (page.getRightHandle (0).follower);
        c.rewrite (page);
        for (const auto side : { true, false })
            for (int s = 0; s < 9; ++s)
            {
                EXPECT_FALSE (page.getSlotRecord (side, s).follower) << s;
                // The two handle types differ, so one side is cast to their common base for the
                // conditional to have a single type.
                EXPECT_FALSE ((side ? (HeadsetHeadphonesEQDragControl&) page.getLeftHandle (s) : page.getRightHandle (s)).follower) << s;
            }
        page.linkButtonClicked (true);
        rig.holdBand (right, 0, 4, 2.0f, 500.0f, 1.0f);
        // Reads the headset's bands back into the handles. The new right band has to be visible
        // and clickable, which a leftover mark would prevent.
        page.updateEqDragControlArray();
        EXPECT_TRUE (page.getRightHandle (0).isVisible() && page.getRightHandle (0).hitTest (8, 8));
    }
}

// A reload resets records, handle marks and colours but leaves the headset's bands alone, and does
// nothing at all while no device is bound.
TEST_F (Editor, AProfileReloadClearsTheRecordsOnlyWithADevice)
{
    auto& page = showWithLink (0);
    Access::markPersonalisation (page, true, 4);
    Access::markPersonalisation (page, false, 6);
    // A colour that is not the slot's own, so that its return to the table colour can be seen
    // after the reload.
    page.getLeftHandle (4).HeadsetHeadphonesEQControlData::setColour (juce::Colour (0xff23bcba));
    page.getPersonalizationPanel().lowZoneKnob->setValue (0.0, juce::dontSendNotification);
    dragLeft (0, 4, 6.0f);

    // Unbound: nothing changes.
    const auto bound = std::exchange (rig.slot, nullptr);
    page.profileChanged();
    EXPECT_TRUE (page.getSlotRecord (true, 4).personalisation);
    EXPECT_TRUE (page.getSlotRecord (false, 0).follower);
    rig.slot = bound;

    // Bound, with no profile stored: records, marks and colours are plain again, the bands
    // stay on the device and nothing is persisted.
    const auto bands = rig.headset->values;
    // The drag above has written to the headset. Its writes are dropped here, so that the later
    // check covers the reload alone.
    rig.takeWrites();
    page.profileChanged();
    for (const auto side : { true, false })
        for (int s = 0; s < 9; ++s)
        {
            EXPECT_EQ (page.getSlotRecord (side, s), EQSlotRecord {}) << s;
            auto& h = side ? (HeadsetHeadphonesEQDragControl&) page.getLeftHandle (s) : page.getRightHandle (s);
            EXPECT_FALSE (h.managed || h.follower) << s;
            EXPECT_EQ (h.getColour(), juce::Colour (HeadsetEQUI::argbColourTable[(size_t) s]));
        }
    EXPECT_TRUE (page.getAppliedHearingProfile().isEmpty());
    EXPECT_FALSE (page.isProfileReloadInProgress());
    EXPECT_EQ (page.getPersonalizationPanel().lowZoneKnob->getValue(), 0.0);
    EXPECT_TRUE (rig.headset->persisted.isEmpty());
    EXPECT_TRUE (rig.takeWrites().empty());
    // The copied values show that the bands are untouched, and the empty log that they were not
    // even written again unchanged.
    EXPECT_EQ (rig.headset->values, bands);
    EXPECT_FALSE (page.isManagedSlot (4));
    EXPECT_TRUE (page.getLeftHandle (0).isVisible());
}

// The same mirror and removal as above, but driven by real mouse and key events through a window,
// so that event routing, keyboard focus and the drag throttle take part.
TEST_F (Editor, AMouseDragMirrorsAndBackspaceRemovesThroughTheWindow)
{
    rig.holdBand (left, 0, 4, 0.0f, 1000.0f, 0.7f);
    rig.holdBand (right, 0, 4, 0.0f, 1000.0f, 0.7f);
    rig.headset->link = 1;
    auto& page = rig.make (1700, 760);
    TestWindow window (1700, 760);
    window.window.addAndMakeVisible (page);
    // Focus arrives through the message loop some time after the show. Without it, the key press
    // further down would not reach the page.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page.hasKeyboardFocus (false); })) << "waited for the page's focus after the show";

    // Press on the left handle, drag it 40 px up over several events, release.
    auto& plot = page.getLeftPlot();
    const auto start = page.getLeftHandle (0).getBounds().getCentre();
    const auto down = juce::ModifierKeys::leftButtonModifier;
    // The first event has no button down and only moves the pointer there; the second one is the
    // press.
    window.mouse (plot, start);
    window.mouse (plot, start, down);
    for (int dy = 10; dy <= 40; dy += 10)
    {
        window.mouse (plot, start.translated (0, -dy), down);
        // Moves the clock past the drag's throttle interval, so that each 10 px step can take
        // effect.
        clock.advance (HeadsetHeadphonesEQDragControl::throttleMs);
    }
    // The same point without a button is the release.
    window.mouse (plot, start.translated (0, -40));
    // 24 dB over the overlay's height: at 240 px, a drag of 40 px would be 4 dB.
    const auto expectedDb = 40.0f * 24.0f / (float) page.getLeftPlot().getOverlay().getHeight();
    EXPECT_NEAR (rig.bandOn (left, 0).gain, expectedDb, 0.2f);
    EXPECT_NEAR (rig.bandOn (right, 0).gain, rig.bandOn (left, 0).gain, 0.2f) << "linked: the right ear followed";

    // Backspace from the keyboard removes the band on both ears.
    auto* peer = window.window.getPeer();
    ASSERT_NE (peer, nullptr);
    // The key enters at the window's peer and is routed by focus; true means that a component used
    // it.
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (rig.bandOn (left, 0).enable, 0u);
    EXPECT_EQ (rig.bandOn (right, 0).enable, 0u);
    window.window.removeChildComponent (&page);
}
