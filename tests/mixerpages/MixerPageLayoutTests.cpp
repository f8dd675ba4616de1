// The mixer page built from a model: the Mix Screen page with its locked group, labels, warning
// button and bottom band, the Mix page's four strips, the locked drag with its gap, and pictures of
// each in build/snapshots.
#include "MixerPageFixture.h"

using namespace olvex::test;

namespace
{
// Builds whole mixer pages from models and compares their strip order, pixel geometry, labels,
// colours and knob bindings with values worked out in the tests. makePage lays a page out at a
// given size, then strip, stripTypes and bindings read the result, and Access reaches the page's
// inner parts. Expected sizes come from a unit u derived from the page height, so the float
// arithmetic and the truncation to int must match the layout's own. The drag test runs its steps
// on one page, each starting from the order the step before it left.
const std::vector<StripSpec> threeLockedSixUnlocked { { K::Mic, true }, { K::ListeningDevice, true }, { K::Chat, true }, { K::Music, false }, { K::Game, false }, { K::Browser, false }, { K::System, false }, { K::Aux1, false }, { K::Aux2, false } };

juce::Image snapshot (juce::Component& c, const juce::String& name)
{
    // Local bounds start at 0, 0, so the picture holds the whole component wherever it sits in its
    // parent.
    auto image = c.createComponentSnapshot (c.getLocalBounds());
    saveSnapshot (image, name);
    return image;
}
} // namespace

TEST_F (MixerPageTest, AMixScreenPageFromAModelPutsLockedStripsFirstWithItsLabelsAndBottomBand)
{
    // The model lists an unlocked strip between locked ones: the page order puts the locked ones first.
    auto specs = threeLockedSixUnlocked;
    // Rotating this two-element window swaps Chat and Music, giving Mic, ListeningDevice, Music,
    // Chat and so on. The expected order below is therefore the result of sorting by lock, not a
    // copy of the model's order.
    std::rotate (specs.begin() + 2, specs.begin() + 3, specs.begin() + 4);
    auto& p = makePage (screenModel (specs), HardwareType::MixScreen, 1700, 900);

    EXPECT_EQ (p.getPageName(), "Mixing Suite");
    EXPECT_EQ (p.getMixingDeviceType(), HardwareType::MixScreen);
    EXPECT_EQ (p.getLockedMixerCount(), 3);
    const std::vector<K> expected { K::Mic, K::ListeningDevice, K::Chat, K::Music, K::Game, K::Browser, K::System, K::Aux1, K::Aux2 };
    EXPECT_EQ (stripTypes(), expected);
    for (int i = 0; i < 9; ++i)
    {
        auto& s = strip (i);
        // Locked strips are children of the page itself and unlocked ones of the scrolling area.
        // The cast gives both branches of the conditional one pointer type.
        EXPECT_EQ (s.getParentComponent(), i < 3 ? static_cast<juce::Component*> (&p) : &Access::unlockedArea (p)) << i;
        EXPECT_TRUE (s.isVisible()) << i;
    }

    // u = h / 17 + 0.5: strips 4u + 0.5 wide, the bottom band 2.75u high, the locked area holding three.
    const float u = 900.0f / 17.0f + 0.5f;
    // At 900 pixels u is about 53.44, so w is 214 (214.26 cut) and gap is 20 (20.04 cut). The int
    // casts matter: rounding at another step could move an edge by a pixel.
    const int w = (int) (4.0f * u + 0.5f), gap = (int) (0.375f * u);
    EXPECT_EQ (strip (0).getWidth(), w);
    EXPECT_EQ (strip (5).getWidth(), w);
    EXPECT_EQ (Access::bottomBand (p).getHeight(), (int) (2.75f * u));
    EXPECT_EQ (Access::bottomBand (p).getBottom(), 900);
    // One leading gap, then a strip and a gap for each of the three locked strips: 20 + 3 * 234 =
    // 722. The unlocked view has to start exactly at that edge.
    EXPECT_EQ (Access::lockedArea (p).getWidth(), gap + 3 * (gap + w));
    EXPECT_EQ (Access::unlockedView (p).getX(), Access::lockedArea (p).getRight());
    EXPECT_TRUE (p.getListeningDevicePanel().getBounds().intersects (Access::bottomBand (p)));
    EXPECT_LE (strip (0).getBottom(), Access::bottomBand (p).getY());

    const std::vector<std::pair<juce::String, juce::String>> labels { { "lockedFaders", "Locked Faders" },
                                                                      { "perMixLabel", "Listening Device" },
                                                                      { "audMixLabel", "Audience Mix Device" },
                                                                      { "mixSelectLabel", "Submix" } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (Access::label (p, i).getName(), labels[(size_t) i].first);
        EXPECT_EQ (Access::label (p, i).getText(), labels[(size_t) i].second);
        // isShowing also depends on the parents and the window, so a label is held to it only when
        // the page itself is showing.
        EXPECT_TRUE (Access::label (p, i).isShowing() || ! p.isShowing());
    }
    EXPECT_EQ (Access::label (p, 3).getTooltip(), "Listening Device Mix Selection");
    EXPECT_EQ (Access::label (p, 0).getParentComponent(), &p);

    // The warning button comes and goes with the default-device panel's verdict.
    auto* warning = p.getWarningButton();
    ASSERT_NE (warning, nullptr);
    EXPECT_FALSE (warning->isVisible());
    p.deviceNotSetToOLVEXDefault();
    EXPECT_TRUE (warning->isVisible());
    EXPECT_EQ (warning->getButtonText(), "Your Default Devices are not set correctly. Click here to reset them.");
    EXPECT_TRUE (warning->getToggleState());
    EXPECT_EQ (warning->findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xffdb363du);
    // A height of 0.625u, cut from 33.4 to 33. The centre checked next is half of the page's 1700
    // pixels.
    EXPECT_EQ (warning->getHeight(), (int) (u - 0.375f * u));
    EXPECT_EQ (warning->getBounds().getCentreX(), 850);
    snapshot (p, "mixer-page-3-locked-6-unlocked-warning");
    p.allDevicesAreSetToOLVEXDefault();
    EXPECT_FALSE (warning->isVisible());
    snapshot (p, "mixer-page-3-locked-6-unlocked");

    // Without locked strips the label goes and the scrolling view starts at the left.
    auto& plain = makePage (std::make_shared<MixerData> (HardwareType::MixScreen), HardwareType::MixScreen, 1600, 900);
    EXPECT_EQ (plain.getStrips().size(), 7u) << "the default model's six knobs behind the Listening Device";
    // The label is taken out of the page rather than hidden, so its missing parent is the thing to
    // test.
    EXPECT_EQ (Access::label (plain, 0).getParentComponent(), nullptr);
    EXPECT_EQ (Access::unlockedView (plain).getX(), 0);
    snapshot (plain, "mixer-page-mix-screen");
}

TEST_F (MixerPageTest, AMixPageShowsItsFourStripsInACentredRowAboveTheListeningDevicePanel)
{
    mode (OlvexDriverEventManager::mix);
    auto model = std::make_shared<MixerData> (HardwareType::Mix);
    auto& p = makePage (model, HardwareType::Mix, 1200, 700);

    EXPECT_EQ (p.getPageName(), "Mix Screen") << "a Mix page keeps the name it was given";
    ASSERT_EQ (p.getStrips().size(), 4u);
    // The Mix page divides its height by 13.2 where the Mix Screen page uses 17, so u is about
    // 53.53 here.
    const float u = 700.0f / 13.2f + 0.5f;
    int row = std::min ((int) (4.0f * (4.25f * u + 1.5f)), 1200);
    // Trimming the row to a multiple of four makes row / 4 exact, so neighbouring strips meet
    // without a gap or an overlap. Here the row is 916 and needs no trimming: strips are 229 wide
    // and start at 142, 371, 600 and 829.
    row -= row % 4;
    for (int i = 0; i < 4; ++i)
    {
        auto& s = *p.getStrips()[(size_t) i];
        EXPECT_NE (dynamic_cast<MixMixerKnobAppUI*> (&s), nullptr);
        EXPECT_EQ (s.getParentComponent(), &p);
        EXPECT_EQ (s.getX(), (1200 - row) / 2 + i * (row / 4)) << i;
        EXPECT_EQ (s.getWidth(), row / 4) << "side by side, not sharing a pixel";
        for (auto* child : s.getChildren())
            EXPECT_TRUE (s.getLocalBounds().contains (child->getBounds())) << i << " " << child->getName();
        EXPECT_EQ (p.getKnobBinding (i), i) << "one strip per knob";
    }
    const auto band = Access::bottomBand (p);
    // The band height is rounded (107.06 gives 107), whereas the panel's position and width below
    // are truncated.
    EXPECT_EQ (band.getHeight(), juce::roundToInt (2.0f * u));
    EXPECT_EQ (p.getListeningDevicePanel().getX(), (int) (0.375f * u));
    // The panel is 14u wide at most and gives up 0.375u on either side: 749.4 - 40.1 is cut to
    // 709. On a page narrower than 14u the page width would be the limit instead.
    EXPECT_EQ (p.getListeningDevicePanel().getWidth(), (int) (std::min (1200.0f, 14.0f * u) - 0.75f * u));
    EXPECT_EQ (p.getWarningButton(), nullptr);
    EXPECT_TRUE (p.getListOfAvailableKnobs().empty());
    EXPECT_EQ (p.getColourForKnob (K::Music).getARGB(), 0xff7b797fu);
    snapshot (p, "mixer-page-mix");
}

TEST_F (MixerPageTest, ALockedDragOpensAGapAndTheDropReordersTheLockedGroupTheKnobsAndTheModel)
{
    auto& p = makePage (screenModel (threeLockedSixUnlocked), HardwareType::MixScreen, 1700, 900);
    // These pointers follow the strip objects through the reordering below, where an index would
    // come to mean another strip.
    auto* mic = &strip (0);
    auto* listening = &strip (1);
    auto* chat = &strip (2);
    ASSERT_EQ (bindings(), (std::array { 0, 1, 2, 3 }));

    // The Mic strip is taken from the group: hidden, the knobs bound as after its deletion.
    juce::DragAndDropTarget::SourceDetails drag ("goose", mic, { mic->getBounds().getCentreX(), 300 });
    ASSERT_TRUE (p.isInterestedInDragSource (drag));
    p.itemDragEnter (drag);
    EXPECT_TRUE (Access::lockedDragActive (p));
    EXPECT_FALSE (mic->isVisible());
    EXPECT_EQ (p.getStrips().size(), 8u);
    // With Mic out of the list, knob 0 is left without a strip, and knob 1 holds index 0, which is
    // now the Listening Device.
    EXPECT_EQ (p.getKnobBinding (0), -1);
    EXPECT_EQ (p.getKnobBinding (1), 0);

    // Moving it right of the Chat strip opens the gap there.
    drag.localPosition = { chat->getBounds().getRight() + 20, 300 };
    p.itemDragMove (drag);
    EXPECT_LT (chat->getX(), drag.localPosition.x);
    // The Listening Device closes up to the first slot, one gap of 20 pixels from the locked
    // area's edge, because the opening is now to the right of Chat.
    EXPECT_EQ (listening->getX(), Access::lockedArea (p).getX() + (int) (0.375f * (900.0f / 17.0f + 0.5f)));
    snapshot (p, "mixer-page-locked-drag");

    p.itemDropped (drag);
    EXPECT_FALSE (Access::lockedDragActive (p));
    EXPECT_TRUE (mic->isVisible());
    const std::vector<K> order { K::ListeningDevice, K::Chat, K::Mic, K::Music, K::Game, K::Browser, K::System, K::Aux1, K::Aux2 };
    EXPECT_EQ (stripTypes(), order);
    // The indices read the same as before the drag, but index 2 is now Mic, which is why the
    // renderer's pane is checked as well.
    EXPECT_EQ (bindings(), (std::array { 0, 1, 2, 3 }));
    EXPECT_EQ (renderer.places[2].names.back(), "Mic") << "knob 2's pane now shows the moved strip";
    ASSERT_EQ (data->faders.size(), 9u);
    EXPECT_EQ (data->faders[2]->tolvanKnobType, K::Mic) << "the model follows the page order";
    EXPECT_EQ (data->faders[2]->mixerPlaceInOrder, 2);
    // The numbers are input types in page order, not positions: 2, 3, 1 stand for ListeningDevice,
    // Chat and Mic.
    EXPECT_EQ (table.calls.back(), "order 2 3 1 4 5 6 7 8 9");

    // An unlocked strip joins a group of three only as far as the limit allows: it stays where it was.
    auto* game = &strip (4);
    juce::DragAndDropTarget::SourceDetails unlockedDrag ("goose", game, { 10, 300 });
    p.itemDragEnter (unlockedDrag);
    p.itemDropped (unlockedDrag);
    EXPECT_FALSE (game->isLocked());
    EXPECT_EQ (stripTypes(), order);

    // With room in the group it is locked and put where it was dropped.
    listening->getLockButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return p.getLockedMixerCount() == 2; })) << "waited for the unlock";
    p.itemDragEnter (unlockedDrag);
    p.itemDropped (unlockedDrag);
    EXPECT_TRUE (game->isLocked());
    EXPECT_TRUE (game->getFader()->mixerLockStatus);
    EXPECT_EQ (game->getParentComponent(), &p);
    // The drop at x = 10 lies left of the first locked strip, so Game goes in at the front and the
    // group is back at its limit of three.
    EXPECT_EQ (stripTypes().front(), K::Game);
    EXPECT_EQ (p.getLockedMixerCount(), 3);
}
