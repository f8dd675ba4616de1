/*
 * Runs one knob strip: fader moves, mute presses, renames, device ticks and application drops
 * arrive here, change the fader record, and go on to the mixer, the router set or the
 * listening-device panel. The record behind getFader is the shared state, and recordChanged
 * announces a change to it. The listener answers for the routing table and can refuse an unmute or
 * a lock. Two mute controls act on the same six output flags, so releasing one has to respect the
 * other. A listening-device strip takes its own branch in the fader and mute methods and drives
 * the panel.
 */
#include "MixScreenMixerKnobAppUI.h"

#include "KnobTypeStrings.h"
#include "MixDeviceUIInterfaces.h"
#include "MixScreenAppListInterfaces.h"
#include "MixerPageIcons.h"
#include "shell/INextApplicationCommandTarget.h"
#include "systemaudio/MacAppDeviceAssignments.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/OlvexToast.h"

#include <cmath>
#include <optional>
#include <utility>

using Out = mixerRecordingDevice;
using K = olvexMixerKnobTypes;

namespace
{
const juce::Colour gripDark { 0xff3a383d };
const juce::Colour gripLit { 0xff23bcba };
const juce::Colour headerColour { 0xff1e1d1f };
const juce::Colour outlineColour { 0xff0e0e11 };
constexpr Out trackOutputs[] = { Out::VodTrack, Out::VodTrack2, Out::VodTrack3 };

// Also turns a value that is not finite into 0. The link arithmetic divides by a ratio, and
// without this an infinite or NaN result would reach the sliders and the mixer.
float clamp01 (float v)
{
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

std::unique_ptr<juce::Drawable> recoloured (std::unique_ptr<juce::Drawable> d, juce::Colour from, juce::Colour to)
{
    d->replaceColour (from, to);
    return d;
}

void styleHeaderButton (juce::DrawableButton& b, CustomLookAndFeel* look, juce::Colour on, juce::Colour off)
{
    b.setLookAndFeel (look);
    b.setColour (juce::DrawableButton::backgroundOnColourId, on);
    b.setColour (juce::DrawableButton::backgroundColourId, off);
}
} // namespace

// Builds the strip from its record. The controls are filled first, then the listening-device
// branch replaces what that kind of strip handles differently, then the stored levels and mutes go
// to the mixer. The first timerCallback needs systemAudio, routing and sourceList, so it stays at
// the end.
MixScreenMixerKnobAppUI::MixScreenMixerKnobAppUI (std::shared_ptr<faderData> record, CustomLookAndFeel* look, HardwareType type,
                                                  ITitleSourceColourPaneChangeListener* titlePane, IListeningDeviceUI* listeningDeviceUI,
                                                  olvexMixerKnobTypes kind, const SharedMixerControl& mixer,
                                                  std::shared_ptr<SourceNameList> names, juce::DragAndDropContainer* container,
                                                  INextApplicationCommandTarget* next, IAudioRouterFactory& routers_,
                                                  std::shared_ptr<IAppDeviceAssignments> assignments)
    : MixerKnobAppUIBase (std::move (record), look, type, titlePane, listeningDeviceUI), knobType (kind), mixerControl (mixer),
      sourceNames (std::move (names)),
      appAssignments (assignments != nullptr ? std::move (assignments) : std::make_shared<MacAppDeviceAssignments>()),
      routing (std::make_unique<StripInputRouting> (routers_, knobstrips::mixerInputName (kind))), dragContainer (container),
      pageHardwareType (type), nextCommandTarget (next)
{
    // When there is a mixer, its hardware type wins over the constructor argument. The capture
    // filter, the routes and the application assignments use it later.
    if (auto m = mixerControl.get())
        pageHardwareType = m->getHardwareType();
    auto& f = *getFader();
    if (sourceNames != nullptr)
        sourceNames->addListener (this);
    initializeComponents();
    auto& label = getNameLabel();
    label.setEditable (false, true, false);
    label.setMinimumHorizontalScale (0.5f);
    label.onTextChange = [this] { nameEdited (getNameLabel().getText()); };

    optionsButton = std::make_unique<juce::DrawableButton> ("MixerKnobUIMenu", juce::DrawableButton::ImageFitted);
    optionsButton->setTooltip (TRANS ("Show Options"));
    {
        auto normal = recoloured (olvex::icons::chevronDown(), juce::Colours::white, gripDark);
        auto over = recoloured (olvex::icons::chevronDown(), juce::Colours::white, gripLit);
        optionsButton->setImages (normal.get(), over.get());
    }
    styleHeaderButton (*optionsButton, look, headerColour, juce::Colours::transparentBlack);
    // Kept on for good, so the button is drawn with its on background, headerColour. With toggling
    // off, a click only opens the menu.
    optionsButton->setToggleState (true, juce::dontSendNotification);
    optionsButton->setClickingTogglesState (false);
    optionsButton->addListener (this);
    addAndMakeVisible (*optionsButton);

    lockButton = std::make_unique<juce::DrawableButton> ("lockButton", juce::DrawableButton::ImageFitted);
    {
        const auto lockTint = isListeningDeviceKnob() ? getMonitorAccentColour() : juce::Colour (lockColour);
        auto normal = recoloured (olvex::icons::lock (false), juce::Colours::white, gripDark);
        auto over = recoloured (olvex::icons::lock (true), juce::Colours::white, lockTint);
        auto on = recoloured (olvex::icons::lock (true), juce::Colours::white, lockTint);
        auto onOver = recoloured (olvex::icons::lock (false), juce::Colours::white, headerColour);
        lockButton->setImages (normal.get(), over.get(), nullptr, nullptr, on.get(), onOver.get());
    }
    locked = f.mixerLockStatus;
    lockButton->setToggleState (locked, juce::dontSendNotification);
    styleHeaderButton (*lockButton, look, gripDark, headerColour);
    lockButton->setClickingTogglesState (true);
    lockButton->addListener (this);
    addAndMakeVisible (*lockButton);

    audienceSlider = std::make_unique<MixerSlider> (Out::AudienceMix, look, this, getKnobName(), getHardwareType());
    audienceSlider->setValue (f.mixerBroadcastLevel);
    audienceSlider->setMuteToggleState (f.mixerBroadcastMute);
    audienceSlider->setActiveFader (false);
    addAndMakeVisible (*audienceSlider);

    linked = f.mixerFadersLinked;
    linkButton = std::make_unique<juce::DrawableButton> ("MixerLink", juce::DrawableButton::ImageFitted);
    {
        auto normal = recoloured (olvex::icons::chain (false), juce::Colours::white, gripDark);
        auto joined = recoloured (olvex::icons::chain (true), juce::Colours::white, gripLit);
        auto onOver = recoloured (olvex::icons::chain (false), juce::Colours::white, headerColour);
        linkButton->setImages (normal.get(), joined.get(), nullptr, nullptr, joined.get(), onOver.get());
    }
    linkButton->setTooltip (linked ? TRANS ("Un-link Personal and Audience Mix sliders") : TRANS ("Link Personal and Audience Mix sliders"));
    linkButton->setToggleState (linked, juce::dontSendNotification);
    linkButton->setClickingTogglesState (true);
    styleHeaderButton (*linkButton, look, gripDark, headerColour);
    linkButton->addListener (this);
    addAndMakeVisible (*linkButton);

    sourceList = std::make_unique<MixScreenMixerInfoList> (look, knobType, sourceNames, this, dragContainer);
    // The false leaves ownership with the sourceList pointer. The destructor takes the list out of
    // the viewport before that pointer lets it go.
    sourceViewport.setViewedComponent (sourceList.get(), false);
    sourceViewport.setScrollBarsShown (true, false, false, false);
    sourceViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff7b797f));
    addAndMakeVisible (sourceViewport);

    inputMeter = std::make_shared<MixScreenInputPeakMeter> (getKnobName(), knobType, mixerControl);

    knobMuteButton = std::make_unique<MuteModeButton> (look, this, MuteButtonType::KnobPress, this);
    buttonMuteButton = std::make_unique<MuteModeButton> (look, this, MuteButtonType::MuteButton, this);
    knobMuteButton->setMuteMode (f.knobMuteMode);
    buttonMuteButton->setMuteMode (f.muteMode);
    addAndMakeVisible (*knobMuteButton);
    addAndMakeVisible (*buttonMuteButton);
    knobMuteButton->setPartnerButton (buttonMuteButton.get());
    buttonMuteButton->setPartnerButton (knobMuteButton.get());

    if (! isListeningDeviceKnob())
    {
        getMainSlider().getPeakMeterPollThread().addAudioSourcePeakMeter (inputMeter);
        audienceSlider->getPeakMeterPollThread().addAudioSourcePeakMeter (inputMeter);
    }
    else
    {
        // The link is cleared in the record as well as in the strip, because updateFaderUI reads
        // it back from there. The button leaves the component tree but the object stays, since
        // later code still sets its state and bounds.
        removeChildComponent (linkButton.get());
        f.mixerFadersLinked = false;
        linked = false;
        linkButton->setToggleState (false, juce::dontSendNotification);
        f.knobMuteMode = f.muteMode = MuteModes::MuteToSelf;
        knobMuteButton->setMuteMode (MuteModes::MuteToSelf);
        buttonMuteButton->setMuteMode (MuteModes::MuteToSelf);
        getColourBar().setDefaultColour (juce::Colour (0xff6cc16d));
        // Hidden but kept: setMonitorMuteState still sets their state, resized takes the bounds of
        // monitorMuteButton from knobMuteButton, and other methods use both without a null test.
        knobMuteButton->setVisible (false);
        buttonMuteButton->setVisible (false);
        monitorMuteButton = std::make_unique<juce::TextButton> ("monitorMuteButton");
        monitorMuteButton->setButtonText (TRANS ("Mute"));
        monitorMuteButton->setTooltip (TRANS ("Mute the selected Listening Device"));
        monitorMuteButton->setColour (juce::TextButton::buttonColourId, headerColour);
        monitorMuteButton->setColour (juce::TextButton::buttonOnColourId, headerColour);
        monitorMuteButton->onClick = [this] { setMonitorMuteState (! getFader()->mixerHPMute); };
        addAndMakeVisible (*monitorMuteButton);
        updateMonitorMuteButton();
        getMainSlider().setMonitorSelectorMode (true);
        audienceSlider->setMonitorSelectorMode (false);
        if (auto* panel = getListeningDeviceUI())
        {
            if (auto meter = panel->getIPeakMeterForListeningDevice())
            {
                getMainSlider().getPeakMeterPollThread().addAudioSourcePeakMeter (meter);
                audienceSlider->getPeakMeterPollThread().addAudioSourcePeakMeter (meter);
            }
            // Both functions hold the raw panel pointer, so the panel must stay alive for as long
            // as the sliders may call them. The flag tells the panel which half asks: true for the
            // main slider, false for the second one.
            getMainSlider().setPostFaderGainFunction ([panel] (float v) { return panel->getMonitorDevicePostFaderPosition (true, v); });
            audienceSlider->setPostFaderGainFunction ([panel] (float v) { return panel->getMonitorDevicePostFaderPosition (false, v); });
        }
        refreshMonitorHalves();
    }

    systemAudio = std::make_shared<SystemAudioControl>();

    if (auto m = mixerControl.get())
    {
        const auto tag = volumeSources::construction;
        // An output is sent either its mute or its level, not both, so a muted output does not
        // receive its stored level while the strip is being built.
        if (f.mixerHPMute)
            m->setInputMute (knobType, Out::PersonalMix, tag);
        else
            m->setInputVolume (knobType, f.mixerHPLevel, Out::PersonalMix, tag);
        for (auto o : { Out::AudienceMix, Out::ChatMix, Out::VodTrack, Out::VodTrack2, Out::VodTrack3 })
            if (flagOf (o))
                m->setInputMute (knobType, o, tag);
            else
                m->setInputVolume (knobType, f.mixerBroadcastLevel, o, tag);
    }

    // Called directly so that the list is filled without waiting for a first tick. On input knobs
    // this call also starts the poll; on the other strips it starts no timer.
    timerCallback();
}

// The timer stops first, so that no poll runs against routes that are ending. The list leaves the
// viewport, and the buttons drop their look and feel, before the members are destroyed.
MixScreenMixerKnobAppUI::~MixScreenMixerKnobAppUI()
{
    stopTimer();
    StripInputRouting::release (std::move (routing)); // the routes, their checks and pending re-attempts end
    // A system input left muted by the mute-all would stay muted once nothing holds it.
    if (micMuteVolumes.getMute())
        micMuteVolumes.pushMute (false);
    if (sourceNames != nullptr)
        sourceNames->removeListener (this);
    sourceViewport.setViewedComponent (nullptr, false);
    optionsButton->setLookAndFeel (nullptr);
    lockButton->setLookAndFeel (nullptr);
    linkButton->setLookAndFeel (nullptr);
}

//==============================================================================
bool MixScreenMixerKnobAppUI::isDeviceKnob() const noexcept
{
    return knobstrips::isInputKnob (knobType);
}

bool MixScreenMixerKnobAppUI::isLinkKnob() const noexcept
{
    return (int) knobType >= (int) K::LinkIn1 && (int) knobType <= (int) K::LinkIn4;
}

bool MixScreenMixerKnobAppUI::isTopDeviceSelected() const
{
    return MonitorHalves::isASelected (getListeningDeviceUI());
}

// Put together on each call from the record and both sliders, so there is no cached object to keep
// up to date. audienceSlider must exist by then.
MonitorHalves MixScreenMixerKnobAppUI::halves()
{
    return { *getFader(), getMainSlider(), *audienceSlider };
}

void MixScreenMixerKnobAppUI::recordChanged()
{
    if (auto* l = getFader()->listener)
        l->faderDataChanged();
}

// The listener gives the routing table's answer. Without a listener nothing counts as blocked,
// here and in isThisItemBlockedInTheRoutingTable, which is the exact opposite of this test.
bool MixScreenMixerKnobAppUI::canUnmute (Out output)
{
    return listener == nullptr || listener->canUnmuteSource (knobType, output);
}

bool MixScreenMixerKnobAppUI::isThisItemBlockedInTheRoutingTable (const mixerRecordingDevice& output)
{
    return listener != nullptr && ! listener->canUnmuteSource (knobType, output);
}

// Without a mixer the level is dropped, but the record still has it, and
// moveRoutesAndLevelsToNewMixer can send it once there is a new one.
void MixScreenMixerKnobAppUI::applyLevel (Out output, float level, volumeSources tag)
{
    if (auto m = mixerControl.get())
        m->setInputVolume (knobType, level, output, tag);
}

void MixScreenMixerKnobAppUI::muteOutput (Out output, volumeSources tag)
{
    if (auto m = mixerControl.get())
        m->setInputMute (knobType, output, tag);
}

// Returns the record's mute flag by reference, so assigning to the result changes the record. None
// would end at the flag of VodTrack3, so callers have to pass a real output.
bool& MixScreenMixerKnobAppUI::flagOf (Out output)
{
    auto& f = *getFader();
    switch (output)
    {
        case Out::PersonalMix: return f.mixerHPMute;
        case Out::AudienceMix: return f.mixerBroadcastMute;
        case Out::ChatMix: return f.mixerChatMute;
        case Out::VodTrack: return f.mixerVodTrackMute;
        case Out::VodTrack2: return f.mixerVodTrack2Mute;
        case Out::VodTrack3:
        case Out::None: break;
    }
    return f.mixerVodTrack3Mute;
}

// After this call exactly one of the two faders is active. The encoder moves that one, and
// updateScreenVolume shows its level.
void MixScreenMixerKnobAppUI::setActiveMix (bool personal)
{
    getMainSlider().setActiveFader (personal);
    audienceSlider->setActiveFader (! personal);
}

void MixScreenMixerKnobAppUI::setTitleSourceColourPane (ITitleSourceColourPaneChangeListener* pane)
{
    setTitlePane (pane);
    getColourBar().setTitleSourceColourPaneListener (pane);
    sourceList->setTitleSourceColourPaneListener (pane);
}

// Drops the lock in the strip, the record and the button, but calls neither MixerUnlocked nor
// recordChanged. A caller that needs those has to see to them itself.
void MixScreenMixerKnobAppUI::clearLock()
{
    locked = false;
    getFader()->mixerLockStatus = false;
    lockButton->setToggleState (false, juce::dontSendNotification);
}

//==============================================================================
// Faders and the encoder

// A blocked output gets no level from a move, whatever its flag: the routing table keeps the input
// out of it (outputs 1 and 2 as well as 3 to 6).
void MixScreenMixerKnobAppUI::applyPersonalMove (volumeSources tag)
{
    // Sends levels after a move of the personal fader: to the personal and chat mixes, and, when
    // linked, to the audience mix and the three tracks. The values come from the record, so the
    // caller must have stored them first, including the level derived through the link.
    auto& f = *getFader();
    if (! f.mixerHPMute && canUnmute (Out::PersonalMix))
        applyLevel (Out::PersonalMix, f.mixerHPLevel, tag);
    if (! f.mixerChatMute && canUnmute (Out::ChatMix))
        applyLevel (Out::ChatMix, f.mixerHPLevel, tag);
    if (! linked)
        return;
    if (! f.mixerBroadcastMute && canUnmute (Out::AudienceMix))
        applyLevel (Out::AudienceMix, f.mixerBroadcastLevel, tag);
    for (auto o : trackOutputs)
        if (! flagOf (o) && canUnmute (o))
            applyLevel (o, f.mixerBroadcastLevel, tag);
}

void MixScreenMixerKnobAppUI::applyAudienceMove (volumeSources tag)
{
    // The counterpart of applyPersonalMove: the audience mix and the tracks always take part, the
    // personal and chat mixes only when linked. The record must hold the new levels here too.
    auto& f = *getFader();
    if (! f.mixerBroadcastMute && canUnmute (Out::AudienceMix))
        applyLevel (Out::AudienceMix, f.mixerBroadcastLevel, tag);
    for (auto o : trackOutputs)
        if (! flagOf (o) && canUnmute (o))
            applyLevel (o, f.mixerBroadcastLevel, tag);
    if (! linked)
        return;
    if (! f.mixerHPMute && canUnmute (Out::PersonalMix))
        applyLevel (Out::PersonalMix, f.mixerHPLevel, tag);
    if (! f.mixerChatMute && canUnmute (Out::ChatMix))
        applyLevel (Out::ChatMix, f.mixerHPLevel, tag);
}

// The slider that moved decides which level is the input and which is derived through the link.
// The record is written before the mixer is told, because applyPersonalMove and applyAudienceMove
// read their levels from it.
void MixScreenMixerKnobAppUI::sliderValueChanged (float v, MixerSlider* moved)
{
    auto& f = *getFader();
    const bool personal = moved == &getMainSlider();
    if (isListeningDeviceKnob())
    {
        (personal ? f.mixerHPLevel : f.mixerBroadcastLevel) = v;
        // On a listening-device strip the two sliders stand for two devices. The value goes to the
        // panel, with true for the main slider's device, and no mixer input changes.
        recordChanged();
        if (auto* panel = getListeningDeviceUI())
            panel->setMonitorDeviceVolume (personal, v);
        updateScreenVolume();
        return;
    }
    if (personal)
    {
        f.mixerHPLevel = v;
        if (linked)
        {
            // The ratio is personal over audience, so the audience level is the personal one
            // divided by it. With a ratio of 2, from 0.8 over 0.4, moving the personal fader to
            // 0.6 gives an audience level of 0.3.
            f.mixerBroadcastLevel = clamp01 (f.mixerHPLevel / f.mixerVolumeRatio);
            audienceSlider->setValue (f.mixerBroadcastLevel);
        }
        recordChanged();
        applyPersonalMove (volumeSources::userChange);
    }
    else if (moved == audienceSlider.get())
    {
        if (linked)
        {
            // The same ratio the other way round. With a ratio of 2, an audience level of 0.3
            // gives 0.6, and 0.7 gives 1.4, which is limited to 1.0. The limit does not alter the
            // ratio, so going back to 0.4 gives 0.8 again.
            f.mixerHPLevel = clamp01 (f.mixerVolumeRatio * v);
            getMainSlider().setValue (f.mixerHPLevel);
        }
        f.mixerBroadcastLevel = v;
        applyAudienceMove (volumeSources::userChange);
        recordChanged();
    }
    updateScreenVolume();
    getMainSlider().repaint();
    audienceSlider->repaint();
}

// Encoder steps are hundredths: 5 steps move a level by 0.05, and 0.98 plus 5 steps ends at 1.0.
// On a mixer strip the steps are dropped when neither fader is active.
void MixScreenMixerKnobAppUI::applyDeltaToActiveMixer (const int& steps)
{
    auto& f = *getFader();
    const float delta = (float) steps / 100.0f;
    if (isListeningDeviceKnob())
    {
        // The active fader plays no part on this strip: the encoder turns the selected device, and
        // its slider, its level in the record and its panel volume all take the same value.
        const bool top = isTopDeviceSelected();
        auto& slider = top ? getMainSlider() : *audienceSlider;
        const float value = clamp01 (slider.getValue() + delta);
        slider.setValue (value);
        (top ? f.mixerHPLevel : f.mixerBroadcastLevel) = value;
        recordChanged();
        if (auto* panel = getListeningDeviceUI())
            panel->setMonitorDeviceVolume (top, value);
        updateScreenVolume();
        return;
    }
    if (getMainSlider().isActive())
    {
        f.mixerHPLevel = clamp01 (getMainSlider().getValue() + delta);
        getMainSlider().setValue (f.mixerHPLevel);
        if (linked)
        {
            f.mixerBroadcastLevel = clamp01 (f.mixerHPLevel / f.mixerVolumeRatio);
            audienceSlider->setValue (f.mixerBroadcastLevel);
        }
        recordChanged();
        applyPersonalMove (volumeSources::userChange);
    }
    else if (audienceSlider->isActive())
    {
        f.mixerBroadcastLevel = clamp01 (audienceSlider->getValue() + delta);
        audienceSlider->setValue (f.mixerBroadcastLevel);
        if (linked && f.mixerBroadcastLevel > 0.0f && f.mixerBroadcastLevel < 1.0f)
        {
            f.mixerHPLevel = clamp01 (f.mixerBroadcastLevel * f.mixerVolumeRatio);
            getMainSlider().setValue (f.mixerHPLevel);
        }
        applyAudienceMove (volumeSources::userChange);
        recordChanged();
    }
    else
        return;
    updateScreenVolume();
}

void MixScreenMixerKnobAppUI::sliderClicked (MixerSlider*)
{
    recordChanged();
    getMainSlider().repaint();
    audienceSlider->repaint();
}

void MixScreenMixerKnobAppUI::setVolume (float v)
{
    // A thread being stopped gives up the lock instead of waiting on the thread that stops it.
    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());
    if (! mml.lockWasGained())
        return;
    for (auto* slider : { &getMainSlider(), audienceSlider.get() })
        if (slider->isActive())
            slider->setValue (v);
}

void MixScreenMixerKnobAppUI::setMute (bool m)
{
    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());
    if (! mml.lockWasGained())
        return;
    auto& f = *getFader();
    if (f.mixerHPMute == m)
        return;
    f.mixerHPMute = m;
    getMainSlider().setMuteToggleState (m);
    recordChanged();
    f.mixerBroadcastMute = m;
    audienceSlider->setMuteToggleState (m);
    recordChanged();
    updateScreenMute();
}

void MixScreenMixerKnobAppUI::mixerCentralTimingTick()
{
    audienceSlider->updatePeak();
    getMainSlider().updatePeak();
}

//==============================================================================
// Header buttons, renaming, colour

void MixScreenMixerKnobAppUI::buttonClicked (juce::Button* b)
{
    auto& f = *getFader();
    if (b == linkButton.get())
    {
        // The button toggles itself before it reports the click, so its state here is already the
        // new one.
        linked = f.mixerFadersLinked = linkButton->getToggleState();
        // The spacing of the faders is fixed at the moment of linking: 0.8 over 0.4 gives 2. The
        // floor of 0.01 keeps the ratio finite and above zero when a fader is down: 0.5 over 0
        // counts as 0.5 over 0.01, which is 50.
        if (linked)
            f.mixerVolumeRatio = std::max (f.mixerHPLevel, 0.01f) / std::max (f.mixerBroadcastLevel, 0.01f);
        recordChanged();
        linkButton->setTooltip (linked ? TRANS ("Un-link Personal and Audience Mix sliders") : TRANS ("Link Personal and Audience Mix sliders"));
    }
    else if (b == lockButton.get())
    {
        // The listener can refuse a lock but is not asked about an unlock. The button has already
        // switched itself on by now, so a refusal has to switch it back, and neither the record
        // nor the listener hears of the attempt.
        if (! locked && listener != nullptr && ! listener->canLockMixer())
        {
            lockButton->setToggleState (false, juce::dontSendNotification);
            return;
        }
        locked = ! locked;
        f.mixerLockStatus = locked;
        lockButton->setToggleState (locked, juce::dontSendNotification);
        recordChanged();
        if (listener != nullptr)
            locked ? listener->MixerLocked (this) : listener->MixerUnlocked (this);
    }
    else if (b == optionsButton.get())
    {
        auto menu = buildOptionsMenu();
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (optionsButton.get()), optionsMenuResultHandler());
    }
}

juce::PopupMenu MixScreenMixerKnobAppUI::buildOptionsMenu()
{
    return knobstripmenus::options (getCustomLookAndFeel(), deletable);
}

std::function<void (int)> MixScreenMixerKnobAppUI::optionsMenuResultHandler()
{
    // The strip may be gone before the menu is answered, hence the safe pointer. Whether it can be
    // deleted is tested again at that time, not only when the menu was built. The call to the
    // listener comes last, so the strip is not used after it.
    return [strip = juce::Component::SafePointer<MixScreenMixerKnobAppUI> (this)] (int result) {
        if (strip != nullptr && result == 3 && strip->deletable && strip->listener != nullptr)
            strip->listener->deleteMixer (strip.getComponent());
    };
}

void MixScreenMixerKnobAppUI::nameEdited (const juce::String& text)
{
    // When the base class does not accept the text, the pane and the record's listener hear
    // nothing. Otherwise the pane gets the name from the record, not the raw text of the label.
    if (! renameFromLabel (text))
        return;
    if (auto* pane = getTitlePane())
    {
        pane->setNewKnobName (getFader()->mixerName);
        pane->drawPaneToScreen();
    }
    recordChanged();
}

juce::Colour MixScreenMixerKnobAppUI::stripColourForState() const
{
    // Only the mute button's state turns the strip to the muted colour; a knob-press mute leaves
    // the bar's own colour.
    return getFader()->buttonMuteState ? juce::Colour (MixerColourBarComponent::buttonMutedColour)
                                       : const_cast<MixScreenMixerKnobAppUI*> (this)->getColourBar().getColour();
}

void MixScreenMixerKnobAppUI::colourBarColourChanged()
{
    repaint();
    const auto colour = stripColourForState();
    getFader()->faderColourBarColour = colour.getARGB();
    applyMonitorAccentColour();
    recordChanged();
    if (listener != nullptr)
        listener->handleColourBarChange (this, colour);
}

//==============================================================================
// The device screen

void MixScreenMixerKnobAppUI::updateScreenVolume()
{
    // The screen has one level for two faders: that of the selected device on a listening-device
    // strip, otherwise that of the active fader. With no active fader the level shown stays as it
    // was.
    auto* knob = getScreenKnob();
    if (knob == nullptr)
        return;
    const auto& f = *getFader();
    if (isListeningDeviceKnob())
        knob->setVolumeLevel (isTopDeviceSelected() ? f.mixerHPLevel : f.mixerBroadcastLevel);
    else if (getMainSlider().isActive())
        knob->setVolumeLevel (f.mixerHPLevel);
    else if (audienceSlider->isActive())
        knob->setVolumeLevel (f.mixerBroadcastLevel);
}

void MixScreenMixerKnobAppUI::updateScreenMute()
{
    if (screenMuteIndicator == nullptr)
        return;
    const auto& f = *getFader();
    screenMuteIndicator->setMuteState (f.buttonMuteState, f.muteMode, isListeningDeviceKnob());
    if (screenMuteType != nullptr)
        screenMuteType->setMuteType (f.knobMuteMode);
    if (auto* knob = getScreenKnob())
        knob->setMute (f.knobMuteState);
}

void MixScreenMixerKnobAppUI::updateScreen()
{
    updateScreenMute();
    updateScreenVolume();
    // The colour and the sources are handed over before drawPaneToScreen, so that the pane is
    // drawn with both in place.
    if (auto* pane = getColourBar().getTitleSourceColourPaneListener())
        pane->setMainColourHighlight (getColourBar().getColour());
    sourceList->updateToScreen();
    updateScreenMute();
    if (auto* pane = getTitlePane())
        pane->drawPaneToScreen();
}

// Loads the record into the controls, the opposite direction to the handlers. The copies in locked
// and linked are renewed as well, since the button and fader handlers act on them and not on the
// record.
void MixScreenMixerKnobAppUI::updateFaderUI()
{
    auto& f = *getFader();
    // While this is set, routeDeviceToThisMixerInput does not call recordChanged. Without it,
    // loading a record would report that same record as changed, once for each device routed
    // below.
    updatingFromModel = true;
    locked = f.mixerLockStatus;
    linked = f.mixerFadersLinked;
    lockButton->setToggleState (locked, juce::dontSendNotification);
    audienceSlider->setValue (f.mixerBroadcastLevel);
    audienceSlider->setMuteToggleState (f.mixerBroadcastMute);
    getMainSlider().setValue (f.mixerHPLevel);
    getMainSlider().setMuteToggleState (f.mixerHPMute);
    linkButton->setToggleState (linked, juce::dontSendNotification);
    knobMuteButton->setMuteMode (f.knobMuteMode);
    buttonMuteButton->setMuteMode (f.muteMode);
    knobMuteButton->setMuted (f.knobMuteState);
    buttonMuteButton->setMuted (f.buttonMuteState);
    for (int i = 0; i < 2; ++i)
    {
        updateScreenMute();
        if (listener != nullptr)
            listener->muteToggled();
    }
    if (isDeviceKnob() && ! f.routedDevices.isEmpty())
    {
        const auto routed = f.routedDevices; // routing appends to the record's own list
        std::vector<juce::String> names;
        for (auto& name : routed)
        {
            routeDeviceToThisMixerInput (name);
            names.push_back (name);
        }
        // Sets ticks only, as the routes were made in the loop above. A device that has no row yet
        // is ticked by setListOfItems when a poll creates the row.
        sourceList->updateCheckboxStatesForTheseRoutedDevices (names);
    }
    if (listener != nullptr)
        listener->handleColourBarChange (this, stripColourForState());
    updatingFromModel = false;
    refreshMonitorHalves();
}

//==============================================================================
// Mutes

void MixScreenMixerKnobAppUI::screenAndPageRefresh()
{
    for (int i = 0; i < 2; ++i)
    {
        updateScreenMute();
        if (listener != nullptr)
            listener->muteToggled();
    }
}

// A mute goes through at once. An unmute is refused when the routing table blocks the personal
// mix, or when either mute control is pressed in a mode that covers it: with the knob press active
// in MuteToSelf, a click on the fader's mute cannot open the output. Listening-device strips skip
// this test.
void MixScreenMixerKnobAppUI::personalMuteStateChange (bool m)
{
    auto& f = *getFader();
    const auto holds = [&] (MuteModes mode) { return mode == MuteModes::MuteToAll || mode == MuteModes::MuteToSelf; };
    if (! m && ! isListeningDeviceKnob()
        && (! canUnmute (Out::PersonalMix) || (f.knobMuteState && holds (f.knobMuteMode)) || (f.buttonMuteState && holds (f.muteMode))))
    {
        // On a refusal the slider's own toggle is put back to muted, so that it agrees with the
        // record, which has not been changed.
        getMainSlider().setMuteToggleState (true);
        screenAndPageRefresh();
        return;
    }
    // Stored before the refresh and the mixer call, since the screen reads the mute from the
    // record and the listener below is given the value from there.
    f.mixerHPMute = m;
    recordChanged();
    getMainSlider().setMuteToggleState (m);
    screenAndPageRefresh();
    updateScreenMute();
    if (m)
        muteOutput (Out::PersonalMix, volumeSources::userChange);
    else
        applyLevel (Out::PersonalMix, f.mixerHPLevel, volumeSources::unmuteLevel);
    if (isListeningDeviceKnob())
    {
        if (auto* panel = getListeningDeviceUI())
            panel->setCurrentPersonalListeningDeviceMute (f.mixerHPMute);
        updateMonitorMuteButton();
    }
    if (listener != nullptr)
        listener->muteChanged (knobType, f.mixerHPMute, Out::PersonalMix);
}

// Follows personalMuteStateChange, but here the modes that can hold the mute are MuteToAll and
// MuteToAudience. A control pressed in MuteToSelf therefore does not stop the audience mix from
// being unmuted.
void MixScreenMixerKnobAppUI::audienceMuteStateChange (bool m)
{
    auto& f = *getFader();
    const auto holds = [&] (MuteModes mode) { return mode == MuteModes::MuteToAll || mode == MuteModes::MuteToAudience; };
    if (! m && ! isListeningDeviceKnob()
        && (! canUnmute (Out::AudienceMix) || (f.knobMuteState && holds (f.knobMuteMode)) || (f.buttonMuteState && holds (f.muteMode))))
    {
        audienceSlider->setMuteToggleState (true);
        screenAndPageRefresh();
        return;
    }
    f.mixerBroadcastMute = m;
    recordChanged();
    audienceSlider->setMuteToggleState (m);
    screenAndPageRefresh();
    updateScreenMute();
    if (m)
        muteOutput (Out::AudienceMix, volumeSources::userChange);
    else
        applyLevel (Out::AudienceMix, f.mixerBroadcastLevel, volumeSources::unmuteLevel);
    if (listener != nullptr)
        listener->muteChanged (knobType, f.mixerBroadcastMute, Out::AudienceMix);
}

// Shared by the chat mix and the three tracks. Only the routing table can refuse an unmute here;
// the mute controls are not consulted, so a caller that acts for one control must have taken the
// other into account before.
void MixScreenMixerKnobAppUI::setOutputMuteRequest (Out o, bool m)
{
    if (! m && ! canUnmute (o))
    {
        screenAndPageRefresh();
        return;
    }
    flagOf (o) = m;
    recordChanged();
    screenAndPageRefresh();
    if (m)
        muteOutput (o, volumeSources::userChange);
    else
        applyLevel (o, getFader()->mixerBroadcastLevel, volumeSources::unmuteLevel);
    if (listener != nullptr)
        listener->muteChanged (knobType, m, o);
}

void MixScreenMixerKnobAppUI::chatMuteStateChanged (bool m) { setOutputMuteRequest (Out::ChatMix, m); }
void MixScreenMixerKnobAppUI::vodTrackMuteStateChanged (bool m) { setOutputMuteRequest (Out::VodTrack, m); }
void MixScreenMixerKnobAppUI::vodTrack2MuteStateChanged (bool m) { setOutputMuteRequest (Out::VodTrack2, m); }
void MixScreenMixerKnobAppUI::vodTrack3MuteStateChanged (bool m) { setOutputMuteRequest (Out::VodTrack3, m); }

// Raises the flags that a mode covers and clears none, which lets a caller lay one mode over
// another. Only the record changes: the mixer hears of it when the state-change methods are run
// with these flags.
void MixScreenMixerKnobAppUI::setFlagsOfMode (MuteModes mode)
{
    switch (mode)
    {
        case MuteModes::MuteToAll:
            for (auto o : { Out::PersonalMix, Out::AudienceMix, Out::ChatMix, Out::VodTrack, Out::VodTrack2, Out::VodTrack3 })
                flagOf (o) = true;
            break;
        case MuteModes::MuteToAudience:
            for (auto o : { Out::AudienceMix, Out::VodTrack, Out::VodTrack2, Out::VodTrack3 })
                flagOf (o) = true;
            break;
        case MuteModes::MuteToSelf: flagOf (Out::PersonalMix) = true; break;
        case MuteModes::MuteToChat: flagOf (Out::ChatMix) = true; break;
        case MuteModes::MuteToVodTracks:
            for (auto o : trackOutputs)
                flagOf (o) = true;
            break;
        case MuteModes::Unlabelled: break;
    }
}

// True when the control that was not pressed is active in MuteToAll. In that case each output is
// muted already, and releasing the pressed control must not open any of them.
bool MixScreenMixerKnobAppUI::otherControlHoldsAll (MuteButtonType pressed)
{
    const auto& f = *getFader();
    if (pressed == MuteButtonType::KnobPress)
        return buttonMuteButton->getMuteButtonMode() == MuteModes::MuteToAll && f.buttonMuteState;
    if (pressed == MuteButtonType::MuteButton)
        return knobMuteButton->getMuteButtonMode() == MuteModes::MuteToAll && f.knobMuteState;
    return false;
}

// Flips one mute control and applies its mode to the outputs. MuteToAll works out the flags of all
// six outputs first and then sends each one; the narrower modes act directly on their own outputs,
// unless the other control holds everything. A listening-device strip has a single mute, so both
// controls lead to setMonitorMuteState.
void MixScreenMixerKnobAppUI::toggleMuteActiveSliderSource (MuteButtonType t)
{
    auto& f = *getFader();
    if (isListeningDeviceKnob())
    {
        setMonitorMuteState (! f.mixerHPMute);
        return;
    }
    const bool isButton = t == MuteButtonType::MuteButton;
    bool& state = isButton ? f.buttonMuteState : f.knobMuteState;
    // This writes to the record through the reference. It has to come before the outputs are
    // handled, because personalMuteStateChange and audienceMuteStateChange refuse an unmute while
    // a control that covers the output still counts as pressed.
    state = ! state;
    (isButton ? buttonMuteButton : knobMuteButton)->setMuted (state);
    const bool s = state;
    const MuteModes mode = isButton ? f.muteMode : f.knobMuteMode;
    // While the other control holds everything, a press in a narrower mode changes only this
    // control's own state. The release of MuteToAll later takes that state into account when it
    // works out the flags.
    const bool holdsAll = otherControlHoldsAll (t);

    auto tracks = [this] (bool muted) {
        vodTrackMuteStateChanged (muted);
        vodTrack2MuteStateChanged (muted);
        vodTrack3MuteStateChanged (muted);
    };
    switch (mode)
    {
        case MuteModes::MuteToAll:
        {
            if (s)
                setFlagsOfMode (MuteModes::MuteToAll);
            else
            {
                // First opens each output the routing table allows. A blocked output keeps its
                // raised flag, so the calls below send it a mute again and no level.
                for (auto o : { Out::AudienceMix, Out::PersonalMix, Out::ChatMix, Out::VodTrack, Out::VodTrack2, Out::VodTrack3 })
                    if (canUnmute (o))
                        flagOf (o) = false;
                const bool otherState = isButton ? f.knobMuteState : f.buttonMuteState;
                // Then the other control's mode is laid over the result. With the knob press
                // active in MuteToSelf and the button released from MuteToAll, the loop clears the
                // personal flag and this line raises it again: the personal mix stays muted while
                // the others open.
                if (otherState)
                    setFlagsOfMode (isButton ? f.knobMuteMode : f.muteMode);
            }
            setMicOrStudioMuteForMuteAll (s, t);
            // Each output changes to the flag it now has, so an output the other control or the
            // routing table holds stays muted (chat and tracks included, which no mode refuses).
            audienceMuteStateChange (f.mixerBroadcastMute);
            personalMuteStateChange (f.mixerHPMute);
            chatMuteStateChanged (f.mixerChatMute);
            vodTrackMuteStateChanged (f.mixerVodTrackMute);
            vodTrack2MuteStateChanged (f.mixerVodTrack2Mute);
            vodTrack3MuteStateChanged (f.mixerVodTrack3Mute);
            break;
        }
        case MuteModes::MuteToAudience:
            if (! holdsAll)
            {
                audienceMuteStateChange (s);
                if (listener != nullptr && listener->canUnmuteSource (knobType, Out::AudienceMix))
                    tracks (s);
            }
            break;
        case MuteModes::MuteToSelf:
            if (! holdsAll)
                personalMuteStateChange (s);
            break;
        case MuteModes::MuteToChat:
            if (! holdsAll)
                chatMuteStateChanged (s);
            break;
        case MuteModes::MuteToVodTracks:
            if (! holdsAll)
                tracks (s);
            break;
        case MuteModes::Unlabelled: break;
    }
    updateScreenMute();
    if (listener != nullptr)
        listener->muteToggled();
}

// Brings a control to the given state, where toggleMuteActiveSliderSource flips it. A control that
// is already there is not toggled, so repeating the same request does not reverse it.
void MixScreenMixerKnobAppUI::muteStateChanged (bool m, MuteButtonType t)
{
    auto& f = *getFader();
    if (isListeningDeviceKnob())
    {
        if (f.mixerHPMute != m)
            setMonitorMuteState (m);
        return;
    }
    if (t == MuteButtonType::KnobPress || t == MuteButtonType::MuteButton)
    {
        const bool state = t == MuteButtonType::KnobPress ? f.knobMuteState : f.buttonMuteState;
        if (state != m)
            toggleMuteActiveSliderSource (t);
    }
    if (listener == nullptr)
        return;
    listener->muteToggled();
    // When the control already had the state m, the toggle above did not run; the ticked system
    // inputs are still brought to m here. The called method checks the mode of control t itself,
    // so it does not matter that this test accepts either control.
    if ((f.knobMuteMode == MuteModes::MuteToAll || f.muteMode == MuteModes::MuteToAll) && knobType == K::Mic
        && (sourceList->isStudioMicChecked() || sourceList->isOlvexMicChecked()))
        setMicOrStudioMuteForMuteAll (m, t);
}

void MixScreenMixerKnobAppUI::muteModeChanged (MuteModes mode, MuteButtonType t)
{
    auto& f = *getFader();
    (t == MuteButtonType::MuteButton ? f.muteMode : f.knobMuteMode) = mode;
    recordChanged();
    updateScreenMute();
    if (t == MuteButtonType::KnobPress || t == MuteButtonType::MuteButton)
    {
        updateScreenMute();
        if (listener != nullptr)
            listener->muteToggled();
    }
}

// Extends a MuteToAll press on the Mic strip to the system volume controls of the ticked devices.
// The control's state is stored before the knob type is tested, so it is kept on other strips as
// well. Controls are gathered in micMuteVolumes, which then mutes or unmutes them together.
void MixScreenMixerKnobAppUI::setMicOrStudioMuteForMuteAll (const bool& m, MuteButtonType t)
{
    auto& f = *getFader();
    // Only a control in "Mute to All" reaches the system's input devices.
    if (t == MuteButtonType::KnobPress)
    {
        if (f.knobMuteMode != MuteModes::MuteToAll)
            return;
        f.knobMuteState = m;
    }
    else if (t == MuteButtonType::MuteButton)
    {
        if (f.muteMode != MuteModes::MuteToAll)
            return;
        f.buttonMuteState = m;
    }
    if (knobType != K::Mic)
        return;
    const bool micTicked = sourceList->isOlvexMicChecked(), studioTicked = sourceList->isStudioMicChecked();
    if (! micTicked && ! studioTicked)
        return;
    // A name is empty when the list has no such row; both helpers below then do nothing.
    const auto micName = sourceList->getOlvexMicName(), studioName = sourceList->getStudioMicName();
    auto ensure = [this] (const juce::String& name) {
        if (name.isEmpty() || micMuteVolumes.contains (name))
            return;
        // The control can be null, and then the device is left out of the set. The contains test
        // above keeps a device from being opened a second time.
        if (auto* control = systemAudio->initializeAudioInputDeviceControl (nullptr, name))
            micMuteVolumes.addVolumeControl (name, control);
    };
    auto remove = [this] (const juce::String& name) {
        if (name.isEmpty() || ! micMuteVolumes.contains (name))
            return;
        micMuteVolumes.removeVolumeControl (name);
        systemAudio->removeAudioInputDeviceControl (name);
    };
    // A device that has been unticked leaves the set before the mute is applied, so setMute
    // reaches only devices that are ticked now.
    if (! micTicked)
        remove (micName);
    if (! studioTicked)
        remove (studioName);
    if (micTicked)
        ensure (micName);
    if (studioTicked)
        ensure (studioName);
    micMuteVolumes.setMute (m);
}

//==============================================================================
// The listening-device strip

juce::Colour MixScreenMixerKnobAppUI::accentColourFor (juce::Colour c)
{
    // Works out saturation as (hi - lo) / hi and lifts a weak one to 0.15. Channels 200, 180, 180
    // give 0.1 and are lifted; 200, 100, 100 give 0.5 and stay as they are. The test for 0 comes
    // first, as black would divide by zero.
    const auto hi = std::max ({ c.getRed(), c.getGreen(), c.getBlue() });
    const auto lo = std::min ({ c.getRed(), c.getGreen(), c.getBlue() });
    if (hi == 0 || (float) (hi - lo) / (float) hi < 0.15f)
        return c.withSaturation (0.15f);
    return c;
}

juce::Colour MixScreenMixerKnobAppUI::getMonitorAccentColour() const
{
    return accentColourFor (juce::Colour ((juce::uint32) getFader()->faderColourBarColour));
}

void MixScreenMixerKnobAppUI::applyMonitorAccentColour()
{
    if (! isListeningDeviceKnob())
        return;
    halves().applyAccent (getMonitorAccentColour(), *sourceList);
    repaint();
    // The accent also colours the strip's glow card, whose rings reach past the strip's bounds.
    // Repainting the strip alone would not cover that area.
    if (auto* parent = getParentComponent())
        parent->repaint();
}

// This strip has one mute, so the personal flag and both control states are always set to the same
// value here. The hidden mute buttons are kept in step as well, because perform reads isMuted from
// them.
void MixScreenMixerKnobAppUI::setMonitorMuteState (bool m)
{
    if (! isListeningDeviceKnob())
        return;
    auto& f = *getFader();
    f.mixerHPMute = f.knobMuteState = f.buttonMuteState = m;
    knobMuteButton->setMuted (m);
    buttonMuteButton->setMuted (m);
    if (auto* panel = getListeningDeviceUI())
        panel->setCurrentPersonalListeningDeviceMute (m);
    refreshMonitorHalves();
    recordChanged();
    updateMonitorMuteButton();
    updateScreenMute();
    if (listener != nullptr)
        listener->muteToggled();
}

void MixScreenMixerKnobAppUI::updateMonitorMuteButton()
{
    if (monitorMuteButton == nullptr)
        return;
    const bool m = getFader()->mixerHPMute;
    const juce::Colour fill = m ? juce::Colour (0xff3a383d) : headerColour;
    monitorMuteButton->setColour (juce::TextButton::buttonColourId, fill);
    monitorMuteButton->setColour (juce::TextButton::buttonOnColourId, fill);
    monitorMuteButton->setColour (juce::ComboBox::outlineColourId, m ? juce::Colour (0xffdb363d) : outlineColour);
    monitorMuteButton->setColour (juce::TextButton::textColourOffId, juce::Colour (m ? 0xffdb363d : 0xffa5a2a9)); // unmuted as the captions, not disabled-looking
    monitorMuteButton->setColour (juce::TextButton::textColourOnId, juce::Colour (m ? 0xffdb363d : 0xffa5a2a9)); // unmuted as the captions, not disabled-looking
    monitorMuteButton->repaint();
}

void MixScreenMixerKnobAppUI::refreshMonitorHalves()
{
    auto* panel = getListeningDeviceUI();
    if (! isListeningDeviceKnob() || panel == nullptr)
        return;
    // The earlier value is put back instead of false, so that this method can run inside another
    // update without ending that update's suppression of recordChanged.
    const bool wasUpdating = updatingFromModel;
    updatingFromModel = true;
    const bool anyAssigned = halves().refresh (*panel);
    updatingFromModel = wasUpdating;
    // The mute button can be pressed only while refresh reports an assigned device.
    if (monitorMuteButton != nullptr)
        monitorMuteButton->setEnabled (anyAssigned);
    panel->setCurrentPersonalListeningDeviceMute (getFader()->mixerHPMute);
    updateMonitorMuteButton();
    updateScreenVolume();
}

void MixScreenMixerKnobAppUI::refreshPersonalListeningDevicePanel()
{
    auto* panel = getListeningDeviceUI();
    if (panel == nullptr)
        return;
    sourceList->showListeningDevices (*panel);
    resized();
}

// Neither argument is used: the call only signals a change, and the rows, the halves and the mute
// are then read again from the panel.
void MixScreenMixerKnobAppUI::setCurrentListeningDevice (const juce::String&, const float&)
{
    if (! isListeningDeviceKnob())
        return;
    refreshPersonalListeningDevicePanel();
    refreshMonitorHalves();
    applyMonitorAccentColour();
}

void MixScreenMixerKnobAppUI::listeningDeviceListChanged()
{
    if (! isListeningDeviceKnob())
        return;
    refreshPersonalListeningDevicePanel();
    refreshMonitorHalves();
}

void MixScreenMixerKnobAppUI::setCurrentListeningDeviceVolume (const float& v)
{
    if (! isListeningDeviceKnob())
        return;
    halves().showSelectedLevel (getListeningDeviceUI(), v);
    updateScreenVolume();
}

void MixScreenMixerKnobAppUI::monitorDeviceSelectorClicked (bool isDeviceA)
{
    if (auto* panel = getListeningDeviceUI(); panel != nullptr && isListeningDeviceKnob())
    {
        panel->selectMonitorDevice (isDeviceA);
        refreshMonitorHalves();
    }
}

//==============================================================================
// Sources: input devices routed into the knob

juce::String MixScreenMixerKnobAppUI::applicationDevice() const
{
    // The name goes with each application assignment. Other hardware types give an empty string.
    switch (pageHardwareType)
    {
        case HardwareType::Studio: return "OLVEX Studio";
        case HardwareType::MixScreen: return "Mix Screen";
        case HardwareType::Mic: return "OLVEX Mic";
        default: return {};
    }
}

std::vector<juce::String> MixScreenMixerKnobAppUI::filteredCaptureDevices()
{
    std::vector<juce::String> all;
    if (systemAudio->audioDeviceDiscovery != nullptr)
        all = systemAudio->audioDeviceDiscovery->getListOfCaptureDevices();
    // The page's own device is left out of its source list, except for an entry whose name also
    // has Microphone in it. On a Studio page OLVEX Studio goes and OLVEX Studio Microphone stays,
    // while OLVEX Mix Screen Microphone goes because of its first part. For other types the text
    // is only a filler to compare with.
    const juce::String own = pageHardwareType == HardwareType::Studio ? "OLVEX Studio"
                             : pageHardwareType == HardwareType::Mic  ? "OLVEX Mic"
                                                                      : "no device";
    std::vector<juce::String> kept;
    for (auto& name : all)
        if (! name.contains ("OLVEX Mix Screen") && (! name.contains (own) || name.contains ("Microphone")))
            kept.push_back (name);
    return MixerSourceListPoll::dropOlvexVirtualInputs (kept);
}

// Polls the capture devices for input knobs and sets the timer again at the end. A
// listening-device strip refreshes its two devices and leaves; an application strip leaves at
// once, so neither of them keeps a timer running from here.
void MixScreenMixerKnobAppUI::timerCallback()
{
    if (isListeningDeviceKnob())
    {
        refreshPersonalListeningDevicePanel();
        return;
    }
    if (! isDeviceKnob())
        return;
    auto& f = *getFader();
    const auto capture = filteredCaptureDevices();
    const std::vector<juce::String> routed (f.routedDevices.begin(), f.routedDevices.end());
    // The list is rebuilt only when the routing reports a change, which spares the rows and the
    // screen on a quiet poll. setListOfItems then routes new rows that are in routed, by calling
    // back into this strip.
    if (routing->pollSawChange (capture, f.routedDevices))
    {
        sourceList->setListOfItems (capture, routed);
        if (knobType == K::Mic && f.firstTimeFaderLoad)
        {
            // A new Mic strip picks its own source. The and-chain tries the mic, then the dongle,
            // then the headset, and stops at the first that has a row, since each call also ticks
            // and routes it. If none has one, the first row with OLVEX in its name, in any case,
            // is taken.
            if (! sourceList->selectOlvexMic() && ! sourceList->selectDongleMic() && ! sourceList->selectHeadsetMic())
                for (auto& row : sourceList->getRows())
                    if (row->getInternalName().containsIgnoreCase ("OLVEX"))
                    {
                        row->setChecked (true);
                        routeDeviceToThisMixerInput (row->getInternalName());
                        sourceList->updateToScreen();
                        break;
                    }
            // Cleared even when no device was found, so the automatic choice is made once and a
            // later poll does not override what the user has ticked.
            f.firstTimeFaderLoad = false;
            recordChanged();
        }
        resized();
    }
    startTimer (capturePollMs);
}

// Stores the device in the record and hands it to the routing. Each path returns true, so the list
// ticks the row whatever becomes of the route later. An empty name routes nothing.
bool MixScreenMixerKnobAppUI::routeDeviceToThisMixerInput (const juce::String& device)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (device.isEmpty())
    {
        if (! updatingFromModel)
            recordChanged();
        return true;
    }
    auto& f = *getFader();
    // Kept free of duplicates here, because a re-route or a reload comes with a device that is
    // already listed.
    if (! f.routedDevices.contains (device))
        f.routedDevices.add (device);
    routing->route (device, pageHardwareType);
    if (! updatingFromModel)
        recordChanged();
    return true;
}

void MixScreenMixerKnobAppUI::stopRoutingDeviceToThisMixerInput (const juce::String& device)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (device.isEmpty())
        return;
    // When the routing has nothing to stop for this device, the record is left alone and no change
    // is announced.
    if (! routing->stop (device))
        return;
    auto& routed = getFader()->routedDevices;
    if (const int first = routed.indexOf (device); first >= 0)
        routed.remove (first);
    recordChanged();
}

// Ends the routes but leaves routedDevices in the record, so the ticks and a later updateFaderUI
// can still refer to them. Unticking a device is what removes it from the record.
void MixScreenMixerKnobAppUI::stopAllRoutes()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (routing != nullptr)
        routing->stopAll();
}

void MixScreenMixerKnobAppUI::moveRoutesAndLevelsToNewMixer()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (routing != nullptr)
        routing->replaceRouters (pageHardwareType);

    // The routes above have been replaced even when there is no mixer; only the levels need one.
    auto m = mixerControl.get();
    if (m == nullptr)
        return;
    const auto& f = *getFader();
    const auto tag = volumeSources::userChange;
    auto allowed = [this] (Out o) { return listener == nullptr || listener->canUnmuteSource (knobType, o); };
    if (! f.mixerHPMute)
        m->setInputVolume (knobType, f.mixerHPLevel, Out::PersonalMix, tag);
    if (allowed (Out::ChatMix) && ! f.mixerChatMute)
        m->setInputVolume (knobType, f.mixerHPLevel, Out::ChatMix, tag);
    if (! f.mixerBroadcastMute)
        m->setInputVolume (knobType, f.mixerBroadcastLevel, Out::AudienceMix, tag);
    // A track gets its level only if the routing table allows it and its own flag is clear;
    // sending it otherwise would pass a level to an output that is to stay closed.
    for (auto o : { Out::VodTrack, Out::VodTrack2, Out::VodTrack3 })
        if (allowed (o) && ! flagOf (o))
            m->setInputVolume (knobType, f.mixerBroadcastLevel, o, tag);
}

void MixScreenMixerKnobAppUI::restartRoutes()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (routing != nullptr)
        routing->restartAll();
}

int MixScreenMixerKnobAppUI::getRoutedDeviceOverruns (const juce::String& device)
{
    return routing->getRoutedDeviceOverruns (device);
}

void MixScreenMixerKnobAppUI::reAtttemptRouting (const juce::String& device)
{
    routing->reAtttemptRouting (device);
}

bool MixScreenMixerKnobAppUI::hasRouterFor (const juce::String& device) const
{
    return routing->hasRouterFor (device);
}

bool MixScreenMixerKnobAppUI::hasUnderrunCheckerFor (const juce::String& device) const
{
    return routing->hasUnderrunCheckerFor (device);
}

//==============================================================================
// Applications

void MixScreenMixerKnobAppUI::applicationDroppedHereFromOtherMixer (const juce::String& application, bool secondPCApp)
{
    if (isDeviceKnob())
        return;
    if (secondPCApp)
    {
        // For an application on the second PC only the listener is told: no output device is set
        // here and no row is added.
        if (listener != nullptr)
            listener->applicationAssignmentChange (knobType, application);
        return;
    }
    // A knob without an application channel gives an empty name; the drop is then ignored before
    // anything is assigned or announced.
    const auto channel = knobstrips::applicationChannel (knobType);
    if (channel.isEmpty())
        return;
    appAssignments->setApplicationAudioOutputToThisOLVEXDevice (application, channel, applicationDevice(), true);
    if (listener != nullptr)
        listener->applicationAssignmentChange (knobType, application);
    sourceList->appAssigned (application);
}

void MixScreenMixerKnobAppUI::audioSourceDisplayNameChanged (const juce::String& internalName)
{
    sourceList->appDisplayNameChanged (internalName);
}

// Accepts an application from either PC, even one this strip will refuse. JUCE sends itemDragEnter
// only to targets that say yes here, so a stricter answer would also suppress the message that
// explains the refusal. itemDropped makes the final test.
bool MixScreenMixerKnobAppUI::isInterestedInDragSource (const SourceDetails& details)
{
    if (isDeviceKnob() || knobType == K::OlvexMic)
        return false;
    return knobstrips::draggedApplication (details).has_value();
}

void MixScreenMixerKnobAppUI::itemDragEnter (const SourceDetails& details)
{
    if (! isInterestedInDragSource (details))
        return;
    auto item = knobstrips::draggedApplication (details);
    // Nothing to explain when the PCs match. Otherwise the strip's own side picks the text: a link
    // strip is on PC 2, so the application must come from PC 1.
    if (! item || isLinkKnob() == item->secondPCApp)
        return;
    OlvexToast::show (getTopLevelComponent(),
                      isLinkKnob() ? TRANS ("PC 1 apps cannot be assigned to channels on PC 2.")
                                   : TRANS ("PC 2 apps cannot be assigned to channels on PC 1."),
                      OlvexToast::centred, 2500, true);
}

void MixScreenMixerKnobAppUI::itemDropped (const SourceDetails& details)
{
    if (isDeviceKnob() || ! isInterestedInDragSource (details))
        return;
    auto item = knobstrips::draggedApplication (details);
    // The application and the strip must be on the same PC. On a link strip only the listener is
    // told, since the assignment below is for applications of this computer.
    if (! item || isLinkKnob() != item->secondPCApp)
        return;
    const auto& name = item->name;
    if (! isLinkKnob())
    {
        const auto channel = knobstrips::applicationChannel (knobType);
        appAssignments->setApplicationAudioOutputToThisOLVEXDevice (name, channel, applicationDevice(), true);
    }
    if (listener != nullptr)
        listener->applicationAssignmentChange (knobType, name);
}

std::vector<juce::String> MixScreenMixerKnobAppUI::assignableApplicationNames()
{
    std::vector<juce::String> names;
    // OLVEX itself is left out of the menu. The comparison is exact, so an application whose name
    // merely contains the word is kept.
    for (auto& name : appAssignments->getApplicationDisplayNames())
        if (name != "OLVEX")
            names.push_back (name);
    return names;
}

juce::PopupMenu MixScreenMixerKnobAppUI::buildAssignMenu (const std::vector<juce::String>& names)
{
    return knobstripmenus::assignApp (getCustomLookAndFeel(), TRANS ("Assign App To Device"), names);
}

std::function<void (int)> MixScreenMixerKnobAppUI::assignMenuResultHandler (std::vector<juce::String> names)
{
    // The handler owns the names that were shown, so they last as long as the asynchronous menu
    // does. If the strip is gone by then, the safe pointer is null and the choice has no effect.
    return [strip = juce::Component::SafePointer<MixScreenMixerKnobAppUI> (this), names = std::move (names)] (int result) {
        if (strip != nullptr)
            strip->assignMenuResult (result, names);
    };
}

// The menu names what it showed: an application list changed since does not move the choice.
void MixScreenMixerKnobAppUI::assignMenuResult (int result, const std::vector<juce::String>& shownNames)
{
    // Menu ids count from 1 and the names from 0: result 2 picks shownNames[1]. A dismissed menu
    // gives 0, which is rejected here together with anything past the end.
    if (result < 1 || result > (int) shownNames.size())
        return;
    applicationDroppedHereFromOtherMixer (shownNames[(size_t) result - 1], false);
}

//==============================================================================
// Commands

int MixScreenMixerKnobAppUI::commandBaseFor (olvexMixerKnobTypes type) noexcept
{
    // Gives each knob its own block of command ids, to which the callers add 3 or 4. Aux1 shares a
    // block with Hardware, and Aux2 with Hardware2, so strips of such a pair have the same ids. A
    // changed number would move the command to another id.
    switch (type)
    {
        case K::Mic: return 50;
        case K::Chat: return 90;
        case K::Music: return 70;
        case K::Game: return 60;
        case K::Browser: return 80;
        case K::System: return 100;
        case K::Aux1:
        case K::Hardware: return 110;
        case K::Aux2:
        case K::Hardware2: return 120;
        case K::LinkIn1: return 130;
        case K::LinkIn2: return 140;
        case K::LinkIn3: return 150;
        case K::LinkIn4: return 160;
        case K::NotApplicable:
        case K::ListeningDevice:
        case K::OlvexMic: break;
    }
    return -1;
}

int MixScreenMixerKnobAppUI::getOfferedCommandId() const noexcept
{
    return commandBaseFor (knobType) + 3;
}

juce::ApplicationCommandTarget* MixScreenMixerKnobAppUI::getNextCommandTarget()
{
    return nextCommandTarget != nullptr ? nextCommandTarget->getNextApplicationCommandTarget (this) : nullptr;
}

void MixScreenMixerKnobAppUI::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (getOfferedCommandId());
}

void MixScreenMixerKnobAppUI::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    if (id != getOfferedCommandId())
        return;
    const auto name = getKnobTypeStringForHotKeyUI (knobType);
    info.setInfo (name + " - Knob Mute", "Toggles The Knob Press Mute For " + name, "MUTES", 0);
}

// The base plus 3 is the knob press, the base plus 4 the mute button: 53 and 54 for Mic. Each asks
// for the opposite of what its button shows, and a command that is not this strip's returns false
// so that the search for a target goes on.
bool MixScreenMixerKnobAppUI::perform (const InvocationInfo& invocation)
{
    if (invocation.commandID == getOfferedCommandId())
    {
        muteStateChanged (! knobMuteButton->isMuted(), MuteButtonType::KnobPress);
        return true;
    }
    if (invocation.commandID == commandBaseFor (knobType) + 4)
    {
        muteStateChanged (! buttonMuteButton->isMuted(), MuteButtonType::MuteButton);
        return true;
    }
    return false;
}

//==============================================================================
// Glow, list names

std::vector<juce::String> MixScreenMixerKnobAppUI::getListOfItemNames() const
{
    std::vector<juce::String> names;
    for (auto& row : sourceList->getRows())
        names.push_back (row->getInternalName());
    return names;
}

// The group number decides which neighbouring cards share a frame in paintGroupedCardGlows:
// listening device 2, link inputs 1, the rest 0. Cards of one group should therefore have the same
// colour, as a frame takes only one.
MixScreenMixerKnobAppUI::GlowCard MixScreenMixerKnobAppUI::makeGlowCard (juce::Rectangle<float> bounds) const
{
    if (isListeningDeviceKnob())
        return { bounds, getMonitorAccentColour(), 2 };
    if (isLinkKnob())
        return { bounds, juce::Colour (linkGlowColour), 1 };
    return { bounds, juce::Colour (lockColour), 0 };
}

// Draws one glow around each run of neighbouring cards of the same group. The cards are sorted
// from left to right first, so a run means adjacent on screen and not in the order given. Groups
// 0, 0, 1, 0 from left to right make three frames, since the last 0 is cut off from the others.
void MixScreenMixerKnobAppUI::paintGroupedCardGlows (juce::Graphics& g, std::vector<GlowCard> cards)
{
    if (cards.empty())
        return;
    std::sort (cards.begin(), cards.end(), [] (auto& a, auto& b) { return a.bounds.getX() < b.bounds.getX(); });
    struct Ring
    {
        float grow, corner;
        juce::uint8 alpha;
    };
    // Six rings from the outside in, with the alpha rising from 0x02 to 0x38, add up to a soft
    // edge. Each corner is the growth plus 8, the corner radius of the strip's body in paint, so
    // the rings stay parallel to it.
    static constexpr Ring rings[] = { { 9.0f, 17.0f, 0x02 }, { 7.5f, 15.5f, 0x06 }, { 6.0f, 14.0f, 0x0e }, { 4.5f, 12.5f, 0x19 }, { 3.0f, 11.0f, 0x27 }, { 1.5f, 9.5f, 0x38 } };
    for (size_t start = 0; start < cards.size();)
    {
        size_t end = start;
        std::optional<juce::Rectangle<float>> united;
        // end moves past every card of the run, so the outer loop can go on from there. It passes
        // at least one card each time, because the card at start matches its own group.
        while (end < cards.size() && cards[end].group == cards[start].group)
        {
            const auto& b = cards[end].bounds;
            // A card without an area still belongs to its run but must not stretch the frame
            // towards its position. If the whole run is like that, united stays empty and nothing
            // is drawn.
            if (b.getWidth() > 0.0f && b.getHeight() > 0.0f)
                united = united ? united->getUnion (b) : b;
            ++end;
        }
        if (united)
            for (auto& ring : rings)
            {
                auto r = united->expanded (ring.grow);
                r.setSize (std::max (0.0f, r.getWidth()), std::max (0.0f, r.getHeight()));
                g.setColour (cards[start].colour.withAlpha (ring.alpha));
                g.drawRoundedRectangle (r, ring.corner, 2.0f);
            }
        start = end;
    }
}

//==============================================================================
// Mouse, painting, layout

void MixScreenMixerKnobAppUI::mouseMove (const juce::MouseEvent& e)
{
    grip.setLit (gripArea.contains (e.getPosition()));
    repaint();
}

void MixScreenMixerKnobAppUI::mouseExit (const juce::MouseEvent&)
{
    grip.setLit (false);
    repaint();
}

void MixScreenMixerKnobAppUI::mouseDown (const juce::MouseEvent& e)
{
    if (gripArea.contains (e.getPosition()))
        KnobStripGrip::startDrag (*this);
}

void MixScreenMixerKnobAppUI::mouseDrag (const juce::MouseEvent& e)
{
    if (gripArea.contains (e.getPosition()) && e.mods.isLeftButtonDown())
        KnobStripGrip::startDrag (*this);
}

void MixScreenMixerKnobAppUI::mouseUp (const juce::MouseEvent& e)
{
    // The application menu is for strips that take applications of this computer, so input and
    // link knobs show none. On mouse up JUCE still reports the button that was held.
    if (! e.mods.isRightButtonDown() || isDeviceKnob() || isLinkKnob())
        return;
    auto names = assignableApplicationNames();
    // The menu is built from names before they are moved into the handler: since C++17 the object
    // expression is evaluated ahead of the call's arguments. Menu and handler thus work from the
    // same list.
    buildAssignMenu (names).showMenuAsync (juce::PopupMenu::Options(), assignMenuResultHandler (std::move (names)));
}

void MixScreenMixerKnobAppUI::paint (juce::Graphics& g)
{
    const float u = unit();
    const float w = (float) getWidth();
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setColour (juce::Colour (0xff272629));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
    g.setColour (headerColour);
    // The header is a rounded rectangle at the top, with a plain one laid over its lower end so
    // that it continues with straight sides. At a unit of 20 the first reaches down to 25.5 and
    // the second covers 20 to 40.
    g.fillRoundedRectangle (0.0f, 0.0f, w, 1.25f * u + 0.5f, 8.0f);
    g.fillRect (0, (int) u, getWidth(), (int) (u + 0.5f));
    g.setColour (outlineColour);
    g.drawRoundedRectangle (getLocalBounds().toFloat(), 8.0f, 1.0f);
    grip.draw (g, gripImageArea);
    auto outline = [&] (juce::Component& c) {
        const auto b = c.getBounds().toFloat();
        g.drawRoundedRectangle (b, std::min (b.getWidth(), b.getHeight()) / 4.0f, 2.0f);
    };
    outline (*lockButton);
    if (! isListeningDeviceKnob())
        outline (*linkButton);
}

// Lays the strip out from top to bottom in multiples of unit(). Later parts use the bounds given
// to earlier ones, so the order matters: link button, then viewport, then mute buttons.
void MixScreenMixerKnobAppUI::resized()
{
    if (audienceSlider == nullptr)
        return; // still constructing
    const float u = unit();
    const int width = getWidth(), height = getHeight();
    // At a unit of 20 both sliders start at y 70 and are 55 by 265. On a strip 200 wide the main
    // one is at x 20 and the other at x 125, each 20 from its edge.
    getMainSlider().setBounds ((int) u, (int) (3.5f * u), (int) (2.75f * u), (int) (13.25f * u));
    audienceSlider->setBounds ((int) ((float) width - 2.75f * u - u), (int) (3.5f * u), (int) (2.75f * u), (int) (13.25f * u));

    const float s = 2.75f * u / 2.0f + 0.5f;
    // The link button goes centred just below the sliders. At a unit of 20, s is 28 and h is 22;
    // the top is 8 plus 265 plus 70, which is 343, and the sliders end at 335.
    const int h = (int) (s / 1.25f);
    linkButton->setBounds (width / 2 - (int) (s / 2.0f), (int) ((float) ((int) ((float) h / 2.5f) + (int) (13.25f * u)) + 3.5f * u), (int) s, h);

    const int barHeight = (int) (2.0f * u / 6.0f);
    getColourBar().setBounds (1, (int) (2.0f * u / 6.0f * 5.0f), width - 2, barHeight);

    // What the header has left above the colour bar. At a unit of 20 the bar is 6 high and starts
    // at y 33, hf is 32.5 and the header 32. The grip is then 10 plus 17, which is 27 wide, and
    // the options button gets the same width if there is room.
    const float hf = 2.0f * u + 0.5f - (float) barHeight - 2.0f;
    const int headerHeight = std::min (height, (int) hf);
    const int g0 = (int) (2.0f * hf / 6.0f) + (int) (0.85f * u + 0.5f);
    const int g = std::min (width, g0);
    gripArea = { 0, 0, g, headerHeight };
    const int inset = (int) (hf / 6.0f);
    gripImageArea = juce::Rectangle<int> (inset, inset, std::max (0, g - 2 * inset), std::max (0, headerHeight - 2 * inset)).toFloat();
    const int m = std::min (width - g, g0);
    optionsButton->setBounds (width - m, 0, m, headerHeight);
    getNameLabel().setBounds (g, 0, width - g - m, headerHeight);
    setLabelFontSizes();

    const int linkBottom = linkButton->getBottom();
    // The list takes the height between the link button and the mute buttons, for which 3.5 units
    // are kept free. At a unit of 20 and a height of 600, with the link button ending at 365, it
    // starts at 370 and is 165 high.
    sourceViewport.setBounds ((int) (u / 4.0f), (int) ((float) linkBottom + u / 4.0f), width - (int) (u / 2.0f),
                              (int) ((float) height - (float) linkBottom - 3.5f * u));
    const int visibleWidth = sourceViewport.getMaximumVisibleWidth();
    // Uses the width left beside the scroll bar and the same 6.87 as the list's own row pitch, so
    // the last row fits. At 206 wide, 10 rows need 299. With few rows the list still fills the
    // viewport, which keeps the empty part a drop target.
    sourceList->setBounds (0, 0, visibleWidth,
                           std::max (sourceViewport.getHeight(), (int) ((float) visibleWidth / 6.87f * (float) sourceList->getRows().size())));

    const int viewportBottom = sourceViewport.getBottom();
    // The two mute buttons share what remains under the list. Continuing with the list ending at
    // 535 of 600: 600 less 547 is 53, so each is 26 high. They start at 540 and 571, and the
    // second ends at 597.
    const int n = (height - ((int) (0.625f * u) + viewportBottom)) / 2;
    knobMuteButton->setBounds ((int) (u / 4.0f), (int) ((float) viewportBottom + u / 4.0f), (int) ((float) width - u / 2.0f), n);
    buttonMuteButton->setBounds ((int) (u / 4.0f), (int) ((float) knobMuteButton->getBottom() + u / 4.0f), (int) ((float) width - u / 2.0f), n);
    // Lies exactly over the hidden knob mute button, so it must be placed after that one.
    if (monitorMuteButton != nullptr)
        monitorMuteButton->setBounds (knobMuteButton->getBounds());
    lockButton->setBounds (width / 2 - (int) (0.55f * u), (int) (2.25f * u), (int) (1.1f * u), (int) (1.1f * u));
}
