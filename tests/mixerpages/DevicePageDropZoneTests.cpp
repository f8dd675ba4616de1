// The drop zone of the Mic, Studio and Headset mixer pages, driven by mouse drags through the
// window's peer as a user's reach it: where a dropped strip lands, the slot that follows the mouse,
// a drag that leaves and comes back, what the zone refuses, and a rebuild or teardown mid-drag.
#include "DevicePageFixture.h"

namespace olvex::test
{
namespace
{
using Keys = std::vector<K>;

class DevicePageDropZone : public DevicePageTest
{
protected:
    void TearDown() override
    {
        if (page != nullptr && page->isOnDesktop())
            page->removeFromDesktop();
        DevicePageTest::TearDown();
    }

    /** The page in a window of its own, 900 x 340, with these strips. */
    DeviceMixerComponent& showPage (PageKind kind, Keys types)
    {
        auto& p = makePage (kind, std::move (types), 900, 340);
        p.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        p.setVisible (true);
        mouse = peerMouse (*p.getPeer());
        return p;
    }

    /** Presses a strip's grip and moves to the first position (zone x), the drag then in progress. */
    void grab (size_t index, int zoneX)
    {
        auto& s = *page->getStrips()[index];
        const auto grip = page->getLocalPoint (&s, s.getDragArea().getCentre()).toFloat();
        mouse (grip, {}, t += 100);
        mouse (grip, left, t += 10);
        ASSERT_TRUE (page->isDragAndDropActive()) << "the grip started the drag";
        moveTo (zoneX);
        ASSERT_TRUE (page->getDropZone().isDragInProgress());
    }

    juce::Point<float> zonePoint (int zoneX) const
    {
        auto& zone = page->getDropZone();
        return page->getLocalPoint (&zone, juce::Point<int> (zoneX, zone.getHeight() / 2)).toFloat();
    }

    void moveTo (int zoneX) { mouse (zonePoint (zoneX), left, t += 30); }

    void release (juce::Point<float> at)
    {
        mouse (at, {}, t += 30);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! page->isDragAndDropActive(); })) << "waited for the drag to end";
    }

    int centreOf (size_t index) const { return page->getStrips()[index]->getBounds().getCentreX(); }
    /** The left edge of the strip place i. */
    int place (int i) const
    {
        auto& zone = page->getDropZone();
        return zone.getStripGap() + i * (zone.getStripWidth() + zone.getStripGap());
    }

    std::function<void (juce::Point<float>, juce::ModifierKeys, juce::int64)> mouse;
    const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
    juce::int64 t = juce::Time::currentTimeMillis();
};

TEST_F (DevicePageDropZone, ADroppedStripLandsBeforeTheFirstStripWhoseCentreIsAtOrRightOfTheDrop)
{
    struct Case
    {
        const char* what;
        size_t dragged;
        std::function<int()> dropX;
        Keys order;
    };
    const Keys start { K::ListeningDevice, K::Mic, K::Chat, K::Music };
    const std::vector<Case> cases {
        { "right of every strip", 1, [this] { return place (3) + 20; }, { K::ListeningDevice, K::Chat, K::Music, K::Mic } },
        { "left of the first centre", 3, [] { return 10; }, { K::Music, K::ListeningDevice, K::Mic, K::Chat } },
        // While Mic is out, Chat sits where Mic was: a drop on its centre goes before it.
        { "on a strip's centre", 1, [this] { return centreOf (1); }, { K::ListeningDevice, K::Mic, K::Chat, K::Music } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& p = showPage (PageKind::mic, start);
        table.calls.clear();
        auto dragged = p.getStrips()[c.dragged];
        grab (c.dragged, 200);
        EXPECT_FALSE (dragged->isVisible());
        EXPECT_EQ (p.getStrips().size(), 3u) << "the dragged strip is out of the page's strips";
        const int x = c.dropX();
        moveTo (x);
        release (zonePoint (x));
        EXPECT_EQ (stripTypes(), c.order);
        EXPECT_TRUE (dragged->isVisible());
        EXPECT_EQ (modelTypes(), c.order);
        EXPECT_EQ (table.calls.size(), 1u) << "the page was told once";
        page->removeFromDesktop();
    }
}

TEST_F (DevicePageDropZone, TheSlotFollowsTheMouseAndADragOutAndBackKeepsTheOrder)
{
    auto& p = showPage (PageKind::headset, { K::ListeningDevice, K::Mic, K::Chat, K::Music });
    auto& add = p.getAddMixerComponent();
    const int addX = add.getX();
    grab (1, place (1) + 10);
    // Mic's slot stays open under the mouse: Chat and Music keep their places, the add button too.
    EXPECT_EQ (p.getStrips()[1]->getX(), place (2));
    EXPECT_EQ (add.getX(), addX);
    saveSnapshot (p.createComponentSnapshot (p.getLocalBounds()), "device-page-mid-drag");
    // Past the last strip the slot opens at the end, before the add button.
    moveTo (place (3) + 20);
    EXPECT_EQ (p.getStrips()[2]->getX(), place (2));
    EXPECT_EQ (add.getX(), addX);
    moveTo (place (0));
    EXPECT_EQ (p.getStrips()[0]->getX(), place (1)) << "the slot opened first";
    EXPECT_EQ (add.getX(), addX) << "the add button shifts with the strips behind the slot";

    // Out of the zone (onto the bottom bar) and released there: the order is kept and the page told.
    table.calls.clear();
    const auto bar = p.getBottomBarArea().getCentre().toFloat();
    mouse (bar, left, t += 30);
    EXPECT_FALSE (p.getDropZone().isDragInProgress());
    EXPECT_EQ (stripTypes(), (Keys { K::ListeningDevice, K::Mic, K::Chat, K::Music }));
    EXPECT_EQ (table.calls, (std::vector<juce::String> { "order 2 1 3 4" }));
    // Back in: taken out again; released over the bottom bar: still in its place.
    moveTo (place (3) + 20);
    EXPECT_TRUE (p.getDropZone().isDragInProgress());
    mouse (bar, left, t += 30);
    release (bar);
    EXPECT_EQ (stripTypes(), (Keys { K::ListeningDevice, K::Mic, K::Chat, K::Music }));
    EXPECT_TRUE (p.getStrips()[1]->isVisible());
}

TEST_F (DevicePageDropZone, OnlyStripsOfTheSamePageKindAreAccepted)
{
    auto& p = makePage (PageKind::studio, { K::ListeningDevice, K::Chat });
    auto& zone = p.getDropZone();
    auto micRecord = faderRecord (K::Music, "Music");
    SharedMixerControl noMixer;
    MicMixerKnobUI otherKind (micRecord, &look, nullptr, K::Music, noMixer, names, nullptr, nullptr, appDevices);
    auto row = std::make_unique<AppRow> ("Player");
    EXPECT_TRUE (zone.isInterestedInDragSource ({ "goose", p.getStrips()[1].get(), { 10, 10 } }));
    for (juce::Component* refused : { static_cast<juce::Component*> (&otherKind), static_cast<juce::Component*> (row.get()) })
    {
        EXPECT_FALSE (zone.isInterestedInDragSource ({ "goose", refused, { 10, 10 } }));
        zone.itemDragEnter ({ "goose", refused, { 10, 10 } });
        zone.itemDragMove ({ "goose", refused, { 10, 10 } });
        EXPECT_FALSE (zone.isDragInProgress()) << "no slot opens";
    }
    EXPECT_EQ (p.getStrips().size(), 2u);
}

TEST_F (DevicePageDropZone, ARebuildOrTeardownDuringADragEndsItWithoutPuttingTheOldStripBack)
{
    auto& p = showPage (PageKind::studio, { K::ListeningDevice, K::Mic, K::Chat, K::Music });
    grab (2, 20);
    auto dragged = p.getDropZone().isDragInProgress();
    ASSERT_TRUE (dragged);
    p.UpdatedFromProfileTree (data.get(), true);
    EXPECT_FALSE (p.getDropZone().isDragInProgress());
    EXPECT_EQ (stripTypes(), (Keys { K::ListeningDevice, K::Mic, K::Chat, K::Music })) << "the new strips, once each";
    for (auto& s : p.getStrips())
        EXPECT_EQ (s->getParentComponent(), &p.getDropZone());
    // The old strip's drag ends harmlessly: nothing is inserted, the order stays.
    moveTo (5);
    release (zonePoint (5));
    EXPECT_EQ (stripTypes(), (Keys { K::ListeningDevice, K::Mic, K::Chat, K::Music }));

    // Teardown mid-drag: every strip, the dragged one too, leaves the command system.
    grab (1, 300);
    page->removeFromDesktop();
    page.reset();
    EXPECT_TRUE (commands.registered.empty());
}

} // namespace
} // namespace olvex::test
