// The knob's source list and its rows: the screen order, ticks that route, renames and resets, the
// list following the names it is given, what reaches the device screen, the selection of the
// maker's devices, re-routing after device changes with its retry, and which drags it accepts.
#include "MixerPagesTestSupport.h"

#include "mixerpages/MixDeviceUIInterfaces.h"
#include "mixerpages/MixScreenMixerInfoList.h"

using namespace olvex::test;
using K = olvexMixerKnobTypes;
using Names = std::vector<juce::String>;

// Hands a test the list's availability checker, so that it can see whether a reroute made one. It
// stands outside the unnamed namespace because only a type with external linkage can be named by
// another file, as a friend has to be.
struct MixScreenMixerInfoListTestAccess
{
    // The list keeps ownership: the pointer is borrowed, and is null until a reroute has found a
    // ticked row.
    static DeviceAvailabilityChecker* checker (MixScreenMixerInfoList& l) { return l.availabilityChecker.get(); }
};

namespace
{
// Plays the strip that holds the list and logs its requests in order. All lists of a test share
// one, so the vectors gather the calls of several lists unless the test clears them.
struct Strip : MixScreenMixerInfoList::Listener
{
    Names routed, stopped;
    std::vector<std::pair<juce::String, bool>> dropped;
    // The answer to each route request; set to false, it shows what the list does when a route is
    // refused.
    bool routeResult = true;
    bool routeDeviceToThisMixerInput (const juce::String& d) override
    {
        // Logged before the answer is given, so this vector counts requests, refused ones
        // included, not successful routes.
        routed.push_back (d);
        return routeResult;
    }
    void stopRoutingDeviceToThisMixerInput (const juce::String& d) override { stopped.push_back (d); }
    void applicationDroppedHereFromOtherMixer (const juce::String& a, bool second) override { dropped.emplace_back (a, second); }
};

// Keeps the two overloads apart: lists sent without a selection go to one vector, and those sent
// with a selected index, as the listening-device list does, go to the other.
struct Pane : ITitleSourceColourPaneChangeListener
{
    std::vector<Names> lists;
    std::vector<std::pair<Names, int>> selections;
    void setListOfSources (std::vector<juce::String> s) override { lists.push_back (s); }
    void setListOfSources (std::vector<juce::String> s, int selected) override { selections.emplace_back (s, selected); }
};

// Drag details carry only a juce::Component pointer, so a dragged item has to be a component and
// implement the item interface as well.
struct AppItem : juce::Component, IMixScreenAppListDragDropItem
{
    explicit AppItem (bool second) : secondPC (second) {}
    bool secondPC;
    juce::String getItemName() override { return "App"; }
    bool isThisItemASecondPCApp() override { return secondPC; }
};

// Holds what the lists point to. The lists themselves are locals of each test, so they are
// destroyed before the strip and the pane whose raw addresses they were given.
class KnobSourceList : public MixerPagesTest
{
protected:
    std::unique_ptr<MixScreenMixerInfoList> list (K type)
    {
        auto l = std::make_unique<MixScreenMixerInfoList> (&look, type, names, &strip, nullptr);
        // Connected before any item is set, so the pane also receives the first list.
        l->setTitleSourceColourPaneListener (&pane);
        l->setBounds (0, 0, 137, 300); // p = 19.94
        return l;
    }
    // Reads the display names in screen order, which is a separate sequence from getRows: that one
    // keeps the order in which the items were given.
    static Names shown (MixScreenMixerInfoList& l)
    {
        Names n;
        for (auto* row : l.getScreenOrder())
            n.push_back (row->getDisplayName());
        return n;
    }
    // Shared by every list of a test. A rename writes here too, which is how the test can read a
    // new name back without asking the row.
    std::shared_ptr<SourceNameList> names = std::make_shared<SourceNameList>();
    Strip strip;
    Pane pane;
};
} // namespace

TEST_F (KnobSourceList, ScreenOrderTicksAndRenames)
{
    auto mic = list (K::Mic);
    // The names tell a plain sort from the wanted one: by character code "Zed" would precede
    // "alpha", since Z is 0x5a and a is 0x61. The maker's device leads although the alphabet would
    // put it between them.
    mic->setListOfItems ({ "Zed Microphone", "alpha", "Microphone (OLVEX Mic)" }, {});
    EXPECT_EQ (shown (*mic), (Names { "Microphone (OLVEX Mic)", "alpha", "Zed Microphone" }));
    EXPECT_EQ (mic->getRows().front()->getInternalName(), "Zed Microphone") << "the rows keep their order";
    EXPECT_EQ (mic->getScreenOrder()[1]->getBounds(), juce::Rectangle<int> (1, 20, 134, 17));

    // A row's tick routes and unroutes through the strip.
    mic->mixScreenInfoListItemClicked ("alpha");
    EXPECT_TRUE (mic->findRow ("alpha")->isChecked());
    EXPECT_EQ (mic->findRow ("alpha")->getNameLabel().findColour (juce::Label::textColourId), juce::Colour (0xff23bcba));
    mic->mixScreenInfoListItemClicked ("alpha");
    EXPECT_FALSE (mic->findRow ("alpha")->isChecked());
    // No row has this name. The click then asks the strip to stop the route and never to start
    // one, so "Gone" appears among the stopped names only.
    mic->mixScreenInfoListItemClicked ("Gone");
    EXPECT_EQ (strip.routed, (Names { "alpha" }));
    EXPECT_EQ (strip.stopped, (Names { "alpha", "Gone" }));

    // Checked device rows come first on a hardware knob.
    auto hardware = list (K::Hardware);
    hardware->setListOfItems ({ "A", "B", "C" }, {});
    // Ticking C moves it to the front on screen; A and B keep their order behind it.
    hardware->mixScreenInfoListItemClicked ("C");
    EXPECT_EQ (shown (*hardware), (Names { "C", "A", "B" }));

    // Renames: empty or the internal name bring the internal name back; then no reset menu.
    auto apps = list (K::Music);
    apps->appAssigned ("Player");
    auto* row = apps->findRow ("Player");
    EXPECT_EQ (row->getTooltip(), "") << "an application row named as itself";
    // One call has to update four places: the label, the shared names, the tooltip, which now
    // gives the internal name, and the pane, which is sent display names.
    row->renamed ("Tunes");
    EXPECT_EQ (row->getDisplayName(), "Tunes");
    EXPECT_EQ (names->getDisplayName ("Player"), "Tunes");
    EXPECT_EQ (row->getTooltip(), "Player");
    EXPECT_EQ (pane.lists.back(), (Names { "Tunes" }));
    ASSERT_TRUE (row->buildResetMenu().has_value());
    // 2 is the menu result that resets the name. Afterwards the row is named as itself again, so
    // there is nothing to reset and no menu is built.
    row->menuResult (2);
    EXPECT_EQ (row->getDisplayName(), "Player");
    EXPECT_EQ (names->getDisplayName ("Player"), "Player");
    EXPECT_FALSE (row->buildResetMenu().has_value());
    row->renamed ("Tunes");
    row->renamed ("");
    EXPECT_EQ (row->getNameLabel().getText(), "Player");
    EXPECT_FALSE (row->buildResetMenu().has_value());
    // A popup menu answers asynchronously, so its result can arrive after the row was destroyed.
    // The handler is taken while the row lives and called once it is gone, which it must survive
    // without touching the row.
    auto late = row->menuResultHandler();
    apps->appUnassigned ("Player");
    late (2); // the row is gone: nothing
    EXPECT_TRUE (apps->getRows().empty());
}

TEST_F (KnobSourceList, EveryNewDeviceRowCarriesItsInternalNameAsTooltip)
{
    // Named as itself, a device row still shows its internal name; an application row does not.
    for (auto type : { K::Mic, K::Hardware, K::Hardware2, K::ListeningDevice, K::Music })
    {
        SCOPED_TRACE ((int) type);
        auto l = list (type);
        l->setListOfItems ({ "Speakers" }, {});
        l->appAssigned ("Player");
        // A name without a row is passed over, because a knob type need not list both devices and
        // applications; the checks apply to the rows that exist.
        for (const juce::String name : { "Speakers", "Player" })
            if (auto* row = l->findRow (name))
            {
                EXPECT_EQ (row->getDisplayName(), name);
                EXPECT_EQ (row->getTooltip(), type == K::Music ? juce::String() : name) << name;
            }
    }
}

TEST_F (KnobSourceList, TheListFollowsItsNamesAndTheScreenShowsTwoApplications)
{
    auto hardware = list (K::Hardware);
    // The first list gives the items, the second those to be ticked. Ticking a new row this way
    // sends a route request just as a click does.
    hardware->setListOfItems ({ "A", "B" }, { "B" });
    EXPECT_EQ (strip.routed, (Names { "B" }));
    EXPECT_TRUE (hardware->findRow ("B")->isChecked());
    // A is already listed, so naming it among the ticked ones changes nothing: it is neither
    // routed nor ticked. C is new and is routed.
    hardware->setListOfItems ({ "A", "B", "C" }, { "A", "C" });
    EXPECT_EQ (strip.routed, (Names { "B", "C" })) << "only new rows route";
    EXPECT_FALSE (hardware->findRow ("A")->isChecked());
    strip.routeResult = false;
    // The request for D is logged and then refused, so the log holds B, C and D from here on.
    hardware->setListOfItems ({ "A", "B", "C", "D" }, { "D" });
    EXPECT_FALSE (hardware->findRow ("D")->isChecked()) << "a refused route leaves the row unticked";
    hardware->setListOfItems ({}, {});
    EXPECT_TRUE (hardware->getRows().empty());

    // Applications: at most two reach the screen, with the checked devices among them.
    auto apps = list (K::Chat);
    // The hardware list above reported to the same pane, so the sends are counted from this point.
    const auto sent = pane.lists.size();
    apps->appAssigned ("One");
    apps->appAssigned ("Two");
    apps->appAssigned ("Three");
    EXPECT_EQ (pane.lists.back(), (Names { "One", "Two" }));
    // Three new applications made three sends, the third still with only the first two names. A
    // repeated name makes no fourth.
    apps->appAssigned ("Two");
    EXPECT_EQ (pane.lists.size(), sent + 3) << "a listed name changes nothing";

    // The listening-device list: reordered as given, checked as routed, the last checked index sent.
    auto listening = list (K::ListeningDevice);
    // The index counts from 0 in the order given, so Headphones is 1; with nothing ticked it is
    // -1.
    listening->setListOfItems ({ "Speakers", "Headphones" }, { "Headphones" });
    EXPECT_EQ (pane.selections.back(), std::make_pair (Names { "Speakers", "Headphones" }, 1));
    listening->setListOfItems ({ "Headphones", "Speakers" }, {});
    EXPECT_EQ (pane.selections.back(), std::make_pair (Names { "Headphones", "Speakers" }, -1));
    listening->setAccentColour (juce::Colour (0xffaa3344));
    listening->setListOfItems ({ "Headphones", "Speakers" }, { "Speakers" });
    EXPECT_EQ (listening->findRow ("Speakers")->getNameLabel().findColour (juce::Label::textColourId), juce::Colour (0xffaa3344));
    // The three are B, C and the refused D of the hardware list; the ticks set on this list added
    // none.
    EXPECT_TRUE (strip.routed.size() == 3u) << "a listening-device list routes nothing";
}

TEST_F (KnobSourceList, SelectingTheMakersDevicesAndReroutingWithItsRetry)
{
    // The wireless headset stands before the plain one on purpose: "Microphone (OLVEX Headset"
    // begins both names, so a search by that beginning alone would stop at the wrong row.
    const Names devices { "Line In", "Microphone (OLVEX Headset Wireless)", "Microphone (OLVEX Headset)", "Microphone (OLVEX Studio)",
                          "Microphone (OLVEX Mic)" };
    auto mic = list (K::Mic);
    mic->setListOfItems (devices, {});
    struct Case
    {
        // The studio case has no result to test, so its wrapper returns true and the ticked row
        // and the logged route are the proof.
        std::function<bool()> select;
        const char* row;
    };
    const Case cases[] = { { [&] { return mic->selectOlvexMic(); }, "Microphone (OLVEX Mic)" },
                           { [&] { return mic->selectHeadsetMic(); }, "Microphone (OLVEX Headset)" },
                           { [&] { return mic->selectDongleMic(); }, "Microphone (OLVEX Headset Wireless)" },
                           { [&] { mic->selectStudioMic(); return true; }, "Microphone (OLVEX Studio)" } };
    for (auto& c : cases)
    {
        // Cleared for each case, so that one selection must give exactly one route. The ticks do
        // accumulate: all four rows are still ticked after the loop.
        strip.routed.clear();
        EXPECT_TRUE (c.select());
        EXPECT_TRUE (mic->findRow (c.row)->isChecked()) << c.row;
        EXPECT_EQ (strip.routed, (Names { c.row }));
    }
    EXPECT_TRUE (mic->isOlvexMicChecked() && mic->isStudioMicChecked());
    EXPECT_EQ (mic->getStudioMicName(), "Microphone (OLVEX Studio)");
    // A game knob's list holds no such device: selecting fails and the name is empty.
    auto apps = list (K::Game);
    EXPECT_FALSE (apps->selectOlvexMic());
    EXPECT_EQ (apps->getOlvexMicName(), "");

    // No checked row: no checker, the previous one stays.
    auto hardware = list (K::Hardware);
    hardware->rerouteRoutedHardware();
    EXPECT_EQ (MixScreenMixerInfoListTestAccess::checker (*hardware), nullptr);
    mic->rerouteRoutedHardware();
    auto* first = MixScreenMixerInfoListTestAccess::checker (*mic);
    ASSERT_NE (first, nullptr);

    // Found devices are ticked and routed; missing ones retry the maker's four once, 3000 ms later.
    strip.routed.clear();
    // Called as the checker would call it. Line In was not ticked before; being reported as found
    // is enough to tick and route it.
    mic->deviceAvailabilityCheckComplete ({ "Line In" }, {});
    EXPECT_EQ (strip.routed, (Names { "Line In" }));
    strip.routed.clear();
    strip.stopped.clear();
    // Only one name is reported as not found, yet the retry covers all four of the maker's
    // devices: it works from its own fixed names, not from this argument.
    mic->deviceAvailabilityCheckComplete ({}, { "Microphone (OLVEX Mic)" });
    // Stopping 1 ms short and then adding it pins the delay to exactly 3000 ms.
    clock.advance (2999);
    EXPECT_TRUE (strip.stopped.empty());
    clock.advance (1);
    EXPECT_EQ (strip.stopped, (Names { "Microphone (OLVEX Mic)", "Microphone (OLVEX Studio)", "Microphone (OLVEX Headset)",
                                       "Microphone (OLVEX Headset Wireless)" }));
    // Each device is stopped and routed again in the same order. Both logs were cleared before the
    // retry, so equal vectors mean four of each.
    EXPECT_EQ (strip.routed, strip.stopped);
    clock.advance (3000);
    EXPECT_EQ (strip.routed.size(), 4u) << "once";
}

TEST_F (KnobSourceList, DragAcceptanceByTheTable)
{
    auto music = list (K::Music);
    auto chat = list (K::Chat);
    auto link = list (K::LinkIn1);
    // A different link knob from the one that holds the row, so acceptance rests on both being
    // link lists and not on equal types.
    auto otherLink = list (K::LinkIn3);
    auto hardware = list (K::Hardware);
    auto olvexMic = list (K::OlvexMic);
    chat->appAssigned ("Talk");
    music->appAssigned ("Song");
    link->appAssigned ("Remote");
    hardware->setListOfItems ({ "Line In" }, {});
    auto* chatRow = chat->findRow ("Talk");
    auto* sameRow = music->findRow ("Song");
    auto* linkRow = link->findRow ("Remote");
    AppItem local (false), remote (true);
    // A component that is neither a row nor an application item.
    juce::Label other;
    struct Case
    {
        MixScreenMixerInfoList* target;
        juce::Component* dragged;
        bool accepted;
        const char* what;
    };
    const Case cases[] = {
        { music.get(), sameRow, true, "a row of the same knob type" },
        { music.get(), chatRow, true, "an ordinary row of another type" },
        { music.get(), linkRow, false, "a second-computer row on an ordinary list" },
        { otherLink.get(), linkRow, true, "a second-computer row on a link list" },
        { link.get(), chatRow, false, "an ordinary row on a link list" },
        { hardware.get(), chatRow, false, "rows of other types on a device list" },
        { olvexMic.get(), chatRow, false, "rows of other types on the maker's microphone" },
        { music.get(), &local, true, "an application item" },
        { music.get(), &remote, false, "a second-computer item on an ordinary list" },
        { link.get(), &remote, true, "a second-computer item on a link list" },
        { link.get(), &local, true, "any item on a link list" },
        { music.get(), &other, false, "anything else" },
    };
    for (auto& c : cases)
        EXPECT_EQ (c.target->isInterestedInDragSource ({ "x", c.dragged, { 1, 1 } }), c.accepted) << c.what;

    // The drops are sent without asking for interest first, so the list has to apply its rule
    // again: the third, a second-computer item on an ordinary list, is not passed on to the strip.
    music->itemDropped ({ "x", chatRow, { 1, 1 } });
    otherLink->itemDropped ({ "x", linkRow, { 1, 1 } });
    music->itemDropped ({ "x", &remote, { 1, 1 } });
    EXPECT_EQ (strip.dropped, (std::vector<std::pair<juce::String, bool>> { { "Talk", false }, { "Remote", true } }));
}
