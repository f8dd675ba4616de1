// The Mic, Studio and Headset mixer page hosts: the gates that decide whether mixing is built for
// a serial, rebuilding and stopping, the page's and panel's heights, the profile handed to the
// page, the hotkey chain, and the second computer's applications on the Studio's Link In strips.
#include "ContainerCollaborators.h"
#include "DevicePageFixture.h"

#include "mixerpages/HeadsetMixerContainerComponent.h"
#include "mixerpages/MicMixerContainerComponent.h"
#include "mixerpages/StudioMixerContainerComponent.h"
#include "shell/DefaultDeviceUpkeep.h"

namespace olvex::test
{
namespace
{
// A type that has no thread gives null, since operator[] adds an empty entry for it. The tests
// compare the page's thread with the same map.
struct ResetThreads : IDefaultDeviceResetThreadManager
{
    std::map<HardwareType, std::shared_ptr<DefaultDeviceSettingThread>> threads;
    std::shared_ptr<IDefaultDeviceSettingThread> getDefaultDeviceSettingThread (HardwareType type) override { return threads[type]; }
};

/** The Mix's quick-press listener: it hears a press only while no Studio listener is held. */
struct QuickPress : StudioOutgoingEncoderActionManager::EncoderQuickPressListener
{
    int presses = 0;
    void studioEncoderQuickPressOccurred (bool const&) override { ++presses; }
};

using Kind = DeviceMixerKnobUI::PageKind;

// Holds what a host looks at when it decides whether to build: the clock source with its device
// and mixer, and the reset threads. The host keeps pointers to these members, so a test can change
// them after makeHost() and the next enableMixing() or name list sees the new state.
class DeviceMixerHostTest : public DevicePageTest
{
protected:
    // The base class goes first, because the threads are built from its defaults and application
    // devices. The clock source is then set so that a Studio passes every gate but the name, which
    // each test supplies with nameList().
    void SetUp() override
    {
        DevicePageTest::SetUp();
        for (auto type : { HardwareType::Mic, HardwareType::Studio, HardwareType::Headset, HardwareType::Dongle })
            resetThreads.threads[type] = std::make_shared<DefaultDeviceSettingThread> (type, defaults, appDevices);
        mixer = std::make_shared<DevicePageMixer> (HardwareType::Studio);
        clockSource.mixer = mixer;
        clockSource.device = { HardwareType::Studio, serial };
        clockSource.mixScreen = false;
    }

    // Taken down from the outside in: the host goes first because it points to the threads, the
    // clock source and the encoder actions, then the threads, which hold the base fixture's
    // objects, and the base last.
    void TearDown() override
    {
        host.reset();
        resetThreads.threads.clear();
        DevicePageTest::TearDown();
    }

    // Replaces the host of an earlier call, so a test can go through several kinds in a loop.
    // References and page pointers from the former host are invalid afterwards. No page exists
    // yet; that takes enableMixing().
    DeviceMixerContainerComponent& makeHost (Kind kind)
    {
        const DeviceMixerHostArguments arguments { &look, &resetThreads, &clockSource, nullptr, std::make_shared<SoftwareManager>(),
                                                   &commands, &next, &encoderActions };
        switch (kind)
        {
            case Kind::studio: host = std::make_unique<StudioMixerContainerComponent> (arguments); break;
            case Kind::mic: host = std::make_unique<MicMixerContainerComponent> (arguments); break;
            case Kind::headset: host = std::make_unique<HeadsetMixerContainerComponent> (arguments); break;
        }
        host->setPageServices ({ appDevices, defaults, nullptr });
        host->setBounds (0, 0, 1200, 700);
        return *host;
    }

    /** The kind's name list, as its name handler sends it. */
    void nameList (const SerialNumberToNameMap& names)
    {
        // Each kind has its own call for names, so the host's real type picks it. Before
        // makeHost() the casts all give null and nothing happens.
        if (auto* studio = dynamic_cast<StudioMixerContainerComponent*> (host.get()))
            studio->setNewMicStudioSerialNumberToNameMap (names);
        else if (auto* mic = dynamic_cast<MicMixerContainerComponent*> (host.get()))
            mic->setNewMicrophoneSerialNumberToNameMap (names);
        else if (auto* headset = dynamic_cast<HeadsetMixerContainerComponent*> (host.get()))
            headset->setNewHeadsetSerialNumberToNameMap (names);
    }

    /** A profile of these strips, as the profiles panel hands one over. */
    static std::shared_ptr<juce::ValueTree> profileOf (HardwareType type, std::vector<K> types)
    {
        // The model writes itself into its own tree, and the shared pointer keeps that tree alive
        // after the model has gone.
        auto m = model (type, std::move (types));
        m->SaveToTree();
        return m->profileTree;
    }

    // Gives the names on the first strip of this kind. A missing strip also gives an empty list,
    // so an empty result says something only if the profile contains the strip. A page must exist,
    // and it must be a Studio's: the cast to a reference throws otherwise.
    std::vector<juce::String> namesOn (K linkIn)
    {
        for (auto& strip : host->getPage()->getStrips())
            if (strip->getKnobType() == linkIn)
                return dynamic_cast<StudioMixerKnobUI&> (*strip).getListOfItemNames();
        return {};
    }

    // Needs a built host, as the rows are read from the routing panel that enableMixing() makes.
    std::vector<juce::String> secondComputerRows()
    {
        std::vector<juce::String> shown;
        for (auto& row : host->getRoutingPanel()->getAssignmentsPage()->getAppAssignmentsPanel()->getSecondComputerRows())
            shown.push_back (row->getItemName());
        return shown;
    }

    ClockSource clockSource;
    ResetThreads resetThreads;
    StudioOutgoingEncoderActionManager encoderActions;
    std::unique_ptr<DeviceMixerContainerComponent> host;
};
} // namespace

TEST_F (DeviceMixerHostTest, TheGatesDecideWhetherMixingIsBuiltForTheSerial)
{
    struct Case
    {
        const char* what;
        Kind kind;
        HardwareType clockType;
        bool named, mixScreen, mixerRuns, built;
        HardwareType panelType;
        HardwareType thread; // whose default-device thread the page gets
    };
    using H = HardwareType;
    // The refused rows differ from a passing one mainly in a single gate: the name, the Mix
    // Screen, the running mixer or the device that clocks it. The dongle is the exception to the
    // first gate, since its headset is built without a name, but a Mix Screen still stops it.
    // Refused rows leave the last two fields empty, as they are not looked at.
    const Case cases[] = {
        { "a named Studio", Kind::studio, H::Studio, true, false, true, true, H::Studio, H::Studio },
        { "an unnamed Studio", Kind::studio, H::Studio, false, false, true, false, {}, {} },
        { "a Studio beside a Mix Screen", Kind::studio, H::Studio, true, true, true, false, {}, {} },
        { "a Studio with no mixer", Kind::studio, H::Studio, true, false, false, false, {}, {} },
        { "a named Mic", Kind::mic, H::Mic, true, false, true, true, H::Mic, H::Mic },
        { "a Mic that does not clock the mixer", Kind::mic, H::Studio, true, false, true, false, {}, {} },
        { "a named Headset", Kind::headset, H::Headset, true, false, true, true, H::Headset, H::Headset },
        { "the headset of a dongle, not yet named", Kind::headset, H::Dongle, false, false, true, true, H::Dongle, H::Dongle },
        { "a dongle beside a Mix Screen", Kind::headset, H::Dongle, false, true, true, false, {}, {} },
        { "a Headset that does not clock the mixer", Kind::headset, H::Mic, true, false, true, false, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& h = makeHost (c.kind);
        // The clock source is set after the host is made but before enableMixing(), the call that
        // reads it.
        clockSource.device = { c.clockType, serial };
        clockSource.mixScreen = c.mixScreen;
        mixer = std::make_shared<DevicePageMixer> (c.clockType);
        clockSource.mixer = c.mixerRuns ? mixer : nullptr;
        // The unnamed cases still get a list, only with another serial in it. So the refusal comes
        // from the missing entry and not from a host that has had no list at all.
        nameList (c.named ? SerialNumberToNameMap { { serial, "Desk" } } : SerialNumberToNameMap { { "other", "Other" } });

        h.enableMixing (serial);
        EXPECT_EQ (h.getActiveSerial(), serial) << "the serial is recorded either way";
        EXPECT_EQ (h.isMixing(), c.built);
        // A built host has exactly two children, the page and the routing panel; a refused one
        // must not leave half of the pair behind.
        EXPECT_EQ (h.getNumChildComponents(), c.built ? 2 : 0);
        if (! c.built)
            continue;
        // From here on the panel's type, the thread and the model are compared one by one, because
        // a dongle splits them: its panel and thread are the Dongle's own, while its model is the
        // Headset's.
        EXPECT_EQ (h.getAppAssignments()->getMixerTypeString(), MixerAppAssignmentsManager::getMixerTypeString (c.panelType));
        EXPECT_EQ (h.getPage()->getDefaultDeviceThread(), resetThreads.threads[c.thread]);
        EXPECT_EQ (h.getPage()->getMixerData()->hardwareType, c.kind == Kind::mic ? H::Mic : c.kind == Kind::studio ? H::Studio
                                                                                                                    : H::Headset)
            << "a dongle's page keeps the Headset's model";
        EXPECT_FALSE (h.getPage()->isVisible()) << "shown only when the host is";
        h.stopMixing();
        EXPECT_FALSE (h.isMixing());
        EXPECT_EQ (h.getNumChildComponents(), 0);
    }
}

TEST_F (DeviceMixerHostTest, ASerialRefusedForWantOfANameIsBuiltOnceTheNameListBringsIt)
{
    auto& h = makeHost (Kind::studio);
    // The refusal still records the serial, and that is what lets a later name list start the
    // build without a second enableMixing().
    h.enableMixing (serial);
    ASSERT_FALSE (h.isMixing());

    nameList ({ { "other", "Other" } });
    EXPECT_FALSE (h.isMixing());
    // Takes the mixer away just before the right name arrives, so a new name alone must not be
    // enough; every gate is asked again.
    clockSource.mixer = nullptr;
    nameList ({ { serial, "Desk" } });
    EXPECT_FALSE (h.isMixing()) << "no mixer runs";
    // Putting the mixer back builds nothing by itself. It is the next name list, with the same
    // contents as before, that tries again and succeeds.
    clockSource.mixer = mixer;
    nameList ({ { serial, "Desk" } });
    EXPECT_TRUE (h.isMixing());

    // A later list does not rebuild a page that exists, and stopping keeps serial and names.
    auto* page = h.getPage();
    // Only the name differs here, and the pointer must stay the same: rebuilding on every list
    // would throw away the page in use.
    nameList ({ { serial, "Desk 2" } });
    EXPECT_EQ (h.getPage(), page);
    // The second call finds nothing to stop and must do no harm.
    h.stopMixing();
    h.stopMixing();
    EXPECT_FALSE (h.isMixing());
    nameList ({ { serial, "Desk" } });
    EXPECT_TRUE (h.isMixing()) << "the recorded serial is built again from the list";
}

TEST_F (DeviceMixerHostTest, EnablingTwiceReplacesPagePanelAndManagerAfterTheStudiosEncoderListenersGo)
{
    auto& h = makeHost (Kind::studio);
    nameList ({ { serial, "Desk" } });
    h.enableMixing (serial);
    ASSERT_TRUE (h.isMixing());
    QuickPress mix;
    encoderActions.addOutgoingEncoderQuickPressActionListener (&mix, HardwareType::Mix);
    // Sends one press and reports whether the Mix's listener missed it, which means that a Studio
    // listener took it. It tells something only while the Mix's listener is registered, hence the
    // registration just above.
    const auto studioHoldsThePress = [&] {
        const auto before = mix.presses;
        encoderActions.studioEncoderQuickPressOccurred (false);
        return mix.presses == before;
    };
    h.routeStudioEncoder (encoderActions);
    ASSERT_TRUE (studioHoldsThePress());

    // Safe pointers turn null when their component is deleted. Comparing addresses would not do,
    // as a new page may be given the memory of the old one.
    const juce::Component::SafePointer<juce::Component> oldPage (h.getPage()), oldPanel (h.getRoutingPanel());
    // Kept for comparing addresses only; the manager behind it may be gone after the next call.
    auto* managerBefore = h.getAppAssignments();
    h.enableMixing (serial);
    EXPECT_EQ (oldPage.getComponent(), nullptr) << "the old page is released";
    EXPECT_EQ (oldPanel.getComponent(), nullptr) << "the old panel is released";
    EXPECT_NE (h.getAppAssignments(), managerBefore);
    // Two children, not four, show that the old pair was taken out before the new one went in. The
    // page comes first and the panel second.
    ASSERT_EQ (h.getNumChildComponents(), 2);
    EXPECT_EQ (h.getChildComponent (0), h.getPage());
    EXPECT_EQ (h.getChildComponent (1), h.getRoutingPanel());
    EXPECT_FALSE (studioHoldsThePress()) << "the old page's listener is gone; the new page's is the shell's to register";

    // Registering again gives the Studio the press back, and stopMixing() has to take this
    // listener away as well, so that the Mix hears the press again.
    h.routeStudioEncoder (encoderActions);
    EXPECT_TRUE (studioHoldsThePress());
    h.stopMixing();
    EXPECT_FALSE (studioHoldsThePress());
}

TEST_F (DeviceMixerHostTest, ThePageTakesFifteenTwentyThirdsOfTheHeightAndThePanelTheRest)
{
    auto& h = makeHost (Kind::mic);
    clockSource.device = { HardwareType::Mic, serial };
    nameList ({ { serial, "Desk" } });
    h.enableMixing (serial);
    struct Case
    {
        int height, page, panel;
    };
    // The page's heights fit 15/23 of the host's plus 8, cut to whole pixels: 700 gives 456.5 + 8
    // and so 464, 1000 gives 652.2 + 8 and so 660, and 23 gives 15 + 8 = 23. The panel gets what
    // remains, 700 - 464 = 236, and is 0 and not negative where the page is already taller than
    // the host.
    for (auto c : { Case { 0, 8, 0 }, Case { 700, 464, 236 }, Case { 23, 23, 0 }, Case { 1000, 660, 340 } })
    {
        h.setBounds (0, 0, 900, c.height);
        EXPECT_EQ (h.getPage()->getBounds(), juce::Rectangle<int> (0, 0, 900, c.page)) << c.height;
        EXPECT_EQ (h.getRoutingPanel()->getBounds(), juce::Rectangle<int> (0, c.page, 900, c.panel)) << c.height;
    }

    // The host passes its own visibility on to both children, in both directions.
    h.setVisible (true);
    EXPECT_TRUE (h.getPage()->isVisible() && h.getRoutingPanel()->isVisible());
    h.setVisible (false);
    EXPECT_FALSE (h.getPage()->isVisible() || h.getRoutingPanel()->isVisible());
}

TEST_F (DeviceMixerHostTest, AChosenMixerProfileRebuildsThePageWhileOneExists)
{
    auto& h = makeHost (Kind::studio);
    const auto profile = profileOf (HardwareType::Studio, { K::Chat, K::Music, K::Game });
    h.updateMixerProfileSelection (profile); // no page: nothing to load into
    nameList ({ { serial, "Desk" } });
    h.enableMixing (serial);
    // No profile at all has to be accepted and leaves the page without strips. It also clears the
    // ground: the three strips checked next can only come from the profile loaded after it.
    h.updateMixerProfileSelection (nullptr);
    EXPECT_TRUE (h.getPage()->getStrips().empty());

    h.updateMixerProfileSelection (profile);
    std::vector<K> shown;
    for (auto& strip : h.getPage()->getStrips())
        shown.push_back (strip->getKnobType());
    // Compared as a list and not as a set, since the strips have to stand in the profile's order.
    EXPECT_EQ (shown, (std::vector<K> { K::Chat, K::Music, K::Game }));
}

TEST_F (DeviceMixerHostTest, TheHotkeyChainRunsThroughThePageOrOnToTheShell)
{
    auto& h = makeHost (Kind::studio);
    // Without a page the host passes the question on, and the null is the answer of the fixture's
    // next target, which notes who it was asked for.
    EXPECT_EQ (h.getNextApplicationCommandTarget (nullptr), nullptr);
    EXPECT_EQ (next.asked, static_cast<juce::ApplicationCommandTarget*> (&h)) << "without a page the shell's chain goes on after the host";

    nameList ({ { serial, "Desk" } });
    h.enableMixing (serial);
    h.updateMixerProfileSelection (profileOf (HardwareType::Studio, { K::Chat, K::Music }));
    // Cleared so that a null further down proves the shell's chain was not asked this time.
    next.asked = nullptr;
    // The strips come before the shell: while the page has some, the first of them is the next
    // target after the host.
    EXPECT_EQ (h.getNextApplicationCommandTarget (nullptr), h.getPage()->getStrips().front().get()) << "the page's first strip";
    EXPECT_EQ (next.asked, nullptr);
    // After the page, the shell's chain goes on after the host.
    h.getNextApplicationCommandTarget (h.getPage());
    EXPECT_EQ (next.asked, static_cast<juce::ApplicationCommandTarget*> (&h));

    // The page was already registered when it was built, so registering again must not leave it
    // entered a second time.
    h.reregisterHotkeys();
    EXPECT_EQ (commands.registered.count (h.getPage()), 1u) << "registered once, not twice";
    juce::Array<juce::CommandID> ids;
    // The host has no commands of its own; it is only a link in the chain between the shell and
    // the page.
    h.getAllCommands (ids);
    EXPECT_TRUE (ids.isEmpty());
}

TEST_F (DeviceMixerHostTest, WhenTheMixingDeviceReturnsEveryListedApplicationIsRoutedToItsChannelAgain)
{
    struct Case
    {
        Kind kind;
        HardwareType type;
        const char* device;
    };
    for (auto c : { Case { Kind::studio, HardwareType::Studio, "Studio" }, Case { Kind::headset, HardwareType::Headset, "OLVEX Headset Wireless" } })
    {
        SCOPED_TRACE (c.device);
        auto& h = makeHost (c.kind);
        mixer = std::make_shared<DevicePageMixer> (c.type);
        // Assigns into the same object, so the host's pointer to it stays good. The defaults bring
        // back a Mix Screen as present and as the clocking device, and either would stop the
        // build, so both are set again right after.
        clockSource = {};
        clockSource.mixScreen = false;
        clockSource.device = { c.type, serial };
        clockSource.mixer = mixer;
        nameList ({ { serial, "Desk" } });
        h.reapplyAppAssignments(); // no page: nothing
        h.enableMixing (serial);
        h.updateMixerProfileSelection (profileOf (c.type, { K::Chat, K::Aux2, K::Mic }));
        // The return type is spelled out so that the strip itself comes back and not a copy. A
        // missing strip throws, which fails the test at once instead of handing out a bad
        // reference.
        const auto strip = [&] (K k) -> DeviceMixerKnobUI& {
            for (auto& s : h.getPage()->getStrips())
                if (s->getKnobType() == k)
                    return *s;
            throw std::runtime_error ("no strip");
        };
        strip (K::Chat).getSourceList().appAssigned ("Player");
        strip (K::Aux2).getSourceList().appAssigned ("Radio");
        // Assigning the two applications may already have recorded outputs. Clearing them leaves
        // only what reapplyAppAssignments() sends.
        appDevices->outputs.clear();

        h.reapplyAppAssignments();
        using Output = std::tuple<juce::String, juce::String, juce::String>;
        // One entry per listed application, in strip order: the application, the name of its
        // channel's output and the device. The device name is where the two kinds differ.
        EXPECT_EQ (appDevices->outputs, (std::vector<Output> { { "Player", "Chat", c.device }, { "Radio", "Aux 2 / Hardware", c.device } }))
            << "the microphone strip lists devices, not applications";
        // Besides the outputs, the assignments manager must know the channels too, and going
        // through the lists again must not add a row to them.
        EXPECT_EQ (h.getAppAssignments()->getAssignment ("Player"), K::Chat);
        EXPECT_EQ (h.getAppAssignments()->getAssignment ("Radio"), K::Aux2);
        EXPECT_EQ (strip (K::Chat).getSourceList().getRows().size(), 1u) << "listed once, not twice";
    }
}

TEST_F (DeviceMixerHostTest, TheSecondComputersApplicationsGoToTheirLinkInStripsAndThePanel)
{
    auto& h = makeHost (Kind::studio);
    nameList ({ { serial, "Desk" } });
    h.enableMixing (serial);
    // The profile has no strip for Link In 3, so an application on channel 3 has nowhere to go on
    // the page. That is the case of Third below.
    h.updateMixerProfileSelection (profileOf (HardwareType::Studio, { K::Chat, K::LinkIn1, K::LinkIn2, K::LinkIn4 }));
    auto& studio = dynamic_cast<StudioMixerContainerComponent&> (h);
    // Gives the strips a state to be corrected: Player starts on Link In 1, though the list will
    // say channel 2, and Gone starts on Link In 2, though the list will not name it at all.
    for (auto& strip : h.getPage()->getStrips())
        if (strip->getKnobType() == K::LinkIn1)
            strip->getSourceList().appAssigned ("Player (PC2)");
        else if (strip->getKnobType() == K::LinkIn2)
            strip->getSourceList().appAssigned ("Gone (PC2)");

    // Player moves from channel 1 to 2 and Radio appears on 4. Idle with 0 and Odd with 9 have no
    // Link In channel, Third lacks its strip, and Unrouted comes with a name but no channel.
    studio.setStudioAppAssignmentLists ({ { "Player (PC2)", 2 }, { "Radio (PC2)", 4 }, { "Idle (PC2)", 0 }, { "Odd (PC2)", 9 }, { "Third (PC2)", 3 } },
                                        { "Unrouted (PC2)" });
    EXPECT_EQ (namesOn (K::LinkIn1), std::vector<juce::String> {}) << "moved to Link In 2";
    EXPECT_EQ (namesOn (K::LinkIn2), std::vector<juce::String> { "Player (PC2)" }) << "a name no longer on channel 2 goes";
    EXPECT_EQ (namesOn (K::LinkIn4), std::vector<juce::String> { "Radio (PC2)" });
    const auto rows = secondComputerRows();
    for (auto* name : { "Player (PC2)", "Radio (PC2)", "Idle (PC2)", "Unrouted (PC2)" })
        EXPECT_NE (std::find (rows.begin(), rows.end(), juce::String (name)), rows.end()) << name << " in the panel";
    // Looks through all three Link In strips, because a name without a usable channel must not
    // fall back to some other strip.
    for (auto k : { K::LinkIn1, K::LinkIn2, K::LinkIn4 })
        for (auto& name : namesOn (k))
            EXPECT_FALSE (name == "Idle (PC2)" || name == "Odd (PC2)" || name == "Third (PC2)") << "channel 0, 9 or an absent strip's: the panel only";

    // A silent link empties the panel's rows of the second computer, not the strips.
    studio.olvexLinkNotResponding();
    EXPECT_TRUE (secondComputerRows().empty());
    EXPECT_EQ (namesOn (K::LinkIn2), std::vector<juce::String> { "Player (PC2)" });
    EXPECT_EQ (namesOn (K::LinkIn4), std::vector<juce::String> { "Radio (PC2)" });

    // With the page and the panel gone, both calls have to return without touching either;
    // reaching the end without a crash is the whole check.
    h.stopMixing();
    studio.setStudioAppAssignmentLists ({ { "Player (PC2)", 1 } }, {}); // no page: nothing happens
    studio.olvexLinkNotResponding();
}

} // namespace olvex::test
