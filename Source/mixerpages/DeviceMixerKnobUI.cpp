/*
 * Builds and runs one strip of a device mixer page: two faders, personal and audience, over a
 * faderData record that holds the levels, mutes and link. A user's change is written to that
 * record, reported through recordChanged, and sent to the mixer input of the strip's knob type.
 * Unmuting asks the page's listener first, because the routing table can refuse it. Depending on
 * the knob type the lower list shows applications, capture devices polled by a timer, or, on the
 * listening-device strip, the devices of a panel that takes the fader volumes instead of the
 * mixer.
 */
#include "DeviceMixerKnobUI.h"

#include "KnobTypeStrings.h"
#include "HeadsetMixerKnobUI.h"
#include "MixScreenMixerKnobAppUI.h"
#include "MixerPageIcons.h"
#include "shell/INextApplicationCommandTarget.h"
#include "systemaudio/MacAppDeviceAssignments.h"
#include "systemaudio/SystemAudioControl.h"
#include "ui/CustomLookAndFeel.h"

#include <cmath>

using Out = mixerRecordingDevice;
using K = olvexMixerKnobTypes;

namespace
{
const juce::Colour headerColour { 0xff1e1d1f };
const juce::Colour outlineColour { 0xff0e0e11 };
constexpr Out trackOutputs[] = { Out::VodTrack, Out::VodTrack2, Out::VodTrack3 };

/** The record's mute flag of a mix; null for none. */
bool faderData::*muteFlag (Out output)
{
    // Returning a pointer to member lets muteOf read and flagOf write through the one mapping, so
    // a mix added here is known to both.
    switch (output)
    {
        case Out::PersonalMix: return &faderData::mixerHPMute;
        case Out::AudienceMix: return &faderData::mixerBroadcastMute;
        case Out::ChatMix: return &faderData::mixerChatMute;
        case Out::VodTrack: return &faderData::mixerVodTrackMute;
        case Out::VodTrack2: return &faderData::mixerVodTrack2Mute;
        case Out::VodTrack3: return &faderData::mixerVodTrack3Mute;
        case Out::None: break;
    }
    return nullptr;
}

float clamped (float v)
{
    // Levels derived from the link ratio may be infinite or not a number: 0.5 divided by a ratio
    // of 0 is infinite and becomes 0 here, while 1.2 becomes 1.
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

std::unique_ptr<juce::Drawable> recoloured (std::unique_ptr<juce::Drawable> d, juce::Colour from, juce::Colour to)
{
    d->replaceColour (from, to);
    return d;
}

juce::String linkTooltip (bool linked)
{
    return linked ? TRANS ("Un-link Personal and Audience Mix sliders") : TRANS ("Link Personal and Audience Mix sliders");
}

// The Studio's faders are drawn as the Mic's.
HardwareType sliderTypeFor (DeviceMixerKnobUI::PageKind kind)
{
    return kind == DeviceMixerKnobUI::PageKind::headset ? HardwareType::Headset : HardwareType::Mic;
}
} // namespace

// The controls are built from the record's present values, then the mixer is given the same state,
// and a last direct call of timerCallback fills the list of an input or listening-device strip
// without waiting for a tick. Given no assignments object, the strip makes its own
// MacAppDeviceAssignments.
DeviceMixerKnobUI::DeviceMixerKnobUI (std::shared_ptr<faderData> record, CustomLookAndFeel* look, IListeningDeviceUI* listeningDeviceUI,
                                      olvexMixerKnobTypes kind, const SharedMixerControl& mixer, std::shared_ptr<SourceNameList> names,
                                      juce::DragAndDropContainer* container, INextApplicationCommandTarget* next, PageKind page,
                                      std::shared_ptr<IAppDeviceAssignments> assignments, IAudioRouterFactory& routerFactory)
    : MixerKnobAppUIBase (std::move (record), look, sliderTypeFor (page), nullptr, listeningDeviceUI), knobType (kind), mixerControl (mixer),
      sourceNameList (std::move (names)),
      appDeviceAssignments (assignments != nullptr ? std::move (assignments) : std::make_shared<MacAppDeviceAssignments>()),
      pageKind (page), systemAudio (std::make_shared<SystemAudioControl>()),
      routing (std::make_unique<StripInputRouting> (routerFactory, knobstrips::mixerInputName (kind))), dragContainer (container),
      nextCommandTarget (next)
{
    auto& f = *getFader();
    if (sourceNameList != nullptr)
        sourceNameList->addListener (this);
    initializeComponents();
    auto& label = getNameLabel();
    label.setMinimumHorizontalScale (0.5f);
    label.onTextChange = [this] { nameEdited (getNameLabel().getText()); };

    optionsButton = std::make_unique<juce::DrawableButton> ("MixerKnobUIMenu", juce::DrawableButton::ImageFitted);
    optionsButton->setTooltip (TRANS ("Show Options"));
    {
        auto normal = olvex::icons::chevronDown();
        auto over = recoloured (olvex::icons::chevronDown(), juce::Colours::white, juce::Colour (KnobStripGrip::litColour));
        optionsButton->setImages (normal.get(), over.get());
    }
    optionsButton->setLookAndFeel (look);
    // The toggle stays on, as clicks do not flip it; this makes the button paint its background
    // with backgroundOnColourId.
    optionsButton->setToggleState (true, juce::dontSendNotification);
    optionsButton->setClickingTogglesState (false);
    optionsButton->setColour (juce::DrawableButton::backgroundOnColourId, headerColour);
    optionsButton->addListener (this);
    addAndMakeVisible (*optionsButton);

    audienceSlider = std::make_unique<MixerSlider> (Out::AudienceMix, look, this, getKnobName(), getHardwareType());
    audienceSlider->setValue (f.mixerBroadcastLevel);
    audienceSlider->setMuteToggleState (f.mixerBroadcastMute);
    audienceSlider->setActiveFader (false);
    addAndMakeVisible (*audienceSlider);

    linked = f.mixerFadersLinked;
    linkButton = std::make_unique<juce::DrawableButton> ("MixerLink", juce::DrawableButton::ImageFitted);
    {
        auto broken = recoloured (olvex::icons::chain (false), juce::Colours::white, juce::Colour (KnobStripGrip::darkColour));
        auto joined = recoloured (olvex::icons::chain (true), juce::Colours::white, juce::Colour (KnobStripGrip::litColour));
        auto brokenOnOver = recoloured (olvex::icons::chain (false), juce::Colours::white, headerColour);
        // The hover image previews what a click would give: the joined chain while unlinked, the
        // broken one while linked.
        linkButton->setImages (broken.get(), joined.get(), nullptr, nullptr, joined.get(), brokenOnOver.get());
    }
    linkButton->setTooltip (linkTooltip (linked));
    linkButton->setLookAndFeel (look);
    linkButton->setToggleState (linked, juce::dontSendNotification);
    // The button flips itself before buttonClicked runs, so that method reads the new state from
    // it.
    linkButton->setClickingTogglesState (true);
    linkButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (KnobStripGrip::darkColour));
    linkButton->setColour (juce::DrawableButton::backgroundColourId, headerColour);
    linkButton->addListener (this);
    addAndMakeVisible (*linkButton);

    sourceList = std::make_unique<MixScreenMixerInfoList> (look, knobType, sourceNameList, this, dragContainer);
    // False leaves ownership with sourceList; the destructor takes the list out of the viewport
    // before either goes.
    viewport.setViewedComponent (sourceList.get(), false);
    viewport.setScrollBarsShown (true, false, false, false);
    addAndMakeVisible (viewport);

    inputPeakMeter = std::make_shared<MixScreenInputPeakMeter> (getKnobName(), knobType, mixerControl);

    muteModeButton = std::make_unique<MuteModeButton> (look, this, MuteButtonType::MuteButton, this);
    muteModeButton->setMuteMode (f.muteMode);
    addAndMakeVisible (*muteModeButton);

    if (isListeningDeviceKnob())
    {
        // The link button leaves the strip but is not destroyed: resized still places it and
        // measures the list's position from its bottom edge.
        removeChildComponent (linkButton.get());
        muteModeButton->setVisible (false);
        f.muteMode = MuteModes::MuteToSelf;
        muteModeButton->setMuteMode (MuteModes::MuteToSelf);
        getColourBar().setDefaultColour (juce::Colour (0xff6cc16d));
        monitorMuteButton = std::make_unique<juce::TextButton> ("monitorMuteButton");
        monitorMuteButton->setButtonText (TRANS ("Mute"));
        monitorMuteButton->setTooltip (TRANS ("Mute the selected Listening Device"));
        monitorMuteButton->setColour (juce::TextButton::buttonColourId, headerColour);
        monitorMuteButton->setColour (juce::TextButton::buttonOnColourId, headerColour);
        monitorMuteButton->onClick = [this] { monitorMuteClicked(); };
        addAndMakeVisible (*monitorMuteButton);
        updateMonitorMuteText();
        getMainSlider().setMonitorSelectorMode (true);
        audienceSlider->setMonitorSelectorMode (false);
        if (auto* panel = getListeningDeviceUI())
        {
            if (auto meter = panel->getIPeakMeterForListeningDevice())
            {
                getMainSlider().getPeakMeterPollThread().addAudioSourcePeakMeter (meter);
                audienceSlider->getPeakMeterPollThread().addAudioSourcePeakMeter (meter);
            }
            // The lambdas keep the raw panel pointer, so the panel must live as long as the
            // sliders may call them. True stands for the main fader's device, false for the
            // audience fader's.
            getMainSlider().setPostFaderGainFunction ([panel] (float v) { return panel->getMonitorDevicePostFaderPosition (true, v); });
            audienceSlider->setPostFaderGainFunction ([panel] (float v) { return panel->getMonitorDevicePostFaderPosition (false, v); });
        }
        refreshMonitorHalves();
        applyMonitorAccentColour();
    }
    else
    {
        getMainSlider().getPeakMeterPollThread().addAudioSourcePeakMeter (inputPeakMeter);
        audienceSlider->getPeakMeterPollThread().addAudioSourcePeakMeter (inputPeakMeter);
    }

    // The knob's input on all six mixes; the chat mix starts at the audience level.
    if (auto m = mixerControl.get())
    {
        // A muted mix gets only its mute here, no level; changeMixMute sends the stored level when
        // it is unmuted.
        for (auto o : { Out::PersonalMix, Out::AudienceMix, Out::ChatMix, Out::VodTrack, Out::VodTrack2, Out::VodTrack3 })
            if (muteOf (o))
                m->setInputMute (knobType, o, volumeSources::construction);
            else
                m->setInputVolume (knobType, o == Out::PersonalMix ? f.mixerHPLevel : f.mixerBroadcastLevel, o, volumeSources::construction);
    }

    // Called directly for a first fill; on an input strip it also starts the timer that repeats
    // it.
    timerCallback();
}

DeviceMixerKnobUI::~DeviceMixerKnobUI()
{
    stopTimer();
    StripInputRouting::release (std::move (routing)); // the routes, their checks and pending re-attempts end
    // A system input left muted by the mute-all would stay muted once nothing holds it.
    if (muteAllVolumeControls.getMute())
        muteAllVolumeControls.pushMute (false);
    if (sourceNameList != nullptr)
        sourceNameList->removeListener (this);
    // The viewport and buttons let go of the list and the look-and-feel first, as they own
    // neither.
    viewport.setViewedComponent (nullptr, false);
    optionsButton->setLookAndFeel (nullptr);
    linkButton->setLookAndFeel (nullptr);
}

//==============================================================================
void DeviceMixerKnobUI::recordChanged()
{
    if (auto* l = getFader()->listener)
        l->faderDataChanged();
}

bool DeviceMixerKnobUI::allowed (Out output)
{
    return listener == nullptr || listener->canUnmuteSource (knobType, output);
}

bool DeviceMixerKnobUI::isThisItemBlockedInTheRoutingTable (const mixerRecordingDevice& output)
{
    return ! allowed (output);
}

void DeviceMixerKnobUI::send (Out output, float level)
{
    if (auto m = mixerControl.get())
        m->setInputVolume (knobType, level, output, volumeSources::userChange);
}

bool DeviceMixerKnobUI::muteOf (Out output) const
{
    const auto flag = muteFlag (output);
    return flag != nullptr && (*getFader()).*flag;
}

bool& DeviceMixerKnobUI::flagOf (Out output)
{
    // The output must be one of the six mixes: None has no flag, and following a null member
    // pointer is undefined.
    jassert (muteFlag (output) != nullptr);
    return (*getFader()).*muteFlag (output);
}

void DeviceMixerKnobUI::setLinked (bool l)
{
    // Sets the link without a new mixerVolumeRatio and without recordChanged; a user's click goes
    // through buttonClicked, which does both.
    linked = getFader()->mixerFadersLinked = l;
    linkButton->setToggleState (l, juce::dontSendNotification);
    linkButton->setTooltip (linkTooltip (l));
}

//==============================================================================
// Faders

// Mixes 1 and 2 follow their mute flags only; the chat mix follows the personal level wherever the
// routing table allows it, whatever its flag; the tracks need both.
void DeviceMixerKnobUI::sliderValueChanged (float v, MixerSlider* slider)
{
    auto& f = *getFader();
    const bool personal = slider == &getMainSlider();
    // On this strip the levels belong to the panel's two devices, so no mixer input is touched and
    // the link is ignored.
    if (isListeningDeviceKnob())
    {
        (personal ? f.mixerHPLevel : f.mixerBroadcastLevel) = v;
        recordChanged();
        if (auto* panel = getListeningDeviceUI())
            panel->setMonitorDeviceVolume (personal, v);
        return;
    }
    const bool isLinked = linkButton->getToggleState();
    // Both helpers read the levels from the record when called, so the record must be up to date
    // before they run.
    auto sendAudienceSide = [&] {
        if (! f.mixerBroadcastMute)
            send (Out::AudienceMix, f.mixerBroadcastLevel);
        for (auto o : trackOutputs)
            if (allowed (o) && ! muteOf (o))
                send (o, f.mixerBroadcastLevel);
    };
    auto sendPersonalSide = [&] {
        if (! f.mixerHPMute)
            send (Out::PersonalMix, f.mixerHPLevel);
        if (allowed (Out::ChatMix))
            send (Out::ChatMix, f.mixerHPLevel);
    };
    if (personal)
    {
        f.mixerHPLevel = v;
        if (isLinked)
        {
            // The ratio is personal over audience. With 0.75, a personal level of 0.6 sets the
            // audience to 0.8, while 0.9 would give 1.2 and is held at 1. The ratio is not
            // recomputed at the limit, so moving back restores the old proportion.
            f.mixerBroadcastLevel = clamped (f.mixerHPLevel / f.mixerVolumeRatio);
            audienceSlider->setValue (f.mixerBroadcastLevel);
        }
        recordChanged();
        // Unlinked, a personal move reaches the personal and chat mixes only; the audience mix and
        // the tracks keep their level.
        sendPersonalSide();
        if (isLinked)
            sendAudienceSide();
    }
    else if (slider == audienceSlider.get())
    {
        if (isLinked)
        {
            f.mixerHPLevel = clamped (v * f.mixerVolumeRatio);
            getMainSlider().setValue (f.mixerHPLevel);
        }
        f.mixerBroadcastLevel = v;
        sendAudienceSide();
        if (isLinked)
            sendPersonalSide();
        recordChanged();
    }
    getMainSlider().repaint();
    audienceSlider->repaint();
}

void DeviceMixerKnobUI::mixerCentralTimingTick()
{
    audienceSlider->updatePeak();
    getMainSlider().updatePeak();
}

//==============================================================================
// Buttons, naming, colour

void DeviceMixerKnobUI::buttonClicked (juce::Button* b)
{
    auto& f = *getFader();
    if (b == linkButton.get())
    {
        linked = f.mixerFadersLinked = linkButton->getToggleState();
        // The ratio is fixed at the moment of linking: 0.6 personal over 0.8 audience gives 0.75.
        // The floor of 0.01 avoids a division by zero, so 0.5 over 0 gives 50, and two faders at 0
        // give 1.
        if (linked)
            f.mixerVolumeRatio = std::max (f.mixerHPLevel, 0.01f) / std::max (f.mixerBroadcastLevel, 0.01f);
        recordChanged();
        linkButton->setTooltip (linkTooltip (linked));
    }
    else if (b == optionsButton.get())
    {
        buildOptionsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (optionsButton.get()), optionsMenuResultHandler());
    }
}

juce::PopupMenu DeviceMixerKnobUI::buildOptionsMenu()
{
    return knobstripmenus::options (getCustomLookAndFeel(), deleteEnabled);
}

std::function<void (int)> DeviceMixerKnobUI::optionsMenuResultHandler()
{
    // The menu is asynchronous, so the strip may be gone when it answers; SafePointer then reads
    // null. Only result 3 acts, and a dismissed menu returns 0.
    return [strip = juce::Component::SafePointer<DeviceMixerKnobUI> (this)] (int result) {
        if (strip != nullptr && result == 3 && strip->listener != nullptr)
            strip->listener->deleteMixer (strip.getComponent());
    };
}

void DeviceMixerKnobUI::monitorMuteClicked()
{
    if (! isListeningDeviceKnob())
        return;
    // The flag is flipped directly instead of through changeMixMute: the mute goes to the panel's
    // device, with no input mute to the mixer and no muteChanged to the page.
    auto& f = *getFader();
    f.mixerHPMute = ! f.mixerHPMute;
    if (auto* panel = getListeningDeviceUI())
        panel->setCurrentPersonalListeningDeviceMute (f.mixerHPMute);
    recordChanged();
    updateMonitorMuteText();
    repaint();
}

// The faders show the device's mute on their selectors as soon as it changes, not only at the
// panel's next refresh.
void DeviceMixerKnobUI::updateMonitorMuteText()
{
    const bool m = getFader()->mixerHPMute;
    const juce::Colour text (m ? monitorMutedTextColour : monitorUnmutedTextColour);
    monitorMuteButton->setColour (juce::TextButton::textColourOffId, text);
    monitorMuteButton->setColour (juce::TextButton::textColourOnId, text);
    getMainSlider().setMonitorDeviceMuted (m);
    audienceSlider->setMonitorDeviceMuted (m);
}

void DeviceMixerKnobUI::nameEdited (const juce::String& text)
{
    if (renameFromLabel (text))
        recordChanged();
}

void DeviceMixerKnobUI::colourBarColourChanged()
{
    repaint();
    auto& f = *getFader();
    // While buttonMuteState is set the record keeps the muted colour, not the bar's. The accent
    // below reads the record, so this must be stored first.
    f.faderColourBarColour = f.buttonMuteState ? MixerColourBarComponent::buttonMutedColour : getColourBar().getColour().getARGB();
    applyMonitorAccentColour();
    recordChanged();
    if (listener != nullptr)
        listener->colourbarChange (knobType);
}

//==============================================================================
// Sources

void DeviceMixerKnobUI::audioSourceDisplayNameChanged (const juce::String& internalName)
{
    sourceList->appDisplayNameChanged (internalName);
}

bool DeviceMixerKnobUI::offersAssignMenu() const noexcept
{
    return knobType != K::Mic && knobType != K::Hardware && knobType != K::Hardware2 && appDeviceAssignments != nullptr;
}

juce::PopupMenu DeviceMixerKnobUI::buildAssignMenu (const std::vector<juce::String>& names)
{
    return knobstripmenus::assignApp (getCustomLookAndFeel(), "Assign App To Device", names);
}

// The choice names what the menu showed: a list changed since does not move it to another application.
std::function<void (int)> DeviceMixerKnobUI::assignMenuResultHandler (std::vector<juce::String> names)
{
    // Result 1 is names[0]. A dismissed menu gives 0 and does nothing.
    return [strip = juce::Component::SafePointer<DeviceMixerKnobUI> (this), names = std::move (names)] (int result) {
        if (strip != nullptr && result >= 1 && result <= (int) names.size())
            strip->applicationDroppedHereFromOtherMixer (names[(size_t) result - 1], false);
    };
}

//==============================================================================
// Input devices routed into the strip's mixer input

HardwareType DeviceMixerKnobUI::routerHardwareType() const
{
    switch (pageKind)
    {
        case PageKind::studio: return HardwareType::Studio;
        case PageKind::mic: return HardwareType::Mic;
        case PageKind::headset: break;
    }
    auto m = mixerControl.get();
    return m != nullptr ? m->getHardwareType() : HardwareType::Headset;
}

bool DeviceMixerKnobUI::routeDeviceToThisMixerInput (const juce::String& device)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (device.isNotEmpty())
    {
        auto& routed = getFader()->routedDevices;
        if (! routed.contains (device))
            routed.add (device);
        // A start that fails keeps the router and the name: the device stays ticked and is routed
        // again when the page next applies the profile.
        routing->route (device, routerHardwareType());
    }
    // No report while stripReloading is set. The return is true whatever happened, even for an
    // empty name, so it does not tell whether a route started.
    if (! stripReloading)
        recordChanged();
    return true;
}

void DeviceMixerKnobUI::stopRoutingDeviceToThisMixerInput (const juce::String& device)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (device.isEmpty() || ! routing->stop (device))
        return;
    // Reached only if the router's stop returned true; otherwise the record keeps its names and
    // nothing is reported.
    auto& routed = getFader()->routedDevices;
    if (const int first = routed.indexOf (device); first >= 0)
        routed.remove (first);
    recordChanged();
}

void DeviceMixerKnobUI::stopInputRoutes()
{
    // Unlike stopRoutingDeviceToThisMixerInput, this leaves the names in the record, so the same
    // devices can be routed again from it.
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& device : getFader()->routedDevices)
        routing->stop (device);
}

void DeviceMixerKnobUI::reAtttemptRouting (const juce::String& device)
{
    routing->reAtttemptRouting (device);
}

int DeviceMixerKnobUI::getRoutedDeviceOverruns (const juce::String& device)
{
    return routing->getRoutedDeviceOverruns (device);
}

std::vector<juce::String> DeviceMixerKnobUI::listableInputDevices (const std::vector<juce::String>& captureDevices, PageKind kind,
                                                                   olvexMixerKnobTypes type)
{
    // The match may lie anywhere in the name, so a system name with a prefix is caught too. On the
    // Mic page "Microphone (OLVEX Mic)" passes this filter for the microphone strip and is dropped
    // for the others, while "Line (OLVEX Mic)" is dropped for all.
    const auto own = kind == PageKind::studio ? juce::StringArray ("OLVEX Studio")
                     : kind == PageKind::mic  ? juce::StringArray ("OLVEX Mic")
                                              : juce::StringArray ("OLVEX Headset", "OLVEX Headset Wireless");
    std::vector<juce::String> kept;
    for (auto& name : captureDevices)
    {
        const bool isOwn = std::any_of (own.begin(), own.end(), [&] (auto& o) { return name.contains (o); });
        // The microphone strip offers the page's own device only as the microphone it is.
        if (! isOwn || (type == K::Mic && name.startsWith ("Microphone")))
            kept.push_back (name);
    }
    return MixerSourceListPoll::dropOlvexVirtualInputs (kept);
}

void DeviceMixerKnobUI::selectOwnMicrophone()
{
    switch (pageKind)
    {
        case PageKind::studio: sourceList->selectStudioMic(); break;
        case PageKind::mic: sourceList->selectOlvexMic(); break;
        case PageKind::headset:
            if (! sourceList->selectDongleMic())
                sourceList->selectHeadsetMic();
            break;
    }
}

void DeviceMixerKnobUI::timerCallback()
{
    if (isListeningDeviceKnob())
        refreshPersonalListeningDevicePanel(); // its timer is never started
    // Other strips leave here before startTimer, so this method sets up no repeat for them.
    if (! knobstrips::isInputKnob (knobType))
        return;
    auto& f = *getFader();
    std::vector<juce::String> captureDevices;
    if (systemAudio->audioDeviceDiscovery != nullptr)
        captureDevices = systemAudio->audioDeviceDiscovery->getListOfCaptureDevices();
    const auto listed = listableInputDevices (captureDevices, pageKind, knobType);
    // The rows are rebuilt only when the poll reports a change, so an unchanged list is not reset
    // every round.
    if (routing->pollSawChange (listed, f.routedDevices))
    {
        sourceList->setListOfItems (listed, std::vector<juce::String> (f.routedDevices.begin(), f.routedDevices.end()));
        // Runs after the rows are set, because there must be a microphone row to select.
        // firstTimeFaderLoad is then cleared and saved, so a later choice by the user is not
        // overridden.
        if (knobType == K::Mic && f.firstTimeFaderLoad)
        {
            selectOwnMicrophone();
            f.firstTimeFaderLoad = false;
            recordChanged();
        }
        resized();
    }
    // Restarting a JUCE timer resets its count, so the next poll comes capturePollMs after this
    // one has finished.
    startTimer (capturePollMs);
}

//==============================================================================
// Applications dropped on the strip or moved to it from another strip's list

void DeviceMixerKnobUI::assignApplication (const juce::String& application, const juce::String& channel)
{
    // appDeviceAssignments is used unchecked, as the constructor replaces a null one with its own.
    // The Studio and Mic pages name their device directly; the headset page leaves the choice of
    // output to HeadsetMixerKnobUI.
    switch (pageKind)
    {
        case PageKind::studio: appDeviceAssignments->setApplicationAudioOutputToThisOLVEXDevice (application, channel, "Studio", true); break;
        case PageKind::mic: appDeviceAssignments->setApplicationAudioOutputToThisOLVEXDevice (application, channel, "Mic", true); break;
        case PageKind::headset: HeadsetMixerKnobUI::assignAppToHeadsetOutput (*appDeviceAssignments, application, channel); break;
    }
}

// The Studio tries even the empty channel (the table refuses it) and tells the list and the page;
// the Mic and Headset pages ignore a strip without a channel.
void DeviceMixerKnobUI::applicationDroppedHereFromOtherMixer (const juce::String& application, bool secondPCApp)
{
    if (knobstrips::isInputKnob (knobType))
        return;
    const auto channel = knobstrips::applicationChannel (knobType);
    // An application flagged secondPCApp is only reported to the page; neither the assignment
    // table nor the strip's list is touched.
    if (pageKind == PageKind::studio && secondPCApp)
    {
        if (listener != nullptr)
            listener->applicationAssignmentChange (knobType, application);
        return;
    }
    if (pageKind != PageKind::studio && channel.isEmpty())
        return;
    if (appDeviceAssignments != nullptr)
        assignApplication (application, channel);
    if (listener != nullptr)
        listener->applicationAssignmentChange (knobType, application);
    sourceList->appAssigned (application);
}

bool DeviceMixerKnobUI::isInterestedInDragSource (const SourceDetails& details)
{
    if (knobstrips::isInputKnob (knobType) || knobType == K::OlvexMic)
        return false;
    const auto item = knobstrips::draggedApplication (details);
    if (! item)
        return false;
    if (pageKind != PageKind::studio)
        return true;
    // The Studio takes secondPCApp drags only on LinkIn1 to LinkIn4. The range test needs those
    // enumerators to stay consecutive.
    const bool linkIn = (int) knobType >= (int) K::LinkIn1 && (int) knobType <= (int) K::LinkIn4;
    return linkIn || ! item->secondPCApp;
}

void DeviceMixerKnobUI::itemDropped (const SourceDetails& details)
{
    if (knobstrips::isInputKnob (knobType))
        return;
    const auto item = knobstrips::draggedApplication (details);
    if (! item)
        return;
    const auto channel = knobstrips::applicationChannel (knobType);
    if (pageKind == PageKind::studio && item->secondPCApp)
    {
        if (listener != nullptr)
            listener->applicationAssignmentChange (knobType, item->name);
        return;
    }
    if (appDeviceAssignments == nullptr || (pageKind != PageKind::studio && channel.isEmpty()))
        return;
    assignApplication (item->name, channel);
    sourceList->appAssigned (item->name);
    if (listener != nullptr)
        listener->applicationAssignmentChange (knobType, item->name);
}

//==============================================================================
// Mutes

void DeviceMixerKnobUI::changeMixMute (Out o, bool m)
{
    // The main button never depends on tracks 2 and 3.
    const bool mainDepends = o != Out::VodTrack2 && o != Out::VodTrack3;
    // Only the personal and audience mixes have a toggle on a fader; for the others this stays
    // null and no fader is touched.
    MixerSlider* toggle = nullptr;
    if (o == Out::PersonalMix)
        toggle = &getMainSlider();
    else if (o == Out::AudienceMix)
        toggle = audienceSlider.get();
    // A refused unmute leaves the flag, puts the toggle back on and tells nobody.
    const bool refused = ! m && ! allowed (o);
    if (! refused)
    {
        flagOf (o) = m;
        recordChanged();
    }
    // For a refused unmute m is false, so refused || m shows muted again and undoes the user's
    // click.
    if (toggle != nullptr)
        toggle->setMuteToggleState (refused || m);
    if (mainDepends)
        determineMainMuteButtonState();
    if (refused)
        return;
    auto& f = *getFader();
    if (auto mixer = mixerControl.get())
    {
        // Muting keeps the stored level, and unmuting sends it again: the personal level for the
        // personal mix, the audience level for the other five, chat included.
        if (m)
            mixer->setInputMute (knobType, o, volumeSources::userChange);
        else
            mixer->setInputVolume (knobType, o == Out::PersonalMix ? f.mixerHPLevel : f.mixerBroadcastLevel, o, volumeSources::unmuteLevel);
    }
    // The personal mix of this strip is a device of the panel, so its mute is passed there as well
    // as to the mixer.
    if (o == Out::PersonalMix && isListeningDeviceKnob())
    {
        if (auto* panel = getListeningDeviceUI())
            panel->setCurrentPersonalListeningDeviceMute (f.mixerHPMute);
        updateMonitorMuteText();
        monitorMuteButton->repaint();
    }
    if (listener != nullptr)
        listener->muteChanged (knobType, m, o);
}

void DeviceMixerKnobUI::personalMuteStateChange (bool m) { changeMixMute (Out::PersonalMix, m); }
void DeviceMixerKnobUI::audienceMuteStateChange (bool m) { changeMixMute (Out::AudienceMix, m); }
void DeviceMixerKnobUI::chatMuteStateChanged (bool m) { changeMixMute (Out::ChatMix, m); }
void DeviceMixerKnobUI::vodMuteStateChanged (bool m) { changeMixMute (Out::VodTrack, m); }
void DeviceMixerKnobUI::vodTrack2MuteStateChanged (bool m) { changeMixMute (Out::VodTrack2, m); }
void DeviceMixerKnobUI::vodTrack3MuteStateChanged (bool m) { changeMixMute (Out::VodTrack3, m); }

void DeviceMixerKnobUI::showMuted (bool m)
{
    muted = m;
    muteModeButton->setMuted (m);
}

// Works the button out of the mute flags according to the strip's mode. For MuteToAll the
// personal, audience and chat flags must all be set, on the Studio the first track's too; so on
// the Mic page three set flags show muted even with the tracks open. An unknown mode leaves the
// button as it is.
void DeviceMixerKnobUI::determineMainMuteButtonState()
{
    const auto& f = *getFader();
    bool t = false;
    switch (f.muteMode)
    {
        case MuteModes::MuteToAll:
            t = f.mixerHPMute && f.mixerBroadcastMute && f.mixerChatMute && (getPageKind() != PageKind::studio || f.mixerVodTrackMute);
            break;
        case MuteModes::MuteToAudience: t = f.mixerBroadcastMute; break;
        case MuteModes::MuteToSelf: t = f.mixerHPMute; break;
        case MuteModes::MuteToChat: t = f.mixerChatMute; break;
        case MuteModes::MuteToVodTracks: t = f.mixerVodTrackMute; break;
        default: return;
    }
    showMuted (t);
}

void DeviceMixerKnobUI::muteModeChanged (MuteModes mode, MuteButtonType)
{
    getFader()->muteMode = mode;
    recordChanged();
    // The system input mute belongs to MuteToAll, so choosing another mode on the Mic and Headset
    // pages lifts it.
    if (getPageKind() != PageKind::studio && mode != MuteModes::MuteToAll)
        setOlvexMicMuteForMuteAll (false);
}

void DeviceMixerKnobUI::muteStateChanged (bool m, MuteButtonType)
{
    // A call that repeats the shown state must not flip it. On the Studio the system inputs are
    // still brought into line.
    if (m != muted)
        toggleMuteActiveSliderSource();
    if (getPageKind() == PageKind::studio)
        setMicOrStudioMuteForMuteAll (m);
}

void DeviceMixerKnobUI::toggleMuteActiveSliderSource()
{
    showMuted (! muted);
    // Copied because changeMixMute recomputes muted through determineMainMuteButtonState; the
    // steps below must keep to the state asked for.
    const bool m = muted;
    auto& f = *getFader();
    auto tracks = [this, m] {
        for (auto o : trackOutputs)
            changeMixMute (o, m);
    };
    switch (f.muteMode)
    {
        case MuteModes::MuteToAll:
        {
            // Take muting from all open: with only the audience flag set, its step would find
            // personal and chat open and show the main button unmuted. Unmuting skips the mixes
            // the table refuses, and changeMixMute refuses them again in the second pass.
            constexpr Out order[] = { Out::AudienceMix, Out::PersonalMix, Out::ChatMix, Out::VodTrack, Out::VodTrack2, Out::VodTrack3 };
            // Every flag first, so that no mix's step sees the others half changed.
            for (auto o : order)
                if (m || allowed (o))
                    flagOf (o) = m;
            for (auto o : order)
                changeMixMute (o, m);
            // This reads muted, not m: if the table refused every unmute, the flags are still set,
            // the button is back on and the system input stays muted.
            if (getPageKind() != PageKind::studio)
                setOlvexMicMuteForMuteAll (muted);
            break;
        }
        case MuteModes::MuteToAudience:
            changeMixMute (Out::AudienceMix, m);
            // The tracks follow the audience mix, in either direction, only where the table allows
            // that mix; otherwise they keep their state.
            if (listener != nullptr && listener->canUnmuteSource (knobType, Out::AudienceMix))
                tracks();
            break;
        case MuteModes::MuteToSelf: changeMixMute (Out::PersonalMix, m); break;
        case MuteModes::MuteToChat: changeMixMute (Out::ChatMix, m); break;
        case MuteModes::MuteToVodTracks: tracks(); break;
        default: break;
    }
}

// The mute-all reaches the system input devices ticked in the list; each is registered once and
// takes the mute-all's volume and mute when it is.
void DeviceMixerKnobUI::holdForMuteAll (const juce::String& device)
{
    if (device.isEmpty() || muteAllVolumeControls.contains (device))
        return;
    muteAllVolumeControls.addVolumeControl (device, systemAudio->initializeAudioInputDeviceControl (nullptr, device));
}

void DeviceMixerKnobUI::releaseFromMuteAll (const juce::String& device)
{
    if (auto* control = muteAllVolumeControls.find (device))
    {
        // Unmuted before removal, since afterwards the strip no longer holds the control it would
        // need to do it.
        control->setMute (false);
        muteAllVolumeControls.removeVolumeControl (device);
    }
}

void DeviceMixerKnobUI::setOlvexMicMuteForMuteAll (const bool& m)
{
    if (knobType != K::Mic)
        return;
    const auto name = sourceList->getOlvexMicName();
    if (name.isEmpty())
        return;
    if (sourceList->isOlvexMicChecked())
    {
        holdForMuteAll (name);
        muteAllVolumeControls.pushMute (m);
    }
    else if (muteAllVolumeControls.contains (name))
    {
        // The microphone was unticked while held: it is unmuted and let go, whatever m says.
        muteAllVolumeControls.pushMute (false);
        muteAllVolumeControls.removeVolumeControl (name);
    }
}

void DeviceMixerKnobUI::setMicOrStudioMuteForMuteAll (const bool& m)
{
    auto& f = *getFader();
    if (f.muteMode != MuteModes::MuteToAll)
        return;
    f.buttonMuteState = m;
    if (knobType == K::Mic)
    {
        const auto mic = sourceList->getOlvexMicName(), studio = sourceList->getStudioMicName();
        const bool micTicked = sourceList->isOlvexMicChecked(), studioTicked = sourceList->isStudioMicChecked();
        if (micTicked || studioTicked)
        {
            // Unticked devices go first, unmuted, so that the final pushMute does not reach them.
            // With the microphone ticked and the Studio held but unticked, the Studio is released
            // and the microphone gets m.
            if (! studioTicked)
                releaseFromMuteAll (studio);
            if (! micTicked)
                releaseFromMuteAll (mic);
            if (micTicked)
                holdForMuteAll (mic);
            if (studioTicked)
                holdForMuteAll (studio);
            muteAllVolumeControls.pushMute (m);
        }
        else
        {
            // With neither ticked, m is not passed on: everything held is unmuted and dropped.
            muteAllVolumeControls.pushMute (false);
            muteAllVolumeControls.clear();
        }
    }
    showMuted (m);
}

//==============================================================================
// The listening-device strip: its faders are devices A and B of the personal panel, which keeps
// the names, selection and volumes; each refresh copies them in.

MonitorHalves DeviceMixerKnobUI::halves()
{
    return { *getFader(), getMainSlider(), *audienceSlider };
}

void DeviceMixerKnobUI::refreshPersonalListeningDevicePanel()
{
    if (auto* panel = getListeningDeviceUI())
    {
        sourceList->showListeningDevices (*panel);
        resized();
    }
}

void DeviceMixerKnobUI::refreshMonitorHalves()
{
    auto* panel = getListeningDeviceUI();
    if (! isListeningDeviceKnob() || panel == nullptr)
        return;
    // refresh also answers whether the mute button can be used. The record's mute is then sent to
    // the panel, so panel, button and faders work from one flag.
    monitorMuteButton->setEnabled (halves().refresh (*panel));
    panel->setCurrentPersonalListeningDeviceMute (getFader()->mixerHPMute);
    updateMonitorMuteText();
    monitorMuteButton->repaint();
}

// Both arguments are ignored: the panel is read again instead.
void DeviceMixerKnobUI::setCurrentListeningDevice (const juce::String&, const float&)
{
    if (! isListeningDeviceKnob())
        return;
    refreshPersonalListeningDevicePanel();
    refreshMonitorHalves();
    applyMonitorAccentColour();
}

void DeviceMixerKnobUI::listeningDeviceListChanged()
{
    if (! isListeningDeviceKnob())
        return;
    refreshPersonalListeningDevicePanel();
    refreshMonitorHalves();
}

void DeviceMixerKnobUI::setCurrentListeningDeviceVolume (const float& v)
{
    if (! isListeningDeviceKnob())
        return;
    halves().showSelectedLevel (getListeningDeviceUI(), v);
}

void DeviceMixerKnobUI::monitorDeviceSelectorClicked (bool deviceA)
{
    if (auto* panel = getListeningDeviceUI(); panel != nullptr && isListeningDeviceKnob())
    {
        panel->selectMonitorDevice (deviceA);
        refreshMonitorHalves();
    }
}

// Holds the accent to a brightness of at least 0.55, then a saturation of at least 0.15. The
// default 0xff6cc16d has 193 / 255 = 0.76 and (193 - 108) / 193 = 0.44, so it stays. Grey
// 0xff202020 starts at 0.13, is raised to about 140 per channel, and has no saturation, so it gets
// a slight tint.
juce::Colour DeviceMixerKnobUI::accentColourFor (juce::Colour c)
{
    auto brightest = [] (juce::Colour x) { return std::max ({ x.getRed(), x.getGreen(), x.getBlue() }); };
    if ((float) brightest (c) / 255.0f < 0.55f)
        c = c.withBrightness (0.55f);
    const auto hi = brightest (c), lo = std::min ({ c.getRed(), c.getGreen(), c.getBlue() });
    if (hi == 0 || (float) (hi - lo) / (float) hi < 0.15f)
        c = c.withSaturation (0.15f);
    return c;
}

juce::Colour DeviceMixerKnobUI::getMonitorAccentColour() const
{
    return accentColourFor (juce::Colour ((juce::uint32) getFader()->faderColourBarColour));
}

void DeviceMixerKnobUI::applyMonitorAccentColour()
{
    if (! isListeningDeviceKnob())
        return;
    halves().applyAccent (getMonitorAccentColour(), *sourceList);
    repaint();
    if (auto* parent = getParentComponent())
        parent->repaint();
}

//==============================================================================
// Commands

int DeviceMixerKnobUI::getCommandId() const noexcept
{
    // The id depends on the knob type alone, so a rebuilt strip of the same type answers to the
    // same command, and two strips of one type would share it.
    return MixScreenMixerKnobAppUI::commandBaseFor (knobType) + 4;
}

juce::ApplicationCommandTarget* DeviceMixerKnobUI::getNextCommandTarget()
{
    return nextCommandTarget != nullptr ? nextCommandTarget->getNextApplicationCommandTarget (this) : nullptr;
}

void DeviceMixerKnobUI::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (getCommandId());
}

void DeviceMixerKnobUI::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    if (id != getCommandId())
        return;
    const auto name = getKnobTypeStringForHotKeyUI (knobType);
    info.setInfo (name + " - Mute", "Toggles The Mute For " + name, "MUTES", 0);
}

bool DeviceMixerKnobUI::perform (const InvocationInfo& invocation)
{
    if (invocation.commandID != getCommandId())
        return false;
    // The hotkey calls the same handler as the mute button, asking for the opposite of what the
    // button shows.
    muteStateChanged (! muteModeButton->isMuted(), MuteButtonType::MuteButton);
    return true;
}

//==============================================================================
// Mouse, painting, layout

void DeviceMixerKnobUI::mouseMove (const juce::MouseEvent& e)
{
    dragGrip.setLit (dragArea.contains (e.getPosition()));
    repaint();
}

void DeviceMixerKnobUI::mouseExit (const juce::MouseEvent&)
{
    dragGrip.setLit (false);
    repaint();
}

void DeviceMixerKnobUI::mouseDown (const juce::MouseEvent& e)
{
    if (dragArea.contains (e.getPosition()))
        KnobStripGrip::startDrag (*this);
}

void DeviceMixerKnobUI::mouseDrag (const juce::MouseEvent& e)
{
    if (dragArea.contains (e.getPosition()) && e.mods.isLeftButtonDown())
        KnobStripGrip::startDrag (*this);
}

void DeviceMixerKnobUI::mouseUp (const juce::MouseEvent& e)
{
    // JUCE's mouse-up event still names the button just released, so isRightButtonDown is true
    // here for a right click.
    if (! e.mods.isRightButtonDown() || ! offersAssignMenu())
        return;
    auto names = appDeviceAssignments->getApplicationDisplayNames();
    // The menu is built before names is moved, as C++17 evaluates the object of a call before its
    // arguments; the handler then holds the very names shown.
    buildAssignMenu (names).showMenuAsync (juce::PopupMenu::Options(), assignMenuResultHandler (std::move (names)));
}

void DeviceMixerKnobUI::paint (juce::Graphics& g)
{
    const float u = unit();
    const int w = getWidth();
    g.setColour (juce::Colour (0xff272629));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
    g.setColour (headerColour);
    // The header is a rounded box with a plain one over its lower corners. With u at 20 the first
    // reaches down to 25.5 and the second runs from 20 to 40, so only the top corners stay round.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, 1.25f * u + 0.5f, 8.0f);
    g.fillRect (0, (int) u, w, (int) (u + 0.5f));
    g.setColour (outlineColour);
    g.drawRoundedRectangle (getLocalBounds().toFloat(), 8.0f, 1.0f);
    dragGrip.draw (g, gripArea);
    if (! isListeningDeviceKnob())
    {
        const auto b = linkButton->getBounds();
        g.drawRoundedRectangle (b.toFloat(), (float) (std::min (b.getWidth(), b.getHeight()) / 4), 2.0f);
    }
}

void DeviceMixerKnobUI::resized()
{
    // muteModeButton is made after the other controls placed below, so once it exists they do too;
    // monitorMuteButton comes later and is checked on its own.
    if (muteModeButton == nullptr)
        return; // still constructing
    const float u = unit();
    const int W = getWidth(), H = getHeight();

    // The header is 2u high with the colour bar as its bottom sixth. For u = 24: d = 48, b = 8,
    // and h = 40 is left for grip, name and options. In a strip lower than that, m shrinks to H
    // and b is capped at m, so h does not go negative.
    const float d = 2.0f * u;
    const int m = std::min (H, (int) d);
    const int b = std::min ((int) (d / 6.0f), m);
    const int h = m - b;
    getColourBar().setBounds (1, h, std::max (0, W - 2), std::max (0, b));

    const int sliderTop = (int) (3.5f * u), sliderWidth = (int) (2.75f * u), sliderHeight = (int) (13.25f * u);
    getMainSlider().setBounds ((int) u, sliderTop, sliderWidth, sliderHeight);
    audienceSlider->setBounds (W - ((int) u + sliderWidth), sliderTop, sliderWidth, sliderHeight);

    const float a = 2.75f * u * 0.5f + 0.5f;
    // a is half a fader's width plus 0.5. For u = 24 it is 33.5, so the button is 33 by 26 and
    // sits at y = 412, 10 below the faders' end at 402.
    linkButton->setBounds (W / 2 - (int) (a * 0.5f), sliderTop + sliderHeight + (int) (a / 1.25f / 2.5f), (int) a, (int) (a / 1.25f));

    setLabelFontSizes();

    // The colour bar's height is read back here, so the bar must already have been placed. With u
    // = 24 and a bar of 8, g = 38.5, c = 12 + 20 = 32 and the grip margin k = 6.
    const float g = 2.0f * u + 0.5f - (float) getColourBar().getHeight() - 2.0f;
    const int c = (int) (2.0f * g / 6.0f) + (int) (0.85f * u + 0.5f);
    const int s = std::min (W, c);
    const int k = (int) (g / 6.0f);
    dragArea = { 0, 0, s, h };
    gripArea = juce::Rectangle<int> (k, k, std::max (0, s - 2 * k), std::max (0, h - 2 * k)).toFloat();
    // In a narrow strip the grip is served first, then the options button, and the name gets the
    // rest. With c = 32, a width of 120 gives 32 to the grip, 56 to the name and 32 to the button.
    const int o = std::min (W - s, c);
    optionsButton->setBounds (W - o, 0, o, h);
    getNameLabel().setBounds (s, 0, W - s - o, h);

    const int q = (int) (0.25f * u);
    const int linkBottom = linkButton->getBottom();
    // Kept and put back after the new bounds, because the list may be laid out again while
    // scrolled, for instance when a poll finds a new device.
    const auto scroll = viewport.getViewPosition();
    // The space held back below fits the mute button: for u = 24 and linkBottom = 438 the viewport
    // ends at H - 42 and the button fills H - 36 to H - 6.
    viewport.setBounds (q, linkBottom + q, W - (int) (0.5f * u), H - (linkBottom + (int) d));
    const int visibleWidth = viewport.getMaximumVisibleWidth();
    // A row's height is the visible width divided by 6.87, so 10 rows at 108 wide come to 157. A
    // shorter list is stretched to the viewport's height.
    sourceList->setBounds (0, 0, visibleWidth,
                           std::max (viewport.getHeight(), (int) ((float) visibleWidth / 6.87f * (float) sourceList->getRows().size())));
    viewport.setViewPosition (scroll);

    const juce::Rectangle<int> muteArea (q, viewport.getBottom() + q, W - (int) (0.5f * u), (int) (1.25f * u));
    muteModeButton->setBounds (muteArea);
    if (monitorMuteButton != nullptr)
        monitorMuteButton->setBounds (muteArea);
}
