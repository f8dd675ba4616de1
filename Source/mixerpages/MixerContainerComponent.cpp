/*
 * Keeps a mixer page and a source panel for each connected Mix, keyed by serial number, and at
 * most one page with a routing panel for the Mix Screen. Device, profile, sleep and link events
 * arrive here and are passed on to the pages they concern. A page is built first and its panel
 * round it; then come the screen renderer and the device interface, and the page is started only
 * after both are stored. Pages and panels point at each other, so the order of building and
 * release matters. They share one name list, one app assignment manager and one output
 * coordinator.
 */
#include "MixerContainerComponent.h"

#include "systemaudio/MacAppDeviceAssignments.h"
#include "systemaudio/MacDriverSettings.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"

// Splits the height into units of a 23rd, plus half a pixel, and rounds both results to the
// nearest pixel. A height of 690 gives a unit of 30.5, so the results are 404 and 488.
MixerContainerComponent::Layout MixerContainerComponent::Layout::of (int height) noexcept
{
    const float u = (float) height / 23.0f + 0.5f;
    return { (int) (13.25f * u + 0.5f), (int) (16.0f * u + 0.5f) };
}

MixerContainerComponent::MixerContainerComponent (Services services)
    : MIXComponentBase (pageId), screenDimmer (std::move (services.screenDimmer)),
      defaultDeviceThread (std::move (services.defaultDeviceThread)),
      deviceHandleManagement (std::move (services.deviceHandleManagement)), clockSourceControl (services.clockSourceControl),
      commandRegistry (services.commandRegistry), look (services.look)
{
    // These objects are made once and shared by the pages and panels, so they must exist before
    // the first device arrives. The manager takes the name list and the system audio object, hence
    // its place at the end.
    sourceNames = std::make_shared<SourceNameList>();
    outputAssignmentCoordinator = std::make_shared<MixOutputDeviceAssignmentCoordinator>();
    systemAudio = std::make_shared<SystemAudioControl>();
    // Mix Screen is only the starting type; enableMixingForMixScreen and setMixerControl set the
    // one actually in use.
    appAssignmentsManager = std::make_shared<MixerAppAssignmentsManager> (HardwareType::MixScreen, sourceNames, systemAudio,
                                                                          std::move (services.updateService));
}

// Screens are shut down first, while the pages, their panels and the shared objects all still
// exist.
MixerContainerComponent::~MixerContainerComponent()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& [serial, page] : mixPages)
        page->shutDownScreen();
    if (mixScreenPage != nullptr)
        mixScreenPage->shutDownScreen();
    // The page holds the panel's table and list: it goes first.
    mixScreenPage.reset();
    mixPages.clear();
    sourcePanels.clear();
    mixScreenRoutingPanel.reset();
}

//==============================================================================
// Layout and the shown page

void MixerContainerComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const auto layout = Layout::of (h);
    // Hidden pages are sized as well, so they already have the right bounds when they are shown.
    // In each pair the panel takes the height that the page leaves.
    for (auto& [serial, page] : mixPages)
        page->setBounds (0, 0, w, layout.mixTop);
    for (auto& [serial, panel] : sourcePanels)
        panel->setBounds (0, layout.mixTop, w, h - layout.mixTop);
    if (mixScreenPage != nullptr)
        mixScreenPage->setBounds (0, 0, w, layout.screenTop);
    if (mixScreenRoutingPanel != nullptr)
        mixScreenRoutingPanel->setBounds (0, layout.screenTop, w, h - layout.screenTop);
}

// A serial that belongs to a Mix shows that page and its panel; any other serial shows the Mix
// Screen page. While the container is hidden only the serial is stored, and visibilityChanged
// reads it later.
void MixerContainerComponent::setActiveDeviceSerialNumber (juce::String const& serial)
{
    JUCE_ASSERT_MESSAGE_THREAD
    activeSerialNumber = serial;
    if (isVisible())
    {
        bool mixMatched = false;
        for (auto& [key, page] : mixPages)
        {
            const bool shown = key == serial;
            mixMatched = mixMatched || shown;
            page->setVisible (shown);
            // This relies on each Mix page having a panel under the same key. The two maps are
            // filled and emptied together; with a key missing here, operator[] would insert an
            // empty pointer.
            sourcePanels[key]->setVisible (shown);
        }
        if (mixScreenPage != nullptr)
        {
            mixScreenPage->setVisible (! mixMatched);
            if (mixScreenRoutingPanel != nullptr)
                mixScreenRoutingPanel->setVisible (! mixMatched);
            // The page may have missed changes while it was hidden, so it is refreshed on being
            // shown.
            if (! mixMatched)
                mixScreenPage->updateUI();
        }
    }
    resized();
}

void MixerContainerComponent::visibilityChanged()
{
    const bool visible = isVisible();
    // The same choice as in setActiveDeviceSerialNumber: a serial without a Mix page leads to the
    // Mix Screen.
    if (auto* page = getMixPage (activeSerialNumber))
    {
        page->setVisible (visible);
    }
    else
    {
        if (mixScreenPage != nullptr)
            mixScreenPage->setVisible (visible);
        if (mixScreenRoutingPanel != nullptr)
            mixScreenRoutingPanel->setVisible (visible);
    }
    resized();
}

MixerComponent* MixerContainerComponent::getMixPage (const juce::String& serial) const
{
    auto it = mixPages.find (serial);
    return it != mixPages.end() ? it->second.get() : nullptr;
}

// Null also while a new Mix page is being built, since its panel is stored only afterwards. The
// users in this class check for that.
AudioSourceListComponent* MixerContainerComponent::getSourcePanel (const juce::String& serial) const
{
    auto it = sourcePanels.find (serial);
    return it != sourcePanels.end() ? it->second.get() : nullptr;
}

//==============================================================================
// Mix pages

void MixerContainerComponent::giveRenderer (MixerComponent& page, IMixDeviceUIInterfaceProvider* renderer)
{
    // A newly attached screen does not know the paging yet, so the page count and current page are
    // sent at once. A null renderer just detaches the page from its screen.
    page.setScreenRenderer (renderer);
    if (renderer != nullptr)
        if (auto* pages = renderer->getFaderPageInfoChangeListner())
            pages->setFaderPageInfo (page.getPageCount(), page.getCurrentPage());
}

// Takes the complete set of connected Mixes, not a change to it: serials without a page get one,
// pages whose serial is missing from the map are removed, and the rest stay untouched. An empty
// map therefore removes all Mix pages.
void MixerContainerComponent::setNewMixSerialNumberToNameMap (const SerialNumberToNameMap& serialToName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& [serial, name] : serialToName)
    {
        if (mixPages.count (serial) > 0)
            continue;

        // The two null arguments stand where the Mix Screen page gets its mixer and its clock
        // source control.
        auto page = std::make_shared<MixerComponent> (std::make_shared<MixerData> (HardwareType::Mix), look, HardwareType::Mix, serial, name,
                                                      this, sourceNames, this, outputAssignmentCoordinator, appAssignmentsManager,
                                                      defaultDeviceThread, deviceHandleManagement, nullptr, nullptr, commandRegistry, this);
        // Strips made while the page was being built reported their controls through
        // olvexMixMixerAdded, which had no panel to hand them to. They are gathered here so that
        // the panel starts out with them.
        std::vector<std::shared_ptr<SystemAudioControl>> controls;
        for (auto& strip : page->getStrips())
            if (auto* mix = dynamic_cast<MixMixerKnobAppUI*> (strip.get()); mix != nullptr && mix->getSystemAudioControl() != nullptr)
                controls.push_back (mix->getSystemAudioControl());
        auto panel = std::make_shared<AudioSourceListComponent> (look, std::move (controls), page.get(), page.get(), sourceNames, this);

        if (deviceScreens != nullptr)
            giveRenderer (*page, deviceScreens->getMixDeviceUIInterfaceProviderForSN (serial));
        // the page finds its panel through getSourceAssignmentListener once it is stored
        if (usbDevices != nullptr)
            page->setMixerControlInterface (usbDevices->getMixParameterInterfaceForSN (serial), screenDimmer);

        // Added without being made visible: setActiveDeviceSerialNumber and visibilityChanged
        // decide what is shown.
        addChildComponent (*page);
        addChildComponent (*panel);
        mixPages[serial] = page;
        sourcePanels[serial] = panel;
        // Started only once page and panel are stored, so that the page can already be found by
        // serial and can reach its panel.
        page->startUpScreen();

        // The plug-in has no Mix mode of its own: asking for it takes the plug-in from a device that
        // clocks the mixer, so a Mix is recorded as the mixing device only while none mixes.
        MacDriverSettings::setMixToMixerModeWhileNoneMixes (serial);
    }

    // The serials are collected first because removeMixPage erases from mixPages, which would
    // break the loop that is walking it.
    std::vector<juce::String> gone;
    for (auto& [serial, page] : mixPages)
        if (serialToName.count (serial) == 0)
            gone.push_back (serial);
    for (auto& serial : gone)
        removeMixPage (serial);
}

void MixerContainerComponent::removeMixPage (const juce::String& serial)
{
    if (auto it = mixPages.find (serial); it != mixPages.end())
    {
        // The copy keeps the page alive while it leaves the component tree and the map. It ends
        // with this block, so this reference is gone before the panel is removed.
        auto page = it->second;
        page->setScreenRenderer (nullptr);
        removeChildComponent (page.get());
        mixPages.erase (it);
    }
    if (auto it = sourcePanels.find (serial); it != sourcePanels.end())
    {
        removeChildComponent (it->second.get());
        sourcePanels.erase (it);
    }
    // The driver settings hear of the departure even if there was no page for the serial.
    MacDriverSettings::DeviceDeparted (serial, HardwareType::Mix);
}

IAudioSourceAssignmentNotification* MixerContainerComponent::getSourceAssignmentListener (const juce::String& serial)
{
    return getSourcePanel (serial);
}

void MixerContainerComponent::olvexMixMixerAdded (std::shared_ptr<SystemAudioControl> control, const juce::String& serial)
{
    if (auto* panel = getSourcePanel (serial))
        panel->addAudioControl (control);
}

// Like olvexMixMixerAdded, this does nothing when the serial has no panel.
void MixerContainerComponent::olvexMixMixerRemoved (std::shared_ptr<SystemAudioControl> control, const juce::String& serial)
{
    if (auto* panel = getSourcePanel (serial))
        panel->removeAudioControl (control);
}

//==============================================================================
// The Mix Screen page

void MixerContainerComponent::enableMixingForMixScreen()
{
    // Can be called repeatedly: the page is built once, when the device interface is available,
    // and later calls at most supply an interface that the page lacks. Without a USB provider or a
    // device nothing is built, and a later call can try again.
    JUCE_ASSERT_MESSAGE_THREAD
    if (usbDevices == nullptr)
        return;
    auto device = usbDevices->getMixScreenParameterInterface();
    if (mixScreenPage != nullptr)
    {
        // A page that already has its device keeps it; handing it over again would only repeat the
        // set-up.
        if (device != nullptr && ! mixScreenPage->hasDeviceInterface())
            mixScreenPage->setMixerControlInterface (device, screenDimmer);
        return;
    }
    if (device == nullptr)
        return;

    // If another device, such as a Studio, is the active mixer, its type decides how the routing
    // panel is built.
    std::shared_ptr<IMixerControl> mixer = clockSourceControl != nullptr ? clockSourceControl->getActiveMixerControl() : nullptr;
    // Without an active mixer the connected Mix Screen is the mixing device.
    const auto mixingType = mixer != nullptr ? mixer->getHardwareType() : HardwareType::MixScreen;
    // Page and routing panel share this one data object, so a mute stored by one is seen by the
    // other.
    auto data = std::make_shared<MixerData> (HardwareType::MixScreen);
    appAssignmentsManager->setHardwareType (clockSourceControl != nullptr ? clockSourceControl->getActiveMixerClockSourceDevice().type
                                                                          : HardwareType::MixScreen);
    auto page = std::make_shared<MixerComponent> (data, look, HardwareType::MixScreen, juce::String(), MixerComponent::mixScreenPageName, this,
                                                  sourceNames, this, outputAssignmentCoordinator, appAssignmentsManager, defaultDeviceThread,
                                                  deviceHandleManagement, mixer, clockSourceControl, commandRegistry, this);

    // Resetting first releases an old panel before the new one is built. The assignment alone
    // would build the new one while the old one still existed.
    mixScreenRoutingPanel.reset();
    mixScreenRoutingPanel = std::make_shared<MixScreenAssignmentsAndRouting> (look, page.get(), data, mixingType, this, sourceNames,
                                                                              page.get(), appAssignmentsManager, page.get(), systemAudio,
                                                                              page.get(), deviceHandleManagement, clockSourceControl);
    // The panel was given pointers to the page, and now the page gets pointers to the panel's
    // table and app list. Because of the latter, the page is released before the panel wherever
    // both go.
    page->setRoutingTable (mixScreenRoutingPanel->getRoutingTable().get());
    // The coordinator may still be null here; connectLinkCoordinator then passes it to the page
    // when it arrives.
    page->setStudioLinkAssigner (linkCoordinator);
    page->setAppListNotification (mixScreenRoutingPanel->getAssignmentsPage()->getAppAssignmentsPanel().get());

    if (deviceScreens != nullptr)
        giveRenderer (*page, deviceScreens->getMixScreenDeviceUIInterface());
    // The device comes after table, app list and renderer, so whatever it sets off finds them in
    // place.
    page->setMixerControlInterface (device, screenDimmer);

    addChildComponent (*page);
    addChildComponent (*mixScreenRoutingPanel);
    mixScreenPage = page;

    // App checking and the repeating default device check begin only now that page and panel are
    // stored. dropMixScreenPage ends the app checking again.
    appAssignmentsManager->initializeManager();
    mixScreenRoutingPanel->getAssignmentsPage()->getDefaultDevicePanel()->startTimer (defaultDeviceCheckMs);
    mixScreenPage->startUpScreen();
}

// Only an empty serial has an effect: it means that the Mix Screen has gone. The page for a new
// one is built by enableMixingForMixScreen.
void MixerContainerComponent::setNewMixScreenSerialNumberAndName (const juce::String& serial, const juce::String&)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (serial.isEmpty() && mixScreenPage != nullptr)
        dropMixScreenPage();
}

void MixerContainerComponent::dropMixScreenPage()
{
    // The encoder routes hold raw pointers to the page and its listening panel, set by
    // routeMixScreenEncoders, so they are removed before the page is released.
    if (encoderActions != nullptr)
    {
        encoderActions->removeOutgoingEncoderTurnActionListener (HardwareType::MixScreen);
        encoderActions->removeOutgoingEncoderQuickPressActionListener (HardwareType::MixScreen);
        encoderActions->removeOutgoingEncoderLongPressActionListener (HardwareType::MixScreen);
    }
    removeChildComponent (mixScreenPage.get());
    if (mixScreenRoutingPanel != nullptr)
        removeChildComponent (mixScreenRoutingPanel.get());
    // Page before panel, as in the destructor, since the page points at the panel's table and app
    // list.
    mixScreenPage.reset();
    mixScreenRoutingPanel.reset();
    appAssignmentsManager->stopChecking();
}

//==============================================================================
// Profiles and names

void MixerContainerComponent::updateProfileSelection (juce::String const& serial, juce::String const&, juce::String const&,
                                                      std::shared_ptr<juce::ValueTree> profile, HardwareType type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (profile == nullptr)
        return;
    // This happens before the type is checked, so a profile for another kind of device clears the
    // assigned names too.
    outputAssignmentCoordinator->clearAssignedDeviceNames();
    if (type != HardwareType::Mix)
        return;
    auto* page = getMixPage (serial);
    if (page == nullptr)
        return;
    // The loaded profile may name sources that are not connected now, so the panel passes the
    // current connectivity on after the load.
    page->getMixerData()->LoadFromTree (profile);
    if (auto* panel = getSourcePanel (serial))
        panel->updateMixerComponentSourceConnectivity();
}

void MixerContainerComponent::updateMixerProfileSelection (std::shared_ptr<juce::ValueTree> profile)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (profile == nullptr || mixScreenPage == nullptr)
        return;
    mixScreenPage->getMixerData()->LoadFromTree (profile);
    // Row numbers start at 1 and are cast straight to mixerRecordingDevice, so the enum values and
    // the table rows have to stay in step. Each row reads its state again from the data just
    // loaded.
    if (mixScreenRoutingPanel != nullptr)
        for (int row = 1; row <= MixerData::numRoutingRows; ++row)
            mixScreenRoutingPanel->getRoutingTable()->getRow ((mixerRecordingDevice) row).updateFromData (true);
}

// The caller names the side to refresh: the source panels or the mixer pages. Rows and strips get
// the internal name, which stays the key, and look up the display name themselves.
void MixerContainerComponent::sourceDisplayNameChanged (const juce::String& internalName, AudioSourceNameChangeDestination destination)
{
    switch (destination)
    {
        case AudioSourceNameChangeDestination::AssignmentPages:
            for (auto& [serial, panel] : sourcePanels)
            {
                for (auto type : { AudioSourceType::InputDevice, AudioSourceType::OutputDevice, AudioSourceType::Application,
                                   AudioSourceType::Other })
                    for (auto& row : panel->getRows (type))
                        row->updateDisplayName (internalName);
                panel->repaint();
            }
            break;
        case AudioSourceNameChangeDestination::MixerPages:
            if (mixScreenPage != nullptr)
                mixScreenPage->audioSourceNameChanged (internalName);
            for (auto& [serial, page] : mixPages)
                page->audioSourceNameChanged (internalName);
            break;
    }
}

//==============================================================================
// Encoder listeners, sleep and wake, commands

ListeningDeviceChangeUI* MixerContainerComponent::listeningPanelFor (bool forMixScreen, const juce::String& serial) const
{
    // For the Mix Screen the serial is ignored. The result is null when the page does not exist,
    // so users of the two encoder getters below must expect that.
    if (forMixScreen)
        return mixScreenPage != nullptr ? &mixScreenPage->getListeningDevicePanel() : nullptr;
    auto* page = getMixPage (serial);
    return page != nullptr ? &page->getListeningDevicePanel() : nullptr;
}

// The listening panel handles long presses as well as turns, so this and
// getStudioEncoderTurnListener return the same object for the same arguments.
StudioOutgoingEncoderActionManager::EncoderLongPressListener*
MixerContainerComponent::getStudioEncoderLongPressListener (bool forMixScreen, const juce::String& serial)
{
    return listeningPanelFor (forMixScreen, serial);
}

StudioOutgoingEncoderActionManager::EncoderTurnListener* MixerContainerComponent::getStudioEncoderTurnListener (bool forMixScreen,
                                                                                                                const juce::String& serial)
{
    return listeningPanelFor (forMixScreen, serial);
}

// Pages and panels stay built and only their timers and screens stop, so handleAppResume can carry
// on with the same objects.
void MixerContainerComponent::handleAppSuspend()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& [serial, panel] : sourcePanels)
        panel->stopTimer();
    if (mixScreenPage != nullptr)
        mixScreenPage->shutDownScreen();
    for (auto& [serial, page] : mixPages)
        page->shutDownScreen();
}

// Undoes handleAppSuspend in the same order, panels before pages. The link panel comes last and
// may be absent.
void MixerContainerComponent::handleAppResume()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& [serial, panel] : sourcePanels)
        panel->timerCallback(); // refreshes once and starts the timer again
    if (mixScreenPage != nullptr)
        mixScreenPage->startUpScreen();
    for (auto& [serial, page] : mixPages)
        page->startUpScreen();
    if (mixScreenRoutingPanel != nullptr)
        if (auto& link = mixScreenRoutingPanel->getAssignmentsPage()->getLinkPanel())
            link->appResumeAction();
}

// A null target starts the command chain at the Mix Screen page. Otherwise, or without that page,
// the chain goes on to the parent, and a missing parent ends it.
juce::ApplicationCommandTarget* MixerContainerComponent::getNextApplicationCommandTarget (juce::ApplicationCommandTarget* target)
{
    if (target == nullptr && mixScreenPage != nullptr)
        return mixScreenPage->getNextApplicationCommandTarget (nullptr);
    return parentCommandTarget != nullptr ? parentCommandTarget->getNextApplicationCommandTarget (this) : nullptr;
}

//==============================================================================
// The mixing device and the Studio link

void MixerContainerComponent::setMixerControl (std::shared_ptr<IMixerControl> control)
{
    // Moves the existing Mix Screen page to another mixing device without building it anew. A
    // mixer that the page already uses is ignored, so repeated notices do not restart anything.
    JUCE_ASSERT_MESSAGE_THREAD
    if (mixScreenPage == nullptr || control == nullptr || mixScreenPage->usesMixer (control.get()))
        return;
    const auto type = control->getHardwareType();
    // App checking rests while the type changes and starts again on the last line, when page,
    // panels and table all follow the new device. Otherwise a check could run with the two halfway
    // between devices.
    appAssignmentsManager->stopChecking();
    appAssignmentsManager->setHardwareType (type);

    mixScreenPage->handOverToMixer (control);

    if (mixScreenRoutingPanel != nullptr)
    {
        auto& page = *mixScreenRoutingPanel->getAssignmentsPage();
        // Only a Studio has the link panel, so showing or hiding it changes the room for the
        // others; that is why the page is laid out again.
        if (page.getLinkPanel() != nullptr)
            page.getLinkPanel()->setVisible (type == HardwareType::Studio);
        page.resized();
        auto& defaults = *page.getDefaultDevicePanel();
        defaults.setHardwareType (type);
        // The first-time check counts as done from the earlier device, so the mark is cleared to
        // make the check run again for the new type.
        defaults.clearFirstTimeCheck();
        defaults.performFirstTimeDefaultDeviceCheck();
        for (int row = 1; row <= MixerData::numRoutingRows; ++row)
            mixScreenRoutingPanel->getRoutingTable()->getRow ((mixerRecordingDevice) row).setNewHWType (type);
    }
    appAssignmentsManager->initializeManager();
}

void MixerContainerComponent::studioLinkChannelCountChangeIncoming()
{
    if (mixScreenPage != nullptr)
        mixScreenPage->stopForStudioLinkChannelChange();
}

void MixerContainerComponent::setStudioAppAssignmentLists (const std::map<juce::String, int>& channels,
                                                           const std::vector<juce::String>& applications)
{
    // Without a Mix Screen page the lists are dropped, not kept for later. Otherwise they go to
    // both places that show them: the page and the routing panel.
    JUCE_ASSERT_MESSAGE_THREAD
    if (mixScreenPage == nullptr)
        return;
    mixScreenPage->showSecondPCApplications (channels);
    if (mixScreenRoutingPanel != nullptr)
        mixScreenRoutingPanel->setLinkAppAssignmentInfo (channels, applications);
}

void MixerContainerComponent::olvexLinkNotResponding()
{
    // Empty lists replace the link's app assignments in the panel, so that it does not go on
    // showing what an unresponsive link last reported.
    if (mixScreenPage != nullptr && mixScreenRoutingPanel != nullptr)
        mixScreenRoutingPanel->setLinkAppAssignmentInfo ({}, {});
}

void MixerContainerComponent::connectLinkCoordinator (IStudioLinkCoordinatorWiring& coordinator)
{
    // Works in either order with enableMixingForMixScreen: an existing page gets the coordinator
    // here, and a later one when it is built. Only the pointer is stored, so the coordinator has
    // to outlive its use here.
    JUCE_ASSERT_MESSAGE_THREAD
    linkCoordinator = dynamic_cast<StudioTwoPCLinkCoordinator*> (&coordinator);
    if (linkCoordinator == nullptr)
        return;
    linkCoordinator->setLinkListener (this);
    if (mixScreenPage != nullptr)
        mixScreenPage->setStudioLinkAssigner (linkCoordinator);
}

void MixerContainerComponent::setStudioHeadphonesInterface (std::shared_ptr<MicParameterInterface> studio)
{
    if (mixScreenPage != nullptr)
        mixScreenPage->setMicParameterInterfaceForStudioHeadphonesPld (std::move (studio));
}

// First means first in mixPages, not the Mix that is shown or was connected first.
void MixerContainerComponent::setStudioHeadphonesInterfaceForFirstMix (std::shared_ptr<MicParameterInterface> studio)
{
    if (! mixPages.empty())
        mixPages.begin()->second->setMicParameterInterfaceForStudioHeadphonesPld (std::move (studio));
}

// If a headset clocks the mixer and its serial is missing from the list, it has gone, and the page
// must let go of its interface. Other kinds of clock device are left alone.
void MixerContainerComponent::setListOfConnectedHeadsets (const std::vector<juce::String>& serials)
{
    if (mixScreenPage == nullptr || clockSourceControl == nullptr)
        return;
    const auto clock = clockSourceControl->getActiveMixerClockSourceDevice();
    if (clock.type == HardwareType::Headset && std::find (serials.begin(), serials.end(), clock.serialNumber) == serials.end())
        mixScreenPage->setMicParameterInterfaceForStudioHeadphonesPld (nullptr);
}

// Quick presses go to the Mix Screen page or, without one, to the first Mix page. Turns and long
// presses are routed only for the Mix Screen. All are registered under the Mix Screen type, which
// is how dropMixScreenPage finds them again.
void MixerContainerComponent::routeMixScreenEncoders (StudioOutgoingEncoderActionManager& routes)
{
    MixerComponent* quick = mixScreenPage != nullptr ? mixScreenPage.get() : (mixPages.empty() ? nullptr : mixPages.begin()->second.get());
    if (quick != nullptr)
        routes.addOutgoingEncoderQuickPressActionListener (quick, HardwareType::MixScreen);
    if (mixScreenPage != nullptr)
    {
        routes.addOutgoingEncoderLongPressActionListener (&mixScreenPage->getListeningDevicePanel(), HardwareType::MixScreen);
        routes.addOutgoingEncoderTurnActionListener (&mixScreenPage->getListeningDevicePanel(), HardwareType::MixScreen);
    }
}

// The page stays in place; only app checking and the page's timing thread stop, the latter with
// threadStopTimeoutMs to finish.
void MixerContainerComponent::stopMixScreenMixing()
{
    appAssignmentsManager->stopChecking();
    if (mixScreenPage != nullptr)
        mixScreenPage->getCentralTiming().stopThread (MixerComponent::threadStopTimeoutMs);
}

void MixerContainerComponent::stopAutoDeviceTimer()
{
    if (mixScreenPage != nullptr)
        mixScreenPage->stopDefaultDeviceUpkeep();
}

// Sends the assignments shown on the strips to the system service again. False means there was
// nothing to work on: no Mix Screen page, or a Mix as the mixing device. True says that the strips
// were gone through, even if none held an app.
bool MixerContainerComponent::reapplyApplicationAssignments()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (mixScreenPage == nullptr || mixScreenPage->getMixingDeviceType() == HardwareType::Mix)
        return false;
    const auto device = MixerAppAssignmentsManager::getMixerTypeString (mixScreenPage->getMixingDeviceType());
    auto& service = MacMixScreenAppDeviceAssignmentsSingleton::getInstance();
    for (auto& s : mixScreenPage->getStrips())
    {
        auto* strip = dynamic_cast<MixScreenMixerKnobAppUI*> (s.get());
        if (strip == nullptr)
            continue;
        const auto knob = strip->getKnobType();
        // A range test on the enum, so it depends on the order of its values: types before Chat or
        // after Aux2 are skipped. A new type placed between them would be included.
        if (knob < olvexMixerKnobTypes::Chat || knob > olvexMixerKnobTypes::Aux2)
            continue;
        const auto channel = MixerAppAssignmentsManager::getKnobAssignmentString (knob);
        for (auto& application : strip->getListOfItemNames())
        {
            // Three sides are brought into line for each app: the system service, the page's own
            // assignment and the strip's source list.
            service.setApplicationAudioOutputToThisOLVEXDevice (application, channel, device, true);
            mixScreenPage->applicationAssignmentChange (knob, application);
            strip->getSourceList().appAssigned (application);
        }
    }
    return true;
}
