/*
 * Runs one mixer page: a scrolling zone of fader strips above a bottom bar with two monitor panels
 * and the mix selector. Strips are built from fader data, singly by addMixer or as a whole set by
 * UpdatedFromProfileTree, and deleted in two steps, deleteMixer queueing and handleAsyncUpdate
 * removing. The strip order on screen is the one written to the data and the routing table.
 * knobStatus records which input types have a strip and so whether another can be added.
 * Application assignments, table clicks and monitor mix changes are passed on to the strips.
 */
#include "DeviceMixerComponent.h"

#include "HeadsetMixerViewedComponent.h"
#include "MicMixerViewedComponent.h"
#include "StudioMixerViewedComponent.h"
#include "common/SettingsFile.h"
#include "shell/ShellDialogs.h"
#include "systemaudio/CorvadineMixer.h"
#include "systemaudio/MacAppDeviceAssignments.h"
#include "systemaudio/MacDefaultDeviceManagement.h"
#include "systemaudio/MacDriverSettings.h"
#include "ui/CustomLookAndFeel.h"

#include <algorithm>

namespace
{
using K = olvexMixerKnobTypes;
using Out = mixerRecordingDevice;
using Kind = DeviceMixerKnobUI::PageKind;

constexpr juce::uint32 scrollThumbColour = 0xff7b797f;

// The type a page kind stands for by itself; the headset page may replace it with the type its
// mixer reports.
HardwareType ownHardwareType (Kind kind) noexcept
{
    switch (kind)
    {
        case Kind::studio:
            return HardwareType::Studio;
        case Kind::headset:
            return HardwareType::Headset;
        case Kind::mic:
            break;
    }
    return HardwareType::Mic;
}

// The ending of the per-page reset setting; changing one would leave a stored setting unread.
const char* settingsSuffix (Kind kind) noexcept
{
    switch (kind)
    {
        case Kind::studio:
            return "Studio";
        case Kind::headset:
            return "Headset";
        case Kind::mic:
            break;
    }
    return "Mic";
}

/** The aux input a hardware input shares its mixer input with; NotApplicable for other types. */
K sharedAuxOf (K type) noexcept
{
    if (type == K::Hardware)
        return K::Aux1;
    if (type == K::Hardware2)
        return K::Aux2;
    return K::NotApplicable;
}
} // namespace

//==============================================================================
DeviceMixerComponent::DeviceMixerComponent (PageKind kind, std::shared_ptr<MixerData> data, CustomLookAndFeel* lookAndFeel,
                                            const juce::String& serial, const juce::String& pageTitle, std::shared_ptr<SourceNameList> names,
                                            std::shared_ptr<MixerAppAssignmentsManager> assignments,
                                            std::shared_ptr<DefaultDeviceSettingThread> defaultDevices,
                                            std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles, std::shared_ptr<IMixerControl> mixer,
                                            IApplicationCommandRegisterAndRemove* registry, INextApplicationCommandTarget* next, Services given)
    : pageKind (kind),
      serialNumber (serial),
      title (pageTitle),
      mixerData (std::move (data)),
      mixerControl (mixer),
      sourceNameList (std::move (names)),
      appAssignmentsManager (std::move (assignments)),
      defaultDeviceThread (std::move (defaultDevices)),
      deviceHandleManagement (std::move (handles)),
      commandRegistry (registry),
      nextCommandTarget (next),
      look (lookAndFeel),
      panelHardwareType (ownHardwareType (kind)),
      services (std::move (given))
{
    // Built in order of dependence: mixer and hardware type first, then the strip zone, the two
    // monitor panels and the coordinator that links them. No strip is made here; strips come with
    // addMixer or a profile load.
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (mixerData != nullptr);
    // A service the caller left empty gets the macOS one, so the rest of the page can use both
    // without a null check.
    if (services.appDevices == nullptr)
        services.appDevices = std::make_shared<MacAppDeviceAssignments>();
    if (services.defaultDevices == nullptr)
        services.defaultDevices = std::make_shared<MacDefaultDeviceManagement>();

    if (appAssignmentsManager != nullptr)
        appAssignmentsManager->addListener (this);

    // shouldShowAddMixerComponent looks only at types entered in this map, so these entries are
    // what the page can still offer. Hardware and Hardware2 are not among them; addMixer enters
    // them with their first strip.
    for (auto type : { K::Mic, K::Game, K::Music, K::Chat, K::Browser, K::System, K::Aux1, K::Aux2 })
        knobStatus[type] = false;
    if (pageKind == PageKind::studio)
    {
        knobStatus[K::LinkIn1] = false;
        // In one-channel stereo mode LinkIn1 stays the only link input entered; otherwise the
        // other three join it.
        if (! MacDriverSettings (deviceHandleManagement).isMicStudioSetToOneChannelStereoMode (serialNumber))
            for (auto type : { K::LinkIn2, K::LinkIn3, K::LinkIn4 })
                knobStatus[type] = false;
    }

    // There is a single listener pointer and the page takes it over; the destructor clears it only
    // if it still points here.
    mixerData->listener = this;
    setLookAndFeel (look);

    // The mic page makes a mixer of its own in place of the one passed in. The headset page only
    // asks the given mixer for its hardware type and keeps the default when there is none. Both
    // have to be settled before the panels below are built with these values.
    if (pageKind == PageKind::mic)
        mixerControl.set (std::make_shared<CorvadineMixer> (serialNumber, HardwareType::Mic, deviceHandleManagement));
    else if (pageKind == PageKind::headset)
        if (auto m = mixerControl.get())
            panelHardwareType = m->getHardwareType();

    addMixerComponent = std::make_shared<AddMixerComponent> (look, ownHardwareType (pageKind));
    addMixerComponent->setListener (this);

    switch (pageKind)
    {
        case PageKind::studio:
            viewedComponent = std::make_unique<StudioMixerViewedComponent> (&knobUIs, addMixerComponent, this);
            break;
        case PageKind::mic:
            viewedComponent = std::make_unique<MicMixerViewedComponent> (&knobUIs, addMixerComponent, this);
            break;
        case PageKind::headset:
            viewedComponent = std::make_unique<HeadsetMixerViewedComponent> (&knobUIs, addMixerComponent, this);
            break;
    }
    // Passing false leaves ownership with viewedComponent, so the destructor takes it out of the
    // viewport before destroying it.
    viewport.setViewedComponent (viewedComponent.get(), false);
    viewport.setScrollBarsShown (false, true, false, false);
    viewport.getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (scrollThumbColour));
    addAndMakeVisible (viewport);

    auto makeLabel = [this] (const char* name, const char* text, juce::Justification justification) {
        auto label = std::make_unique<juce::Label> (name, text);
        label->setEditable (false, false, false);
        label->setLookAndFeel (look);
        label->setJustificationType (justification);
        addAndMakeVisible (*label);
        return label;
    };
    perMixLabel = makeLabel ("perMixLabel", "Listening Device", juce::Justification::centredLeft);
    audMixLabel = makeLabel ("audMixLabel", "Audience Mix Device", juce::Justification::centredLeft);
    mixSelectLabel = makeLabel ("mixSelectLabel", "Submix", juce::Justification::centred);
    mixSelectLabel->setTooltip (TRANS ("Listening Device Mix Selection"));

    mixSelector = std::make_unique<MixSelectorUI> (look);
    addAndMakeVisible (*mixSelector);

    centralTiming = std::make_shared<MixerCentralTiming>();
    centralTiming->addListener (this);
    // The thread starts with the page as its first listener; the strips join as addMixer makes
    // them.
    centralTiming->startThread();

    const auto pageMixer = mixerControl.get();
    listeningDeviceUI = std::make_shared<ListeningDeviceChangeUI> (look, mixerData->listeningDevice, panelHardwareType, nullptr, pageMixer);
    listeningDeviceUI->setSourceNameList (sourceNameList);
    addAndMakeVisible (*listeningDeviceUI);
    listeningDeviceUI->getFader().addPeakForDevice (static_cast<IPeakMeter*> (listeningDeviceUI.get()));

    outputMonitorUI = std::make_shared<OutputMonitorMixSelectorUI> (look, mixerData->broadcastOutput, pageMixer, panelHardwareType);
    addAndMakeVisible (*outputMonitorUI);
    outputMonitorUI->getFader().addPeakForDevice (static_cast<IPeakMeter*> (outputMonitorUI.get()));
    listeningDeviceUI->setListeningDeviceChangeListener (outputMonitorUI.get());

    // The coordinator gets both panels and is then handed back to each as its toggle, so the
    // references run both ways. That is why the destructor clears the panels' side before the
    // coordinator goes.
    routingCoordinator = std::make_shared<MixRoutingCoordinator> (listeningDeviceUI, outputMonitorUI, this, panelHardwareType, routerFactory());
    listeningDeviceUI->setActiveMonitorMixToggle (routingCoordinator.get());
    outputMonitorUI->setActiveMonitorMixToggle (routingCoordinator.get());
    mixSelector->adoptMixButtons (&listeningDeviceUI->getMixToggleButton(), &outputMonitorUI->getMixToggleButton());

    defaultDeviceWarningButton = std::make_unique<juce::TextButton> (warningText, warningText);
    defaultDeviceWarningButton->setButtonText (warningText);
    defaultDeviceWarningButton->setTooltip (warningText);
    defaultDeviceWarningButton->setColour (juce::TextButton::textColourOnId, juce::Colour (warningTextColour));
    defaultDeviceWarningButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (warningColour));
    defaultDeviceWarningButton->setColour (juce::TextButton::buttonColourId, juce::Colour (warningColour));
    // The button is toggled on and a click does not change that, so it keeps the colours set for
    // the on state.
    defaultDeviceWarningButton->setToggleState (true, juce::dontSendNotification);
    defaultDeviceWarningButton->setClickingTogglesState (false);
    defaultDeviceWarningButton->addListener (this);
    // Added hidden; it appears when deviceNotSetToOLVEXDefault is called.
    addChildComponent (*defaultDeviceWarningButton);

    readAutomaticResetSetting();

    if (commandRegistry != nullptr)
    {
        // Clearing the old entries of this target first keeps its commands from being registered
        // twice.
        commandRegistry->RemoveAllCommandsForTarget (this, false);
        commandRegistry->RegisterAllCommandsForTarget (this);
    }
}

// Callbacks are cut first (pending deletions, assignment manager, data, add component), then the
// strips are detached, and only then are objects destroyed. detachStrip calls both monitor panels,
// so they must still exist at that point.
DeviceMixerComponent::~DeviceMixerComponent()
{
    JUCE_ASSERT_MESSAGE_THREAD
    cancelPendingUpdate();
    if (appAssignmentsManager != nullptr)
        appAssignmentsManager->removeListener (this);
    // A later load must not reach a page that is gone.
    if (mixerData->listener == this)
        mixerData->listener = nullptr;
    addMixerComponent->setListener (nullptr);

    // A drag in progress ends here: its strip goes with the others.
    auto dragged = viewedComponent->abandonDrag();
    for (auto& strip : knobUIs)
        detachStrip (*strip);
    // The strip handed over by abandonDrag is detached on its own, in case knobUIs does not hold
    // it during a drag.
    if (dragged != nullptr)
        detachStrip (*dragged);
    if (commandRegistry != nullptr)
        commandRegistry->RemoveAllCommandsForTarget (this, false);

    // The tick first, so no strip is ticked while it goes; the coordinator and the selector before
    // the panels they point at, the zone before the strips it lays out.
    centralTiming.reset();
    mixSelector.reset();
    listeningDeviceUI->setActiveMonitorMixToggle (nullptr);
    outputMonitorUI->setActiveMonitorMixToggle (nullptr);
    listeningDeviceUI->setListeningDeviceChangeListener (nullptr);
    routingCoordinator.reset();
    viewport.setViewedComponent (nullptr, false);
    viewedComponent.reset();
    knobUIsToDelete.clear();
    dragged.reset();
    knobUIs.clear();
    setLookAndFeel (nullptr);
}

IAudioRouterFactory& DeviceMixerComponent::routerFactory() const
{
    return services.routers != nullptr ? *services.routers : IAudioRouterFactory::platform();
}

juce::Label& DeviceMixerComponent::getLabel (int index) noexcept
{
    // 0 and 1 give the two device labels and any other value the submix label, so no index is out
    // of range.
    return index == 0 ? *perMixLabel : index == 1 ? *audMixLabel
                                                  : *mixSelectLabel;
}

// Either key asks for the reset, the one of this page kind or the shared one; with neither set
// nothing is touched. The page key is then removed and the shared key set, so a request stored for
// this kind lives on under the shared key.
void DeviceMixerComponent::readAutomaticResetSetting()
{
    const juce::String deviceKey = resetDevicesKey + settingsSuffix (pageKind);
    if (! SettingsFile::getBool (deviceKey, false) && ! SettingsFile::getBool (resetDevicesKey, false))
        return;
    SettingsFile::remove (deviceKey);
    if (defaultDeviceThread != nullptr)
        if (auto management = defaultDeviceThread->getDefaultDeviceManagement())
        {
            management->InitializeOlvexIds();
            management->SetAllOlvexDeviceVolumesToMax();
            defaultDeviceThread->startUpkeep();
        }
    SettingsFile::set (resetDevicesKey, true);
}

//==============================================================================
// Strips and the model

void DeviceMixerComponent::markMonitoredHalf (DeviceMixerKnobUI& strip)
{
    // 0 marks the personal slider and 1 the audience slider; any other value leaves the marks as
    // they were and only repaints.
    if (mixerData->activeFader == 0)
    {
        strip.getPersonalSlider().setActiveFader (true);
        strip.getAudienceSlider().setActiveFader (false);
    }
    else if (mixerData->activeFader == 1)
    {
        strip.getPersonalSlider().setActiveFader (false);
        strip.getAudienceSlider().setActiveFader (true);
    }
    strip.getPersonalSlider().repaint();
    strip.getAudienceSlider().repaint();
}

void DeviceMixerComponent::setDeleteEnabledOnAll (bool enabled)
{
    for (auto& s : knobUIs)
        s->setDeleteEnabled (enabled);
}

void DeviceMixerComponent::takeListeningDeviceAccent()
{
    // Without a ListeningDevice strip the panel keeps the accent it has.
    auto it = std::find_if (knobUIs.begin(), knobUIs.end(), [] (auto& s) { return s->getKnobType() == K::ListeningDevice; });
    if (it == knobUIs.end())
        return;
    // The panel recolours only on a change.
    listeningDeviceUI->setAccentColour ((*it)->getMonitorAccentColour());
}

// If the data returns no fader for this type and name, no strip is made.
void DeviceMixerComponent::addMixScreenFader (olvexMixerKnobTypes knobType, juce::String name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto fader = mixerData->addNewMixScreenFader (knobType, name))
        addMixer (fader);
    resized();
}

// Makes the strip for an existing fader and connects it to everything that deals with strips:
// delete state, knobStatus, routing table, listening device panel, timing and commands. Deletion
// undoes this in deleteMixer, detachStrip and handleAsyncUpdate, so a connection added here needs
// its counterpart there.
void DeviceMixerComponent::addMixer (std::shared_ptr<faderData> fader)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (fader == nullptr)
        return;
    auto strip = makeStrip (fader);
    strip->setListener (this);
    markMonitoredHalf (*strip);
    if (fader->listener != nullptr)
        fader->listener->faderDataChanged();

    knobUIs.push_back (strip);
    // The new strip counts towards the limit, and once it is reached all strips are switched, not
    // just the new one. handleAsyncUpdate switches them back when the count falls below it.
    if ((int) knobUIs.size() >= deleteEnabledFrom)
        setDeleteEnabledOnAll (true);

    const auto type = strip->getKnobType();
    // A hardware strip also occupies the aux input it shares: adding Hardware sets both Hardware
    // and Aux1 to true.
    if (const auto aux = sharedAuxOf (type); aux != K::NotApplicable)
        knobStatus[aux] = true;
    knobStatus[type] = true;

    if (routingTable != nullptr && type != K::ListeningDevice)
    {
        // The column comes first, so that muteChanged has a place to write the stored mutes. A
        // ListeningDevice strip gets no column.
        routingTable->addColumn (type);
        muteChanged (type, fader->mixerChatMute, Out::ChatMix);
        muteChanged (type, fader->mixerBroadcastMute, Out::AudienceMix);
        muteChanged (type, fader->mixerHPMute, Out::PersonalMix);
    }
    if (type == K::ListeningDevice)
    {
        listeningDeviceUI->addMixerUIListeningDeviceInterface (strip.get());
        // This looks the strip up in knobUIs, so the strip must have been pushed there before.
        takeListeningDeviceAccent();
    }
    strip->determineMainMuteButtonState();
    viewedComponent->addAndMakeVisible (*strip);
    centralTiming->addListener (strip.get());
    if (commandRegistry != nullptr)
        commandRegistry->RegisterAllCommandsForTarget (strip.get());
    resized();
}

// Cuts the links through which others could still call the strip. They were given a plain pointer,
// so this has to happen before the strip is destroyed. The strip itself stays in knobUIs and on
// screen.
void DeviceMixerComponent::detachStrip (DeviceMixerKnobUI& strip)
{
    if (centralTiming != nullptr)
        centralTiming->removeListener (&strip);
    listeningDeviceUI->removeMixerUIListeningDeviceInterface (&strip);
    outputMonitorUI->removeMixerUIListeningDeviceInterface (&strip);
    if (commandRegistry != nullptr)
        commandRegistry->RemoveAllCommandsForTarget (&strip, false);
}

// First half of a deletion: the strip is queued and detached, but stays in knobUIs, on screen and
// in the data until handleAsyncUpdate runs. It therefore outlives this call even if the request
// came from the strip itself. An unknown strip is ignored, as is one already queued.
void DeviceMixerComponent::deleteMixer (DeviceMixerKnobUI* strip)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto it = std::find_if (knobUIs.begin(), knobUIs.end(), [strip] (auto& s) { return s.get() == strip; });
    if (it == knobUIs.end())
        return;
    // Every page queues each deleted strip (one slot would leave an earlier one detached yet shown).
    if (std::find (knobUIsToDelete.begin(), knobUIsToDelete.end(), *it) != knobUIsToDelete.end())
        return;
    knobUIsToDelete.push_back (*it);
    if (routingTable != nullptr)
        routingTable->removeColumn (strip->getKnobType());
    detachStrip (*strip);
    triggerAsyncUpdate();
}

// Second half of a deletion. Several deleteMixer calls can end in one update, so the whole queue
// is emptied, from the back.
void DeviceMixerComponent::handleAsyncUpdate()
{
    JUCE_ASSERT_MESSAGE_THREAD
    while (! knobUIsToDelete.empty())
    {
        auto strip = knobUIsToDelete.back();
        if (auto it = std::find (knobUIs.begin(), knobUIs.end(), strip); it != knobUIs.end())
            knobUIs.erase (it);
        if ((int) knobUIs.size() < deleteEnabledFrom)
            setDeleteEnabledOnAll (false);

        // knobUIs has already dropped the strip, so once its fader is out of the data too, the
        // order saved here no longer contains it.
        mixerData->removeFader (strip->getFader());
        mixerData->faderDataChanged();
        reorderFadersInData();

        const auto type = strip->getKnobType();
        // True when the type has left the data, that is, when no remaining fader has it. It is
        // worked out after removeFader: with two Game faders, the first deletion leaves knobStatus
        // and the mixer alone and the second one changes both.
        const bool typeLeft = std::none_of (mixerData->faders.begin(), mixerData->faders.end(),
                                            [type] (auto& f) { return f != nullptr && f->tolvanKnobType == type; });
        if (typeLeft)
        {
            if (const auto aux = sharedAuxOf (type); aux != K::NotApplicable)
                knobStatus[aux] = false;
            knobStatus[type] = false;
            // Otherwise the input could go on sounding in these three mixes with no strip left to
            // turn it down.
            if (auto mixer = mixerControl.get())
                for (auto output : { Out::AudienceMix, Out::PersonalMix, Out::ChatMix })
                    mixer->setInputMute (type, output, volumeSources::userChange);
        }
        if (auto* parent = strip->getParentComponent())
            parent->removeChildComponent (strip.get());
        knobUIsToDelete.pop_back();
        // One below the largest count the zone keeps its width, so it is laid out here.
        if ((int) knobUIs.size() == getMaxStrips() - 1)
            viewedComponent->resized();
    }
    resized();
}

void DeviceMixerComponent::reorderRoutingTableColumns()
{
    if (routingTable != nullptr)
        routingTable->reorderColumns (getListOfAvailableKnobs());
}

// The order of knobUIs decides: the data is sorted to match it and saved at once.
void DeviceMixerComponent::reorderFadersInData()
{
    mixerData->reorderFaders (getListOfAvailableKnobs());
    mixerData->SaveToTree();
}

void DeviceMixerComponent::mixersReordered()
{
    reorderRoutingTableColumns();
    reorderFadersInData();
}

// True while a type in knobStatus has no strip and could still get one. Hardware shares its input
// with Aux1, and Hardware2 with Aux2, so it is passed over while that partner is present: with
// Hardware the only false entry and Aux1 true, the answer is false.
bool DeviceMixerComponent::shouldShowAddMixerComponent()
{
    const auto isFalse = [this] (K type) {
        auto it = knobStatus.find (type);
        return it == knobStatus.end() || ! it->second;
    };
    for (auto& [type, present] : knobStatus)
    {
        if (present)
            continue;
        if (type == K::Hardware && ! isFalse (K::Aux1))
            continue;
        if (type == K::Hardware2 && ! isFalse (K::Aux2))
            continue;
        return true;
    }
    return false;
}

std::vector<olvexMixerKnobTypes> DeviceMixerComponent::getListOfAvailableKnobs()
{
    std::vector<K> types;
    for (auto& s : knobUIs)
        types.push_back (s->getKnobType());
    return types;
}

// Discards all strips and builds them again from the faders in the data. Old strips are detached
// and taken off their parents before the lists are emptied; the panels are updated once the new
// strips are connected; the stored values are written into the strips after that.
// updatingFromProfileTree stays true until both panels have their active state.
void DeviceMixerComponent::UpdatedFromProfileTree (MixerData*, bool reload)
{
    JUCE_ASSERT_MESSAGE_THREAD
    mixerData->updatingFromProfileTree = true;
    // Done before the rebuild, so an input that has no strip in the new profile does not keep its
    // old level.
    if (auto mixer = mixerControl.get())
        mixer->setAllNodeVolumesToZero();
    if (routingTable != nullptr)
        routingTable->resetRoutingTable();

    // A drag in progress ends without its strip coming back: every strip is replaced.
    auto dragged = viewedComponent->abandonDrag();
    for (auto& strip : knobUIs)
        detachStrip (*strip);
    if (dragged != nullptr)
        detachStrip (*dragged);
    for (auto& strip : knobUIs)
        if (auto* parent = strip->getParentComponent())
            parent->removeChildComponent (strip.get());
    dragged.reset();
    knobUIs.clear();
    // Deletions still waiting are dropped with their strips; an update already triggered then
    // finds the queue empty and only lays the page out.
    knobUIsToDelete.clear();

    // A copy, so the loop is not disturbed if a listener called from addMixer changes the list in
    // the data.
    const auto faders = mixerData->faders;
    for (auto& fader : faders)
        addMixer (fader);

    listeningDeviceUI->updateFromData (reload);
    outputMonitorUI->updateFromData();
    resized();
    repaint();

    // addMixer has marked the new types, but those of the discarded strips are still true as well.
    // All are cleared here and set again below from the strips that now exist.
    for (auto& entry : knobStatus)
        entry.second = false;
    for (auto& strip : knobUIs)
    {
        auto& f = *strip->getFader();
        // What is set from here to setStripReloading (false) comes from the strip's own fader
        // data; a new stored value belongs inside the same pair of calls.
        strip->setStripReloading (true);
        strip->setLocked (f.mixerLockStatus);
        strip->setLinked (f.mixerFadersLinked);
        strip->getAudienceSlider().setValue (f.mixerBroadcastLevel);
        strip->getAudienceSlider().setMuteToggleState (f.mixerBroadcastMute);
        strip->getPersonalSlider().setValue (f.mixerHPLevel);
        strip->getPersonalSlider().setMuteToggleState (f.mixerHPMute);
        strip->getMuteModeButton().setMuteMode (f.muteMode);
        strip->getMuteModeButton().updateLabelText();
        strip->determineMainMuteButtonState();
        const auto type = strip->getKnobType();
        // Routed devices are restored for these three types only. Each device is routed singly,
        // then the check boxes get the whole list in one call, also when it is empty.
        if (type == K::Mic || type == K::Hardware || type == K::Hardware2)
        {
            std::vector<juce::String> routed;
            for (auto& device : f.routedDevices)
            {
                strip->routeDeviceToThisMixerInput (device);
                routed.push_back (device);
            }
            strip->getSourceList().updateCheckboxStatesForTheseRoutedDevices (routed);
        }
        strip->setStripReloading (false);
        knobStatus[type] = true;
        if (const auto aux = sharedAuxOf (type); aux != K::NotApplicable)
            knobStatus[aux] = true;
    }

    // 0 makes the listening device panel active and any other value the output monitor, so exactly
    // one of the two is told to be active.
    listeningDeviceUI->setActive (mixerData->activeFader == 0);
    outputMonitorUI->setActive (mixerData->activeFader != 0);
    mixerData->updatingFromProfileTree = false;

    // A link-count change stopped the tick: the rebuild after it starts it again.
    if (! centralTiming->isThreadRunning())
        centralTiming->startThread();
    // Called last, with the strips filled, the flag cleared and the tick running.
    rebuildFinished();
}

//==============================================================================
// Strip listener, colours, tick

void DeviceMixerComponent::muteChanged (olvexMixerKnobTypes type, bool muted, mixerRecordingDevice output)
{
    if (routingTable != nullptr)
        routingTable->setState (type, output, muted);
}

// The routing table decides; as long as there is none, any source may be unmuted.
bool DeviceMixerComponent::canUnmuteSource (const olvexMixerKnobTypes& type, const mixerRecordingDevice& output)
{
    return routingTable == nullptr || routingTable->canUnmuteThisItem (output, type);
}

void DeviceMixerComponent::colourbarChange (const olvexMixerKnobTypes& type)
{
    if (appAssignmentsList != nullptr)
        appAssignmentsList->updateKnobColour (type);
    if (type == K::ListeningDevice && listeningDeviceUI != nullptr)
        takeListeningDeviceAccent();
}

juce::Colour DeviceMixerComponent::getColourForKnob (olvexMixerKnobTypes type)
{
    // The first strip of the type decides. While its main mute is on, the muted colour replaces
    // that of its bar; a type without a strip gets noStripColour.
    for (auto& s : knobUIs)
        if (s->getKnobType() == type)
            return s->getFader()->buttonMuteState ? juce::Colour (mutedStripColour) : s->getColourBar().getColour();
    return juce::Colour (noStripColour);
}

void DeviceMixerComponent::mixerCentralTimingTick()
{
    if (auto mixer = mixerControl.get())
        mixer->updateLevelMeterData();
}

//==============================================================================
// Drops, assignments, routing table, monitor mix

bool DeviceMixerComponent::isInterestedInDragSource (const SourceDetails& details)
{
    // The interface alone qualifies a drag. A source component that has been deleted meanwhile
    // gives null and is refused.
    return dynamic_cast<IMixScreenAppListDragDropItem*> (details.sourceComponent.get()) != nullptr;
}

// pageDropHandled has the first say. If it declines, the application's sound is sent to the
// default playback device and its fader assignment is cleared.
void DeviceMixerComponent::itemDropped (const SourceDetails& details)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* item = dynamic_cast<IMixScreenAppListDragDropItem*> (details.sourceComponent.get());
    if (item == nullptr || pageDropHandled (*item))
        return;
    const auto app = item->getItemName();
    services.appDevices->setApplicationAudioOutputToThisDevice (app, services.defaultDevices->getDefaultPlaybackDevice(), true);
    if (appAssignmentsManager != nullptr)
        appAssignmentsManager->clearAssignment (app);
}

// stripAssignmentHandled may take the change over; otherwise just the manager is told. The strips'
// source lists are not touched here, that is done in appAssignmentChanged.
void DeviceMixerComponent::applicationAssignmentChange (olvexMixerKnobTypes type, const juce::String& app)
{
    if (stripAssignmentHandled (type, app))
        return;
    if (appAssignmentsManager != nullptr)
        appAssignmentsManager->setAssignment (app, type);
}

// Every strip is told, so the application leaves its old strip as it enters the new one: on a move
// from Music to Game, the Game strip gets appAssigned and all others, Music included, get
// appUnassigned. With NotApplicable it is taken off all of them.
void DeviceMixerComponent::appAssignmentChanged (const juce::String& app)
{
    const auto type = appAssignmentsManager->getAssignment (app);
    for (auto& s : knobUIs)
    {
        if (s->getKnobType() == type && type != K::NotApplicable)
            s->getSourceList().appAssigned (app);
        else
            s->getSourceList().appUnassigned (app);
    }
}

// Only strips of the assigned type are told; an application without an assignment reaches none.
void DeviceMixerComponent::appStartedProducingAudio (const juce::String& app)
{
    const auto type = appAssignmentsManager->getAssignment (app);
    for (auto& s : knobUIs)
        if (s->getKnobType() == type && type != K::NotApplicable)
            s->getSourceList().appAssigned (app);
}

// The application leaves the strip's list, but its assignment is not changed here, so
// appStartedProducingAudio can put it back on the same strip.
void DeviceMixerComponent::appStoppedProducingAudio (const juce::String& app)
{
    const auto type = appAssignmentsManager->getAssignment (app);
    for (auto& s : knobUIs)
        if (s->getKnobType() == type && type != K::NotApplicable)
            s->getSourceList().appUnassigned (app);
}

// No type is looked up, so this works whichever strip held the application.
void DeviceMixerComponent::appUnassigned (const juce::String& app)
{
    for (auto& s : knobUIs)
        s->getSourceList().appUnassigned (app);
}

// Passes a click in the table to the strips of that input type. Each output has a mute method on
// the strip except VodTrack, whose steps are carried out in place.
void DeviceMixerComponent::routingTableItemClicked (olvexMixerKnobTypes const& input, mixerRecordingDevice output, bool muted)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& s : knobUIs)
    {
        if (s->getKnobType() != input)
            continue;
        switch (output)
        {
            case Out::PersonalMix:
                s->personalMuteStateChange (muted);
                break;
            case Out::AudienceMix:
                s->audienceMuteStateChange (muted);
                break;
            case Out::VodTrack:
            {
                // Unmuting needs the listener's consent, muting does not, and a refusal leaves
                // everything as it was. After that the fader data changes first, then the mixer,
                // and muteChanged comes last to bring the routing table in line.
                auto* l = s->getListener();
                if (! muted && l != nullptr && ! l->canUnmuteSource (input, Out::VodTrack))
                    break;
                auto& f = *s->getFader();
                f.mixerVodTrackMute = muted;
                if (f.listener != nullptr)
                    f.listener->faderDataChanged();
                if (auto mixer = mixerControl.get())
                {
                    // Unmuting sends a level instead of a mute flag: VodTrack takes the stored
                    // audience level, mixerBroadcastLevel.
                    if (muted)
                        mixer->setInputMute (input, Out::VodTrack, volumeSources::userChange);
                    else
                        mixer->setInputVolume (input, f.mixerBroadcastLevel, Out::VodTrack, volumeSources::unmuteLevel);
                }
                if (l != nullptr)
                    l->muteChanged (input, muted, Out::VodTrack);
                break;
            }
            case Out::ChatMix:
                s->chatMuteStateChanged (muted);
                break;
            case Out::VodTrack2:
                s->vodTrack2MuteStateChanged (muted);
                break;
            case Out::VodTrack3:
                s->vodTrack3MuteStateChanged (muted);
                break;
            case Out::None:
                break;
        }
    }
}

// AudienceMix sets activeFader to 1 and PersonalMix to 0; another output leaves it unchanged. This
// has to precede the loop, since markMonitoredHalf reads it. The selector is set and repainted
// only when it does not show the right mix yet.
void DeviceMixerComponent::changeMonitorMix (mixerRecordingDevice output)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (mixSelector->isPersonalMixActive() != (output == Out::PersonalMix))
    {
        mixSelector->setPersonalMixActive (output == Out::PersonalMix);
        mixSelector->repaint();
    }
    if (output == Out::AudienceMix)
        mixerData->activeFader = 1;
    else if (output == Out::PersonalMix)
        mixerData->activeFader = 0;
    for (auto& s : knobUIs)
    {
        markMonitoredHalf (*s);
        if (auto* l = s->getFader()->listener)
            l->faderDataChanged();
    }
}

//==============================================================================
// Default devices

void DeviceMixerComponent::buttonClicked (juce::Button* button)
{
    if (button == defaultDeviceWarningButton.get())
        openDefaultDeviceDialog();
}

void DeviceMixerComponent::deviceNotSetToOLVEXDefault()
{
    defaultDeviceWarningButton->setVisible (true);
    // The visible button takes a band off the top of the strip zone, so the layout has to run
    // after the change.
    resized();
    repaint();
}

void DeviceMixerComponent::allDevicesAreSetToOLVEXDefault()
{
    defaultDeviceWarningButton->setVisible (false);
    resized();
    repaint();
}

void DeviceMixerComponent::openDefaultDeviceDialog()
{
    auto content = std::make_unique<WindowsDefaultDeviceComponent> (look, panelHardwareType, this, services.defaultDevices,
                                                                    services.appDevices.get());
    // A third of the page height but at least 175, and three times as wide: a page 600 high gives
    // 600 x 200, one 480 high gives 525 x 175.
    const int h = std::max (getHeight() / 3, 175);
    content->setSize (3 * h, h);
    auto* window = olvex::launchShellDialog (std::move (content), WindowsDefaultDeviceComponent::title, getParentComponent(), true);
    if (window != nullptr)
        window->setBackgroundColour (juce::Colour (bottomBarColour));
    defaultDeviceDialog = window;
}

// Only the automatic choice has an effect here; any other result starts nothing.
void DeviceMixerComponent::windowsDefaultDeviceDialogReturn (WindowsDefaultDeviceComponent::dialogReturn& result)
{
    if (result == WindowsDefaultDeviceComponent::resetAutomatically)
        startDefaultDeviceTimer();
}

void DeviceMixerComponent::startDefaultDeviceTimer()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (defaultDeviceThread != nullptr)
        if (auto management = defaultDeviceThread->getDefaultDeviceManagement())
        {
            management->InitializeOlvexIds();
            management->SetAllOlvexDeviceVolumesToMax();
            if (! defaultDeviceThread->isThreadRunning())
                defaultDeviceThread->startUpkeep();
        }
    // Stored even when there is no thread or management to start, so readAutomaticResetSetting
    // acts on it when a page is next built.
    SettingsFile::set (resetDevicesKey, true);
}

//==============================================================================
// Commands

juce::ApplicationCommandTarget* DeviceMixerComponent::getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current)
{
    // Chains the command targets. Null asks for the start and gets the first strip, each strip
    // leads to the one after it and the last to the page; the page itself or an unknown target
    // gives null. With strips A and B the order is A, B, page.
    if (current == nullptr)
        return knobUIs.empty() ? nullptr : knobUIs.front().get();
    for (size_t i = 0; i < knobUIs.size(); ++i)
        if (static_cast<juce::ApplicationCommandTarget*> (knobUIs[i].get()) == current)
            return i + 1 < knobUIs.size() ? static_cast<juce::ApplicationCommandTarget*> (knobUIs[i + 1].get()) : this;
    return nullptr;
}

// After the page the search goes on with the target given at construction, or ends if there was
// none.
juce::ApplicationCommandTarget* DeviceMixerComponent::getNextCommandTarget()
{
    return nextCommandTarget != nullptr ? nextCommandTarget->getNextApplicationCommandTarget (this) : nullptr;
}

void DeviceMixerComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (toggleListeningDeviceCommand);
}

void DeviceMixerComponent::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    if (id == toggleListeningDeviceCommand)
        info.setInfo ("Toggle Listening Device A/B", "Toggle Listening Device A/B", "LISTENING DEVICE", 0);
}

bool DeviceMixerComponent::perform (const InvocationInfo& invocation)
{
    if (invocation.commandID != toggleListeningDeviceCommand)
        return false;
    listeningDeviceUI->toggleListeningDevice();
    return true;
}

//==============================================================================
// Painting and layout

void DeviceMixerComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (bottomBarColour));
    g.fillRect (bottomBarArea);
    g.setColour (juce::Colour (bottomBarOutline));
    const auto r = bottomBarArea;
    // The outline reaches one pixel past the bar on the left, right and top, so its side lines
    // fall outside the page and its top line lies just above the bar.
    g.drawRect (juce::Rectangle<float> ((float) r.getX() - 1.0f, (float) r.getY() - 1.0f, (float) std::max (r.getWidth(), -2) + 2.0f,
                                        (float) std::max (r.getHeight(), -1) + 1.0f),
                1.0f);
}

void DeviceMixerComponent::resized()
{
    // The height is shared out from the bottom: the bar, the warning band at the top if its button
    // is visible, and the strip zone with what is left. With s at 40, m is 15 and the bar 110, of
    // which bottomBarArea covers 103.
    const int W = getWidth(), H = getHeight();
    const float s = getUnitHeight();
    const int m = (int) (0.375f * s);
    const int a = std::min (H, (int) (2.75f * s));
    const int yB = H - a;
    bottomBarArea = { 0, yB, W, std::max (a, 7) - 7 };

    int A = 0;
    if (defaultDeviceWarningButton->isVisible())
    {
        const int h1 = (int) s - m;
        A = std::min (yB, h1);
        const int bw = defaultDeviceWarningButton->getBestWidthForHeight (h1);
        // Kept inside its band (the rounded height could pass it by a pixel and cover the strips)
        // and inside the page; a narrower button shortens its text with the full text as tooltip.
        const int c = std::min ((int) (s + 0.5f) - m, A);
        const int fit = std::min (W, bw);
        defaultDeviceWarningButton->setBounds (W - fit, (A - c) / 2, fit, c);
    }

    const int hS = yB - A;
    const int stripWidth = (int) (s * 4.25f + 0.5f);
    viewedComponent->setStripMetrics (stripWidth, m, m);
    // The new bounds can shift the scroll position, so it is noted here and put back once both
    // components have their size.
    const auto viewPosition = viewport.getViewPosition();
    viewport.setBounds (0, A, W, hS);
    const int n = (int) knobUIs.size();
    // n strips have n + 1 margins, and below the largest count one more slot is added. With s at
    // 40, three strips take 3 * 170 + 4 * 15 = 570, and the extra 185 makes 755.
    int Z = n * stripWidth + (n + 1) * m;
    if (n < getMaxStrips())
        Z += stripWidth + m;
    viewedComponent->setBounds (0, A, Z, hS);
    // At the largest count the width is unchanged from one strip fewer, so lay the zone out anyway.
    if (n == getMaxStrips())
        viewedComponent->resized();
    viewport.setViewPosition (viewPosition);

    layoutBottomBar (yB, a, s, m);
}

void DeviceMixerComponent::layoutBottomBar (int yB, int a, float s, int m)
{
    const int W = getWidth();
    // A caption row of height u lies above panels of height hP. With a at 110 and s at 40, b is
    // 101, u 24, hP 77, q 4 and k 33. The limits keep b and u from going negative on a very low
    // page.
    const int b = std::max (a, 9) - 9;
    const int u0 = (int) (0.6f * s);
    const int u = std::min (u0, b);
    const int q = (b - u0) / 18;
    const int k = std::max (((b - u0) - 2 * q - 2) / 2, 1);
    // The band takes the width the page has (not at most 28 units), and the selector at least
    // the width its captions need whole: at the opening size the units left the captions at half
    // their font and the device boxes a third of their names.
    const int P = std::max (W - 2 * m, 0);
    const int hL = std::max (u - 3, 0);
    const int hP = b - u;

    // The first width follows from the height: with q at 4 and k at 33 it is 1.2 * 96, cut to 115.
    // Wider captions raise it, and P caps it. On a page 1000 wide with m at 15, P is 970, so 115
    // leaves R at 855 and the listening panel gets 427.
    const int wSel = std::min (std::max ((int) (1.2f * (float) (6 * q + 2 * k + 6)), mixSelector->widthForCaptions (hP)), P);
    const int R = P - wSel;
    const int wPer = std::min (R, (int) (0.5f * (float) R));

    mixSelectLabel->setBounds (m + 2, yB + 3, std::max (wSel - 2, 0), hL);
    mixSelector->setBounds (m, yB + u, wSel, hP);
    perMixLabel->setBounds (m + wSel + 2, yB + 3, std::max (wPer - 2, 0), hL);
    listeningDeviceUI->setBounds (m + wSel, yB + u, wPer, hP);

    // Read only after the listening panel has its bounds, because these set the size of its fader
    // and box. The output monitor takes over both widths, so the two panels line up.
    const int sliderWidth = listeningDeviceUI->getFader().getWidth();
    const int comboWidth = listeningDeviceUI->getCombo (true).getWidth();
    outputMonitorUI->setLayoutWidths (sliderWidth, comboWidth);
    int wAud = R - wPer;
    // The output panel shrinks to its content if that is narrower than the space left. With q at
    // 4, a slider of 300 and a box of 80 give 300 + 80 + 24 + 6 = 410 in place of 428. While
    // either width is 0 it keeps all the space.
    const int aligned = sliderWidth + comboWidth + 6 * q + 6;
    if (sliderWidth > 0 && comboWidth > 0 && aligned > 0 && aligned < wAud)
        wAud = aligned;
    audMixLabel->setBounds (m + wSel + wPer + 2, yB + 3, std::max (wAud - 2, 0), hL);
    outputMonitorUI->setBounds (m + wSel + wPer, yB + u, wAud, hP);

    if (look != nullptr && look->boldFont != nullptr)
    {
        const auto font = look->boldFont->withHeight (0.5f * s);
        for (auto* label : { perMixLabel.get(), audMixLabel.get(), mixSelectLabel.get() })
            if (label->getFont() != font)
                label->setFont (font);
    }
}
