// The main component with devices on the simulated bus: its bar, pages, mixing hosts and drawer.
#include "MainComponentFixture.h"

// Plugs real simulated devices instead of feeding the bar by hand, so the whole path is exercised:
// bus, registry, name handlers, bar, and from a click on to the page and the remembered settings.
TEST_F (MainComponentTest, TheBarListsSimulatedDevicesAndAClickOpensTheirPageAndIsRemembered)
{
    auto& m = start();
    m.setSize (1400, 750);
    // The wait comes before any click because a selection made before start-up has completed is
    // not written to the settings.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m.isStartUpComplete(); }));
    plugMic ("0000000012345");
    plugMix ("0000000000071");
    // The Mix is read on its poll, which runs on the test clock.
    const bool listed = test::runMessageLoopUntil ([&] {
        // The predicate moves the clock itself, so each evaluation gives the Mix another poll
        // interval while the message loop runs in between.
        clock.advance (OlvexMixWinUsbDevice::pollIntervalMs);
        return m.getButtonBar()->getHardwareControls().size() == 2;
    });
    // The message counts the entries at each stage, registry, name handlers and bar, so a failure
    // shows how far the devices got.
    ASSERT_TRUE (listed) << m.getButtonBar()->getHardwareControls().size() << " entries, " << parts.mic->map.size() << " mics, "
                         << parts.mix->map.size() << " mixes, " << parts.registry->getConnectedDeviceCount() << " devices";

    auto* mic = m.getButtonBar()->findControl ("0000000012345");
    ASSERT_NE (mic, nullptr);
    // triggerClick only posts the click, so the messages have to be flushed before its effects can
    // be checked.
    mic->getDeviceButton().triggerClick();
    test::flushMessages();
    EXPECT_EQ (m.getButtonBar()->getSelectedSerialNumber(), "0000000012345");
    // The Mic's pages come with their own floor: the welcome page stands in for them.
    EXPECT_TRUE (m.getWelcomeLanding()->isVisible());
    EXPECT_EQ (SettingsFile::getString ("lastActiveSN"), "0000000012345");
    EXPECT_EQ (SettingsFile::getString ("lastActiveDeviceType"), "mic");
    // Compared with the page the control itself reports, so the test does not depend on which page
    // a Mic opens with.
    EXPECT_EQ (SettingsFile::getString ("lastActiveControl"), mic->getSelectedPageId());

    test::saveSnapshot (test::renderComponent (m, 1400, 750), "main_component_devices");

    // The second click must overwrite what the first one stored: the device type goes from "mic"
    // to "mix".
    m.getButtonBar()->findControl ("0000000000071")->getDeviceButton().triggerClick();
    test::flushMessages();
    EXPECT_EQ (SettingsFile::getString ("lastActiveDeviceType"), "mix");
}

// Runs the component twice on the same settings, first with a remembered page that needs no
// device, then with a page of a particular Mic.
TEST_F (MainComponentTest, TheFirstHardwareCheckRestoresTheRememberedSelection)
{
    // The settings page, with no device.
    SettingsFile::set ("lastActiveControl", "standAloneSettingsButton");
    // A pointer, not a reference, because the second start() below creates another component and m
    // has to be pointed at it.
    auto* m = &start();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m->isStartUpComplete(); }));
    EXPECT_TRUE (m->getSystemSettingsContainer()->isVisible());
    EXPECT_FALSE (m->getWelcomeLanding()->isVisible());
    // The destructor writes the current selection once start-up has completed. It must run before
    // the keys below are set, or it would overwrite them. start() alone is not enough, as it
    // builds the new component before it lets go of the old one.
    main.reset();

    // A page of a Mic that is plugged in again.
    SettingsFile::set ("lastActiveSN", "0000000012345");
    SettingsFile::set ("lastActiveControl", "lighting");
    SettingsFile::set ("lastActiveDeviceType", "mic");
    plugMic ("0000000012345");
    m = &start();
    // Two waits: the hardware check arrives through the message loop, while the rest of the
    // start-up is driven by stepping the test clock.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m->isFirstHardwareCheckDone(); }));
    ASSERT_TRUE (advanceUntil ([&] { return m->isStartUpComplete(); }, 3000));
    EXPECT_EQ (m->getButtonBar()->getSelectedSerialNumber(), "0000000012345");
    auto* mic = m->getButtonBar()->findControl ("0000000012345");
    ASSERT_NE (mic, nullptr);
    // The page id comes from "lastActiveControl" and the device from "lastActiveSN"; both have to
    // be restored, not just the selection of the Mic with some page of its own.
    EXPECT_EQ (mic->getSelectedPageId(), "lighting");
    EXPECT_FALSE (m->getSystemSettingsContainer()->isVisible());
}

TEST_F (MainComponentTest, SelectionKeysAreWrittenOnlyOnceStartUpCompleted)
{
    // Values that nothing in this test could produce by itself, as no device is plugged in. If
    // they are still there afterwards, nothing has written to the keys.
    SettingsFile::set ("lastActiveSN", "KEPT");
    SettingsFile::set ("lastActiveDeviceType", "studio");
    // With the gate held the main component never hears of the first hardware check, so it is
    // still starting up when it is destroyed.
    parts.gate.hold = true;
    start();
    // Calls the bar's callback directly, as if the settings button had been switched on during the
    // splash; this must not reach the settings.
    main->standAloneControlButtonPressed (StandAloneSettingsButton::buttonName, true);
    main.reset(); // quit during the splash
    EXPECT_EQ (SettingsFile::getString ("lastActiveSN"), "KEPT");
    EXPECT_EQ (SettingsFile::getString ("lastActiveDeviceType"), "studio");

    // After start-up the destructor writes; an empty selection is no device kind, not the Mix
    // Screen that no one has.
    parts.gate.hold = false;
    auto& m = start();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m.isStartUpComplete(); }));
    // dontSendNotification turns the button on without its click handling. What is found in the
    // settings afterwards was therefore written by the destructor, which reads the button's state.
    m.getButtonBar()->getStandAloneSettings().getButton().setToggleState (true, juce::dontSendNotification);
    main.reset();
    // The kept serial is now replaced by an empty one, because the settings button is selected and
    // no device is.
    EXPECT_EQ (SettingsFile::getString ("lastActiveSN"), "");
    EXPECT_EQ (SettingsFile::getString ("lastActiveControl"), "standAloneSettingsButton");
    EXPECT_EQ (SettingsFile::getString ("lastActiveDeviceType"), "");
}

// Fixes the order of destruction: the drawer's save must already find the new selection in the
// settings, and the drawer must be gone before the registry is.
TEST_F (MainComponentTest, TeardownWritesTheSelectionThenTheProfileListThenReleasesTheDrawerBeforeTheRegistry)
{
    auto& m = start();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m.isStartUpComplete(); }));
    m.getButtonBar()->getStandAloneSettings().getButton().setToggleState (true, juce::dontSendNotification);
    wiring.teardown.clear();
    main.reset();
    // The first line quotes "lastActiveControl" as it was at the moment the list was saved.
    // Finding the settings button there proves that the selection was written first.
    EXPECT_EQ (wiring.teardown, (Lines { "profile list saved after \"standAloneSettingsButton\"", "drawer released", "registry released" }));
}

TEST_F (MainComponentTest, LayoutFollowsTheWindowSize)
{
    // The bar, the drawer panel and its tab scale with the window width, while the toolbar keeps
    // its 27 pixels. In both rows the panel is four times as wide as the bar: 4 * 73 = 292 and 4 *
    // 58 = 232.
    struct Case { int w, h, bar, panel, tab; };
    for (auto c : { Case { 1280, 800, 73, 292, 26 }, Case { 1000, 800, 58, 232, 21 } })
    {
        auto& m = start();
        m.setSize (c.w, c.h);
        EXPECT_EQ (m.getToolbar()->getBounds(), juce::Rectangle<int> (0, 0, c.w, 27));
        EXPECT_EQ (m.getButtonBar()->getBounds(), juce::Rectangle<int> (0, 27, c.bar, c.h - 27));
        // The pages take what the toolbar and bar leave. For 1280 x 800 that is x 73, y 27, width
        // 1280 - 73 = 1207 and height 800 - 27 = 773.
        EXPECT_EQ (m.getPageArea()->getBounds(), juce::Rectangle<int> (c.bar, 27, c.w - c.bar, c.h - 27));
        auto& drawer = parts.drawer->panel;
        EXPECT_EQ (drawer.getPanelWidth(), c.panel) << c.w;
        EXPECT_EQ (m.getProfileDrawerTab()->getWidth(), c.tab) << c.w;
        // The tab overlaps the drawer's left edge by two pixels.
        EXPECT_EQ (m.getProfileDrawerTab()->getRight(), drawer.getX() + 2);
        // The drawer starts locked open: the pages leave its width.
        ASSERT_TRUE (drawer.isPanelShowing());
        // Lets timers and posted messages run before the page width is read, since the drawer's
        // share is taken off it.
        clock.advance (1000);
        test::pumpMessageLoop (20);
        // The page never gets narrower than minimumPageWidth, even when the drawer leaves less
        // than that.
        EXPECT_EQ (m.getWelcomeLanding()->getWidth(), juce::jmax (m.getPageArea()->getWidth() - drawer.getWidth(), MainComponent::minimumPageWidth)) << c.w;
        // Destroys this component before the next round, so that two of them never exist at once.
        main.reset();
    }

    auto& m = start();
    // A window lower than the toolbar: 20 - 27 would be -7, so the toolbar shrinks to 20 and the
    // bar and pages get a height of 0 instead of a negative one.
    m.setSize (1400, 20);
    EXPECT_EQ (m.getToolbar()->getHeight(), 20);
    EXPECT_EQ (m.getButtonBar()->getHeight(), 0);
    EXPECT_EQ (m.getPageArea()->getHeight(), 0);
}

// The lock has two controls, the toolbar button and the drawer's tab, and one stored key. Changing
// either control must move the other one and the key.
TEST_F (MainComponentTest, TheToolbarButtonAndTheTabKeepTheDrawerLockInStep)
{
    // Deliberately beyond the tab's range: the position read back below is limited to 0.95.
    SettingsFile::set ("profilesTabPos", 1.0);
    auto& m = start();
    auto* button = profilesButton (m);
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->getToggleState()) << "first run: open";
    EXPECT_TRUE (m.getProfileDrawerTab()->isLockedOpen());
    EXPECT_FLOAT_EQ (m.getProfileDrawerTab()->getTabPosition(), 0.95f);
    EXPECT_EQ (button->getTooltip(), "Lock profile window");

    button->triggerClick();
    test::flushMessages();
    EXPECT_FALSE (m.getProfileDrawerTab()->isLockedOpen());
    // The default passed here is the opposite of the expected value, so a key that was never
    // written would fail the check. The later reads do the same.
    EXPECT_FALSE (SettingsFile::getBool ("profilesDrawerOpen", true));
    button->triggerClick();
    test::flushMessages();
    EXPECT_TRUE (SettingsFile::getBool ("profilesDrawerOpen", false));

    // Unlocking from the tab turns the button off without its click.
    m.getProfileDrawerTab()->setLockedOpen (false);
    // The test calls the tab's callback itself after changing the tab's state, which covers the
    // way back from the tab to the button and the settings.
    m.getProfileDrawerTab()->onLockChanged (false);
    EXPECT_FALSE (button->getToggleState());
    EXPECT_FALSE (SettingsFile::getBool ("profilesDrawerOpen", true));
}

// A wake resets the registry's lists at once and leaves the resume for later. Each new sleep or
// wake cancels the resume that is still pending.
TEST_F (MainComponentTest, AWakeResumesSixSecondsLaterUnlessAnotherSleepOrWakeCameInBetween)
{
    auto& m = start();
    auto& power = wiring.power;

    m.handleAppResume();
    clock.advance (3000);
    m.handleAppSuspend();
    // By now 13 s have passed since the wake, well beyond the delay, and still only the reset and
    // the sleep are recorded.
    clock.advance (10000);
    EXPECT_EQ (power, (Lines { "reset lists", "suspend" })) << "the sleep cancelled the wake's resume";

    power.clear();
    m.handleAppResume();
    clock.advance (2000);
    m.handleAppResume();
    // 2000 + 4001 = 6001 ms after the first wake but only 4001 ms after the second, so a resume
    // here would mean that the first one had not been cancelled.
    clock.advance (4000 + 1); // 6 s after the first wake
    EXPECT_EQ (power, (Lines { "reset lists", "reset lists" }));
    clock.advance (2000); // 6 s after the second
    EXPECT_EQ (power, (Lines { "reset lists", "reset lists", "resume" }));
    // A pending resume must fire once: ten more seconds add nothing to the three lines.
    clock.advance (10000);
    EXPECT_EQ (power.size(), 3u);

    // Leaves a resume pending while the component is destroyed. The record belongs to the fixture,
    // so it can still be read afterwards.
    m.handleAppResume();
    main.reset();
    clock.advance (7000); // the component is gone: the step does nothing
    EXPECT_EQ (power, (Lines { "reset lists", "reset lists", "resume", "reset lists" }));
}

TEST_F (MainComponentTest, TheDisplayPageGetsTheDimmerTheStartUpAndTheResume)
{
    // Has to be set before start(), because the parts are asked for the page and its dimmer while
    // the component is built.
    parts.withDisplay = true;
    auto& m = start();
    ASSERT_EQ (m.getDisplaySettingsPage(), parts.display.get());
    EXPECT_EQ (parts.displayDimmer, parts.screenDimmer) << "the page is made on the shell's dimmer";
    EXPECT_EQ (parts.display->getParentComponent(), m.getPageHolder());
    EXPECT_FALSE (parts.display->isVisible());
    // The cast picks the registry's provider interface, which is the pointer the page was handed.
    EXPECT_EQ (parts.display->access, static_cast<IWinUsbDeviceInterfaceProvider*> (m.getDeviceRegistry()));

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m.isStartUpComplete(); }));
    EXPECT_EQ (parts.display->calls, (Lines { "start-up complete" }));
    // The start-up has already closed the splash once; closing it again must not tell the page a
    // second time.
    m.killSplashScreen();
    EXPECT_EQ (parts.display->calls.size(), 1u) << "only the first close completes the start-up";

    m.handleAppResume();
    // One millisecond short of the delay nothing may happen yet; the next millisecond brings the
    // restart.
    clock.advance (MainComponent::resumeDelayMs - 1);
    EXPECT_EQ (parts.display->calls.size(), 1u);
    clock.advance (1);
    EXPECT_EQ (parts.display->calls, (Lines { "start-up complete", "restart renderers" }));
}

// The search for a command's handler goes from the main component to the drawer and ends there.
// Without targets in the drawer it ends at once, and the main component performs nothing itself.
TEST_F (MainComponentTest, HotkeySearchPassesAlongToTheDrawer)
{
    auto& m = start();
    EXPECT_EQ (m.getNextCommandTarget(), static_cast<juce::ApplicationCommandTarget*> (parts.drawer));
    // Asking onward from the drawer gives null, which keeps the search from going round in
    // circles.
    EXPECT_EQ (m.getNextApplicationCommandTarget (parts.drawer), nullptr);
    parts.drawer->hasTargets = false;
    EXPECT_EQ (m.getNextCommandTarget(), nullptr);
    juce::ApplicationCommandTarget::InvocationInfo info (1);
    EXPECT_FALSE (m.perform (info));
}

// No device is plugged in, so the settings page and the welcome page take turns in the same place
// as the gear is switched on and off.
TEST_F (MainComponentTest, TheGearOpensTheApplicationSettingsPageInPlaceOfTheWelcomePage)
{
    auto& m = start();
    m.setSize (1400, 750);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return m.isStartUpComplete(); }));
    auto* settings = m.getSystemSettingsContainer();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getParentComponent(), m.getPageHolder());
    EXPECT_FALSE (settings->isVisible());
    EXPECT_FALSE (m.getMixScreenSettingsContainer()->isVisible());
    EXPECT_EQ (m.getMixScreenSettingsContainer()->getName(), "OLVEXMixScreensettings");
    EXPECT_EQ (settings->getSettingsPage().getAppUpdateCoordinator(), m.getAppUpdateCoordinator());

    m.getButtonBar()->getStandAloneSettings().getButton().triggerClick();
    test::flushMessages();
    EXPECT_TRUE (settings->isVisible());
    EXPECT_FALSE (m.getWelcomeLanding()->isVisible());
    EXPECT_EQ (settings->getBounds(), m.getWelcomeLanding()->getBounds());
    EXPECT_EQ (SettingsFile::getString ("lastActiveControl"), "standAloneSettingsButton");
    test::saveSnapshot (test::renderComponent (m, 1400, 750), "main_component_settings");

    // A second click switches the gear off again, and with nothing else selected the welcome page
    // returns.
    m.getButtonBar()->getStandAloneSettings().getButton().triggerClick();
    test::flushMessages();
    EXPECT_FALSE (settings->isVisible());
    EXPECT_TRUE (m.getWelcomeLanding()->isVisible());
}

// Follows the three settings pages through their whole life in the shell: what they are given when
// made, who is registered with whom, what the bar tells them, and which of them is shown.
TEST_F (MainComponentTest, TheDeviceSettingsPagesTakeTheirPlacesWithTheirViewersListenersAndRegistry)
{
    parts.withSettingsPages = true;
    // Needed for the mixer state compared below: without it there would be no mixing manager to
    // hand to the pages.
    parts.withMixing = true;
    auto& m = start();
    m.setSize (1400, 750);
    auto& micPage = *parts.settingsPages[0];
    auto& studioPage = *parts.settingsPages[1];
    auto& headsetPage = *parts.settingsPages[2];
    EXPECT_EQ (m.getMicSettingsContainer(), &micPage);
    EXPECT_EQ (m.getStudioSettingsContainer(), &studioPage);
    EXPECT_EQ (m.getHeadsetSettingsContainer(), &headsetPage);
    EXPECT_EQ (parts.settingsArguments.lookAndFeel, m.getCustomLookAndFeel());
    EXPECT_EQ (parts.settingsArguments.mixerState, static_cast<IMicAndStudioMixerStateControl*> (parts.mixingManager.get()));

    for (auto& page : parts.settingsPages)
    {
        SCOPED_TRACE (page->getName());
        EXPECT_EQ (page->getParentComponent(), m.getPageHolder());
        EXPECT_FALSE (page->isVisible());
        EXPECT_EQ (page->access, static_cast<IWinUsbDeviceInterfaceProvider*> (m.getDeviceRegistry()));
        EXPECT_EQ (page->names.mic, parts.mic);
        EXPECT_EQ (page->names.studio, parts.studio);
        EXPECT_EQ (page->names.headset, parts.headset);
    }
    // Only the Studio's page has driver profiles to report, and the main component is its sole
    // listener here.
    EXPECT_EQ (studioPage.driverListeners, (std::vector<IMicStudioDriverProfileChangeListener*> { &m })) << "the main component first";
    EXPECT_TRUE (micPage.driverListeners.empty());

    // Each page hears renames before the bar.
    EXPECT_EQ (wiring.take ("mic names"), (Lines { "micSettings", "bar" }));
    EXPECT_EQ (wiring.take ("studio names"), (Lines { "studioSettings", "bar" }));
    EXPECT_EQ (wiring.take ("headset names"), (Lines { "headsetSettings", "bar" }));

    // The bar tells each family's page which device was picked; a dongle without its headset
    // comes under its own serial with no name.
    auto& bar = *m.getButtonBar();
    // The lists go straight into the bar, past the name handlers, so serials and names can be
    // chosen freely and no simulated device is needed.
    bar.UpdateMicrophoneControls ({ { "M", "Desk Mic" } });
    bar.UpdateMicStudioControls ({ { "T", "Studio" } });
    bar.UpdateHeadsetControls ({ { "H", "Headset" } });
    bar.dongleWithoutHeadsetConnected ("D");
    // The pages note each call as "serial|name". The dongle D therefore gives "D|", and it lands
    // on the headset page because dongles have no page of their own.
    for (auto [serial, page, expected] : { std::tuple { "M", &micPage, "M|Desk Mic" }, { "T", &studioPage, "T|Studio" }, { "H", &headsetPage, "H|Headset" }, { "D", &headsetPage, "D|" } })
    {
        page->shown.clear();
        bar.findControl (serial)->getDeviceButton().triggerClick();
        test::flushMessages();
        // Without this check the loop below would pass even if the page had been told nothing.
        EXPECT_FALSE (page->shown.empty()) << serial;
        for (auto& seen : page->shown)
            EXPECT_EQ (seen, expected);
    }

    // Choosing a page in the bar shows it alone.
    struct Case
    {
        const char* pageId;
        const char* serial;
        HardwareType type;
        FakeSettingsPage* shown;
    };
    // A dongle shares the headset's settings page. Its audio page has no headset to show, so in
    // the last case all three pages stay hidden and the dongle notice appears.
    for (auto c : { Case { "mic settings", "M", HardwareType::Mic, &micPage }, Case { "StudioSettings", "T", HardwareType::Studio, &studioPage },
                    Case { "headset settings", "H", HardwareType::Headset, &headsetPage },
                    Case { "headset settings", "D", HardwareType::Dongle, &headsetPage }, Case { "headsetAudioComponent", "D", HardwareType::Dongle, nullptr } })
    {
        SCOPED_TRACE (juce::String (c.pageId) + " of " + c.serial);
        m.HardwareControlButtonPressed (c.pageId, c.serial, c.type);
        for (auto& page : parts.settingsPages)
            EXPECT_EQ (page->isVisible(), page.get() == c.shown) << page->getName();
        EXPECT_EQ (m.getDongleNotice()->isVisible(), c.shown == nullptr);
        if (c.shown != nullptr)
        {
            EXPECT_EQ (c.shown->getPosition(), juce::Point<int>());
            EXPECT_EQ (c.shown->getHeight(), m.getPageArea()->getHeight());
        }
    }
}

// Checks which of the four pages shows for a page id, and which containers are asked at all. A
// container's answer decides whether its page is shown.
TEST_F (MainComponentTest, TheHeadphoneAndHeadsetPagesShowForTheirIdsAndHideWithTheirFamilies)
{
    parts.withHeadphonePages = true;
    parts.withMixing = true;
    parts.withSettingsPages = true;
    auto& m = start();
    auto& log = parts.headphoneLog;
    EXPECT_EQ (parts.headphoneArguments.registry, static_cast<IWinUsbDeviceInterfaceProvider*> (m.getDeviceRegistry()));
    EXPECT_EQ (parts.headphoneArguments.lookAndFeel, m.getCustomLookAndFeel());
    EXPECT_NE (parts.headphoneArguments.headsetAudioDevices, nullptr) << "the headset's audio links";
    auto* micPhones = m.getMicHeadphoneContainer();
    auto* studioPhones = m.getStudioHeadphoneContainer();
    auto* headset = m.getHeadsetContainer();
    auto* headsetPhones = m.getHeadsetHeadphoneContainer();
    for (auto* page : std::initializer_list<juce::Component*> { micPhones, studioPhones, headset, headsetPhones })
    {
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->getParentComponent(), m.getPageHolder());
        EXPECT_FALSE (page->isVisible());
        // JUCE looks up the parent chain when a component has no look of its own, so this holds
        // whether the look was set on the page or inherited.
        EXPECT_EQ (&page->getLookAndFeel(), static_cast<juce::LookAndFeel*> (m.getCustomLookAndFeel()));
    }
    m.setSize (1400, 750);
    for (auto* page : std::initializer_list<juce::Component*> { micPhones, studioPhones, headset, headsetPhones })
        EXPECT_EQ (page->getBounds(), m.getWelcomeLanding()->getBounds()) << "laid out as every page";

    struct Case
    {
        const char* pageId;
        HardwareType type;
        const char* serial;
        juce::Component* shown; // null: none of the four
        Lines calls;
    };
    // The order of the rows matters, as each one also has to hide what the row before it showed.
    // "mic settings" still asks the Mic container, which refuses an id that is not its own. The
    // serial "none" is refused by the fake, so that page stays hidden. The Mic page comes back in
    // the row before the last to give the Mix something to hide.
    const Case cases[] = {
        { "micHeadphones", HardwareType::Mic, "M1", micPhones, { "mic show micHeadphones M1" } },
        { "mic settings", HardwareType::Mic, "M1", nullptr, { "mic show mic settings M1" } },
        { "studioHeadphones", HardwareType::Studio, "S1", studioPhones, { "studio show studioHeadphones S1" } },
        { "StudioSettings", HardwareType::Studio, "S1", nullptr, { "studio show StudioSettings S1" } },
        { "headsetAudioComponent", HardwareType::Headset, "H1", headset, { "headset show H1" } },
        { "headsetHeadphones", HardwareType::Headset, "H1", headsetPhones, { "headphones show H1" } },
        { "headsetHeadphones", HardwareType::Headset, "none", nullptr, { "headphones show none" } }, // no headset: the list's pages
        { "headset settings", HardwareType::Headset, "H1", nullptr, {} },
        { "micHeadphones", HardwareType::Mic, "M1", micPhones, { "mic show micHeadphones M1" } },
        { "mixerAssignments", HardwareType::Mix, "X1", nullptr, {} }, // another family hides them all
    };
    for (const auto& c : cases)
    {
        m.HardwareControlButtonPressed (c.pageId, c.serial, c.type);
        // take() empties the log, so each row is compared with its own calls only.
        EXPECT_EQ (log.take(), c.calls) << c.pageId << " " << c.serial;
        for (auto* page : std::initializer_list<juce::Component*> { micPhones, studioPhones, headset, headsetPhones })
            EXPECT_EQ (page->isVisible(), page == c.shown) << c.pageId << " " << c.serial << ": " << wiring.nameOf (dynamic_cast<const void*> (page));
        if (c.type == HardwareType::Headset)
        {
            EXPECT_EQ (m.getHeadsetSettingsContainer()->isVisible(), juce::String (c.pageId) == "headset settings") << c.pageId;
        }
    }
}

TEST_F (MainComponentTest, TheHeadphoneAndHeadsetPagesHearListsDongleUsageProfilesAndThePower)
{
    parts.withHeadphonePages = true;
    auto& m = start();
    auto& log = parts.headphoneLog;
    // Drops whatever was logged while the component was built.
    log.take();

    // Each family's audio page before its headphone page, after the display page when there is one.
    EXPECT_EQ (wiring.take ("device profiles"),
               (Lines { "micHeadphoneContainer", "studioHeadphoneContainer", "headsetContainer", "headsetHeadphoneContainer" }));

    m.setNewConnectedMicrophoneList ({ "M1", "M2" });
    m.setNewConnectedMicStudioList ({ "S1" });
    m.setNewConnectedHeadsetList ({ "H1", "H2" });
    // D1 carries H2, which is already there by cable, D2 adds H3, and D3 has no headset. H1,H2
    // therefore grows to H1,H2,H3, without a second H2 and without an empty serial.
    m.setNewConnectedDongleList ({ { "D1", "H2" }, { "D2", "H3" }, { "D3", "" } });
    EXPECT_EQ (log.take(), (Lines { "mic list M1,M2", "studio list S1", "headset list H1,H2", "headset list H1,H2,H3" }))
        << "the headset page hears the cabled headsets, then those behind dongles, once each";

    // Enters at the registry, so this also covers the way from there through the main component to
    // both headset pages.
    parts.registry->dongleUsageEventOccurred ("D1");
    EXPECT_EQ (log.take(), (Lines { "headset dongle D1", "headphones dongle D1" }));

    // The sleep is passed on at once, the resume only after the same delay as the registry's.
    m.handleAppSuspend();
    EXPECT_EQ (log.take(), (Lines { "headset suspend" }));
    m.handleAppResume();
    clock.advance (MainComponent::resumeDelayMs - 1);
    EXPECT_TRUE (log.take().empty());
    clock.advance (1);
    EXPECT_EQ (log.take(), (Lines { "headset resume" }));
}
