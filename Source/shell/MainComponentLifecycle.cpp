// The main component's device lists, first hardware check and splash; sleep and wake; the command
// chain and the update hooks.

#include "shell/MainComponent.h"

#include <algorithm>
#include <array>
#include <functional>

#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "shell/IMainWindowVisibility.h"
#include "shell/SystemSettings.h"
#include "shell/SystemSettingsContainerComponent.h"

#include <AppKit/NSApplication.h>

#include <algorithm>

// ---- Device lists ---------------------------------------------------------------------------------

bool MainComponent::isVirtualDeviceEnumerationComplete (HardwareType, bool) { return true; }

namespace
{
// An empty list gives false for every serial, which the list setters below treat as the device
// having gone.
bool isListed (const std::vector<juce::String>& serials, const juce::String& serial)
{
    return std::find (serials.begin(), serials.end(), serial) != serials.end();
}
} // namespace

// The order is fixed: names are determined first, then a shown Mic missing from the list is
// dropped, and only then does the page get the new list. With "A" shown and {"B"} arriving,
// dropDevice runs before devicesListed sees {"B"}.
void MainComponent::setNewConnectedMicrophoneList (std::vector<juce::String> serials)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (micOSDeviceNameProvider != nullptr)
        micOSDeviceNameProvider->addListOfMicsAndDetermineOperatingSystemNames (serials);
    if (micContainer != nullptr)
    {
        // An empty shown serial is normally not in the list either, so dropDevice can be called
        // while no Mic is shown.
        if (! isListed (serials, micContainer->getShownSerial()))
            micContainer->dropDevice();
        micContainer->devicesListed (serials);
    }
    if (auto* headphones = headphonePages.micHeadphones.get())
        headphones->setListOfConnectedMics (serials);
    // Matters only when the active clock source is a Mic that is missing from this list; a change
    // in the Mic list leaves a Studio clock alone.
    mixingPageLetsGoOfStudioUnlessClockIn (HardwareType::Mic, serials);
}

// Links and pages that hold on to a Studio are brought in line with the list one after another:
// the link coordinator, the mixing page, the Studio settings page, the headphones page and the
// Studio's own mixer page. Each has its own test, because each may hold a different Studio.
void MainComponent::setNewConnectedMicStudioList (std::vector<juce::String> serials)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The coordinator must not keep the link of a Studio that has gone.
    if (linkedStudioSerial.isNotEmpty() && ! isListed (serials, linkedStudioSerial))
        unlinkStudioFromCoordinator();
    // Takes effect only while nothing clocks the mixer. It runs on every list change, so the first
    // Studio is looked up again after one arrives or leaves.
    setStudioParameterInterfaceForMix();
    if (studioContainer != nullptr)
    {
        if (! isListed (serials, studioContainer->getShownSerial()))
        {
            // Unlike the Mic page, this page also has a tick, which is stopped together with the
            // device it served.
            studioContainer->dropDevice();
            studioContainer->stopTick();
        }
        studioContainer->devicesListed (serials);
    }
    if (auto* headphones = headphonePages.studioHeadphones.get())
        headphones->setListOfConnectedMics (serials);
    mixingPageLetsGoOfStudioUnlessClockIn (HardwareType::Studio, serials);
    // The Studio's own page lets go of a Studio that has gone.
    if (studioMixerContainer != nullptr && studioMixerContainer->isMixing()
        && ! isListed (serials, studioMixerContainer->getActiveSerial()))
        studioMixerContainer->setStudioHeadphonesInterface (nullptr);
}

void MainComponent::setNewConnectedHeadsetList (std::vector<juce::String> serials)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (headsetOSDeviceNameProvider != nullptr)
        headsetOSDeviceNameProvider->addListOfHeadsetsAndDetermineOperatingSystemNames (serials);
    // The move must come after the name provider has read the list, since a moved-from vector has
    // no dependable content. It must also come before the page updates, because the merged list is
    // built from this member.
    connectedHeadsetSerialNumbers = std::move (serials);
    if (auto* headset = headphonePages.headset.get())
        headset->setListOfConnectedHeadsets (mergedConnectedHeadsetSerialNumbers());
    if (mixerContainerPage != nullptr)
        mixerContainerPage->setListOfConnectedHeadsets (mergedConnectedHeadsetSerialNumbers());
}

// Each entry maps a dongle's serial to the serial of its headset, and an empty value means the
// dongle has none. {"D1": "H7", "D2": ""} therefore leaves only {"H7"} in the list.
void MainComponent::setNewConnectedDongleList (std::map<juce::String, juce::String> links)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<juce::String> linkedHeadsets; // in the dongles' serial order
    for (auto& [dongle, headset] : links)
        if (headset.isNotEmpty())
            linkedHeadsets.push_back (headset);
    if (headsetOSDeviceNameProvider != nullptr)
        headsetOSDeviceNameProvider->addListOfHeadsetsAndDetermineOperatingSystemNames (linkedHeadsets);
    // Stored after the name provider has used it and before the merge below reads it. Both pages
    // get the merged list, so a change in dongles never hides the headsets connected directly.
    dongleHeadsetSerialNumbers = std::move (linkedHeadsets);
    if (auto* headset = headphonePages.headset.get())
        headset->setListOfConnectedHeadsets (mergedConnectedHeadsetSerialNumbers());
    if (mixerContainerPage != nullptr)
        mixerContainerPage->setListOfConnectedHeadsets (mergedConnectedHeadsetSerialNumbers());
}

void MainComponent::setNewConnectedMixScreen (const juce::String&) { JUCE_ASSERT_MESSAGE_THREAD }

// Only whether the list is empty matters here; the serials themselves are not kept. With no Mix
// left its encoder routes are taken out, otherwise the Studio headphones for the mixing page are
// looked up again.
void MainComponent::setNewConnectedMixList (std::vector<juce::String> serials)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The mixing page gives the routes of a connected Mix once it exists.
    if (serials.empty())
    {
        studioEncoderActions.removeOutgoingEncoderLongPressActionListener (HardwareType::Mix);
        studioEncoderActions.removeOutgoingEncoderTurnActionListener (HardwareType::Mix);
        return;
    }
    setStudioParameterInterfaceForMix();
}

// Headsets connected directly come first in their own order, followed by those behind dongles that
// are not yet in the list. {"H1", "H2"} with {"H2", "H3"} gives {"H1", "H2", "H3"}. The search
// covers the growing result, so a headset named by two dongles is added once.
std::vector<juce::String> MainComponent::mergedConnectedHeadsetSerialNumbers() const
{
    auto merged = connectedHeadsetSerialNumbers;
    for (auto& serial : dongleHeadsetSerialNumbers)
        if (std::find (merged.begin(), merged.end(), serial) == merged.end())
            merged.push_back (serial);
    return merged;
}

// ---- First hardware check and splash ----------------------------------------------------------------

void MainComponent::firstHardwareCheckComplete()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (deviceConnectionManagement->getConnectedDeviceCount() == 0)
    {
        // With no device connected there is nothing to wait for, so the splash closes at once
        // instead of going through the settling test in timerCallback.
        updateWelcomePage();
        killSplashScreen();
        return;
    }
    OlvexLog::milestone ("boot", "first hardware check: mixer and driver setup");
    if (mixing.management != nullptr)
        mixing.management->mixingFirstHardwareCheckComplete();
    OlvexLog::milestone ("boot", "first hardware check: device profiles");
    if (profilesContainer != nullptr)
        profilesContainer->firstHardwareCheckComplete();
    OlvexLog::milestone ("boot", "first hardware check: button bar");
    mainButtonBar->firstHardwareCheckComplete();
    // Opens the settling test in timerCallback. It is set last, after mixing, profiles and button
    // bar have been told; until then the timer can close the splash only through its time limit.
    firstHardwareCheckDone = true;
}

// Passes the reset on to the same three parts that firstHardwareCheckComplete informs.
// startUpComplete is left alone, so the splash does not come back.
void MainComponent::resetFirstHardwareCheck()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (mixing.management != nullptr)
        mixing.management->mixingResetFirstHardwareCheck();
    if (profilesContainer != nullptr)
        profilesContainer->resetFirstHardwareCheck();
    mainButtonBar->resetFirstHardwareCheck();
}

// Polls while the splash is up and closes it in one of two ways: the overall time limit runs out,
// or the devices have been quiet for long enough.
void MainComponent::timerCallback()
{
    if (startUpComplete)
    {
        stopTimer();
        return;
    }
    const auto now = (double) olvex::Clock::get().nowMs();
    // Tested before firstHardwareCheckDone, so a hardware check that never finishes cannot hold
    // the splash open for good.
    if (now - splashStartMs >= splashLimitMs)
    {
        killSplashScreen();
        return;
    }
    if (! firstHardwareCheckDone)
        return;

    const auto count = deviceConnectionManagement != nullptr ? deviceConnectionManagement->getConnectedDeviceCount() : 0;
    // Any change in the count restarts the quiet period. When the count goes from 1 to 2 the time
    // since the change is 0 in this same pass, so the wait starts over.
    if (count != lastConnectedDeviceCount)
    {
        lastConnectedDeviceCount = count;
        lastDeviceCountChangeMs = now;
    }
    // Both the clock source and the device count must have been unchanged for settleMs. If
    // settleMs were 1000, a clock update at 5000 and a count change at 5400 would let the splash
    // close from 6400 on. With no device connected this never holds, and the time limit decides.
    if (count >= 1 && now - lastClockSourceUpdateMs >= settleMs && now - lastDeviceCountChangeMs >= settleMs)
        killSplashScreen();
}

// May be called more than once. The old value of startUpComplete is noted before the flag is set,
// so the steps meant for the end of start-up run on the first call only.
void MainComponent::killSplashScreen()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto wasComplete = startUpComplete;
    if (! wasComplete)
    {
        if (deviceConnectionManagement != nullptr)
            OlvexLog::milestone ("boot", "devices settled: " + juce::String (deviceConnectionManagement->getConnectedDeviceCount())
                                             + " connected: " + deviceConnectionManagement->getConnectedDeviceSummary());
        // Reaches the button bar also when the time limit or an empty device list ended the wait
        // before firstHardwareCheckComplete got that far. After a full check the bar is told a
        // second time.
        if (mainButtonBar != nullptr)
            mainButtonBar->firstHardwareCheckComplete();
    }
    startUpComplete = true;
    stopTimer();
    splashScreen.reset();
    if (! wasComplete && displaySettings != nullptr)
        displaySettings->startUpComplete();

    // Without the tray setting, every call shows the window. With it, the first call makes the
    // window visible and then hides the application, and later calls leave the window as it is.
    const auto toTray = mainWindowVisibility->getMininimizedToTray();
    if (! toTray || ! wasComplete)
    {
        mainWindowVisibility->setVisibility (true);
        if (toTray && ! wasComplete)
            NSApplication::sharedApplication().hide();
    }
    CrashReporting::showConsentPromptIfNeeded();
}

// ---- Mixing ------------------------------------------------------------------------------------------

void MainComponent::mixerClockSourceDeviceUpdated()
{
    lastClockSourceUpdateMs = (double) olvex::Clock::get().nowMs(); // holds the splash open
    // Asked afresh at each use, so every step sees the clock source of that moment. Without a
    // clock source control it yields a default-constructed device.
    const auto clockSource = [this] {
        return mixing.clockSource != nullptr ? mixing.clockSource->getActiveMixerClockSourceDevice() : IMixerClockSourceControl::ClockSourceDevice {};
    };
    // Routes, links and hosts are rebuilt only when the mixer has changed. The steps after this
    // block run on every call.
    if (mixing.management != nullptr && mixing.management->takeMixerChangedForUI())
    {
        const auto type = clockSource().type;
        auto& routes = studioEncoderActions;
        // Old encoder routes go first, because mixOnHostOf and routeMixScreenEncoders further down
        // hand the routes to the pages again. A Studio clock clears only the Mix Screen routes, a
        // Mix clock clears nothing, and anything else, None included, clears both families.
        if (type == HardwareType::Studio)
        {
            routes.removeOutgoingEncoderLongPressActionListener (HardwareType::MixScreen);
            routes.removeOutgoingEncoderQuickPressActionListener (HardwareType::MixScreen);
            routes.removeOutgoingEncoderTurnActionListener (HardwareType::MixScreen);
        }
        else if (type != HardwareType::Mix)
        {
            for (auto family : { HardwareType::MixScreen, HardwareType::Studio })
                routes.removeOutgoingEncoderQuickPressActionListener (family);
            for (auto family : { HardwareType::MixScreen, HardwareType::Studio })
                routes.removeOutgoingEncoderLongPressActionListener (family);
            for (auto family : { HardwareType::MixScreen, HardwareType::Studio })
                routes.removeOutgoingEncoderTurnActionListener (family);
        }
        if (type != HardwareType::Mix && mixing.resetThreads != nullptr)
            mixing.resetThreads->mixerClockSourceChanged (type);
        // The coordinator gets its Studio link before mixOnHostOf connects that coordinator to a
        // page. Every other clock except a Mix, None included, gives the link up.
        if (type == HardwareType::Studio)
            linkStudioToCoordinator (clockSource().serialNumber);
        else if (type != HardwareType::Mix)
            unlinkStudioFromCoordinator();
        // Also runs for None: hostFor then finds no host, so all three device hosts are stopped.
        if (type != HardwareType::Mix)
            mixOnHostOf (type, clockSource().serialNumber);

        // Whatever clocks the mixer, a connected Mix Screen mixes on its page.
        const bool mixScreenPresent = mixing.clockSource != nullptr && mixing.clockSource->isMixScreenPresent();
        if (mixScreenPresent && mixerContainerPage != nullptr && type != HardwareType::None && type != HardwareType::Mix)
        {
            // The mixing page initializes its assignments here only when another device is the
            // clock, not when the Mix Screen itself is.
            setUpMixScreenMixing (type != HardwareType::MixScreen);
            mixerContainerPage->routeMixScreenEncoders (routes);
        }
        // The first Mix page lends the Studio headphones only while nothing clocks the mixer.
        if (mixerContainerPage != nullptr && (type == HardwareType::Mic || type == HardwareType::Studio || type == HardwareType::MixScreen))
            mixerContainerPage->setStudioHeadphonesInterfaceForFirstMix (nullptr);
        else if (type == HardwareType::None)
            setStudioParameterInterfaceForMix();
    }
    if (profilesContainer != nullptr)
        profilesContainer->setMixerProfileListVisible (clockSource().type != HardwareType::None);

    // The Studio that clocks the mixer lends its headphone output to the page that mixes for it.
    const auto now = clockSource();
    // Done on every call, not just after a mixer change. The headphones go to exactly one page:
    // the Studio's own when there is no Mix Screen, otherwise the mixing page.
    if (now.type == HardwareType::Studio && deviceConnectionManagement != nullptr)
    {
        auto studio = deviceConnectionManagement->getMicStudioParameterInterfaceForSN (now.serialNumber);
        if (! mixing.clockSource->isMixScreenPresent())
        {
            if (studioMixerContainer != nullptr)
                studioMixerContainer->setStudioHeadphonesInterface (std::move (studio));
        }
        else if (mixerContainerPage != nullptr)
        {
            mixerContainerPage->setStudioHeadphonesInterface (std::move (studio));
        }
    }
    // While the stand-alone mixer button is on, its handler is run again, after the hosts and
    // pages above have been set up for the clock.
    if (now.type != HardwareType::None && mainButtonBar != nullptr && mainButtonBar->getStandAloneMixer().getButton().getToggleState())
        standAloneMixerButtonPressed (true);
}

// The returned pointer does not own the host. Headset and Dongle share one host; Mix, MixScreen
// and None have none, so callers must test for null, as they must for a host that has not been
// built.
DeviceMixerHost* MainComponent::hostFor (HardwareType type) const
{
    switch (type)
    {
        case HardwareType::Mic: return micMixerContainer.get();
        case HardwareType::Studio: return studioMixerContainer.get();
        case HardwareType::Headset:
        case HardwareType::Dongle: return headsetMixerContainer.get();
        default: return nullptr;
    }
}

// Falls back to the dongle's own serial when no headset is known for it: "D1" without a headset
// gives "D1", so the host still gets a serial to mix for.
juce::String MainComponent::headsetOfDongle (const juce::String& dongleSerial) const
{
    const auto headset = deviceConnectionManagement != nullptr ? deviceConnectionManagement->getConnectedHeadsetForDongleSN (dongleSerial)
                                                               : juce::String();
    return headset.isNotEmpty() ? headset : dongleSerial;
}

// Keeps at most one device host mixing. With a Mix Screen present no host is chosen at all, so
// every device host stops and the mixing page takes over in setUpMixScreenMixing.
void MainComponent::mixOnHostOf (HardwareType type, const juce::String& serial)
{
    const bool mixScreen = mixing.clockSource->isMixScreenPresent();
    auto* host = mixScreen ? nullptr : hostFor (type);
    if (type == HardwareType::Studio && mixScreen)
    {
        // The Studio's page is told which Studio is active even though it will not mix, since the
        // Mix Screen page does that here.
        if (studioMixerContainer != nullptr)
            studioMixerContainer->setActiveDeviceSerialNumber (serial);
        // The mixing page hears the second computer; its page, built now or in the set-up that
        // follows, sends the Link In assignments.
        if (mixerContainerPage != nullptr && studioTwoPCLinkCoordinator != nullptr)
            mixerContainerPage->connectLinkCoordinator (*studioTwoPCLinkCoordinator);
    }
    if (host != nullptr)
    {
        // The sequence is mixing on, then the loaded profile, then the assignments manager. The
        // Headset host expects a headset's serial, so a dongle's serial is translated first.
        host->enableMixing (type == HardwareType::Dongle ? headsetOfDongle (serial) : serial);
        if (auto* profiles = dynamic_cast<IProfileSelectionUpdateListener*> (host); profiles != nullptr && profilesContainer != nullptr)
            profiles->updateMixerProfileSelection (profilesContainer->getLoadedMixerProfile());
        host->initializeAssignmentsManager();
        if (type == HardwareType::Studio)
        {
            if (studioTwoPCLinkCoordinator != nullptr)
                host->connectLinkCoordinator (*studioTwoPCLinkCoordinator);
            host->routeStudioEncoder (studioEncoderActions);
        }
    }
    // The other hosts stop, in the order the kinds are listed.
    for (auto* other : { studioMixerContainer.get(), micMixerContainer.get(), headsetMixerContainer.get() })
        if (other != nullptr && other != host)
            other->stopMixing();
    // The Studio's own page mixes: the Mix Screen page no longer drives its headphones.
    if (type == HardwareType::Studio && host != nullptr && mixerContainerPage != nullptr)
        mixerContainerPage->setStudioHeadphonesInterface (nullptr);
    // Comes after the other hosts have stopped, so none of their stopping steps follows this
    // registration.
    if (host != nullptr)
        host->reregisterHotkeys();
}

void MainComponent::mixingPageLetsGoOfStudioUnlessClockIn (HardwareType family, const std::vector<juce::String>& serials)
{
    // The Mic or Studio that clocked the mixer beside the Mix Screen has gone: the Studio's
    // headphones go with it.
    if (mixerContainerPage == nullptr || mixing.clockSource == nullptr)
        return;
    // Both the kind and the serial must match. With Mic "M1" as clock, a Mic list of {"M2"}
    // releases the headphones, while a Studio list leaves them as they are.
    if (const auto clock = mixing.clockSource->getActiveMixerClockSourceDevice(); clock.type == family && ! isListed (serials, clock.serialNumber))
        mixerContainerPage->setStudioHeadphonesInterface (nullptr);
}

// The Studio is lent to the first Mix page only while the active clock type is None. Once a device
// clocks the mixer, mixerClockSourceDeviceUpdated decides who gets the headphones.
void MainComponent::setStudioParameterInterfaceForMix()
{
    if (mixerContainerPage == nullptr || deviceConnectionManagement == nullptr || mixing.clockSource == nullptr
        || mixing.clockSource->getActiveMixerClockSourceDevice().type != HardwareType::None)
        return;
    // With no Studio left the page lets go of the last one rather than drive a departed device.
    mixerContainerPage->setStudioHeadphonesInterfaceForFirstMix (deviceConnectionManagement->getFirstStudioParameterInterface());
}

// The two steps never both act on one call, because hostFor returns null for a Mix Screen.
void MainComponent::mixingAboutToBeSuspendedForHW (HardwareType type)
{
    if (type == HardwareType::MixScreen && mixerContainerPage != nullptr)
        mixerContainerPage->stopMixScreenMixing();
    if (auto* host = hostFor (type))
        host->stopMixing();
}

// The mixing page is asked in every case, whereas of the device hosts only the first one found
// mixing is; mixOnHostOf keeps the others stopped.
void MainComponent::mixerDeviceReconnected()
{
    if (mixerContainerPage != nullptr)
        mixerContainerPage->reapplyApplicationAssignments();
    // Then the one Mic, Studio or Headset mixer page that mixes.
    for (auto* host : { micMixerContainer.get(), studioMixerContainer.get(), headsetMixerContainer.get() })
        if (host != nullptr && host->isMixing())
        {
            host->reapplyAppAssignments();
            return;
        }
}

void MainComponent::stopAutoDeviceTimer()
{
    if (mixerContainerPage != nullptr)
        mixerContainerPage->stopAutoDeviceTimer();
    for (auto* host : { micMixerContainer.get(), studioMixerContainer.get(), headsetMixerContainer.get() })
        if (host != nullptr)
            host->stopAutoDeviceTimer();
}

bool MainComponent::studioClocksTheMixer() const
{
    return mixing.clockSource != nullptr && mixing.clockSource->getActiveMixerClockSourceDevice().type == HardwareType::Studio;
}

// A true result also guarantees that mixing.clockSource and mixerContainerPage are not null, and
// the callers use the page on the strength of that.
bool MainComponent::studioMixesWithAMixScreen() const
{
    return studioClocksTheMixer() && mixing.clockSource->isMixScreenPresent() && mixerContainerPage != nullptr;
}

// Picks the one page that mixes for the Studio. If a Mix Screen is present but the mixing page is
// not built, the second branch returns, so the Studio's own page, which is stopped in that setup,
// hears nothing.
void MainComponent::studioLinkChannelCountChanged()
{
    if (studioMixesWithAMixScreen())
        mixerContainerPage->studioLinkChannelCountChanged();
    else if (! studioClocksTheMixer() || mixing.clockSource->isMixScreenPresent())
        return;
    else if (auto* host = dynamic_cast<IMicStudioDriverProfileChangeListener*> (studioMixerContainer.get()))
        host->studioLinkChannelCountChanged();
}

// Uses the same choice of receiver as studioLinkChannelCountChanged. Keep the branches of both in
// step, or one page could hear of a coming change and another of its completion.
void MainComponent::studioLinkChannelCountChangeIncoming()
{
    if (studioMixesWithAMixScreen())
        mixerContainerPage->studioLinkChannelCountChangeIncoming();
    else if (! studioClocksTheMixer() || mixing.clockSource->isMixScreenPresent())
        return;
    else if (auto* host = dynamic_cast<IMicStudioDriverProfileChangeListener*> (studioMixerContainer.get()))
        host->studioLinkChannelCountChangeIncoming();
}

// The caller must have checked that mixerContainerPage exists. Mixing is enabled and given its
// control before the loaded profile and the assignments arrive, and the display page gets the same
// profile last.
void MainComponent::setUpMixScreenMixing (bool initializeAssignments)
{
    mixerContainerPage->enableMixingForMixScreen();
    if (mixing.clockSource != nullptr)
        mixerContainerPage->setMixerControl (mixing.clockSource->getActiveMixerControl());
    const auto loaded = profilesContainer != nullptr ? profilesContainer->getLoadedMixerProfile() : nullptr;
    // A dynamic_cast of a null pointer gives null, so a container that has not been built is
    // skipped here without a separate test.
    if (auto* profiles = dynamic_cast<IProfileSelectionUpdateListener*> (mixerContainer.get()); profiles != nullptr && loaded != nullptr)
        profiles->updateMixerProfileSelection (loaded);
    if (initializeAssignments)
        mixerContainerPage->initializeAssignments();
    if (auto* display = dynamic_cast<IProfileSelectionUpdateListener*> (displaySettingsPage.get()); display != nullptr && loaded != nullptr)
        display->updateMixerProfileSelection (loaded);
}

void MainComponent::linkStudioToCoordinator (const juce::String& serial)
{
    if (studioTwoPCLinkCoordinator == nullptr || deviceConnectionManagement == nullptr)
        return;
    // Must run before setDeviceLink: it compares the old Studio's link with the one the
    // coordinator still holds, and after the switch the two would no longer match, leaving the old
    // listener in place.
    releaseLinkedStudio();
    auto* link = deviceConnectionManagement->getStudioDeviceLinkCoordinationForSN (serial);
    studioTwoPCLinkCoordinator->setDeviceLink (link);
    if (link != nullptr)
    {
        link->setLinkCoordinationListener (studioTwoPCLinkCoordinator->getLinkCoordinationListener());
        // Recorded only when a link was found, so a filled serial means that this Studio was given
        // the coordinator's listener.
        linkedStudioSerial = serial;
    }
    deviceConnectionManagement->startLinkCoordinationOnThisDevice (serial);
}

void MainComponent::unlinkStudioFromCoordinator()
{
    if (studioTwoPCLinkCoordinator == nullptr)
        return;
    // The listener is released while the coordinator still knows the old link; clearing the link
    // first would make the comparison inside fail.
    releaseLinkedStudio();
    studioTwoPCLinkCoordinator->setDeviceLink (nullptr);
}

// The listener is taken away only if the registry's link for the serial is the very object the
// coordinator holds. A Studio that came back under the same serial with a new link object is left
// untouched. Callers check that the coordinator exists.
void MainComponent::releaseLinkedStudio()
{
    // Only a Studio the registry still holds is told; a departed one took its listener along.
    if (linkedStudioSerial.isNotEmpty() && deviceConnectionManagement != nullptr)
        if (auto* link = deviceConnectionManagement->getStudioDeviceLinkCoordinationForSN (linkedStudioSerial);
            link != nullptr && link == studioTwoPCLinkCoordinator->getDeviceLink())
            link->setLinkCoordinationListener (nullptr);
    linkedStudioSerial.clear();
}

void MainComponent::mixerDeviceRemoved()
{
    if (profilesContainer != nullptr)
        profilesContainer->setMixerProfileListVisible (false);
}

// The mixer, Mic, Studio and headset families are hidden before the button bar is asked to open a
// control that does not belong to the mixer.
void MainComponent::proceedWithoutMixing()
{
    mainButtonBar->updateStandAloneMixerControl();
    hideFamilies ({ Family::mix, Family::mic, Family::studio, Family::headset });
    mainButtonBar->openFirstAvailableNonMixerControl();
    updateWelcomePage();
}

void MainComponent::performPreAppCloseStepsForUpdate()
{
    if (mixing.management != nullptr)
        mixing.management->closeMissingDeviceDialog();
}

// ---- Sleep and wake ---------------------------------------------------------------------------------

void MainComponent::handleAppSuspend()
{
    JUCE_ASSERT_MESSAGE_THREAD
    ++suspendResumeGeneration; // a resume still waiting does nothing now
    // Mixing is marked as suspended before the pages and the registry shut down, so the loss of
    // devices that follows already falls within the suspended state.
    if (mixing.management != nullptr)
        mixing.management->setSuspended (true);
    if (mixerContainerPage != nullptr)
        mixerContainerPage->handleAppSuspend();
    // The pages stop and note what they show before the teardown takes their devices away.
    for (auto* container : { micContainer.get(), studioContainer.get() })
        if (container != nullptr)
            container->suspend();
    if (auto* headset = headphonePages.headset.get())
        headset->suspend();
    if (deviceConnectionManagement != nullptr)
        deviceConnectionManagement->handleAppSuspend();
}

// Works in two stages. The suspended mark and the old device lists are cleared at once; registry,
// pages and displays start again only after resumeDelayMs, and only if no other suspend or resume
// came in between.
void MainComponent::handleAppResume()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (mixing.management != nullptr)
        mixing.management->setSuspended (false);
    if (deviceConnectionManagement != nullptr)
        deviceConnectionManagement->clearListsAndBroadcastForDeviceReset();
    // The new value is copied into the callback and compared when it fires. If this resume makes
    // it 5 and a suspend then makes it 6, the callback finds 6 instead of 5 and returns. A second
    // resume cancels the first in the same way.
    const auto generation = ++suspendResumeGeneration;
    // The component may be destroyed during the delay. The weak reference then gives null, where a
    // captured this would dangle.
    juce::WeakReference<MainComponent> weak (this);
    pendingResume = olvex::Clock::get().callAfter (resumeDelayMs, [weak, generation] {
        auto* self = weak.get();
        if (self == nullptr || self->suspendResumeGeneration != generation)
            return;
        // The registry resumes ahead of the pages, the reverse of the suspend order, in which it
        // comes last.
        if (self->deviceConnectionManagement != nullptr)
            self->deviceConnectionManagement->handleAppResume();
        if (self->mixerContainerPage != nullptr)
            self->mixerContainerPage->handleAppResume();
        for (auto* container : { self->micContainer.get(), self->studioContainer.get() })
            if (container != nullptr)
                container->resume();
        if (auto* headset = self->headphonePages.headset.get())
            headset->resumeAfterAppResume();
        // Linux reports no display wake of its own: the displays are restarted with the resume.
        if (self->displaySettings != nullptr)
            self->displaySettings->restartRenderers();
    });
}

void MainComponent::savePendingProfileChanges()
{
    if (profilesContainer != nullptr)
        profilesContainer->savePendingProfileChanges();
}

bool MainComponent::isFirmwareUpdateInProgress()
{
    return deviceConnectionManagement != nullptr && deviceConnectionManagement->isFirmwareUpdateInProgress();
}

// ---- Commands and updates ---------------------------------------------------------------------------

namespace
{
// Gives null for a missing host and for one that is no command target; the chain skips such a link
// in both cases.
juce::ApplicationCommandTarget* asTarget (DeviceMixerHost* host)
{
    return dynamic_cast<juce::ApplicationCommandTarget*> (host);
}

// Passing nullptr asks the host for the start of its own part of the chain.
juce::ApplicationCommandTarget* firstTargetOf (DeviceMixerHost* host)
{
    auto* chain = dynamic_cast<INextApplicationCommandTarget*> (host);
    return chain != nullptr ? chain->getNextApplicationCommandTarget (nullptr) : nullptr;
}
} // namespace

juce::ApplicationCommandTarget* MainComponent::getNextCommandTarget()
{
    return getNextApplicationCommandTarget (nullptr);
}

juce::ApplicationCommandTarget* MainComponent::getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current)
{
    // The chain runs through the mixing page, the Mic, Studio and Headset mixer page hosts, then
    // the drawer. Each hands over to its page, or asks here with itself for what follows it.
    struct Link
    {
        juce::ApplicationCommandTarget* self;
        // Held as a function so that a page is asked only when the search reaches its link, not
        // while the array is being built.
        std::function<juce::ApplicationCommandTarget*()> first;
    };
    const std::array<Link, 4> chain {
        Link { dynamic_cast<juce::ApplicationCommandTarget*> (mixerContainer.get()),
               [this] { return mixerContainerPage != nullptr ? mixerContainerPage->getNextApplicationCommandTarget (nullptr) : nullptr; } },
        Link { asTarget (micMixerContainer.get()), [this] { return firstTargetOf (micMixerContainer.get()); } },
        Link { asTarget (studioMixerContainer.get()), [this] { return firstTargetOf (studioMixerContainer.get()); } },
        Link { asTarget (headsetMixerContainer.get()), [this] { return firstTargetOf (headsetMixerContainer.get()); } },
    };
    // A null current starts at the mixing page. If the Mic host asks with itself, it is found at
    // index 1 and the search goes on at index 2, the Studio host.
    size_t next = 0;
    if (current != nullptr)
    {
        const auto it = std::find_if (chain.begin(), chain.end(), [current] (const Link& l) { return l.self != nullptr && l.self == current; });
        // A target that is not a link ends the search. Starting again from the front instead could
        // send a command round in a circle.
        if (it == chain.end())
            return nullptr;
        next = (size_t) (it - chain.begin()) + 1;
    }
    for (; next < chain.size(); ++next)
        if (chain[next].self != nullptr)
            if (auto* target = chain[next].first())
                return target;
    // The last stop, reached when no remaining link offers a target, and directly when the Headset
    // host, the last link, asks for what follows it.
    return profilesContainer != nullptr ? profilesContainer->getNextApplicationCommandTarget (nullptr) : nullptr;
}

void MainComponent::UpdateHotkeyAssignmentUI()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (systemSettingsContainer == nullptr)
        return;
    // The framework's editor rebuilds its tree from the mappings on this call; the frame then
    // takes the tree's new height.
    if (auto* editor = systemSettingsContainer->getSettingsPage().getKeyMappingEditor())
        editor->parentHierarchyChanged();
    systemSettingsContainer->getSystemSettings().resized();
}

void MainComponent::updateMixerProfileSelection (std::shared_ptr<juce::ValueTree> profile)
{
    // The mixing page takes it while it has the Mix Screen's page (and then the display page),
    // else the host that mixes.
    if (mixerContainerPage != nullptr && mixerContainerPage->hasMixScreenPage())
    {
        if (auto* mixingPage = dynamic_cast<IProfileSelectionUpdateListener*> (mixerContainer.get()))
            mixingPage->updateMixerProfileSelection (profile);
        if (auto* display = dynamic_cast<IProfileSelectionUpdateListener*> (displaySettingsPage.get()))
            display->updateMixerProfileSelection (profile);
        return;
    }
    // Only the first host found mixing receives the profile; if none mixes, nothing is passed on
    // here.
    for (auto* host : { micMixerContainer.get(), studioMixerContainer.get(), headsetMixerContainer.get() })
        if (host != nullptr && host->isMixing())
        {
            if (auto* listener = dynamic_cast<IProfileSelectionUpdateListener*> (host))
                listener->updateMixerProfileSelection (profile);
            return;
        }
}

// Both values are set before the trigger, because handleAsyncUpdate reads them later on the
// message thread instead of within this call.
void MainComponent::appUpdateRoutineComplete()
{
    appUpdateRoutineDone = true;
    pendingAsyncAction = 1;
    triggerAsyncUpdate();
}

// Several triggers before delivery may arrive as a single call. The pending action is cleared
// whatever it was, so each request is used up once.
void MainComponent::handleAsyncUpdate()
{
    if (pendingAsyncAction == 1 && appUpdateRoutineDone)
        appUpdateRoutineDone = false;
    pendingAsyncAction = 0;
}
