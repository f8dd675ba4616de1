// The mixer page's knob strips: adding, locking, deleting and ordering them, the inputs they
// stand for, and what the strips and the source panel report back.
#include "MixerComponent.h"

#include "systemaudio/MacDriverSettings.h"
#include "systemaudio/SystemAudioControl.h"

#include <algorithm>

namespace
{
using K = olvexMixerKnobTypes;
using Out = mixerRecordingDevice;
} // namespace

//==============================================================================
// Strips

MixScreenMixerKnobAppUI* MixerComponent::screenStrip (const std::shared_ptr<MixerKnobAppUIBase>& s)
{
    // The cast yields null for a Mix strip and for an empty pointer, so callers test the result
    // before they use it.
    return dynamic_cast<MixScreenMixerKnobAppUI*> (s.get());
}

// Hands the fader to the builder for this kind of page; a null fader is ignored. With loading set,
// the page is not laid out here, so code that adds a batch of strips has to call resized() itself
// once the last one is in.
void MixerComponent::addMixer (std::shared_ptr<faderData> fader, bool loading)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (fader == nullptr)
        return;
    if (isMixScreen())
        addMixScreenStrip (fader);
    else
        addMixStrip (fader);
    if (! loading)
        resized();
}

// The strip is wired to the device screen first, then put into the list, and only then do paging,
// routing table, component tree and source list follow. Those later steps work on the list or look
// strips up in it, so the strip has to be in there before they run.
void MixerComponent::addMixScreenStrip (const std::shared_ptr<faderData>& fader)
{
    // Only places 0 to 3 have a knob on the device. A fader with place 5 or -1 still gets its
    // strip, but with no colour pane and no mute indicator.
    const int place = fader->mixerPlaceInOrder;
    const bool onDevice = place >= 0 && place < 4;
    auto* pane = renderer != nullptr && onDevice ? renderer->getTitleSourceColourPaneListenerForKnob (place) : nullptr;
    auto strip = std::make_shared<MixScreenMixerKnobAppUI> (fader, look, hardwareType, pane, listeningPanel.get(), fader->tolvanKnobType, mixerControl,
                                                            sourceNames, this, this);
    strip->setPageHardwareType (mixingDeviceType);
    strip->setListener (this);

    if (onDevice)
    {
        if (renderer != nullptr)
            strip->setScreenMuteIndicator (renderer->getMixScreenMuteStateAndTypeListenerForKnob (place));
        // The first free entry, marked -1, takes the place, and the break keeps one strip from
        // claiming a second entry. With none free the bindings stay as they are.
        for (auto& binding : knobBindings)
            if (binding == -1)
            {
                binding = place;
                break;
            }
    }

    strip->setActiveMix (mixerData->activeFader == 0);
    strip->updateScreenVolume();
    strip->updateScreenMute();
    strip->repaint();

    // Locked strips lead the page, even where a stored model lists them later.
    strips.insert (strip->isLocked() ? strips.begin() + getLockedMixerCount() : strips.end(), strip);
    // Deletion is opened for the whole page, not just for the newcomer, as soon as a fifth strip
    // exists. handleAsyncUpdate closes it again when the count is back at four.
    if (strips.size() > 4)
        for (auto& s : strips)
            if (auto* ms = screenStrip (s))
                ms->setDeletable (true);

    markInputPresent (fader->tolvanKnobType, true);

    // The list has just changed, and a new locked strip pushes the unlocked ones back, so paging
    // is worked out again before both groups get their screen places.
    calculateFaderPageData();
    setLockedFaderListenersAndOnScreenIndexes();
    setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage();

    const auto type = fader->tolvanKnobType;
    // The listening device gets no column. For other types the column is added first and its six
    // cells then take the mutes stored in the fader, so the table starts out equal to the data.
    if (routingTable != nullptr && type != K::ListeningDevice)
    {
        routingTable->addColumn (type);
        muteChanged (type, fader->mixerChatMute, Out::ChatMix);
        muteChanged (type, fader->mixerBroadcastMute, Out::AudienceMix);
        muteChanged (type, fader->mixerHPMute, Out::PersonalMix);
        muteChanged (type, fader->mixerVodTrackMute, Out::VodTrack);
        muteChanged (type, fader->mixerVodTrack2Mute, Out::VodTrack2);
        muteChanged (type, fader->mixerVodTrack3Mute, Out::VodTrack3);
    }

    // The device shows at most four knobs: three strips give 3, six strips give 4.
    if (renderer != nullptr)
        renderer->setNumberOfKnobs (std::min ((int) strips.size(), 4));
    strip->updateScreenMute();
    muteToggled();

    // The parent follows the lock state: locked strips sit on the page itself, unlocked ones in
    // unlockedArea. reinsertAfterLocked keeps to the same rule when the state changes.
    if (strip->isLocked())
        addAndMakeVisible (*strip);
    else
    {
        unlockedArea->addAndMakeVisible (*strip);
        unlockedArea->resized();
    }

    if (type == K::ListeningDevice)
    {
        listeningPanel->addMixerUIListeningDeviceInterface (strip.get());
        // The accent colour comes from the first listening strip in page order, which need not be
        // the one just added.
        for (auto& s : strips)
            if (auto* ms = screenStrip (s); ms != nullptr && ms->getKnobType() == K::ListeningDevice)
            {
                listeningPanel->setAccentColour (ms->getMonitorAccentColour());
                break;
            }
    }

    // Apps can have been assigned to this type before the strip existed, so the new source list is
    // filled from the manager.
    if (appAssignmentsManager != nullptr)
        for (auto& app : appAssignmentsManager->getActiveAppsAssignedTo (type))
            strip->getSourceList().appAssigned (app);

    if (appListNotification != nullptr)
        appListNotification->updateKnobColour (type);
    if (commandRegistry != nullptr)
        commandRegistry->RegisterAllCommandsForTarget (strip.get());

    strip->updateScreenMute();
    strip->updateScreenVolume();
    // The strip is registered by raw pointer, so deleteMixer has to take it off again before the
    // strip is released.
    centralTiming->addListener (strip.get());
}

// Mix strips are simply appended: there is no locking, paging or routing table on this page, and
// the strip is a direct child of the page.
void MixerComponent::addMixStrip (const std::shared_ptr<faderData>& fader)
{
    const int place = fader->mixerPlaceInOrder;
    const bool onDevice = place >= 0 && place < 4;
    auto* pane = renderer != nullptr && onDevice ? renderer->getTitleSourceColourPaneListenerForKnob (place) : nullptr;
    // While the container is still building this page it has no source panel stored for the
    // serial, so the lookup gives null and the page itself serves as the listener.
    IAudioSourceAssignmentNotification* assignmentListener = owner != nullptr ? owner->getSourceAssignmentListener (serialNumber) : nullptr;
    auto strip = std::make_shared<MixMixerKnobAppUI> (fader, look, pane, listeningPanel.get(), this,
                                                      assignmentListener != nullptr ? assignmentListener : this, sourceNames,
                                                      displayNameListener, outputDeviceCoordinator);
    strip->setListener (this);
    if (onDevice && renderer != nullptr)
        strip->getMainSlider().setPeakMeterListener (renderer->getPeakMeterListenerForKnob (place));
    // The container drops this call too while it has no panel for the serial. It collects the
    // controls from the finished strips later, when it builds the panel.
    if (owner != nullptr)
        owner->olvexMixMixerAdded (strip->getSystemAudioControl(), serialNumber);
    strips.push_back (strip);
    listeningPanel->addMixerUIListeningDeviceInterface (strip.get());
    addAndMakeVisible (*strip);
    // The strip is already in the list here, so its index is the size less one: the third strip
    // added at place 2 gives knobBindings[2] = 2.
    if (onDevice)
        knobBindings[(size_t) place] = (int) strips.size() - 1;
    if (renderer != nullptr)
        renderer->setNumberOfKnobs (4);

    if (onDevice && renderer != nullptr)
    {
        // The screen knob has to be set before the strip can draw to it, and a place for which the
        // renderer has no listener is left undrawn.
        strip->setScreenKnob (renderer->getVolumeAndMuteListenerForKnob (place));
        if (strip->getScreenKnob() != nullptr)
            strip->updateScreen();
        if (pane != nullptr)
        {
            pane->setNewKnobName (fader->mixerName);
            pane->setMainColourHighlight (strip->getColourBar().getColour());
        }
    }
    strip->getColourBar().setTitleSourceColourPaneListener (pane);
    strip->updateScreenMute();
    strip->updateScreenVolume();
    centralTiming->addListener (strip.get());
}

// Counts the strips at the head of the list. The result doubles as the index of the first unlocked
// strip, which is why addMixScreenStrip can insert at it.
int MixerComponent::getLockedMixerCount() const
{
    if (! isMixScreen())
        return 0;
    return (int) std::count_if (strips.begin(), strips.end(), [] (auto& s) {
        auto* ms = screenStrip (s);
        return ms != nullptr && ms->isLocked();
    });
}

// The strip that asks is not locked yet, so the test is for strictly fewer than maxLockedStrips. A
// Mix page sets no limit.
bool MixerComponent::canLockMixer()
{
    return ! isMixScreen() || getLockedMixerCount() < maxLockedStrips;
}

// Moves the strip to the border between locked and unlocked ones, which serves both directions.
// With A and B locked and C and D not, locking D gives A, B, D, C, while unlocking A gives B, A,
// C, D. The strip's own flag must already hold its new state, since it picks the parent below.
void MixerComponent::reinsertAfterLocked (MixScreenMixerKnobAppUI* strip)
{
    auto it = std::find_if (strips.begin(), strips.end(), [strip] (auto& s) { return s.get() == strip; });
    if (it == strips.end())
        return;
    // The copy keeps the strip alive while it is out of the list; without it, erase could destroy
    // the strip before it is put back.
    auto held = *it;
    strips.erase (it);
    const auto lockedBefore = std::count_if (strips.begin(), strips.end(), [] (auto& s) {
        auto* ms = screenStrip (s);
        return ms != nullptr && ms->isLocked();
    });
    strips.insert (strips.begin() + lockedBefore, held);
    // JUCE takes a component off its former parent when it is added to another, so no removal is
    // needed.
    if (strip->isLocked())
        addAndMakeVisible (*strip);
    else
        unlockedArea->addAndMakeVisible (*strip);
}

// Expects the strip to be marked as locked already and places it last among the locked ones. The
// list is put in order first, because the data, the table columns and the paging are all derived
// from it.
void MixerComponent::MixerLocked (MixScreenMixerKnobAppUI* strip)
{
    reinsertAfterLocked (strip);
    reorderFadersInData();
    reorderRoutingTableColumns();
    calculateFaderPageData();
    setLockedFaderListenersAndOnScreenIndexes();
    setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage();
    updateButtonLeds();
    resized();
    repaint();
}

// The counterpart of MixerLocked: the strip becomes the first of the unlocked ones, and everything
// derived from the list follows.
void MixerComponent::MixerUnlocked (MixScreenMixerKnobAppUI* strip)
{
    reinsertAfterLocked (strip);
    reorderFadersInData();
    calculateFaderPageData();
    setLockedFaderListenersAndOnScreenIndexes();
    setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage();
    updateButtonLeds();
    reorderRoutingTableColumns();
    resized();
    repaint();
}

// Only starts the deletion; handleAsyncUpdate finishes it from the message loop. The strip may be
// the caller, so it must not be destroyed before this call has returned. A second request is
// ignored while one is waiting.
void MixerComponent::deleteMixer (MixScreenMixerKnobAppUI* strip)
{
    auto it = std::find_if (strips.begin(), strips.end(), [strip] (auto& s) { return s.get() == strip; });
    if (it == strips.end() || pendingDeletion != nullptr)
        return;
    pendingDeletion = *it;
    if (routingTable != nullptr)
        routingTable->removeColumn (strip->getKnobType());
    // Timer and commands are cut off at once, so that neither reaches the strip while it waits for
    // removal.
    centralTiming->removeListener (strip);
    if (commandRegistry != nullptr)
        commandRegistry->RemoveAllCommandsForTarget (strip, false);
    triggerAsyncUpdate();
}

// Finishes what deleteMixer began. The exchange empties pendingDeletion at the start, so a new
// request is accepted from then on, while the local pointer keeps the strip alive until all who
// refer to it have let go.
void MixerComponent::handleAsyncUpdate()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto pending = std::exchange (pendingDeletion, nullptr))
    {
        auto it = std::find (strips.begin(), strips.end(), pending);
        if (it != strips.end())
        {
            // The position is noted before the erase, since the bindings below are corrected by
            // it.
            const int index = (int) std::distance (strips.begin(), it);
            auto* ms = screenStrip (pending);
            const bool wasLocked = ms != nullptr && ms->isLocked();
            strips.erase (it);
            if (strips.size() <= 4)
                for (auto& s : strips)
                    if (auto* other = screenStrip (s))
                        other->setDeletable (false);
            // Bindings are positions in the list, so those behind the gap move down by one.
            // Erasing index 1 turns 0, 1, 2, 3 into 0, -1, 1, 2; free entries stay at -1.
            for (auto& binding : knobBindings)
                if (binding == index)
                    binding = -1;
                else if (binding > index)
                    --binding;
            if (ms != nullptr)
                unbindStrip (*ms);

            // The type is kept because the checks below need it after the fader has left the data.
            const auto type = pending->getFader()->tolvanKnobType;
            mixerData->removeFader (pending->getFader());
            mixerData->faderDataChanged();

            calculateFaderPageData();
            // Locked strips lead the list, so the loss of an unlocked one does not move them. The
            // unlocked ones are placed again in either case.
            if (wasLocked)
                setLockedFaderListenersAndOnScreenIndexes();
            setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage();
            reorderFadersInData();
            if (renderer != nullptr)
                renderer->setNumberOfKnobs (std::min ((int) strips.size(), 4));

            // Strips can share a type, so the input counts as gone only when no fader of that type
            // is left in the data. It is then muted on all six outputs, so that it does not go on
            // playing with no strip to control it.
            const bool typeLeft = std::any_of (mixerData->faders.begin(), mixerData->faders.end(),
                                               [type] (auto& f) { return f != nullptr && f->tolvanKnobType == type; });
            if (! typeLeft)
            {
                markInputPresent (type, false);
                if (auto mixer = mixerControl.get())
                    for (auto output : { Out::AudienceMix, Out::PersonalMix, Out::ChatMix, Out::VodTrack, Out::VodTrack2, Out::VodTrack3 })
                        mixer->setInputMute (type, output, volumeSources::userChange);
            }

            if (appListNotification != nullptr)
                appListNotification->updateKnobColour (type);
            // The panels and the parent know the strip by raw pointer and have to forget it before
            // the reference is dropped.
            removeStripFromPanels (*pending);
            if (auto* parent = pending->getParentComponent())
                parent->removeChildComponent (pending.get());
            // The strip may be destroyed here, so ms must not be used from this point on.
            pending.reset();

            for (auto& s : strips)
                s->updateScreen();
            if (unlockedArea != nullptr)
                unlockedArea->resized();
        }
    }
    resized();
    updateButtonLeds();
}

// One type for each strip, in page order. The table and the data are both sorted by this list,
// which keeps them in step with the page.
std::vector<K> MixerComponent::stripOrder() const
{
    std::vector<K> order;
    for (auto& s : strips)
        order.push_back (s->getFader()->tolvanKnobType);
    return order;
}

void MixerComponent::reorderRoutingTableColumns()
{
    if (routingTable != nullptr)
        routingTable->reorderColumns (stripOrder());
}

// Each call also saves the data to its tree, so a new order is stored without a further step. Mix
// pages are left alone.
void MixerComponent::reorderFadersInData()
{
    if (! isMixScreen())
        return;
    mixerData->reorderFaders (stripOrder());
    mixerData->SaveToTree();
}

// Hardware stands for the same input as Aux1, and Hardware2 for the same as Aux2, so both entries
// are set together: marking Hardware present sets Aux1 as well. Missing entries are created on the
// way.
void MixerComponent::markInputPresent (K type, bool present)
{
    if (type == K::Hardware)
        inputExists[K::Aux1] = present;
    if (type == K::Hardware2)
        inputExists[K::Aux2] = present;
    inputExists[type] = present;
}

// The audience panel is optional, while the listening panel is expected to exist.
void MixerComponent::removeStripFromPanels (MixerKnobAppUIBase& strip)
{
    listeningPanel->removeMixerUIListeningDeviceInterface (&strip);
    if (audiencePanel != nullptr)
        audiencePanel->removeMixerUIListeningDeviceInterface (&strip);
}

// A key in the map means that the mixing device offers the input, and its value tells whether a
// strip stands for it. Everything starts as false and markInputPresent fills it in. For a Mic or a
// Mix Screen the link inputs are erased, in case an earlier device left them there.
void MixerComponent::buildMixerInputExistsMap()
{
    for (auto type : { K::Mic, K::Game, K::Music, K::Chat, K::Browser, K::System, K::Aux1, K::Aux2 })
        inputExists[type] = false;
    if (mixingDeviceType == HardwareType::Studio)
    {
        inputExists[K::LinkIn1] = false;
        bool oneChannel = false;
        if (clockSourceControl != nullptr)
        {
            const auto source = clockSourceControl->getActiveMixerClockSourceDevice();
            if (source.type == HardwareType::Studio)
                oneChannel = MacDriverSettings (deviceHandles).isMicStudioSetToOneChannelStereoMode (source.serialNumber);
        }
        // Only a Studio that clocks the mixer in one-channel stereo mode limits the list to
        // LinkIn1. With another clock device, or no clock source control, LinkIn2 to LinkIn4 are
        // listed too.
        if (! oneChannel)
            for (auto type : { K::LinkIn2, K::LinkIn3, K::LinkIn4 })
                inputExists[type] = false;
    }
    else if (mixingDeviceType == HardwareType::Mic || mixingDeviceType == HardwareType::MixScreen)
        for (auto type : { K::LinkIn1, K::LinkIn2, K::LinkIn3, K::LinkIn4 })
            inputExists.erase (type);
}

void MixerComponent::updateUI()
{
    resized();
    repaint();
    // The keys stay and the flags are built up again from the strips, so an input whose strip has
    // gone ends up as false.
    for (auto& entry : inputExists)
        entry.second = false;
    for (auto& s : strips)
    {
        s->updateFaderUI();
        markInputPresent (s->getFader()->tolvanKnobType, true);
    }
    if (isMixScreen())
        setActivePanel (mixerData->activeFader == 0);
}

// True as soon as one offered input has no strip.
bool MixerComponent::shouldShowAddMixerComponent()
{
    // The lookup uses find because operator[] would insert a missing key while the loop below
    // walks the same map.
    auto present = [this] (K type) {
        auto it = inputExists.find (type);
        return it != inputExists.end() && it->second;
    };
    for (auto& [type, exists] : inputExists)
    {
        if (exists)
            continue;
        // If Hardware is false but Aux1 is true, the shared input already has its strip, so this
        // is no gap to offer. The same holds for Hardware2 and Aux2.
        if (type == K::Hardware && present (K::Aux1))
            continue;
        if (type == K::Hardware2 && present (K::Aux2))
            continue;
        return true;
    }
    return false;
}

// Types come in page order, and one shared by two strips appears twice. Mic and the hardware
// inputs are left out, and a Mix page gives an empty list.
std::vector<K> MixerComponent::getListOfAvailableKnobs()
{
    std::vector<K> knobs;
    if (! isMixScreen())
        return knobs;
    for (auto& s : strips)
    {
        const auto type = s->getFader()->tolvanKnobType;
        if (type != K::Mic && type != K::Hardware && type != K::Hardware2)
            knobs.push_back (type);
    }
    return knobs;
}

// The data makes the fader first, since the strip is built round it.
void MixerComponent::addMixScreenFader (K type, juce::String name)
{
    auto fader = mixerData->addNewMixScreenFader (type, name);
    addMixer (fader, false);
    calculateFaderPageData();
    resized();
}

// Takes the source off every Mix strip but the one it was given to, so that it sits on one strip
// at a time. Without a giving strip it is taken off all of them, and -1 is passed as the place.
void MixerComponent::disconnectedSourceChangedToMixer (MixMixerKnobAppUI* from, const juce::String& source)
{
    for (auto& s : strips)
        if (auto* mix = dynamic_cast<MixMixerKnobAppUI*> (s.get()); mix != nullptr && mix != from)
            mix->getSourceList().removeSourceIfAssigned (source, from != nullptr ? from->getFader()->mixerPlaceInOrder : -1);
}

// Every Mix strip hears of the assignment, not just the one at faderIndex. The colour is not used
// here.
void MixerComponent::updateSourceFaderAssignment (const juce::String& source, int faderIndex, const juce::Colour&)
{
    if (isMixScreen())
        return;
    for (auto& s : strips)
        if (auto* mix = dynamic_cast<MixMixerKnobAppUI*> (s.get()))
            mix->sourceAssignmentUpdate (source, faderIndex);
}

void MixerComponent::updateMixerSourceConnectivity (const std::vector<juce::String>& present)
{
    if (isMixScreen())
        return;
    for (auto& s : strips)
        if (auto* mix = dynamic_cast<MixMixerKnobAppUI*> (s.get()))
            mix->updateSourceConnectivity (present);
}

void MixerComponent::audioSourceNameChanged (const juce::String& internalName)
{
    if (isMixScreen())
        return;
    for (auto& s : strips)
        if (auto* mix = dynamic_cast<MixMixerKnobAppUI*> (s.get()))
            mix->audioSourceDisplayNameChanged (internalName);
}

// Carries a strip's mute to the table; routingTableItemClicked carries a click the other way.
void MixerComponent::muteChanged (K type, bool muted, Out output)
{
    if (routingTable != nullptr)
        routingTable->setState (type, output, muted);
}

// The table can refuse to unmute an item. Without a table nothing is refused.
bool MixerComponent::canUnmuteSource (const K& type, const Out& output)
{
    return routingTable == nullptr || routingTable->canUnmuteThisItem (output, type);
}

void MixerComponent::muteAllOnSelectedStudioMicOccurred (bool& muted)
{
    if (studioInterface != nullptr)
        studioInterface->setMuteStateFromAppUI (muted);
}

void MixerComponent::mixerCentralTimingTick()
{
    if (auto mixer = mixerControl.get())
        mixer->updateLevelMeterData();
}

// Moves no strip itself: the list must already be in its new order, and table, screen places, LEDs
// and data are brought in line with it. The strips redraw only after their places are set.
void MixerComponent::mixerDraggedFromLocked()
{
    resized();
    reorderRoutingTableColumns();
    setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage();
    setLockedFaderListenersAndOnScreenIndexes();
    for (auto& s : strips)
        s->updateScreen();
    updateButtonLeds();
    reorderFadersInData();
}

// For a move among the unlocked strips, so the locked ones keep their places and the page needs no
// new layout.
void MixerComponent::unlockedMixersReordered()
{
    reorderRoutingTableColumns();
    setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage();
    for (auto& s : strips)
        s->updateScreen();
    updateButtonLeds();
    reorderFadersInData();
}

void MixerComponent::mixScreenAppUnassigned (const juce::String& app)
{
    if (appAssignmentsManager != nullptr)
        appAssignmentsManager->clearAssignment (app);
    if (outputDeviceCoordinator != nullptr)
        outputDeviceCoordinator->deviceUnassigned (app);
}

// The loop goes on after a match, so strips that share the type all take the new state.
void MixerComponent::routingTableItemClicked (K const& type, Out output, bool state)
{
    for (auto& s : strips)
    {
        auto* ms = screenStrip (s);
        if (ms == nullptr || ms->getKnobType() != type)
            continue;
        switch (output)
        {
            case Out::PersonalMix: ms->personalMuteStateChange (state); break;
            case Out::AudienceMix: ms->audienceMuteStateChange (state); break;
            case Out::ChatMix: ms->chatMuteStateChanged (state); break;
            case Out::VodTrack: ms->vodTrackMuteStateChanged (state); break;
            case Out::VodTrack2: ms->vodTrack2MuteStateChanged (state); break;
            case Out::VodTrack3: ms->vodTrack3MuteStateChanged (state); break;
            case Out::None: break;
        }
    }
}

// An app belongs to one type, so a single pass both adds and removes it: moved from Game to Music,
// it leaves the Game strip and appears on the Music strip.
void MixerComponent::appAssignmentChanged (const juce::String& app)
{
    if (! isMixScreen() || appAssignmentsManager == nullptr)
        return;
    const auto type = appAssignmentsManager->getAssignment (app);
    for (auto& s : strips)
        if (auto* ms = screenStrip (s))
        {
            if (ms->getKnobType() == type)
                ms->getSourceList().appAssigned (app);
            else
                ms->getSourceList().appUnassigned (app);
        }
}

void MixerComponent::markAppOnStripsOfItsKnob (const juce::String& app, bool assigned)
{
    if (! isMixScreen() || appAssignmentsManager == nullptr)
        return;
    const auto type = appAssignmentsManager->getAssignment (app);
    for (auto& s : strips)
        if (auto* ms = screenStrip (s); ms != nullptr && ms->getKnobType() == type)
            assigned ? ms->getSourceList().appAssigned (app) : ms->getSourceList().appUnassigned (app);
}

// Only the strips' lists change. The manager is not told to drop the assignment, which is how
// appStartedProducingAudio can find the right strip again.
void MixerComponent::appStoppedProducingAudio (const juce::String& app)
{
    markAppOnStripsOfItsKnob (app, false);
}

void MixerComponent::appStartedProducingAudio (const juce::String& app)
{
    markAppOnStripsOfItsKnob (app, true);
}

// The manager is not asked for the type, because the assignment may already be gone; the app is
// taken off all strips instead.
void MixerComponent::appUnassigned (const juce::String& app)
{
    if (! isMixScreen())
        return;
    for (auto& s : strips)
        if (auto* ms = screenStrip (s))
            ms->getSourceList().appUnassigned (app);
}

