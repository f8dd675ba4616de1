// The mixer page's interactions: the monitored mix, colours and application assignments, the
// default-device reset, the rebuild from a profile, drag and drop onto the page and the two
// listening-device commands.
#include "MixerComponent.h"
#include "MixerComponentParts.h"

#include "MixerSourceListItem.h"
#include "common/SettingsFile.h"
#include "devices/StudioLinkTracking.h"
#include "shell/ShellDialogs.h"
#include "systemaudio/MacAppDeviceAssignments.h"
#include "systemaudio/SystemAudioControl.h"

#include <algorithm>

namespace
{
using K = olvexMixerKnobTypes;
using Out = mixerRecordingDevice;
using olvex::mixerPage::activeMixLedAddress;
using olvex::mixerPage::knobLedAddress;
using olvex::mixerPage::pageBackground;

// Depends on LinkIn1 to LinkIn4 being consecutive in the enum, as does the channel arithmetic
// further down.
bool isLinkType (K type) noexcept
{
    return type >= K::LinkIn1 && type <= K::LinkIn4;
}
} // namespace

//==============================================================================
// Monitor mix

void MixerComponent::applyActiveMixToStrips()
{
    // Expects activeFader to be set already. The strips take the new mix before their screen
    // volume and mute are refreshed, so that these show the right fader.
    for (auto& s : strips)
    {
        if (auto* ms = screenStrip (s))
        {
            ms->setActiveMix (mixerData->activeFader == 0);
            ms->updateScreenVolume();
            ms->updateScreenMute();
            ms->getMainSlider().repaint();
            ms->getAudienceSlider().repaint();
        }
        if (auto* l = s->getFader()->listener)
            l->faderDataChanged();
    }
}

// Follows a mix change without switching the panels, unlike toggleActiveMix. The selector is
// touched only if it shows the other mix.
void MixerComponent::changeMonitorMix (Out output)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (mixSelector != nullptr && mixSelector->isPersonalMixActive() != (output == Out::PersonalMix))
    {
        mixSelector->setPersonalMixActive (output == Out::PersonalMix);
        mixSelector->repaint();
    }
    if (renderer != nullptr)
        renderer->pauseDrawing();
    // Any other output leaves activeFader and its LED as they are, and the strips are simply
    // refreshed with the present mix.
    if (output == Out::PersonalMix)
    {
        mixerData->activeFader = 0;
        writeLed (activeMixLedAddress, personalMixLed);
    }
    else if (output == Out::AudienceMix)
    {
        mixerData->activeFader = 1;
        writeLed (activeMixLedAddress, audienceMixLed);
    }
    applyActiveMixToStrips();
    if (renderer != nullptr)
        renderer->resumeDrawing();
    if (activeMixIndicator != nullptr)
        activeMixIndicator->setCurrentMix (mixerData->activeFader);
}

// With no audience panel the listening panel takes both states, and is then switched off directly
// when personal is false.
void MixerComponent::setActivePanel (bool personal)
{
    // Switching one panel on makes the coordinator switch the other off and route the mix.
    if (personal || audiencePanel == nullptr)
        listeningPanel->setActive (personal);
    else
        audiencePanel->setActive (true);
    listeningPanel->repaint();
    if (audiencePanel != nullptr)
        audiencePanel->repaint();
}

void MixerComponent::toggleActiveMix()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (renderer != nullptr)
        renderer->pauseDrawing();
    // Any value other than 1 leads to 1, so the result is always one of the two mixes.
    mixerData->activeFader = mixerData->activeFader == 1 ? 0 : 1;
    setActivePanel (mixerData->activeFader == 0);
    writeLed (activeMixLedAddress, mixerData->activeFader == 0 ? personalMixLed : audienceMixLed);
    applyActiveMixToStrips();
    if (renderer != nullptr)
        renderer->resumeDrawing();
    if (activeMixIndicator != nullptr)
        activeMixIndicator->setCurrentMix (mixerData->activeFader);
}

//==============================================================================
// Colours and assignments

void MixerComponent::handleColourBarChange (MixScreenMixerKnobAppUI* strip, const juce::Colour& colour)
{
    if (strip == nullptr)
        return;
    // The accent comes from the first listening-device strip in the list, which need not be the
    // strip that changed.
    if (strip->getKnobType() == K::ListeningDevice)
        for (auto& s : strips)
            if (auto* ms = screenStrip (s); ms != nullptr && ms->getKnobType() == K::ListeningDevice)
            {
                listeningPanel->setAccentColour (ms->getMonitorAccentColour());
                break;
            }
    if (! isMixScreen())
        return;
    // Only a strip on the current page has a knob LED to recolour. The others get their colour
    // from updateButtonLeds once their page is shown.
    for (int k = 0; k < 4; ++k)
        if (boundStrip (k) == strip)
        {
            writeLed (knobLedAddress (k), colour.getARGB() & 0xffffffu);
            if (appListNotification != nullptr)
                appListNotification->updateKnobColour (strip->getKnobType());
            return;
        }
}

// Gives red for a strip muted by its mute button, otherwise the strip's bar colour. Grey is
// returned on other pages and for a type with no strip. If a type occurs twice, the first strip
// decides.
juce::Colour MixerComponent::getColourForKnob (K type)
{
    if (! isMixScreen())
        return juce::Colour (greyKnobColour);
    for (auto& s : strips)
        if (auto* ms = screenStrip (s); ms != nullptr && ms->getKnobType() == type)
        {
            if (ms->getFader()->buttonMuteState)
                return juce::Colour (0xffff0000);
            return ms->getColourBar().getColour();
        }
    return juce::Colour (greyKnobColour);
}

// Link strips hold applications of the second PC, so these go to the link assigner by channel
// number, where LinkIn3 gives 3. They never reach the local assignments manager, even when there
// is no assigner.
void MixerComponent::applicationAssignmentChange (K type, const juce::String& app)
{
    if (isLinkType (type))
    {
        const int n = (int) type - (int) K::LinkIn1 + 1;
        olvexLinkTrackingLog ("MixScreenMixer drop -> Link " + juce::String (n) + ": '" + app + "'"
                              + (linkAssigner == nullptr ? " (assigner interface NULL)" : ""));
        if (linkAssigner != nullptr)
            linkAssigner->setSecondPCAppAssignment (app, n);
        return;
    }
    if (appAssignmentsManager != nullptr)
        appAssignmentsManager->setAssignment (app, type);
}

//==============================================================================
// Default devices

void MixerComponent::showWarning (bool show)
{
    if (warningButton == nullptr)
        return;
    warningButton->setVisible (show);
    // The layout is redone as well, because the button's visibility has changed.
    resized();
    repaint();
}

void MixerComponent::buttonClicked (juce::Button* button)
{
    if (button == warningButton.get())
        openDefaultDeviceDialog();
}

void MixerComponent::openDefaultDeviceDialog()
{
    auto content = std::make_unique<WindowsDefaultDeviceComponent> (look, mixingDeviceType, this,
                                                                    defaultDeviceThread != nullptr ? defaultDeviceThread->getDefaultDeviceManagement()
                                                                                                   : nullptr,
                                                                    appDevices);
    // The dialog is three times as wide as high and follows the page height down to a minimum: a
    // height of 600 gives 600 by 200, and a height of 300 gives 525 by 175.
    const int d = std::max (175, getHeight() / 3);
    content->setSize (3 * d, d);
    auto* window = olvex::launchShellDialog (std::move (content), WindowsDefaultDeviceComponent::title, getParentComponent(), true);
    if (window != nullptr)
        window->setBackgroundColour (juce::Colour (pageBackground));
    defaultDeviceDialog = window;
}

void MixerComponent::studioEncoderQuickPressOccurred (bool const& pressed)
{
    studioEncoderQuickPress (pressed);
}

// Only the automatic reset has an effect here; every other answer leaves the upkeep as it is.
void MixerComponent::windowsDefaultDeviceDialogReturn (WindowsDefaultDeviceComponent::dialogReturn& answer)
{
    if (answer == WindowsDefaultDeviceComponent::resetAutomatically)
        startDefaultDeviceTimer();
}

// Sets up the hardware type, the device ids and the volumes before the upkeep starts, so its first
// pass works with current values. The setting is saved so that the upkeep resumes at the next
// start of the screen.
void MixerComponent::startDefaultDeviceTimer()
{
    if (defaultDeviceThread == nullptr)
        return;
    // Starting now could be undone by a stop still queued on the worker, so only the wish is
    // recorded.
    if (upkeepStopsInFlight > 0)
    {
        // The thread is still stopping: it starts once the stop is done.
        startUpkeepWhenStopped = true;
        return;
    }
    defaultDeviceThread->setHardwareType (mixingDeviceType);
    if (auto management = defaultDeviceThread->getDefaultDeviceManagement())
    {
        management->setHardwareType (mixingDeviceType);
        management->InitializeOlvexIds();
        management->SetAllOlvexDeviceVolumesToMax();
    }
    defaultDeviceThread->startUpkeep();
    SettingsFile::set (resetDevicesKey, true);
}

void MixerComponent::startDefaultDeviceTimerIfNecessary()
{
    if (! isMixScreen())
        return;
    // The setting may still be stored under a key with the "MixScreen" prefix. Either key starts
    // the upkeep, and the prefixed one is removed.
    const juce::String oldKey = "MixScreen" + resetDevicesKey;
    if (SettingsFile::getBool (oldKey, false) || SettingsFile::getBool (resetDevicesKey, false))
    {
        SettingsFile::remove (oldKey);
        startDefaultDeviceTimer();
        // Saved again here because the start above returns early without a thread or while a stop
        // is pending, and the prefixed key is already gone by then.
        SettingsFile::set (resetDevicesKey, true);
    }
}

// Stopping can take up to the timeout, so it runs on the worker and the message thread stays free.
// Each call counts as one stop in flight until its callback returns.
void MixerComponent::stopDefaultDeviceThread()
{
    if (defaultDeviceThread == nullptr)
        return;
    // A stop cancels a start that was waiting for an earlier stop, so the latest request wins.
    startUpkeepWhenStopped = false;
    ++upkeepStopsInFlight;
    juce::Component::SafePointer<MixerComponent> page (this);
    // The lambda holds its own reference to the thread object, which keeps it alive if the page
    // goes away meanwhile. The page itself is reached only through a SafePointer, back on the
    // message thread.
    upkeepWorker.post ([thread = defaultDeviceThread, page] {
        thread->stopUpkeepTimer();
        thread->stopUpkeepThread (threadStopTimeoutMs);
        juce::MessageManager::callAsync ([page] {
            if (auto* p = page.getComponent())
                p->defaultDeviceThreadStopped();
        });
    });
}

void MixerComponent::defaultDeviceThreadStopped()
{
    // With two stops in flight the first callback only lowers the count to 1 and leaves the flag
    // alone. The second reaches 0, clears the flag and starts the upkeep if it was asked for.
    if (--upkeepStopsInFlight == 0 && std::exchange (startUpkeepWhenStopped, false))
        startDefaultDeviceTimer();
}

//==============================================================================
// Reload from a profile

void MixerComponent::UpdatedFromProfileTree (MixerData* model, bool reload)
{
    // Rebuilds all strips from mixerData; the model passed in is not used. The old strips are
    // detached from everything that refers to them before they are released, and the panels are
    // updated once the new ones exist.
    JUCE_ASSERT_MESSAGE_THREAD
    juce::ignoreUnused (model);
    // Marks the data as loading for the whole rebuild. It must be cleared at the end on every
    // path, so an early return added in between would leave it set.
    mixerData->updatingFromProfileTree = true;
    sourceListTimer->stopTimer();
    if (isMixScreen())
    {
        // The mixer is silenced and the routing table emptied first, so nothing is heard through
        // strips that are about to go.
        if (auto mixer = mixerControl.get())
            mixer->setAllNodeVolumesToZero();
        if (routingTable != nullptr)
            routingTable->resetRoutingTable();
    }
    for (auto& s : strips)
    {
        // The timing thread's listener list is given a bare pointer, so each strip must leave it
        // before strips.clear().
        centralTiming->removeListener (s.get());
        removeStripFromPanels (*s);
        if (auto* mix = dynamic_cast<MixMixerKnobAppUI*> (s.get()); mix != nullptr && owner != nullptr)
            owner->olvexMixMixerRemoved (mix->getSystemAudioControl(), serialNumber);
    }
    // The bindings are indices into the old list and would otherwise point at unrelated strips in
    // the new one.
    knobBindings.fill (-1);
    if (isMixScreen() && commandRegistry != nullptr)
        for (auto& s : strips)
            if (auto* ms = screenStrip (s))
                commandRegistry->RemoveAllCommandsForTarget (ms, false);
    cancelPendingUpdate();
    pendingDeletion.reset();
    // A strip being dragged has been taken out of the list, so the loop above did not reach it and
    // it is detached separately.
    if (draggedStrip != nullptr)
        removeStripFromPanels (*draggedStrip);
    draggedStrip.reset();
    lockedDragActive = false;
    strips.clear();

    // The loop runs over a copy, so it is not disturbed if adding a strip changes the list in
    // mixerData.
    const auto faders = mixerData->faders;
    for (auto& fader : faders)
    {
        if (fader == nullptr)
            continue;
        // Link faders get a strip only on Studio hardware. On other devices their data stays in
        // mixerData without being shown.
        if (isLinkType (fader->tolvanKnobType) && mixingDeviceType != HardwareType::Studio)
            continue;
        addMixer (fader, true);
    }

    listeningPanel->updateFromData (reload);
    if (audiencePanel != nullptr)
        audiencePanel->updateFromData();
    updateUI();

    if (isMixScreen())
    {
        updateButtonLeds();
        // A mic that mutes to all needs its stored state applied explicitly after loading. The
        // mute button's mode goes before the knob's, the same order as in studioEncoderQuickPress.
        for (auto& s : strips)
            if (auto* ms = screenStrip (s); ms != nullptr && ms->getKnobType() == K::Mic)
            {
                const auto& f = *ms->getFader();
                if (f.muteMode == MuteModes::MuteToAll)
                    ms->setMicOrStudioMuteForMuteAll (f.buttonMuteState, MuteButtonType::MuteButton);
                else if (f.knobMuteMode == MuteModes::MuteToAll)
                    ms->setMicOrStudioMuteForMuteAll (f.knobMuteState, MuteButtonType::KnobPress);
            }
        for (auto& s : strips)
            s->updateScreenMute();
    }
    resized();
    // Cleared only after the last layout pass, and the source list timer resumes after that, so it
    // does not run on a half-built page.
    mixerData->updatingFromProfileTree = false;
    sourceListTimer->restartTimer();
}

//==============================================================================
// Drag and drop

bool MixerComponent::isInterestedInDragSource (const SourceDetails& details)
{
    // List items may be dropped on any mixer page, whole strips only on the Mix Screen.
    auto* c = details.sourceComponent.get();
    if (dynamic_cast<MixerSourceListItem*> (c) != nullptr || dynamic_cast<IMixScreenAppListDragDropItem*> (c) != nullptr)
        return true;
    return isMixScreen() && dynamic_cast<MixScreenMixerKnobAppUI*> (c) != nullptr;
}

void MixerComponent::itemDragEnter (const SourceDetails& details)
{
    auto* strip = dynamic_cast<MixScreenMixerKnobAppUI*> (details.sourceComponent.get());
    if (strip == nullptr || lockedDragActive || ! isMixScreen())
        return;
    // itemDragMove calls this method for each move inside the area. The flag makes sure that the
    // strip is taken out only once per visit.
    lockedDragActive = true;
    if (strip->isLocked())
    {
        auto it = std::find_if (strips.begin(), strips.end(), [strip] (auto& s) { return s.get() == strip; });
        if (it != strips.end())
        {
            const int index = (int) std::distance (strips.begin(), it);
            // This second reference keeps the strip alive once it is erased from the list.
            draggedStrip = *it;
            strips.erase (it);
            // Indices behind the removed strip move down by one. With bindings 0, 1, 2, 3 and
            // strip 1 taken out, they become 0, -1, 1, 2.
            for (auto& binding : knobBindings)
                if (binding == index)
                    binding = -1;
                else if (binding > index)
                    --binding;
            // The binding is already -1, so unbindKnob could no longer find this strip; its
            // listeners are cleared directly.
            unbindStrip (*strip);
            strip->setVisible (false);
            dragReferenceX = strip->getBounds().getCentreX();
        }
    }
    lockedDragX = details.localPosition.x;
    repaint();
}

// Crossing the right edge of the locked area counts as leaving it, and coming back as entering
// again, even while the pointer is still over the page.
void MixerComponent::itemDragMove (const SourceDetails& details)
{
    if (dynamic_cast<MixScreenMixerKnobAppUI*> (details.sourceComponent.get()) == nullptr)
        return;
    lockedDragX = details.localPosition.x;
    if (lockedDragX > lockedArea.getRight())
        itemDragExit (details);
    else
        itemDragEnter (details);
    resized();
    repaint();
}

// Puts a strip taken out by itemDragEnter back among the locked ones, so a drag that leaves the
// area loses nothing. An unlocked strip never left the list, and only the drag state ends.
void MixerComponent::itemDragExit (const SourceDetails& details)
{
    if (dynamic_cast<MixScreenMixerKnobAppUI*> (details.sourceComponent.get()) == nullptr || ! lockedDragActive)
        return;
    if (draggedStrip != nullptr)
    {
        // The limit lies 10 pixels to one side of the strip's old centre. For a centre of 200,
        // leaving at 150 gives 210 and leaving at 250 gives 190; the strip goes before the first
        // locked one at or beyond it.
        const int limit = lockedDragX < dragReferenceX ? dragReferenceX + 10 : dragReferenceX - 10;
        auto it = std::find_if (strips.begin(), strips.end(), [limit] (auto& s) {
            auto* ms = screenStrip (s);
            return ms != nullptr && ms->isLocked() && ms->getBounds().getCentreX() >= limit;
        });
        // With no such strip it goes behind the locked group. The minimum keeps the iterator
        // within the list.
        if (it == strips.end())
            it = strips.begin() + std::min ((int) strips.size(), getLockedMixerCount());
        strips.insert (it, draggedStrip);
        draggedStrip->setVisible (true);
        draggedStrip.reset();
    }
    endLockedDrag();
    // The insertion shifted the indices, so both groups of knobs are bound anew before the LEDs
    // are read from them.
    setLockedFaderListenersAndOnScreenIndexes();
    setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage();
    updateButtonLeds();
    resized();
    repaint();
}

// Ends only the drag state. A strip held in draggedStrip must already be back in the list, which
// both callers see to.
void MixerComponent::endLockedDrag()
{
    lockedDragActive = false;
}

// Handles three kinds of source: an item of a source list, an application from the app list, and a
// whole strip. The first two take the item off its fader and return early.
void MixerComponent::itemDropped (const SourceDetails& details)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* c = details.sourceComponent.get();
    if (auto* source = dynamic_cast<MixerSourceListItem*> (c))
    {
        const auto name = source->getInternalName();
        // The owner's listener for this page takes the change if there is one; otherwise the page
        // applies it itself.
        if (auto* l = owner != nullptr ? owner->getSourceAssignmentListener (serialNumber) : nullptr)
            l->updateSourceFaderAssignment (name, -1, juce::Colour());
        else
            updateSourceFaderAssignment (name, -1, juce::Colour());
        if (outputDeviceCoordinator != nullptr)
            outputDeviceCoordinator->deviceUnassigned (name);
        return;
    }
    if (auto* item = dynamic_cast<IMixScreenAppListDragDropItem*> (c))
    {
        const auto name = item->getItemName();
        // Second-PC applications are released through the link with channel 0, as their audio
        // output is not a device on this machine.
        if (item->isThisItemASecondPCApp())
        {
            mixScreenAppUnassigned (name);
            olvexLinkTrackingLog ("MixScreenMixer unassign -> channel 0: '" + name + "'" + (linkAssigner == nullptr ? " (assigner interface NULL)" : ""));
            if (linkAssigner != nullptr)
                linkAssigner->setSecondPCAppAssignment (name, 0);
            return;
        }
        // A local application is sent to the default render device before it leaves its strip.
        if (appDevices != nullptr)
            appDevices->setApplicationAudioOutputToThisDevice (name, SystemAudioControl().getDefaultRenderDeviceName(), true);
        mixScreenAppUnassigned (name);
        return;
    }
    if (auto* strip = dynamic_cast<MixScreenMixerKnobAppUI*> (c); strip != nullptr && lockedDragActive)
    {
        const int dropX = details.localPosition.x;
        // Taking the strip out of draggedStrip means that a later itemDragExit cannot insert it a
        // second time.
        std::shared_ptr<MixerKnobAppUIBase> held = std::exchange (draggedStrip, nullptr);
        // If no further lock is allowed, held stays null and the strip keeps its place and its
        // unlocked state.
        if (held == nullptr && ! strip->isLocked())
        {
            // An unlocked strip joins the locked group: its area has put it back in the sequence.
            if (canLockMixer())
            {
                auto it = std::find_if (strips.begin(), strips.end(), [strip] (auto& s) { return s.get() == strip; });
                if (it != strips.end())
                {
                    // The reference is taken before the erase, which would otherwise release the
                    // list's hold on the strip.
                    held = *it;
                    strips.erase (it);
                    strip->getFader()->mixerLockStatus = true;
                    strip->updateFaderUI();
                }
            }
        }
        if (held != nullptr)
        {
            // The strip goes before the first locked one whose centre is at or right of the drop.
            // With centres at 50 and 150, a drop at 100 lands between them.
            auto it = std::find_if (strips.begin(), strips.end(), [dropX] (auto& s) {
                auto* ms = screenStrip (s);
                return ms != nullptr && ms->isLocked() && ms->getBounds().getCentreX() >= dropX;
            });
            if (it == strips.end())
                it = strips.begin() + std::min ((int) strips.size(), getLockedMixerCount());
            strips.insert (it, held);
            // Shows a strip that was hidden during the drag, and makes a newly locked one a direct
            // child of this page.
            addAndMakeVisible (*held);
        }
        endLockedDrag();
        reorderRoutingTableColumns();
        // A new lock changes the paging, so the figures come before the binding. Eight strips
        // without locks fill 2 pages of 4; with one locked, the other seven need 3 pages of 3.
        calculateFaderPageData();
        setLockedFaderListenersAndOnScreenIndexes();
        setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage();
        for (auto& s : strips)
            s->updateScreen();
        if (unlockedArea != nullptr)
            unlockedArea->resized();
        resized();
        repaint();
        updateButtonLeds();
    }
    // Reached after a strip drop even if the strip was refused, in which case the order is
    // unchanged.
    reorderFadersInData();
}

//==============================================================================
// Commands

juce::ApplicationCommandTarget* MixerComponent::getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current)
{
    // The command chain visits the strips in list order and ends at the page. A null argument asks
    // for the start, which is the page itself when there are no strips.
    if (! isMixScreen())
        return nullptr;
    if (current == nullptr)
        return strips.empty() ? static_cast<juce::ApplicationCommandTarget*> (this) : screenStrip (strips.front());
    for (size_t i = 0; i + 1 < strips.size(); ++i)
        if (screenStrip (strips[i]) == current)
            return screenStrip (strips[i + 1]);
    return this;
}

// Passes the search on beyond this page, naming the page as the current target. Without a next
// target the chain ends here.
juce::ApplicationCommandTarget* MixerComponent::getNextCommandTarget()
{
    return nextCommandTarget != nullptr ? nextCommandTarget->getNextApplicationCommandTarget (this) : nullptr;
}

void MixerComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (toggleListeningDeviceCommand);
}

void MixerComponent::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    if (id == toggleListeningDeviceCommand)
        info.setInfo ("Toggle Listening Device A/B", "Toggle Listening Device A/B", "LISTENING DEVICE", 0);
    else if (id == toggleListeningMixCommand)
        info.setInfo ("Toggle Listening Mix", "Toggles Listening Mix", "LISTENING DEVICE", 0);
}

bool MixerComponent::perform (const InvocationInfo& invocation)
{
    if (invocation.commandID == toggleListeningDeviceCommand)
    {
        listeningPanel->toggleListeningDevice();
        return true;
    }
    if (invocation.commandID == toggleListeningMixCommand)
    {
        toggleActiveMix();
        return true;
    }
    // False reports that this page did not handle the command.
    return false;
}

