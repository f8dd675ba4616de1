#include "MainComponentFixture.h"

TEST_F (MainComponentTest, StartsHiddenBehindTheSplashAndWithNoDeviceShowsTheWelcomePage)
{
    auto& m = start();
    EXPECT_EQ (window.shown, std::vector<bool> ({ false }));
    ASSERT_NE (m.getSplashScreen(), nullptr);
    EXPECT_EQ (m.getSplashScreen()->getWidth(), 396);
    EXPECT_EQ (m.getSplashScreen()->getHeight(), 496);
    test::saveSnapshot (test::renderComponent (*m.getSplashScreen(), 396, 496), "main_component_splash");

    // Only the page area, the bar and the toolbar are shown in the component; the drawer and its
    // tab in the page area.
    EXPECT_EQ (visibleIn (m), (std::vector<juce::Component*> { m.getPageArea(), m.getButtonBar(), m.getToolbar() }));
    EXPECT_FALSE (m.getDongleNotice()->isVisible());
    EXPECT_FALSE (m.getWelcomeLanding()->isVisible());
    EXPECT_TRUE (m.getProfileDrawerTab()->isVisible());

    // The registry finds no device: the splash closes at once and the window shows.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m.isStartUpComplete(); }));
    EXPECT_EQ (m.getSplashScreen(), nullptr);
    EXPECT_EQ (window.shown, std::vector<bool> ({ false, true }));
    EXPECT_TRUE (m.getWelcomeLanding()->isVisible());
    EXPECT_FALSE (m.isFirstHardwareCheckDone());
    EXPECT_TRUE (m.getButtonBar()->isFirstHardwareCheckDone());
    EXPECT_TRUE (OlvexLog::logFileAt (0).loadFileAsString().contains ("boot: devices settled: 0 connected: "));

    m.setSize (1400, 750);
    test::saveSnapshot (test::renderComponent (m, 1400, 750), "main_component_welcome");
}

TEST_F (MainComponentTest, StartedToTheMenuBarHasNoSplashAndShowsTheWindowOnce)
{
    window.toTray = true;
    auto& m = start();
    EXPECT_EQ (m.getSplashScreen(), nullptr);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m.isStartUpComplete(); }));
    EXPECT_EQ (window.shown, std::vector<bool> ({ false, true }));
    m.killSplashScreen(); // a later first check without device leaves the window alone
    EXPECT_EQ (window.shown, std::vector<bool> ({ false, true }));
}

TEST_F (MainComponentTest, RegistrationsFollowTheirRecordedOrder)
{
    start();
    // The audio-driver services and the default-device manager join these lists when the system
    // audio is built; the order among the rest stands.
    EXPECT_EQ (wiring.take ("registry mic"), (Lines { "main", "micNameHandler" }));
    EXPECT_EQ (wiring.take ("registry studio"), (Lines { "main", "studioNameHandler" }));
    EXPECT_EQ (wiring.take ("registry headset"), (Lines { "main", "headsetNameHandler" }));
    EXPECT_EQ (wiring.take ("registry dongle"), (Lines { "main", "headsetNameHandler" }));
    EXPECT_EQ (wiring.take ("registry mix"), (Lines { "mixNameHandler", "main" }));
    EXPECT_EQ (wiring.take ("registry screen"), (Lines { "mixScreenNameHandler", "main" }));

    // The lists as they are registered, one after the other.
    Lines order;
    for (auto& [list, who] : wiring.lines)
        if (list.rfind ("registry ", 0) == 0 && (order.empty() || order.back() != list))
            order.push_back (list);
    EXPECT_EQ (order, (Lines { "registry mic", "registry studio", "registry headset", "registry dongle", "registry mix", "registry screen" }));

    // Name handlers: the bar for each family; the pages and the profiles list join when built,
    // in their places around it.
    for (auto family : { "mic", "studio", "headset", "mix", "screen" })
        EXPECT_EQ (wiring.take (std::string (family) + " list"), (Lines { "bar" })) << family;
    for (auto family : { "mic", "studio", "headset", "mix" })
        EXPECT_EQ (wiring.take (std::string (family) + " names"), (Lines { "bar" })) << family;
    EXPECT_EQ (wiring.take ("screen names"), (Lines { "mixScreenSettings", "bar" }));
}

TEST_F (MainComponentTest, MixingServicesJoinTheListsInTheirPlacesAndFollowTheManager)
{
    parts.withMixing = true;
    auto& main = start();
    auto& manager = *parts.mixingManager;
    auto& drawer = *parts.drawer;
    const Lines familyRow { "dllAndDeviceHandleManagement", "mixerAndDriverManagement", "main" };
    const auto row = [&familyRow] (Lines names) {
        names.insert (names.begin(), familyRow.begin(), familyRow.end());
        return names;
    };
    EXPECT_EQ (wiring.take ("registry mic"), row ({ "micNameHandler", "defaultDeviceResetThreadManager", "micLinkManagement" }));
    EXPECT_EQ (wiring.take ("registry studio"), row ({ "studioNameHandler", "defaultDeviceResetThreadManager", "studioLinkManagement" }));
    EXPECT_EQ (wiring.take ("registry headset"), row ({ "headsetNameHandler", "defaultDeviceResetThreadManager", "headsetLinkManagement" }));
    EXPECT_EQ (wiring.take ("registry dongle"), row ({ "headsetNameHandler", "defaultDeviceResetThreadManager", "headsetLinkManagement" }));
    EXPECT_EQ (wiring.take ("registry mix"), (Lines { "mixNameHandler", "main" }));
    EXPECT_EQ (wiring.take ("registry screen"), (Lines { "dllAndDeviceHandleManagement", "mixerAndDriverManagement", "mixScreenNameHandler", "defaultDeviceResetThreadManager", "main" }));
    Lines firstTen;
    for (size_t i = 0; i < 10; ++i)
        firstTen.push_back (wiring.lines[i].first + ": " + wiring.nameOf (wiring.lines[i].second));
    const Lines five { "registry mic", "registry screen", "registry studio", "registry headset", "registry dongle" };
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ (firstTen[i], five[i % 5] + ": " + (i < 5 ? "dllAndDeviceHandleManagement" : "mixerAndDriverManagement"))
            << "the record's five lists come first, then the manager's";
    // The manager keeps the main component's link-mixing member, filled once the registry exists.
    ASSERT_NE (parts.linkMixingAtCreation, nullptr);
    EXPECT_TRUE (parts.linkMixingWasEmpty);
    ASSERT_NE (*parts.linkMixingAtCreation, nullptr);
    EXPECT_TRUE ((*parts.linkMixingAtCreation)->getStudioSerialNumber().isEmpty());
    EXPECT_EQ (manager.listener, static_cast<IMixingDeviceListener*> (&main));
    EXPECT_EQ (manager.provider, static_cast<IWinUsbDeviceInterfaceProvider*> (main.getDeviceRegistry()));
    ASSERT_NE (manager.postponement, nullptr);
    EXPECT_FALSE (manager.postponement->shouldPostponeMixing()) << "the busy test asks the registry: no firmware update";
    EXPECT_EQ (main.getDefaultDeviceResetThreadManager(), parts.resetThreads.get());

    // Once per change; the profile list's visibility on every call.
    manager.change (HardwareType::Mic);
    manager.listener->mixerClockSourceDeviceUpdated();
    manager.change (HardwareType::None);
    manager.change (HardwareType::Mix);
    EXPECT_EQ (parts.resetThreads->changes, (std::vector<HardwareType> { HardwareType::Mic, HardwareType::None }));
    EXPECT_EQ (drawer.mixerListVisible, (std::vector<bool> { true, true, false, true }));
    manager.listener->mixerDeviceRemoved();
    EXPECT_FALSE (drawer.mixerListVisible.back());

    main.handleAppSuspend();
    main.handleAppResume();
    main.performPreAppCloseStepsForUpdate();
    EXPECT_EQ (manager.calls, (Lines { "suspended", "awake", "close missing dialog" }));
}

TEST_F (MainComponentTest, TheStudioThatClocksTheMixerReportsItsLinkToTheCoordinatorUntilAnotherDeviceMixesOrItGoes)
{
    parts.withMixing = true;
    auto& main = start();
    auto& manager = *parts.mixingManager;
    auto& coordinator = *parts.linkCoordinator;
    EXPECT_EQ (main.getStudioTwoPCLinkCoordinator(), &coordinator);

    const juce::String serial ("0000000054321");
    auto options = sim::SimStudio::defaults();
    options.serial = serial.toStdString();
    auto studio = std::make_shared<sim::SimStudio> (options);
    bus.plug (studio);
    auto* registry = main.getDeviceRegistry();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getStudioDeviceLinkCoordinationForSN (serial) != nullptr; }));
    auto* link = registry->getStudioDeviceLinkCoordinationForSN (serial);

    /** Half-second link polls until `count` payloads have reached the coordinator (false: not
        within ten polls). */
    const auto pollUntilPayloads = [&] (size_t count) {
        for (int poll = 0; poll < 10; ++poll)
        {
            if (test::runMessageLoopUntil ([&] { return coordinator.payloads.size() >= count; }, 50))
                return true;
            clock.advance (500);
        }
        return coordinator.payloads.size() >= count;
    };
    const sim::Bytes fromSecondComputer { 1, 2, 'A', 0 };

    // The Studio mixes: the coordinator gets its link, and the Studio polls it and reports to the
    // coordinator.
    manager.change (HardwareType::Studio, serial);
    EXPECT_EQ (coordinator.links, std::vector<IStudioDeviceLinkCoordination*> { link });
    studio->relay()->fromCompanion (fromSecondComputer);
    ASSERT_TRUE (pollUntilPayloads (1)) << studio->linkPolls() << " link polls";
    EXPECT_EQ (coordinator.payloads[0], fromSecondComputer);

    // A Mix changes nothing; a Mic takes the link away, and the Studio, still polling, reports no
    // more.
    manager.change (HardwareType::Mix);
    manager.change (HardwareType::Mic);
    EXPECT_EQ (coordinator.links, (std::vector<IStudioDeviceLinkCoordination*> { link, nullptr }));
    studio->relay()->fromCompanion (fromSecondComputer);
    const auto polls = studio->linkPolls();
    EXPECT_FALSE (pollUntilPayloads (2));
    EXPECT_GT (studio->linkPolls(), polls);

    // A Studio that is not connected gives no link; the one that goes takes its link along.
    manager.change (HardwareType::Studio, "0000000099999");
    manager.change (HardwareType::Studio, serial);
    EXPECT_EQ (coordinator.links, (std::vector<IStudioDeviceLinkCoordination*> { link, nullptr, nullptr, link }));
    bus.unplug (studio);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getStudioDeviceLinkCoordinationForSN (serial) == nullptr; }));
    EXPECT_EQ (coordinator.getDeviceLink(), nullptr);
}

TEST_F (MainComponentTest, TheDeviceThatClocksTheMixerMixesOnItsKindsHostAndTheOthersStop)
{
    parts.withMixing = parts.withMixerHosts = parts.withMixerContainer = true;
    auto& main = start();
    auto& manager = *parts.mixingManager;
    auto& log = parts.hostLog;
    ASSERT_EQ (main.getMicMixerContainer(), parts.mixerHosts[0].get());
    EXPECT_EQ (parts.hostArguments.clockSource, static_cast<IMixerClockSourceControl*> (&manager));
    EXPECT_EQ (parts.hostArguments.encoderActions, &main.getStudioEncoderActions());
    EXPECT_EQ (parts.hostArguments.nextCommandTarget, static_cast<INextApplicationCommandTarget*> (&main));

    struct Case
    {
        HardwareType type;
        const char* serial;
        Lines mixing;       // what the clock-source change asks of the hosts
        Lines mixerControl; // what the Mixer control asks then (showing tells the host, then the shell does)
        bool mixScreen = false;
    };
    const Case cases[] = {
        { HardwareType::Mic, "M1", { "mic enable M1", "mic profile", "mic init", "studio stop", "headset stop", "mic hotkeys", "mixing first mix no headphones" }, { "mic serial M1", "mic shown", "mic shown" } },
        { HardwareType::Studio, "S1", { "studio enable S1", "studio profile", "studio init", "studio link", "studio encoder", "mic stop", "headset stop", "mixing no headphones", "studio hotkeys", "mixing first mix no headphones", "studio no headphones" }, { "studio serial S1", "studio shown", "studio shown" } },
        { HardwareType::Headset, "H1", { "headset enable H1", "headset profile", "headset init", "studio stop", "mic stop", "headset hotkeys" }, { "headset serial H1", "headset shown", "headset shown" } },
        // A dongle without a paired headset mixes under its own serial.
        { HardwareType::Dongle, "D1", { "headset enable D1", "headset profile", "headset init", "studio stop", "mic stop", "headset hotkeys" }, { "headset serial D1", "headset shown", "headset shown" } },
        // Nothing mixes: with no Studio connected the first Mix page holds none.
        { HardwareType::None, "", { "studio stop", "mic stop", "headset stop", "mixing first mix no headphones" }, {} },
        // A Mix mixes on the mixing page: the hosts are left as they are.
        { HardwareType::Mix, "X1", {}, {} },
        // Beside a Mix Screen the mixing page mixes; for a Studio it also takes the two-computer
        // link, which goes back to the Studio's host once the Mix Screen has gone.
        { HardwareType::Mic, "M1", { "studio stop", "mic stop", "headset stop", "mixing enable", "mixing encoder", "mixing first mix no headphones" }, { "mixing shown", "mixing serial " }, true },
        { HardwareType::Studio, "S1", { "studio serial S1", "mixing link", "studio stop", "mic stop", "headset stop", "mixing enable", "mixing encoder", "mixing first mix no headphones", "mixing no headphones" }, { "mixing shown", "mixing serial S1" }, true },
        { HardwareType::MixScreen, "P1", { "studio stop", "mic stop", "headset stop", "mixing enable", "mixing encoder", "mixing first mix no headphones" }, { "mixing shown", "mixing serial P1" }, true },
        { HardwareType::Studio, "S1", { "studio enable S1", "studio profile", "studio init", "studio link", "studio encoder", "mic stop", "headset stop", "mixing no headphones", "studio hotkeys", "mixing first mix no headphones", "studio no headphones" }, { "studio serial S1", "studio shown", "studio shown" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.serial) + (c.mixScreen ? " beside a Mix Screen" : ""));
        log.clear();
        manager.mixScreen = c.mixScreen;
        manager.change (c.type, c.serial);
        EXPECT_EQ (log, c.mixing);
        if (c.mixerControl.empty())
            continue;
        log.clear();
        main.standAloneControlButtonPressed (StandAloneMixerButton::buttonName, true);
        EXPECT_EQ (log, c.mixerControl);
    }

    // A second report of the same change asks nothing of the hosts.
    manager.change (HardwareType::Mic, "M1");
    log.clear();
    manager.listener->mixerClockSourceDeviceUpdated();
    EXPECT_EQ (log, Lines {});

    // Before mixing is suspended for a kind, its host stops; the timers and a reconnection reach
    // the hosts that mix.
    struct Suspension
    {
        HardwareType type;
        Lines stopped;
    };
    for (const auto& c : { Suspension { HardwareType::Mic, { "mic stop" } }, Suspension { HardwareType::Studio, { "studio stop" } },
                           Suspension { HardwareType::Headset, { "headset stop" } }, Suspension { HardwareType::Dongle, { "headset stop" } },
                           Suspension { HardwareType::Mix, {} } })
    {
        log.clear();
        manager.listener->mixingAboutToBeSuspendedForHW (c.type);
        EXPECT_EQ (log, c.stopped) << (int) c.type;
    }
    manager.change (HardwareType::Studio, "S1");
    log.clear();
    main.stopAutoDeviceTimer();
    manager.listener->mixerDeviceReconnected();
    main.studioLinkChannelCountChanged();
    EXPECT_EQ (log, (Lines { "mic auto timer", "studio auto timer", "headset auto timer", "studio reapply", "studio link count" }));
    manager.change (HardwareType::Mic, "M1");
    log.clear();
    main.studioLinkChannelCountChanged();
    EXPECT_EQ (log, Lines {}) << "only while a Studio mixes";
}

TEST_F (MainComponentTest, TheDeviceListsGiveTheFirstMixPageAStudioOnlyWhileNothingClocksTheMixer)
{
    parts.withMixing = parts.withMixerContainer = true;
    auto& main = start();
    auto& manager = *parts.mixingManager;
    auto& log = parts.hostLog;
    log.clear();

    main.setNewConnectedMicStudioList ({});
    EXPECT_EQ (log, Lines { "mixing first mix no headphones" }) << "no Studio: none";

    // The registry's own list reaches the main component when the Studio is plugged in.
    const juce::String serial ("0000000054321");
    auto options = sim::SimStudio::defaults();
    options.serial = serial.toStdString();
    const auto studio = std::make_shared<sim::SimStudio> (options);
    bus.plug (studio);
    // (The list that first names it may come before the device answers: then still none.)
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! log.empty() && log.back() == "mixing first mix headphones"; }))
        << "waited for the Studio list";

    struct Case
    {
        const char* what;
        IMixerClockSourceControl::ClockSourceDevice clock;
        std::function<void()> list;
        Lines told;
    };
    const Case cases[] = {
        { "a Mix listed", {}, [&] { main.setNewConnectedMixList ({ "X1" }); }, { "mixing first mix headphones" } },
        { "the Mixes gone", {}, [&] { main.setNewConnectedMixList ({}); }, {} },
        { "a Studio clocks the mixer", { HardwareType::Studio, serial }, [&] { main.setNewConnectedMicStudioList ({ serial }); }, {} },
        { "a Mix listed while a Mic clocks", { HardwareType::Mic, "M1" }, [&] { main.setNewConnectedMixList ({ "X1" }); }, {} },
        // The clock source's device is no longer listed: the mixing page's view drops the Studio.
        { "the clocking Studio unlisted", { HardwareType::Studio, serial }, [&] { main.setNewConnectedMicStudioList ({}); }, { "mixing no headphones" } },
        { "the clocking Mic unlisted", { HardwareType::Mic, "M1" }, [&] { main.setNewConnectedMicrophoneList ({ "M2" }); }, { "mixing no headphones" } },
        { "another Mic unlisted", { HardwareType::Mic, "M1" }, [&] { main.setNewConnectedMicrophoneList ({ "M1" }); }, {} },
        // Mixing stops: the first Mix page takes the Studio again.
        { "mixing stops", { HardwareType::Mic, "M1" }, [&] { manager.change (HardwareType::None, ""); }, { "mixing first mix headphones" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        manager.clockSource = c.clock;
        log.clear();
        c.list();
        EXPECT_EQ (log, c.told);
    }

    // The last Studio unplugged: the first Mix page lets go of it rather than drive a departed device.
    manager.clockSource = {};
    log.clear();
    bus.unplug (studio);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! log.empty(); })) << "waited for the empty Studio list";
    EXPECT_EQ (log.back(), "mixing first mix no headphones");
}

TEST_F (MainComponentTest, TheStudiosMixerPageLetsGoOfItsStudioOnceTheStudioIsUnlisted)
{
    parts.withMixing = parts.withMixerHosts = true;
    auto& main = start();
    auto& studio = *parts.mixerHosts[1];
    auto& log = parts.hostLog;

    main.setNewConnectedMicStudioList ({ "S2" });
    studio.enableMixing ("S1");
    log.clear();
    main.setNewConnectedMicStudioList ({ "S1", "S2" });
    EXPECT_EQ (log, Lines {}) << "its Studio still listed";
    main.setNewConnectedMicStudioList ({ "S2" });
    EXPECT_EQ (log, Lines { "studio no headphones" });
    studio.stopMixing();
    log.clear();
    main.setNewConnectedMicStudioList ({});
    EXPECT_EQ (log, Lines {}) << "no page, nothing to let go";
}

TEST_F (MainComponentTest, TheHotkeyChainRunsThroughTheMixerPageHostsBeforeTheDrawer)
{
    parts.withMixing = parts.withMixerHosts = true;
    auto& main = start();
    auto& [mic, studio, headset] = parts.mixerHosts;
    auto* drawer = static_cast<juce::ApplicationCommandTarget*> (parts.drawer);

    EXPECT_EQ (main.getNextCommandTarget(), drawer) << "no host has a page";
    studio->hasPage = true;
    EXPECT_EQ (main.getNextCommandTarget(), &studio->page);
    EXPECT_EQ (main.getNextApplicationCommandTarget (mic.get()), &studio->page) << "after the Mic's host, the Studio's";
    EXPECT_EQ (main.getNextApplicationCommandTarget (studio.get()), drawer) << "the Headset's host has no page";
    headset->hasPage = true;
    EXPECT_EQ (main.getNextApplicationCommandTarget (studio.get()), &headset->page);
    EXPECT_EQ (main.getNextApplicationCommandTarget (headset.get()), drawer);
    EXPECT_EQ (main.getNextApplicationCommandTarget (drawer), nullptr) << "the end of the chain";
}

TEST_F (MainComponentTest, TheMixerControlWithNothingMixingOffersToEnableMixingOnceTheFirstCheckIsDone)
{
    parts.withMixing = true;
    auto& main = start();
    auto& manager = *parts.mixingManager;
    const auto mixerControl = [&] { main.standAloneControlButtonPressed (StandAloneMixerButton::buttonName, true); };

    mixerControl();
    EXPECT_EQ (main.getEnableMixingDialogWindow(), nullptr) << "no dialog before the first check";

    manager.firstCheckDone = true;
    struct Case
    {
        int mainHeight, w, h;
    };
    for (auto c : { Case { 700, 525, 175 }, Case { 1000, 600, 200 }, Case { 500, 525, 175 } })
    {
        main.setSize (1400, c.mainHeight);
        mixerControl();
        auto* window = main.getEnableMixingDialogWindow();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "OLVEX Mixing Suite");
        EXPECT_EQ (window->getWidth(), c.w) << c.mainHeight;
        EXPECT_EQ (window->getHeight(), c.h) << c.mainHeight;
        EXPECT_TRUE (window->isOnDesktop());
    }
    auto* content = dynamic_cast<EnableMixingDialogContent*> (main.getEnableMixingDialogWindow()->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->enableButton.getButtonText(), "Enable");
    EXPECT_EQ (content->learnMoreButton.getButtonText(), "Learn More");
    EXPECT_EQ (content->enableButton.getTooltip(), "Enable the OLVEX mixing suite");
    EXPECT_EQ (content->line1.getText(), "Do you want to enable the OLVEX Mixing Suite?");
    test::saveSnapshot (test::renderComponent (*content, content->getWidth(), content->getHeight()), "shell_enable_mixing_dialog");

    content->enableButton.triggerClick();
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return ! manager.calls.empty(); })) << "waited for the click";
    EXPECT_EQ (manager.calls, (Lines { "enable" }));
    EXPECT_FALSE (main.getEnableMixingDialogWindow()->isOnDesktop()) << "Enable takes the window away; the Mixer control opens again";
}

TEST_F (MainComponentTest, SplashClosesOnceTheDeviceCountHasSettledOrAtTheLatestAfterFifteenSeconds)
{
    plugMic ("0000000012345");
    auto& m = start();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m.isFirstHardwareCheckDone(); }));
    EXPECT_FALSE (m.isStartUpComplete());

    // The count is first seen on the next tick; it must then stay for 2500 ms.
    const auto from = clock.nowMs();
    ASSERT_TRUE (advanceUntil ([&] { return m.isStartUpComplete(); }, 3000));
    const auto took = clock.nowMs() - from;
    EXPECT_GE (took, 2500);
    EXPECT_LE (took, 2500 + 2 * MainComponent::splashTimerMs);
    EXPECT_EQ (m.getSplashScreen(), nullptr);
    EXPECT_TRUE (OlvexLog::logFileAt (0).loadFileAsString().contains ("boot: devices settled: 1 connected: "));
    const auto log = OlvexLog::logFileAt (0).loadFileAsString();
    EXPECT_LT (log.indexOf ("first hardware check: mixer and driver setup"), log.indexOf ("first hardware check: device profiles"));
    EXPECT_LT (log.indexOf ("first hardware check: device profiles"), log.indexOf ("first hardware check: button bar"));
}

TEST_F (MainComponentTest, SplashClosesAtTheLatestFifteenSecondsAfterItAppeared)
{
    parts.gate.hold = true;
    auto& m = start();
    test::pumpMessageLoop (50);
    const auto from = clock.nowMs();
    EXPECT_FALSE (advanceUntil ([&] { return m.isStartUpComplete(); }, 14850));
    ASSERT_TRUE (advanceUntil ([&] { return m.isStartUpComplete(); }, 300));
    EXPECT_GE (clock.nowMs() - from, 15000);
    EXPECT_EQ (window.shown, std::vector<bool> ({ false, true }));
}
