#include "MixerComponent.h"

#include "MixerSourceListItem.h"
#include "common/SettingsFile.h"
#include "devices/StudioLinkTracking.h"
#include "shell/ShellDialogs.h"
#include "systemaudio/CorvadineMixer.h"
#include "systemaudio/MacAppDeviceAssignments.h"
#include "systemaudio/MacDriverSettings.h"
#include "systemaudio/SystemAudioControl.h"
#include "ui/CustomLookAndFeel.h"

#include <algorithm>

namespace
{
using K = olvexMixerKnobTypes;
using Out = mixerRecordingDevice;

constexpr juce::uint32 pageBackground = 0xff272629;
constexpr juce::uint32 lockedAreaFill = 0xff3a383d;
constexpr juce::uint32 darkOutline = 0xff0e0e11;
constexpr juce::uint32 accent = 0xff23bcba;
constexpr juce::uint32 linkYellow = 0xffffca14;
constexpr juce::uint32 greyIcons = 0xff7b797f;
constexpr juce::uint32 mutedRed = 0xffdb363d;

bool isLinkType (K type) noexcept
{
    return type >= K::LinkIn1 && type <= K::LinkIn4;
}

unsigned knobLedAddress (int knob) noexcept
{
    return 0x001u + 0x100u * (unsigned) knob;
}

constexpr unsigned activeMixLedAddress = 0x401, pageDownLedAddress = 0x501, pageUpLedAddress = 0x601;
} // namespace

/** Tells the Mix strips that the panel routed a newly selected device. */
struct MixerComponentRoutedRelay final : ListeningDeviceChangeUI::RoutedListener
{
    explicit MixerComponentRoutedRelay (std::vector<std::shared_ptr<MixerKnobAppUIBase>>& s) : strips (s) {}
    void activeDeviceRouted() override
    {
        for (auto& strip : strips)
            if (auto* mix = dynamic_cast<MixMixerKnobAppUI*> (strip.get()))
                mix->refreshAssignedSourceMeters();
    }
    std::vector<std::shared_ptr<MixerKnobAppUIBase>>& strips;
};

//==============================================================================
MixerComponent::MixerComponent (std::shared_ptr<MixerData> data, CustomLookAndFeel* lookAndFeel, HardwareType type, const juce::String& serial,
                                const juce::String& name, Listener* ownerToTell, std::shared_ptr<SourceNameList> names,
                                IAudioSourceDisplayNameChangeListener* displayNames,
                                std::shared_ptr<MixOutputDeviceAssignmentCoordinator> outputCoordinator,
                                std::shared_ptr<MixerAppAssignmentsManager> assignments, std::shared_ptr<DefaultDeviceSettingThread> upkeep,
                                std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles, std::shared_ptr<IMixerControl> mixer,
                                IMixerClockSourceControl* clockSource, IApplicationCommandRegisterAndRemove* registry,
                                INextApplicationCommandTarget* next)
    : mixerData (std::move (data)),
      look (lookAndFeel),
      hardwareType (type),
      mixingDeviceType (HardwareType::Mix),
      serialNumber (serial),
      pageName (name),
      owner (ownerToTell),
      sourceNames (std::move (names)),
      displayNameListener (displayNames),
      outputDeviceCoordinator (std::move (outputCoordinator)),
      appAssignmentsManager (std::move (assignments)),
      defaultDeviceThread (std::move (upkeep)),
      deviceHandles (std::move (handles)),
      mixerControl (mixer),
      clockSourceControl (clockSource),
      commandRegistry (registry),
      nextCommandTarget (next)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (mixerData != nullptr);
    appDevices = &MacMixScreenAppDeviceAssignmentsSingleton::getInstance();

    if (isMixScreen())
    {
        if (mixer != nullptr)
            mixingDeviceType = mixer->getHardwareType();
        else if (clockSourceControl != nullptr)
            mixingDeviceType = clockSourceControl->getActiveMixerClockSourceDevice().type;
        else
            mixingDeviceType = HardwareType::None;
        pageName = mixScreenPageName;
        if (mixingDeviceType == HardwareType::Studio)
            stripLimitForArea = studioStripLimit;
    }

    if (appAssignmentsManager != nullptr)
        appAssignmentsManager->addListener (this);
    buildMixerInputExistsMap();
    mixerData->listener = this;
    setLookAndFeel (look);

    if (! isMixScreen())
        ownMixer = std::make_shared<CorvadineMixer> ("Mix " + serialNumber, HardwareType::Mix, deviceHandles);
    else
    {
        addSourceButton = std::make_shared<AddMixerComponent> (look, mixingDeviceType);
        addSourceButton->setListener (this);
        unlockedArea = std::make_shared<MixScreenUnlockedMixerUIs> (&strips, addSourceButton, this);
        unlockedView.setViewedComponent (unlockedArea.get(), false);
        unlockedView.setScrollBarsShown (false, true);
        unlockedView.getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (greyIcons));
        unlockedView.getHorizontalScrollBar().setColour (juce::ScrollBar::backgroundColourId, juce::Colour (accent));
        unlockedView.getHorizontalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colour (linkYellow));
        addAndMakeVisible (unlockedView);

        auto makeLabel = [this] (const char* componentName, const char* text, juce::Justification j) {
            auto label = std::make_unique<juce::Label> (componentName, text);
            label->setLookAndFeel (look);
            label->setJustificationType (j);
            addAndMakeVisible (*label);
            return label;
        };
        lockedLabel = makeLabel ("lockedFaders", "Locked Faders", juce::Justification::centred);
        personalLabel = makeLabel ("perMixLabel", "Listening Device", juce::Justification::centredLeft);
        audienceLabel = makeLabel ("audMixLabel", "Audience Mix Device", juce::Justification::centredLeft);
        mixSelectLabel = makeLabel ("mixSelectLabel", "Submix", juce::Justification::centred);
        mixSelectLabel->setTooltip ("Listening Device Mix Selection");

        warningButton = std::make_unique<juce::TextButton> ("Your Default Devices are not set correctly. Click here to reset them.");
        warningButton->setColour (juce::TextButton::textColourOnId, juce::Colour (0xffe4e0eb));
        warningButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (mutedRed));
        warningButton->setColour (juce::TextButton::buttonColourId, juce::Colour (mutedRed));
        warningButton->setToggleState (true, juce::dontSendNotification);
        warningButton->setClickingTogglesState (false);
        warningButton->addListener (this);
        addChildComponent (*warningButton);

        startDefaultDeviceTimerIfNecessary();
        if (commandRegistry != nullptr)
        {
            commandRegistry->RemoveAllCommandsForTarget (this, false);
            commandRegistry->RegisterAllCommandsForTarget (this);
        }
    }

    centralTiming = std::make_shared<MixerCentralTiming>();
    centralTiming->addListener (this);
    for (auto& strip : strips)
        centralTiming->addListener (strip.get());
    centralTiming->startThread();

    listeningPanel = std::make_shared<ListeningDeviceChangeUI> (look, mixerData->listeningDevice, mixingDeviceType, outputDeviceCoordinator, mixer);
    listeningPanel->setSourceNameList (sourceNames);
    addAndMakeVisible (*listeningPanel);
    if (! isMixScreen())
    {
        routedRelay = std::make_unique<MixerComponentRoutedRelay> (strips);
        listeningPanel->setRoutedListener (routedRelay.get());
    }
    else
    {
        audiencePanel = std::make_shared<OutputMonitorMixSelectorUI> (look, mixerData->broadcastOutput, mixer, mixingDeviceType);
        audiencePanel->getFader().addPeakForDevice (audiencePanel.get());
        addAndMakeVisible (*audiencePanel);
        listeningPanel->setListeningDeviceChangeListener (audiencePanel.get());
        routingCoordinator = std::make_shared<MixRoutingCoordinator> (listeningPanel, audiencePanel, this, mixingDeviceType);
        listeningPanel->setActiveMonitorMixToggle (routingCoordinator.get());
        audiencePanel->setActiveMonitorMixToggle (routingCoordinator.get());
        mixSelector = std::make_unique<MixSelectorUI> (look);
        addAndMakeVisible (*mixSelector);
        mixSelector->adoptMixButtons (&listeningPanel->getMixToggleButton(), &audiencePanel->getMixToggleButton());
    }

    for (auto& timer : holdTimers)
        timer = std::make_unique<PressAndHoldTimer> (this, holdTimeMs);

    sourceListTimer = std::make_unique<SourceListDeviceUpdateTimer> (*this);
    sourceListTimer->restartTimer();
}

MixerComponent::~MixerComponent()
{
    JUCE_ASSERT_MESSAGE_THREAD
    cancelPendingUpdate();
    sourceListTimer.reset();
    hardwareListener.reset();
    if (appAssignmentsManager != nullptr)
        appAssignmentsManager->removeListener (this);
    if (renderer != nullptr)
    {
        renderer->pauseDrawing();
        renderer->setMixerControlInterface (nullptr, nullptr);
    }
    if (dimmer != nullptr)
        dimmer->setMixParameterInterface (nullptr);
    if (mixerData->listener == this)
        mixerData->listener = nullptr;
    // A menu of the tile or a dialog may still answer: the tile forgets the page, the dialog holds it weakly.
    if (addSourceButton != nullptr)
        addSourceButton->setListener (nullptr);

    auto leave = [this] (const std::shared_ptr<MixerKnobAppUIBase>& strip) {
        if (strip == nullptr)
            return;
        if (isMixScreen() && commandRegistry != nullptr)
            if (auto* s = screenStrip (strip))
                commandRegistry->RemoveAllCommandsForTarget (s, false);
        removeStripFromPanels (*strip);
    };
    for (auto& strip : strips)
        leave (strip);
    leave (draggedStrip);
    if (commandRegistry != nullptr)
        commandRegistry->RemoveAllCommandsForTarget (this, false);

    // The tick first, so no strip is ticked while it goes; the strips before the panel they point at.
    centralTiming.reset();
    for (auto& timer : holdTimers)
        timer.reset();
    pendingDeletion.reset();
    draggedStrip.reset();
    strips.clear();
    unlockedView.setViewedComponent (nullptr, false);
    unlockedArea.reset();
    // The selector holds the panels' toggles and the coordinator the panels: both go before them.
    mixSelector.reset();
    if (routingCoordinator != nullptr)
    {
        listeningPanel->setActiveMonitorMixToggle (nullptr);
        audiencePanel->setActiveMonitorMixToggle (nullptr);
        listeningPanel->setListeningDeviceChangeListener (nullptr);
    }
    routingCoordinator.reset();
    listeningPanel->setRoutedListener (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
// What the container fills in

void MixerComponent::setScreenRenderer (IMixDeviceUIInterfaceProvider* r)
{
    renderer = r;
    activeMixIndicator = r != nullptr ? r->getActiveMixIndicatorListener() : nullptr;
    pageInfoListener = r != nullptr ? r->getFaderPageInfoChangeListner() : nullptr;
    rebindAll();
}

void MixerComponent::setMicParameterInterfaceForStudioHeadphonesPld (std::shared_ptr<MicParameterInterface> studio)
{
    listeningPanel->setStudioParameterInterface (studio);
    studioInterface = std::move (studio);
}

//==============================================================================
// Strips

MixScreenMixerKnobAppUI* MixerComponent::screenStrip (const std::shared_ptr<MixerKnobAppUIBase>& s)
{
    return dynamic_cast<MixScreenMixerKnobAppUI*> (s.get());
}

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

void MixerComponent::addMixScreenStrip (const std::shared_ptr<faderData>& fader)
{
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
    if (strips.size() > 4)
        for (auto& s : strips)
            if (auto* ms = screenStrip (s))
                ms->setDeletable (true);

    markInputPresent (fader->tolvanKnobType, true);

    calculateFaderPageData();
    setLockedFaderListenersAndOnScreenIndexes();
    setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage();

    const auto type = fader->tolvanKnobType;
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

    if (renderer != nullptr)
        renderer->setNumberOfKnobs (std::min ((int) strips.size(), 4));
    strip->updateScreenMute();
    muteToggled();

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
        for (auto& s : strips)
            if (auto* ms = screenStrip (s); ms != nullptr && ms->getKnobType() == K::ListeningDevice)
            {
                listeningPanel->setAccentColour (ms->getMonitorAccentColour());
                break;
            }
    }

    if (appAssignmentsManager != nullptr)
        for (auto& app : appAssignmentsManager->getActiveAppsAssignedTo (type))
            strip->getSourceList().appAssigned (app);

    if (appListNotification != nullptr)
        appListNotification->updateKnobColour (type);
    if (commandRegistry != nullptr)
        commandRegistry->RegisterAllCommandsForTarget (strip.get());

    strip->updateScreenMute();
    strip->updateScreenVolume();
    centralTiming->addListener (strip.get());
}

void MixerComponent::addMixStrip (const std::shared_ptr<faderData>& fader)
{
    const int place = fader->mixerPlaceInOrder;
    const bool onDevice = place >= 0 && place < 4;
    auto* pane = renderer != nullptr && onDevice ? renderer->getTitleSourceColourPaneListenerForKnob (place) : nullptr;
    IAudioSourceAssignmentNotification* assignmentListener = owner != nullptr ? owner->getSourceAssignmentListener (serialNumber) : nullptr;
    auto strip = std::make_shared<MixMixerKnobAppUI> (fader, look, pane, listeningPanel.get(), this,
                                                      assignmentListener != nullptr ? assignmentListener : this, sourceNames,
                                                      displayNameListener, outputDeviceCoordinator);
    strip->setListener (this);
    if (onDevice && renderer != nullptr)
        strip->getMainSlider().setPeakMeterListener (renderer->getPeakMeterListenerForKnob (place));
    if (owner != nullptr)
        owner->olvexMixMixerAdded (strip->getSystemAudioControl(), serialNumber);
    strips.push_back (strip);
    listeningPanel->addMixerUIListeningDeviceInterface (strip.get());
    addAndMakeVisible (*strip);
    if (onDevice)
        knobBindings[(size_t) place] = (int) strips.size() - 1;
    if (renderer != nullptr)
        renderer->setNumberOfKnobs (4);

    if (onDevice && renderer != nullptr)
    {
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

int MixerComponent::getLockedMixerCount() const
{
    if (! isMixScreen())
        return 0;
    return (int) std::count_if (strips.begin(), strips.end(), [] (auto& s) {
        auto* ms = screenStrip (s);
        return ms != nullptr && ms->isLocked();
    });
}

bool MixerComponent::canLockMixer()
{
    return ! isMixScreen() || getLockedMixerCount() < maxLockedStrips;
}

void MixerComponent::reinsertAfterLocked (MixScreenMixerKnobAppUI* strip)
{
    auto it = std::find_if (strips.begin(), strips.end(), [strip] (auto& s) { return s.get() == strip; });
    if (it == strips.end())
        return;
    auto held = *it;
    strips.erase (it);
    const auto lockedBefore = std::count_if (strips.begin(), strips.end(), [] (auto& s) {
        auto* ms = screenStrip (s);
        return ms != nullptr && ms->isLocked();
    });
    strips.insert (strips.begin() + lockedBefore, held);
    if (strip->isLocked())
        addAndMakeVisible (*strip);
    else
        unlockedArea->addAndMakeVisible (*strip);
}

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

void MixerComponent::deleteMixer (MixScreenMixerKnobAppUI* strip)
{
    auto it = std::find_if (strips.begin(), strips.end(), [strip] (auto& s) { return s.get() == strip; });
    if (it == strips.end() || pendingDeletion != nullptr)
        return;
    pendingDeletion = *it;
    if (routingTable != nullptr)
        routingTable->removeColumn (strip->getKnobType());
    centralTiming->removeListener (strip);
    if (commandRegistry != nullptr)
        commandRegistry->RemoveAllCommandsForTarget (strip, false);
    triggerAsyncUpdate();
}

void MixerComponent::handleAsyncUpdate()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto pending = std::exchange (pendingDeletion, nullptr))
    {
        auto it = std::find (strips.begin(), strips.end(), pending);
        if (it != strips.end())
        {
            const int index = (int) std::distance (strips.begin(), it);
            auto* ms = screenStrip (pending);
            const bool wasLocked = ms != nullptr && ms->isLocked();
            strips.erase (it);
            if (strips.size() <= 4)
                for (auto& s : strips)
                    if (auto* other = screenStrip (s))
                        other->setDeletable (false);
            for (auto& binding : knobBindings)
                if (binding == index)
                    binding = -1;
                else if (binding > index)
                    --binding;
            if (ms != nullptr)
                unbindStrip (*ms);

            const auto type = pending->getFader()->tolvanKnobType;
            mixerData->removeFader (pending->getFader());
            mixerData->faderDataChanged();

            calculateFaderPageData();
            if (wasLocked)
                setLockedFaderListenersAndOnScreenIndexes();
            setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage();
            reorderFadersInData();
            if (renderer != nullptr)
                renderer->setNumberOfKnobs (std::min ((int) strips.size(), 4));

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
            removeStripFromPanels (*pending);
            if (auto* parent = pending->getParentComponent())
                parent->removeChildComponent (pending.get());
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

void MixerComponent::reorderFadersInData()
{
    if (! isMixScreen())
        return;
    mixerData->reorderFaders (stripOrder());
    mixerData->SaveToTree();
}

void MixerComponent::markInputPresent (K type, bool present)
{
    if (type == K::Hardware)
        inputExists[K::Aux1] = present;
    if (type == K::Hardware2)
        inputExists[K::Aux2] = present;
    inputExists[type] = present;
}

void MixerComponent::removeStripFromPanels (MixerKnobAppUIBase& strip)
{
    listeningPanel->removeMixerUIListeningDeviceInterface (&strip);
    if (audiencePanel != nullptr)
        audiencePanel->removeMixerUIListeningDeviceInterface (&strip);
}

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

bool MixerComponent::shouldShowAddMixerComponent()
{
    auto present = [this] (K type) {
        auto it = inputExists.find (type);
        return it != inputExists.end() && it->second;
    };
    for (auto& [type, exists] : inputExists)
    {
        if (exists)
            continue;
        if (type == K::Hardware && present (K::Aux1))
            continue;
        if (type == K::Hardware2 && present (K::Aux2))
            continue;
        return true;
    }
    return false;
}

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

void MixerComponent::addMixScreenFader (K type, juce::String name)
{
    auto fader = mixerData->addNewMixScreenFader (type, name);
    addMixer (fader, false);
    calculateFaderPageData();
    resized();
}

void MixerComponent::disconnectedSourceChangedToMixer (MixMixerKnobAppUI* from, const juce::String& source)
{
    for (auto& s : strips)
        if (auto* mix = dynamic_cast<MixMixerKnobAppUI*> (s.get()); mix != nullptr && mix != from)
            mix->getSourceList().removeSourceIfAssigned (source, from != nullptr ? from->getFader()->mixerPlaceInOrder : -1);
}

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

void MixerComponent::muteChanged (K type, bool muted, Out output)
{
    if (routingTable != nullptr)
        routingTable->setState (type, output, muted);
}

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

void MixerComponent::appStoppedProducingAudio (const juce::String& app)
{
    markAppOnStripsOfItsKnob (app, false);
}

void MixerComponent::appStartedProducingAudio (const juce::String& app)
{
    markAppOnStripsOfItsKnob (app, true);
}

void MixerComponent::appUnassigned (const juce::String& app)
{
    if (! isMixScreen())
        return;
    for (auto& s : strips)
        if (auto* ms = screenStrip (s))
            ms->getSourceList().appUnassigned (app);
}

//==============================================================================
// Hardware: knob pages

int MixerComponent::knobsPerPage (int lockedCount) noexcept
{
    // A stored profile may lock more strips than the page allows; a page keeps one knob for the rest.
    return 4 - std::min (lockedCount, maxLockedStrips);
}

bool MixerComponent::validBinding (int knob) const noexcept
{
    const int b = knobBindings[(size_t) knob];
    return b >= 0 && b < (int) strips.size();
}

MixerKnobAppUIBase* MixerComponent::boundStrip (int knob) const
{
    return validBinding (knob) ? strips[(size_t) knobBindings[(size_t) knob]].get() : nullptr;
}

void MixerComponent::calculateFaderPageData()
{
    const int locked = std::min (getLockedMixerCount(), maxLockedStrips);
    knobsOnPage = knobsPerPage (locked);
    const int unlocked = std::max (0, (int) strips.size() - locked);
    fullPages = unlocked / knobsOnPage;
    remainder = unlocked % knobsOnPage;
    pageCount = fullPages + (remainder > 0 ? 1 : 0);
    while (currentPage > std::max (pageCount, 1))
    {
        --currentPage;
        changePage();
    }
    if (pageInfoListener != nullptr)
        pageInfoListener->setFaderPageInfo (pageCount, currentPage);
}

void MixerComponent::changePage()
{
    if (renderer != nullptr)
        renderer->pauseDrawing();
    if (pageInfoListener != nullptr)
        pageInfoListener->setFaderPageInfo (pageCount, currentPage);
    setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage();
    if (renderer != nullptr)
        renderer->resumeDrawing();
    resized();
}

void MixerComponent::bindStripToKnob (MixScreenMixerKnobAppUI& strip, int knob)
{
    auto* r = renderer;
    strip.setScreenMuteIndicator (r != nullptr ? r->getMixScreenMuteStateAndTypeListenerForKnob (knob) : nullptr);
    auto* pane = r != nullptr ? r->getTitleSourceColourPaneListenerForKnob (knob) : nullptr;
    strip.setTitleSourceColourPane (pane);
    if (pane != nullptr)
    {
        pane->setNewKnobName (strip.getFader()->mixerName);
        pane->setMainColourHighlight (strip.getColourBar().getColour());
    }
    auto* meter = r != nullptr ? r->getPeakMeterListenerForKnob (knob) : nullptr;
    strip.getMainSlider().setPeakMeterListener (meter);
    strip.getAudienceSlider().setPeakMeterListener (meter);
    strip.setScreenMuteType (r != nullptr ? r->getMuteTypeListener (knob) : nullptr);
    strip.setScreenKnob (r != nullptr ? r->getVolumeAndMuteListenerForKnob (knob) : nullptr);
    if (strip.getScreenKnob() != nullptr)
        strip.updateScreen();
}

void MixerComponent::unbindStrip (MixScreenMixerKnobAppUI& strip)
{
    strip.setScreenMuteIndicator (nullptr);
    strip.setTitleSourceColourPane (nullptr);
    strip.getMainSlider().setPeakMeterListener (nullptr);
    strip.getAudienceSlider().setPeakMeterListener (nullptr);
    strip.setScreenMuteType (nullptr);
    strip.setScreenKnob (nullptr);
}

void MixerComponent::unbindKnob (int knob)
{
    if (validBinding (knob))
        if (auto* ms = dynamic_cast<MixScreenMixerKnobAppUI*> (boundStrip (knob)))
            unbindStrip (*ms);
    knobBindings[(size_t) knob] = -1;
}

void MixerComponent::setLockedFaderListenersAndOnScreenIndexes()
{
    if (! isMixScreen())
        return;
    for (int i = 0; i < (int) strips.size() && i < maxLockedStrips; ++i)
    {
        auto* ms = screenStrip (strips[(size_t) i]);
        if (ms == nullptr || ! ms->isLocked())
            break;
        bindStripToKnob (*ms, i);
        knobBindings[(size_t) i] = i;
    }
}

void MixerComponent::setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage()
{
    if (! isMixScreen())
        return;
    const int count = (int) strips.size();
    const int locked = std::min (getLockedMixerCount(), maxLockedStrips);
    const int perPage = knobsPerPage (locked);
    const int rem = std::max (0, count - locked) % perPage;
    const int pages = std::max (0, count - locked) / perPage + (rem > 0 ? 1 : 0);
    auto bindAt = [this] (int index, int knob) {
        if (auto* ms = screenStrip (strips[(size_t) index]))
            bindStripToKnob (*ms, knob);
        knobBindings[(size_t) knob] = index;
    };
    auto unbindAt = [this] (int index) {
        if (auto* ms = screenStrip (strips[(size_t) index]))
            unbindStrip (*ms);
    };

    for (int k = locked; k < 4; ++k)
        unbindKnob (k);

    if (currentPage == pages && rem > 0 && count > 4)
    {
        // The last page is always full: it shows the last strips, overlapping the page before it.
        int knob = 3;
        for (int index = count - 1; index >= count - (rem + perPage) && index >= locked; --index)
        {
            if (knob >= locked)
            {
                bindAt (index, knob);
                --knob;
            }
            else
                unbindAt (index);
        }
        for (int index = locked; index < count - (rem + perPage); ++index)
            unbindAt (index);
    }
    else if (currentPage == pages && rem > 0)
    {
        for (int index = locked; index < count; ++index)
            bindAt (index, index);
    }
    else
    {
        const int start = locked + perPage * (currentPage - 1);
        int knob = locked;
        for (int index = locked; index < count; ++index)
        {
            if (index >= start && index < start + perPage && knob < 4)
                bindAt (index, knob++);
            else
                unbindAt (index);
        }
    }
}

void MixerComponent::rebindAll()
{
    if (isMixScreen())
    {
        calculateFaderPageData();
        setLockedFaderListenersAndOnScreenIndexes();
        setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage();
        if (renderer != nullptr)
            renderer->setNumberOfKnobs (std::min ((int) strips.size(), 4));
        return;
    }
    for (int k = 0; k < 4 && k < (int) strips.size(); ++k)
    {
        auto& strip = *strips[(size_t) k];
        strip.getMainSlider().setPeakMeterListener (renderer != nullptr ? renderer->getPeakMeterListenerForKnob (k) : nullptr);
        strip.setScreenKnob (renderer != nullptr ? renderer->getVolumeAndMuteListenerForKnob (k) : nullptr);
        if (strip.getScreenKnob() != nullptr)
            strip.updateScreen();
    }
    if (renderer != nullptr)
        renderer->setNumberOfKnobs (4);
}

//==============================================================================
// Hardware: device, buttons, encoders, LEDs

void MixerComponent::setMixerControlInterface (std::shared_ptr<MixParameterInterface> d, std::shared_ptr<MixerScreenDimmer> givenDimmer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    hardwareListener.reset();
    device = std::move (d);
    if (device != nullptr)
        hardwareListener = std::make_shared<MixerHardwareListenerBroadcaster> (device, hardwareType, this);
    dimmer = givenDimmer != nullptr ? std::move (givenDimmer) : (dimmer != nullptr ? dimmer : std::make_shared<MixerScreenDimmer>());
    dimmer->setMixParameterInterface (device);
    if (renderer != nullptr)
    {
        renderer->setMixerControlInterface (device, dimmer);
        renderer->setNumberOfKnobs (isMixScreen() ? std::min ((int) strips.size(), 4) : 4);
    }
    if (isMixScreen() && device != nullptr)
    {
        writeLed (MixerScreenDimmer::dimmedAddress, 0);
        const unsigned brightness = dimmer->getLEDbrightness();
        writeLed (MixerScreenDimmer::ledBrightnessAddress, dimmer->isDimmed() ? brightness >> 2 : brightness);
    }
    rebindAll();
    updateButtonLeds();
}

void MixerComponent::writeLed (unsigned address, juce::uint32 value)
{
    if (device == nullptr)
        return;
    if (device->getParameter (address) != value && dimmer != nullptr)
        dimmer->screenChanged();
    device->setParameter (address, value);
}

void MixerComponent::updateButtonLeds()
{
    for (int k = 0; k < 4; ++k)
        if (auto* ms = dynamic_cast<MixScreenMixerKnobAppUI*> (boundStrip (k)))
        {
            const auto& f = *ms->getFader();
            writeLed (knobLedAddress (k), f.buttonMuteState ? mutedKnobLed : (juce::uint32) (f.faderColourBarColour & 0xffffffu));
        }
    if (mixerData->activeFader == 0)
        writeLed (activeMixLedAddress, personalMixLed);
    else if (mixerData->activeFader == 1)
        writeLed (activeMixLedAddress, audienceMixLed);
    if (pageCount <= 1)
    {
        writeLed (pageDownLedAddress, 0);
        writeLed (pageUpLedAddress, 0);
    }
    else if (currentPage >= 1 && currentPage <= pageCount)
    {
        writeLed (pageDownLedAddress, currentPage > 1 ? pageLedOn : 0);
        writeLed (pageUpLedAddress, currentPage < pageCount ? pageLedOn : 0);
    }
}

void MixerComponent::handleButtonStateChange (std::vector<bool>& bits)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto bit = [&bits] (int i) { return i < (int) bits.size() && bits[(size_t) i]; };
    if (! isMixScreen() && strips.size() < 4)
        return;

    for (int k = 0; k < 4; ++k)
        if (bit (k) && ! knobPressed[(size_t) k])
        {
            knobPressed[(size_t) k] = true;
            holdTimers[(size_t) k]->startTimer (holdTimeMs);
        }
    for (int k = 0; k < 4; ++k)
        if (! bit (k))
        {
            if (knobPressed[(size_t) k] && ! longPress[(size_t) k])
            {
                holdTimers[(size_t) k]->stopTimer();
                if (auto* strip = isMixScreen() ? boundStrip (k) : strips[(size_t) k].get())
                    strip->toggleMuteActiveSliderSource (MuteButtonType::KnobPress);
                if (dimmer != nullptr)
                    dimmer->screenChanged();
            }
            longPress[(size_t) k] = false;
            knobPressed[(size_t) k] = false;
        }
    if (! isMixScreen())
        return;

    for (int k = 0; k < 4; ++k)
    {
        auto& held = muteButtonHeld[(size_t) k];
        if (bit (4 + k) && ! held)
        {
            if (auto* strip = boundStrip (k))
            {
                strip->toggleMuteActiveSliderSource (MuteButtonType::MuteButton);
                if (dimmer != nullptr)
                    dimmer->screenChanged();
            }
            held = true;
        }
        else if (! bit (4 + k))
            held = false;
    }

    if (bit (9) && ! pageDownHeld)
    {
        pageDownHeld = true;
        if (currentPage != 1)
        {
            --currentPage;
            changePage();
        }
    }
    if (bit (10) && ! pageUpHeld)
    {
        pageUpHeld = true;
        if (currentPage != pageCount)
        {
            ++currentPage;
            changePage();
        }
    }
    if (bit (8) && ! mixButtonHeld)
    {
        mixButtonHeld = true;
        toggleActiveMix();
    }
    if (! bit (8))
        mixButtonHeld = false;
    if (! bit (9))
        pageDownHeld = false;
    if (! bit (10))
        pageUpHeld = false;
    updateButtonLeds();
}

void MixerComponent::pressAndHoldTimerExpired (PressAndHoldTimer* timer)
{
    for (size_t k = 0; k < holdTimers.size(); ++k)
        if (holdTimers[k].get() == timer)
        {
            longPress[k] = true;
            listeningPanel->toggleListeningDevice();
        }
}

void MixerComponent::updateFaderValuesFromEncoderDelta (int& d0, int& d1, int& d2, int& d3)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::array<int, 4> deltas { d0, d1, d2, d3 };
    if (! isMixScreen())
    {
        if (strips.size() < 4)
            return;
        for (int k = 0; k < 4; ++k)
            if (! knobPressed[(size_t) k] && deltas[(size_t) k] != 0)
                strips[(size_t) k]->applyDeltaToActiveMixer (deltas[(size_t) k]);
        return;
    }
    for (int k = 0; k < 4; ++k)
        if (deltas[(size_t) k] != 0)
            if (auto* strip = boundStrip (k))
                strip->applyDeltaToActiveMixer (deltas[(size_t) k]);
}

void MixerComponent::updateCurrentSourceListOnDevice (int knob)
{
    if (knob < 1 || knob > 4 || strips.size() < 4)
        return;
    if (auto* strip = boundStrip (knob - 1))
        strip->updateScreen();
}

void MixerComponent::shutDownScreen()
{
    centralTiming->stopThread (threadStopTimeoutMs);
    sourceListTimer->stopTimer();
    stopDefaultDeviceThread();
    if (isMixScreen())
        for (auto& s : strips)
            if (auto* ms = screenStrip (s))
            {
                const auto type = ms->getKnobType();
                if (type == K::Mic || type == K::ListeningDevice || type == K::Hardware || type == K::Hardware2)
                    ms->stopTimer();
            }
    if (device != nullptr)
        device->shutDownScreen();
}

void MixerComponent::startUpScreen()
{
    centralTiming->startThread();
    sourceListTimer->restartTimer();
    startDefaultDeviceTimerIfNecessary();
    if (isMixScreen())
    {
        for (auto& s : strips)
            if (auto* ms = screenStrip (s))
            {
                const auto type = ms->getKnobType();
                if (type == K::Mic || type == K::Hardware || type == K::Hardware2)
                {
                    ms->startTimer (MixScreenMixerKnobAppUI::capturePollMs);
                    ms->getSourceList().rerouteRoutedHardware();
                }
            }
    }
    listeningPanel->rerouteActivePLDDeviceWhenAvailable();
    if (! isMixScreen())
        for (auto& s : strips)
            if (auto* mix = dynamic_cast<MixMixerKnobAppUI*> (s.get()))
                mix->refreshAssignedSourceMeters();
}

bool MixerComponent::studioEncoderQuickPress (bool pressed)
{
    if (mixingDeviceType != HardwareType::Studio)
        return false;
    for (auto& s : strips)
        if (auto* ms = screenStrip (s); ms != nullptr && ms->getKnobType() == K::Mic)
        {
            const auto& f = *ms->getFader();
            if (f.muteMode == MuteModes::MuteToAll)
            {
                ms->muteStateChanged (pressed, MuteButtonType::MuteButton);
                ms->getButtonMuteButton().setMuted (pressed);
            }
            else if (f.knobMuteMode == MuteModes::MuteToAll)
            {
                ms->muteStateChanged (pressed, MuteButtonType::KnobPress);
                ms->getKnobMuteButton().setMuted (pressed);
            }
            return true;
        }
    return false;
}

//==============================================================================
// Monitor mix

void MixerComponent::applyActiveMixToStrips()
{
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
    if (strip->getKnobType() == K::ListeningDevice)
        for (auto& s : strips)
            if (auto* ms = screenStrip (s); ms != nullptr && ms->getKnobType() == K::ListeningDevice)
            {
                listeningPanel->setAccentColour (ms->getMonitorAccentColour());
                break;
            }
    if (! isMixScreen())
        return;
    for (int k = 0; k < 4; ++k)
        if (boundStrip (k) == strip)
        {
            writeLed (knobLedAddress (k), colour.getARGB() & 0xffffffu);
            if (appListNotification != nullptr)
                appListNotification->updateKnobColour (strip->getKnobType());
            return;
        }
}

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

void MixerComponent::windowsDefaultDeviceDialogReturn (WindowsDefaultDeviceComponent::dialogReturn& answer)
{
    if (answer == WindowsDefaultDeviceComponent::resetAutomatically)
        startDefaultDeviceTimer();
}

void MixerComponent::startDefaultDeviceTimer()
{
    if (defaultDeviceThread == nullptr)
        return;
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
    const juce::String oldKey = "MixScreen" + resetDevicesKey;
    if (SettingsFile::getBool (oldKey, false) || SettingsFile::getBool (resetDevicesKey, false))
    {
        SettingsFile::remove (oldKey);
        startDefaultDeviceTimer();
        SettingsFile::set (resetDevicesKey, true);
    }
}

void MixerComponent::stopDefaultDeviceThread()
{
    if (defaultDeviceThread == nullptr)
        return;
    startUpkeepWhenStopped = false;
    ++upkeepStopsInFlight;
    juce::Component::SafePointer<MixerComponent> page (this);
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
    if (--upkeepStopsInFlight == 0 && std::exchange (startUpkeepWhenStopped, false))
        startDefaultDeviceTimer();
}

//==============================================================================
// Reload from a profile

void MixerComponent::UpdatedFromProfileTree (MixerData* model, bool reload)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::ignoreUnused (model);
    mixerData->updatingFromProfileTree = true;
    sourceListTimer->stopTimer();
    if (isMixScreen())
    {
        if (auto mixer = mixerControl.get())
            mixer->setAllNodeVolumesToZero();
        if (routingTable != nullptr)
            routingTable->resetRoutingTable();
    }
    for (auto& s : strips)
    {
        centralTiming->removeListener (s.get());
        removeStripFromPanels (*s);
        if (auto* mix = dynamic_cast<MixMixerKnobAppUI*> (s.get()); mix != nullptr && owner != nullptr)
            owner->olvexMixMixerRemoved (mix->getSystemAudioControl(), serialNumber);
    }
    knobBindings.fill (-1);
    if (isMixScreen() && commandRegistry != nullptr)
        for (auto& s : strips)
            if (auto* ms = screenStrip (s))
                commandRegistry->RemoveAllCommandsForTarget (ms, false);
    cancelPendingUpdate();
    pendingDeletion.reset();
    if (draggedStrip != nullptr)
        removeStripFromPanels (*draggedStrip);
    draggedStrip.reset();
    lockedDragActive = false;
    strips.clear();

    const auto faders = mixerData->faders;
    for (auto& fader : faders)
    {
        if (fader == nullptr)
            continue;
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
    mixerData->updatingFromProfileTree = false;
    sourceListTimer->restartTimer();
}

//==============================================================================
// Drag and drop

bool MixerComponent::isInterestedInDragSource (const SourceDetails& details)
{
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
    lockedDragActive = true;
    if (strip->isLocked())
    {
        auto it = std::find_if (strips.begin(), strips.end(), [strip] (auto& s) { return s.get() == strip; });
        if (it != strips.end())
        {
            const int index = (int) std::distance (strips.begin(), it);
            draggedStrip = *it;
            strips.erase (it);
            for (auto& binding : knobBindings)
                if (binding == index)
                    binding = -1;
                else if (binding > index)
                    --binding;
            unbindStrip (*strip);
            strip->setVisible (false);
            dragReferenceX = strip->getBounds().getCentreX();
        }
    }
    lockedDragX = details.localPosition.x;
    repaint();
}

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

void MixerComponent::itemDragExit (const SourceDetails& details)
{
    if (dynamic_cast<MixScreenMixerKnobAppUI*> (details.sourceComponent.get()) == nullptr || ! lockedDragActive)
        return;
    if (draggedStrip != nullptr)
    {
        const int limit = lockedDragX < dragReferenceX ? dragReferenceX + 10 : dragReferenceX - 10;
        auto it = std::find_if (strips.begin(), strips.end(), [limit] (auto& s) {
            auto* ms = screenStrip (s);
            return ms != nullptr && ms->isLocked() && ms->getBounds().getCentreX() >= limit;
        });
        if (it == strips.end())
            it = strips.begin() + std::min ((int) strips.size(), getLockedMixerCount());
        strips.insert (it, draggedStrip);
        draggedStrip->setVisible (true);
        draggedStrip.reset();
    }
    endLockedDrag();
    setLockedFaderListenersAndOnScreenIndexes();
    setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage();
    updateButtonLeds();
    resized();
    repaint();
}

void MixerComponent::endLockedDrag()
{
    lockedDragActive = false;
}

void MixerComponent::itemDropped (const SourceDetails& details)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* c = details.sourceComponent.get();
    if (auto* source = dynamic_cast<MixerSourceListItem*> (c))
    {
        const auto name = source->getInternalName();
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
        if (item->isThisItemASecondPCApp())
        {
            mixScreenAppUnassigned (name);
            olvexLinkTrackingLog ("MixScreenMixer unassign -> channel 0: '" + name + "'" + (linkAssigner == nullptr ? " (assigner interface NULL)" : ""));
            if (linkAssigner != nullptr)
                linkAssigner->setSecondPCAppAssignment (name, 0);
            return;
        }
        if (appDevices != nullptr)
            appDevices->setApplicationAudioOutputToThisDevice (name, SystemAudioControl().getDefaultRenderDeviceName(), true);
        mixScreenAppUnassigned (name);
        return;
    }
    if (auto* strip = dynamic_cast<MixScreenMixerKnobAppUI*> (c); strip != nullptr && lockedDragActive)
    {
        const int dropX = details.localPosition.x;
        std::shared_ptr<MixerKnobAppUIBase> held = std::exchange (draggedStrip, nullptr);
        if (held == nullptr && ! strip->isLocked())
        {
            // An unlocked strip joins the locked group: its area has put it back in the sequence.
            if (canLockMixer())
            {
                auto it = std::find_if (strips.begin(), strips.end(), [strip] (auto& s) { return s.get() == strip; });
                if (it != strips.end())
                {
                    held = *it;
                    strips.erase (it);
                    strip->getFader()->mixerLockStatus = true;
                    strip->updateFaderUI();
                }
            }
        }
        if (held != nullptr)
        {
            auto it = std::find_if (strips.begin(), strips.end(), [dropX] (auto& s) {
                auto* ms = screenStrip (s);
                return ms != nullptr && ms->isLocked() && ms->getBounds().getCentreX() >= dropX;
            });
            if (it == strips.end())
                it = strips.begin() + std::min ((int) strips.size(), getLockedMixerCount());
            strips.insert (it, held);
            addAndMakeVisible (*held);
        }
        endLockedDrag();
        reorderRoutingTableColumns();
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
    reorderFadersInData();
}

//==============================================================================
// Commands

juce::ApplicationCommandTarget* MixerComponent::getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current)
{
    if (! isMixScreen())
        return nullptr;
    if (current == nullptr)
        return strips.empty() ? static_cast<juce::ApplicationCommandTarget*> (this) : screenStrip (strips.front());
    for (size_t i = 0; i + 1 < strips.size(); ++i)
        if (screenStrip (strips[i]) == current)
            return screenStrip (strips[i + 1]);
    return this;
}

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
    return false;
}

//==============================================================================
// Painting and layout

void MixerComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (pageBackground));
    if (! lockedArea.isEmpty())
    {
        g.setColour (juce::Colour (lockedAreaFill));
        g.fillRect (lockedArea);
        std::vector<MixScreenMixerKnobAppUI::GlowCard> cards;
        for (auto& s : strips)
            if (auto* ms = screenStrip (s); ms != nullptr && ms->isLocked() && ms->isVisible() && ms->getParentComponent() == this)
                cards.push_back (ms->makeGlowCard (ms->getBounds().toFloat()));
        MixScreenMixerKnobAppUI::paintGroupedCardGlows (g, std::move (cards));
    }
    if (! bottomBand.isEmpty())
    {
        g.setColour (juce::Colour (pageBackground));
        g.fillRect (bottomBand);
        g.setColour (juce::Colour (darkOutline));
        g.drawRect (bottomBand.expanded (1), 1);
    }
}

void MixerComponent::resized()
{
    if (isMixScreen())
        layoutMixScreen();
    else
        layoutMix();
}

void MixerComponent::layoutMix()
{
    const float u = (float) getHeight() / 13.2f + 0.5f;
    auto area = getLocalBounds();
    bottomBand = area.removeFromBottom (std::min (getHeight(), juce::roundToInt (2.0f * u)));
    const int panelWidth = (int) (std::min ((float) getWidth(), 14.0f * u) - 0.75f * u);
    listeningPanel->setBounds (bottomBand.getX() + (int) (0.375f * u), bottomBand.getY(), std::max (0, panelWidth), bottomBand.getHeight());

    int row = (int) (4.0f * (4.25f * u + 1.5f));
    row = std::min (row, getWidth());
    row -= row % 4;
    const int each = row / 4;
    int x = (getWidth() - row) / 2;
    for (auto& s : strips)
    {
        s->setBounds (x, area.getY(), each + 1, area.getHeight());
        x += each;
    }
    lockedArea = {};
}

void MixerComponent::layoutMixScreen()
{
    const float u = (float) getHeight() / 17.0f + 0.5f;
    const int stripWidth = (int) (4.0f * u + 0.5f);
    const int gap = (int) (0.375f * u);
    const int labelHeight = (int) u;
    auto area = getLocalBounds();
    bottomBand = area.removeFromBottom (std::min (getHeight(), (int) (2.75f * u)));

    if (warningButton != nullptr && warningButton->isVisible())
    {
        auto row = area.removeFromTop (labelHeight);
        const int h = (int) (u - 0.375f * u);
        const int w = std::min (row.getWidth(), warningButton->getBestWidthForHeight (h));
        warningButton->setBounds (row.withSizeKeepingCentre (w, h));
    }

    std::vector<MixScreenMixerKnobAppUI*> locked;
    for (auto& s : strips)
        if (auto* ms = screenStrip (s); ms != nullptr && ms->isLocked())
            locked.push_back (ms);

    if (locked.empty() && ! lockedDragActive)
    {
        removeChildComponent (lockedLabel.get());
        lockedArea = {};
    }
    else
    {
        const int slots = (int) locked.size() + (lockedDragActive ? 1 : 0);
        lockedArea = area.removeFromLeft (std::min (area.getWidth(), gap + slots * (gap + stripWidth)));
        addAndMakeVisible (*lockedLabel);
        lockedLabel->setBounds (lockedArea.withHeight (labelHeight));
        auto r = lockedArea.withTrimmedTop (labelHeight).withTrimmedBottom (labelHeight);
        r.removeFromLeft (std::min (r.getWidth(), gap));
        for (auto* ms : locked)
        {
            if (ms->getParentComponent() != this)
                addAndMakeVisible (*ms);
            ms->setVisible (true);
            if (lockedDragActive && draggedStrip != nullptr && std::abs (lockedDragX - r.getX()) <= (stripWidth + gap) / 2)
                r.removeFromLeft (std::min (r.getWidth(), stripWidth + gap));
            ms->setBounds (r.removeFromLeft (std::min (r.getWidth(), stripWidth)));
            r.removeFromLeft (std::min (r.getWidth(), gap));
        }
    }

    unlockedView.setBounds (area);
    const int unlockedCount = (int) std::count_if (strips.begin(), strips.end(), [] (auto& s) {
        return MixScreenUnlockedMixerUIs::unlockedStrip (s) != nullptr;
    });
    const bool addSlot = (int) strips.size() < stripLimitForArea;
    const int width = gap + (unlockedCount + (addSlot ? 1 : 0)) * (stripWidth + gap);
    unlockedArea->setLayout (stripWidth, labelHeight, gap);
    unlockedArea->setSize (width, std::max (0, area.getHeight() - unlockedView.getScrollBarThickness()));
    unlockedArea->resized();

    // The bottom band: the listening-device panel, the mix selector under "Submix", the audience panel.
    auto band = bottomBand.reduced (gap, 0);
    auto labels = band.removeFromTop (std::min (band.getHeight(), (int) (0.75f * u)));
    const int selectorWidth = (int) (3.0f * u);
    const int side = std::max (0, (band.getWidth() - selectorWidth - 2 * gap) / 2);
    personalLabel->setBounds (labels.getX(), labels.getY(), side, labels.getHeight());
    mixSelectLabel->setBounds (labels.getX() + side + gap, labels.getY(), selectorWidth, labels.getHeight());
    audienceLabel->setBounds (labels.getRight() - side, labels.getY(), side, labels.getHeight());
    listeningPanel->setBounds (band.getX(), band.getY(), side, band.getHeight());
    mixSelector->setBounds (band.getX() + side + gap, band.getY(), selectorWidth, band.getHeight());
    audiencePanel->setBounds (band.getRight() - side, band.getY(), side, band.getHeight());
}
