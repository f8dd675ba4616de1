/*
 * Keeps one fader record, its on-screen controls, the system's volume controls and the device
 * display in step. A change from the slider, a delta, the listening device or an application is
 * written to the record and passed on to the parties that still lack it. Sources come in through
 * itemDropped and addSourceToSourceList, which register a meter and a volume control for them, and
 * go out through removeThisSource and releaseSource. The listening device is the exception
 * throughout: it has a meter under the real device's name, and its volume goes through the
 * listening device UI instead of a volume control.
 */
#include "MixMixerKnobAppUI.h"

#include "AudioSourceComponent.h"
#include "MixDeviceUIInterfaces.h"

// Serves as a filter on typed text, so a character that is not listed is dropped: typing "Mic (2)"
// gives "Mic 2", as parentheses are not in the set.
const juce::String MixMixerKnobAppUI::allowedNameCharacters = "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ1234567890!@#$%^&-_=+[]{}',. ";

MixMixerKnobAppUI::MixMixerKnobAppUI (std::shared_ptr<faderData> record, CustomLookAndFeel* look, ITitleSourceColourPaneChangeListener* pane,
                                      IListeningDeviceUI* listening, juce::DragAndDropContainer* container,
                                      IAudioSourceAssignmentNotification* observer, std::shared_ptr<SourceNameList> names,
                                      IAudioSourceDisplayNameChangeListener* nameListener,
                                      std::shared_ptr<MixOutputDeviceAssignmentCoordinator> coordinator, std::shared_ptr<SystemAudioControl> facade)
    : MixerKnobAppUIBase (record, look, HardwareType::Mix, pane, listening), dragContainer (container), sourceAssignmentObserver (observer),
      titlePane (pane), sourceNameList (std::move (names)), displayNameListener (nameListener),
      outputDeviceCoordinator (std::move (coordinator))
{
    // Starts the handler at full level and unmuted; the record's real level and mute are applied
    // at the end of the constructor, once the sources have their controls.
    volumeHandler.apply (1.0f, false);
    initializeComponents();
    // Must exist before the source loop below, because addMeterToMixers and addVolumeControl use
    // it without a null check.
    systemAudioControl = facade != nullptr ? std::move (facade) : std::make_shared<SystemAudioControl>();
    getMainSlider().setActiveFader (true);

    auto& label = getNameLabel();
    // The label creates a new text editor for each edit, so the centring and the input limits have
    // to be set again every time one is shown.
    label.onEditorShow = [this] {
        if (auto* editor = getNameLabel().getCurrentTextEditor())
        {
            editor->setJustification (juce::Justification::centred);
            editor->setInputRestrictions (maxNameLength, allowedNameCharacters);
        }
    };
    // The label's text is updated after its editor-hidden callbacks, so the edit is taken here.
    label.onTextChange = [this] { nameEdited(); };

    // The list works through a pointer to the record's own source vector, so the record must
    // outlive it. Until this line has run, resized and holdsListeningDevice must not be called:
    // both dereference sourceList unchecked.
    sourceList = std::make_unique<MixerSourceList> (&getFader()->sources, this, dragContainer, titlePane, sourceNameList);
    sourceListViewport.setScrollBarsShown (true, false);
    sourceListViewport.setViewedComponent (sourceList.get(), false);
    addAndMakeVisible (sourceListViewport);

    volumeHandler.setMute (getFader()->mixerHPMute);
    for (const auto& [name, kind] : sourceList->getListOfSourcesAndTypes())
    {
        announce (name);
        // The listening device is a placeholder entry, so its meter is looked up under the name of
        // the current device and no volume control is created for it.
        if (name == listeningDeviceSource)
            addMeterToMixers (getCurrentListeningDeviceName(), AudioSourceType::Other);
        else
        {
            addMeterToMixers (name, kind);
            addVolumeControl (name, kind);
        }
    }
    volumeHandler.apply (getFader()->mixerHPLevel, getFader()->mixerHPMute);
}

MixMixerKnobAppUI::~MixMixerKnobAppUI()
{
    // Removes the system control that matches each source's kind. Sources of kind Other are passed
    // over.
    for (const auto& [name, kind] : sourceList->getListOfSourcesAndTypes())
    {
        if (kind == AudioSourceType::InputDevice)
            systemAudioControl->removeAudioInputDeviceControl (name);
        else if (kind == AudioSourceType::OutputDevice)
            systemAudioControl->removeAudioOutputDeviceControl (name);
        else if (kind == AudioSourceType::Application)
            systemAudioControl->removeSessionControl (name.toWideCharPointer());
    }
    if (sourceAssignmentObserver != nullptr)
        sourceAssignmentObserver->clearSourceFaderAssignments();
    // The viewport does not own the list, and as the earlier declared member it is destroyed after
    // it, so the list is detached while it still exists.
    sourceListViewport.setViewedComponent (nullptr, false);
}

//==============================================================================
juce::Colour MixMixerKnobAppUI::assignmentColour()
{
    return getFader()->buttonMuteState ? juce::Colour (0xffff0000) : getColourBar().getColour();
}

bool MixMixerKnobAppUI::holdsListeningDevice() const
{
    // Looks for the placeholder name, not the name of the real device, so the answer stays the
    // same when the listening device changes.
    return sourceList->findItem (listeningDeviceSource) != nullptr;
}

void MixMixerKnobAppUI::announce (const juce::String& name)
{
    // Tells the observer which fader holds the source and in which colour, so other strips can
    // drop it through sourceAssignmentUpdate.
    if (sourceAssignmentObserver != nullptr)
        sourceAssignmentObserver->updateSourceFaderAssignment (name, place(), assignmentColour());
}

void MixMixerKnobAppUI::notifyRecord()
{
    // Call this after the record has been written: the listener gets no arguments, so it can learn
    // the new state only from the record.
    if (getFader()->listener != nullptr)
        getFader()->listener->faderDataChanged();
}

//==============================================================================
void MixMixerKnobAppUI::sliderValueChanged (float value, MixerSlider* fader)
{
    // Only the main slider changes the level; another slider that reports here is just repainted.
    // The listening device is told separately because it has no entry in the volume handler.
    if (fader == &getMainSlider())
    {
        getFader()->mixerHPLevel = value;
        notifyRecord();
        volumeHandler.setVolume (value);
        if (holdsListeningDevice() && getListeningDeviceUI() != nullptr)
            getListeningDeviceUI()->setCurrentPersonalListeningDeviceVolume (value, true);
        updateScreenVolume();
    }
    if (fader != nullptr)
        fader->repaint();
}

void MixMixerKnobAppUI::personalMuteStateChange (bool muted)
{
    // Follows the same path as a slider move: record, its listener, the volume handler, the
    // display, and last the listening device if this strip holds it.
    getFader()->mixerHPMute = muted;
    notifyRecord();
    volumeHandler.setMute (muted);
    updateScreenMute();
    if (holdsListeningDevice() && getListeningDeviceUI() != nullptr)
        getListeningDeviceUI()->setCurrentPersonalListeningDeviceMute (muted);
}

void MixMixerKnobAppUI::setCurrentListeningDeviceVolume (const float& volume)
{
    // The change comes from the listening device itself, so the strip only takes the level over
    // and does not report it back to the listening device UI.
    if (! holdsListeningDevice())
        return;
    getMainSlider().setValue (volume);
    getFader()->mixerHPLevel = volume;
    updateScreenVolume();
}

void MixMixerKnobAppUI::setVolume (float volume)
{
    // Applications may report from another thread, while the slider and record belong to the
    // message thread, so its lock is taken first. The lock is not gained if the calling JUCE
    // thread is asked to stop while waiting; the report is then dropped.
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());
    if (! lock.lockWasGained())
        return;
    getMainSlider().setValue (volume);
    volumeHandler.setVolume (volume);
    getFader()->mixerHPLevel = volume;
    updateScreenVolume();
}

void MixMixerKnobAppUI::setMute (bool muted)
{
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());
    // A mute equal to the recorded one ends here, so a mute that this strip sent to the system
    // does not go round again when the system reports it back.
    if (! lock.lockWasGained() || muted == getFader()->mixerHPMute)
        return;
    getFader()->mixerHPMute = muted;
    getMainSlider().setMuteToggleState (muted);
    notifyRecord();
    volumeHandler.setMute (muted);
    updateScreenMute();
}

void MixMixerKnobAppUI::updateFaderUI()
{
    // Works in the opposite direction to the input handlers: the record is the source, and the
    // slider and the volume handler are brought in line with it.
    getMainSlider().setValue (getFader()->mixerHPLevel);
    getMainSlider().setMuteToggleState (getFader()->mixerHPMute);
    volumeHandler.apply (getFader()->mixerHPLevel, getFader()->mixerHPMute);
}

void MixMixerKnobAppUI::applyDeltaToActiveMixer (const int& delta)
{
    // The delta counts hundredths of the full range: 5 at level 0.50 gives 0.55, and 5 at 0.98
    // gives 1.03, which is limited to 1.0.
    const float v = juce::jlimit (0.0f, 1.0f, getMainSlider().getValue() + (float) delta / 100.0f);
    getMainSlider().setValue (v);
    getFader()->mixerHPLevel = v;
    if (holdsListeningDevice() && getListeningDeviceUI() != nullptr)
        getListeningDeviceUI()->setCurrentPersonalListeningDeviceVolume (v, true);
    volumeHandler.setVolume (v);
    notifyRecord();
    updateScreenVolume();
}

void MixMixerKnobAppUI::toggleMuteActiveSliderSource (MuteButtonType)
{
    // The new state is the inverse of what the slider shows, so slider and record must agree
    // beforehand; updateFaderUI and setMute both set the two alike. The button type makes no
    // difference here.
    const bool muted = ! getMainSlider().getMuteToggleState();
    getMainSlider().setMuteToggleState (muted);
    getFader()->mixerHPMute = muted;
    if (holdsListeningDevice() && getListeningDeviceUI() != nullptr)
        getListeningDeviceUI()->setCurrentPersonalListeningDeviceMute (muted);
    notifyRecord();
    volumeHandler.setMute (muted);
    updateScreenMute();
}

void MixMixerKnobAppUI::colourBarColourChanged()
{
    repaint();
    getFader()->faderColourBarColour = assignmentColour().getARGB();
    notifyRecord();
}

//==============================================================================
void MixMixerKnobAppUI::addMeterToMixers (const juce::String& name, AudioSourceType kind)
{
    // Stays null when the facade has no meter for the source; the method then leaves the poll
    // thread and meterKeys untouched.
    std::shared_ptr<IPeakMeter> meter;
    switch (kind)
    {
        case AudioSourceType::InputDevice:
            meter = systemAudioControl->getPeakMeterForInputSource (name);
            break;
        case AudioSourceType::OutputDevice:
            meter = systemAudioControl->getPeakMeterForOutputDevice (name);
            break;
        case AudioSourceType::Application:
            meter = systemAudioControl->getPeakMeterForApplicationSource (name);
            break;
        case AudioSourceType::Other:
            // An empty name stands for the current listening device, whose meter is that of an
            // ordinary playback device.
            meter = systemAudioControl->getPeakMeterForOutputDevice (name.isEmpty() ? getCurrentListeningDeviceName() : name);
            break;
    }
    if (meter == nullptr)
        return;
    // The poll thread removes meters by the meter's own name, which may differ from the source
    // name, so the pair is remembered for removeMeter.
    meterKeys[name] = meter->getName();
    getMainSlider().getPeakMeterPollThread().addAudioSourcePeakMeter (meter);
}

void MixMixerKnobAppUI::removeMeter (const juce::String& name)
{
    const auto it = meterKeys.find (name);
    // A source that never got a meter has no key, so removing it is a no-op and callers need not
    // check first.
    if (it == meterKeys.end())
        return;
    getMainSlider().getPeakMeterPollThread().removeAudioSourcePeakMeter (it->second);
    meterKeys.erase (it);
}

void MixMixerKnobAppUI::addVolumeControl (const juce::String& name, AudioSourceType kind)
{
    IVolumeControl* control = nullptr;
    switch (kind)
    {
        case AudioSourceType::InputDevice:
            control = systemAudioControl->initializeAudioInputDeviceControl (this, name);
            break;
        case AudioSourceType::OutputDevice:
        case AudioSourceType::Other:
            control = systemAudioControl->initializeAudioOutputDeviceControl (this, name);
            break;
        case AudioSourceType::Application:
            // Application sessions also receive the fader's place, unlike device controls, which
            // are tied to the strip by the name alone.
            control = systemAudioControl->initializeSessionControl (this, name.toWideCharPointer(), place());
            break;
    }
    volumeHandler.addVolumeControl (name, control);
}

void MixMixerKnobAppUI::releaseSource (const juce::String& name)
{
    // Only the name is known here, not the kind, so the removal is requested for all three kinds
    // of control. The volume handler was given a raw pointer to the control, so its entry goes
    // before the facade is asked to drop the control itself.
    removeMeter (name);
    systemAudioControl->removeMeterForSource (name);
    volumeHandler.removeVolumeControl (name);
    systemAudioControl->removeSessionControl (name.toWideCharPointer());
    systemAudioControl->removeAudioInputDeviceControl (name);
    systemAudioControl->removeAudioOutputDeviceControl (name);
}

void MixMixerKnobAppUI::addSourceToSourceList (const juce::String& name, AudioSourceType kind, bool connected)
{
    auto& record = *getFader();
    // A fader holds each name once; adding it again changes nothing, neither the record nor the
    // meters.
    for (auto& source : record.sources)
        if (source->sourceName == name)
            return;
    auto source = std::make_shared<sourceData>();
    source->sourceType = kind;
    source->sourceName = name;
    // Places count from 1 and the new source goes last: with two sources in the record, the third
    // gets place 3. The count is updated only after the push.
    source->sourcePlaceInOrder = (int) record.sources.size() + 1;
    record.sources.push_back (source);
    record.mixerSourceCount = (int) record.sources.size();
    sourceList->appendItem (source, connected);

    if (name == listeningDeviceSource)
        addMeterToMixers (getCurrentListeningDeviceName(), AudioSourceType::Other);
    else
    {
        addMeterToMixers (name, kind);
        addVolumeControl (name, kind);
    }
    // Lets the coordinator know that the playback device is now taken, which itemDropped checks
    // before it accepts such a device. removeThisSource reports the opposite.
    if (kind == AudioSourceType::OutputDevice && outputDeviceCoordinator != nullptr)
        outputDeviceCoordinator->deviceAssigned (name);
    notifyRecord();
    resized();
}

void MixMixerKnobAppUI::removeThisSource (const juce::String& name, bool notify)
{
    auto& record = *getFader();
    const auto it = std::find_if (record.sources.begin(), record.sources.end(), [&] (const auto& s) { return s->sourceName == name; });
    if (it != record.sources.end())
    {
        // Copied before the erase, which invalidates the iterator but not the need for the kind
        // further down.
        const auto kind = (*it)->sourceType;
        record.sources.erase (it);
        record.mixerSourceCount = (int) record.sources.size();
        // Closes the gap in the places left by the erased source.
        MixerSourceList::renumber (record.sources);
        releaseSource (name);
        // A playback device that leaves the fader may become a mixer output or go onto another fader.
        if (kind == AudioSourceType::OutputDevice && outputDeviceCoordinator != nullptr)
            outputDeviceCoordinator->deviceUnassigned (name);
        // Index -1 with a transparent colour announces that no fader holds the source now. Without
        // notify the removal stays silent towards the observer.
        if (notify && sourceAssignmentObserver != nullptr)
            sourceAssignmentObserver->updateSourceFaderAssignment (name, -1, juce::Colours::transparentBlack);
        notifyRecord();
    }
    // The call above released only the placeholder name, but the meter is registered under the
    // real device: with "Speakers" as the current device, it is the "Speakers" entry that has to
    // go.
    if (name == listeningDeviceSource)
        releaseSource (getCurrentListeningDeviceName());
}

void MixMixerKnobAppUI::audioSourceDisplayNameChanged (const juce::String& name)
{
    if (displayNameListener != nullptr)
        displayNameListener->sourceDisplayNameChanged (name, AudioSourceNameChangeDestination::AssignmentPages);
}

void MixMixerKnobAppUI::sourceListOrderChanged()
{
    // The list works on the record's own vector, so there is no order to copy back, only a change
    // to report.
    notifyRecord();
}

//==============================================================================
bool MixMixerKnobAppUI::isInterestedInDragSource (const SourceDetails& details)
{
    // The drag source is held weakly and may be gone; a null pointer fails both casts, and the
    // drag is refused.
    auto* source = details.sourceComponent.get();
    return dynamic_cast<AudioSourceComponent*> (source) != nullptr || dynamic_cast<MixerSourceListItem*> (source) != nullptr;
}

void MixMixerKnobAppUI::itemDropped (const SourceDetails& details)
{
    auto& record = *getFader();
    const auto hasSource = [&record] (const juce::String& name) {
        return std::any_of (record.sources.begin(), record.sources.end(), [&] (const auto& s) { return s->sourceName == name; });
    };
    AudioSourceType droppedKind {};

    // A row from the source page is an assignment from outside. It is refused if this fader
    // already has the name, or if the coordinator lists the playback device as assigned.
    if (auto* row = dynamic_cast<AudioSourceComponent*> (details.sourceComponent.get()))
    {
        const auto name = row->getItem()->name;
        const auto kind = row->getItem()->sourceType;
        if (hasSource (name))
            return;
        if (kind == AudioSourceType::OutputDevice && outputDeviceCoordinator != nullptr
            && outputDeviceCoordinator->getAssignedDeviceNames().contains (name))
            return;
        row->setKnobAssignment (place(), assignmentColour());
        addSourceToSourceList (name, kind, true);
        droppedKind = kind;
    }
    else if (auto* item = dynamic_cast<MixerSourceListItem*> (details.sourceComponent.get()))
    {
        auto* from = dynamic_cast<MixerSourceList*> (item->getParentComponent());
        // An item from this strip's own list is not a move between faders, and a name already
        // present here must not be taken away from the other fader.
        if (from == sourceList.get() || hasSource (item->getInternalName()))
            return;
        // Name, kind and connection are copied first, because removing the item from its old list
        // may destroy it.
        const auto name = item->getInternalName();
        const auto kind = item->getKind();
        const bool connected = item->isConnected();
        if (from != nullptr)
            from->removeThisSource (item, false);
        addSourceToSourceList (name, kind, connected);
        droppedKind = kind;
        // A present source is announced with its new fader and colour. An absent one is reported
        // to the page instead, so the page can deal with its move.
        if (connected)
            announce (name);
        else if (listener != nullptr)
            listener->disconnectedSourceChangedToMixer (this, name);
    }
    else
        return;

    // A listening device that has just arrived takes the level of the fader it was dropped on.
    if (droppedKind == AudioSourceType::Other && holdsListeningDevice() && getListeningDeviceUI() != nullptr)
        getListeningDeviceUI()->setCurrentPersonalListeningDeviceVolume (getFader()->mixerHPLevel, false);
}

//==============================================================================
void MixMixerKnobAppUI::sourceAssignmentUpdate (const juce::String& name, int faderIndex)
{
    // This strip hears its own announcements too: with place 2, index 2 is its own message and is
    // ignored, while index 0 means that another fader has the source, so it is removed here.
    if (faderIndex == place())
        return;
    if (! sourceList->removeSourceIfAssigned (name, faderIndex))
        return;
    resized();
}

void MixMixerKnobAppUI::updateSourceConnectivity (const std::vector<juce::String>& presentNames)
{
    volumeHandler.apply (getFader()->mixerHPLevel, getFader()->mixerHPMute);
    const bool anyPresent = ! presentNames.empty();
    sourceList->setConnectivity (presentNames, anyPresent);

    for (const auto& [name, kind] : sourceList->getListOfSourcesAndTypes())
    {
        // The placeholder never appears among the system's names, so it counts as present when
        // anything is. With only "Game" present, "Game" and the listening device are connected
        // again, while "Chat" is released but stays in the record and the list.
        const bool present = name == listeningDeviceSource ? anyPresent
                                                           : std::find (presentNames.begin(), presentNames.end(), name) != presentNames.end();
        if (name == listeningDeviceSource)
        {
            if (present)
            {
                addMeterToMixers (getCurrentListeningDeviceName(), AudioSourceType::Other);
                announce (name);
            }
        }
        else if (present)
        {
            addMeterToMixers (name, kind);
            addVolumeControl (name, kind);
            announce (name);
        }
        else
            releaseSource (name);
    }
}

void MixMixerKnobAppUI::refreshAssignedSourceMeters()
{
    // Only meters are registered again; the volume controls stay as they are. The placeholder is
    // replaced by the real device name, the name under which removeMeter will look for it.
    for (const auto& [name, kind] : sourceList->getListOfSourcesAndTypes())
        addMeterToMixers (name == listeningDeviceSource ? getCurrentListeningDeviceName() : name, kind);
}

void MixMixerKnobAppUI::setCurrentListeningDevice (const juce::String& device, const float& volume)
{
    // Kept because the stored name is overwritten below, while the old meter must be removed under
    // the old name.
    const auto previous = getCurrentListeningDeviceName();
    if (holdsListeningDevice())
    {
        systemAudioControl->removeMeterForSource (previous);
        removeMeter (previous);
        volumeHandler.setVolume (volume);
        // The stored name is still the old one here, so the new one is passed directly. If the
        // device name is empty, the previous device's meter is put back.
        addMeterToMixers (device.isEmpty() ? previous : device, AudioSourceType::Other);
    }
    setCurrentListeningDeviceName (device);

    for (const auto& [name, kind] : sourceList->getListOfSourcesAndTypes())
    {
        if (kind != AudioSourceType::Application)
            continue;
        // Application sources are released and registered again after the new device name is
        // stored; releasing first keeps the old control and meter from remaining beside the new
        // ones.
        releaseSource (name);
        addVolumeControl (name, kind);
        addMeterToMixers (name, kind);
    }
}

//==============================================================================
void MixMixerKnobAppUI::editKnobName()
{
    auto& label = getNameLabel();
    // The editor is a child of the label, so clicks must be let through to both for the text to be
    // edited with the mouse.
    label.setInterceptsMouseClicks (true, true);
    label.showEditor();
}

void MixMixerKnobAppUI::nameEdited()
{
    auto& label = getNameLabel();
    // An empty name would leave the knob nameless here and on the device.
    if (label.getText().trim().isEmpty())
    {
        // Restores the last good name without a notification, which would otherwise call this
        // method again through onTextChange.
        label.setText (getFader()->mixerName, juce::dontSendNotification);
        return;
    }
    // Trimming serves only the test for emptiness; the name is stored as typed, with any spaces at
    // its ends.
    getFader()->mixerName = label.getText();
    notifyRecord();
    if (titlePane != nullptr)
        titlePane->setNewKnobName (getFader()->mixerName);
    updateOriginalNameTooltip();
}

void MixMixerKnobAppUI::mouseUp (const juce::MouseEvent& e)
{
    // JUCE still reports the released button as down in mouseUp, so this test accepts the left
    // button. The second click of a double click starts the edit, if it falls on the label.
    if (e.mods.isLeftButtonDown() && e.getNumberOfClicks() >= 2 && getNameLabel().getBounds().contains (e.getPosition()))
        editKnobName();
}

void MixMixerKnobAppUI::resized()
{
    MixerKnobAppUIBase::resized();
    const float u = unit();
    // All sizes are multiples of the unit. At u = 20 the slider spans y 50 to 275, and the source
    // list starts right there, as 2.5 + 11.25 = 13.75.
    getMainSlider().setBounds ((int) (3.25f * u), (int) (2.5f * u), (int) (2.0f * u), (int) (11.25f * u));
    sourceListViewport.setBounds ((int) (0.25f * u), (int) (13.75f * u), (int) (7.9f * u), (int) (5.75f * u));
    const int listWidth = (int) (7.9f * u);
    const float rows = (float) sourceList->getItems().size() * (float) listWidth / 6.87f;
    // The list is at least as tall as its viewport and grows beyond it with its rows: at u = 20 a
    // row is about 23 high, so five fit into 115, while eight need 183 and make the viewport
    // scroll.
    sourceList->setSize (listWidth, (int) std::max (rows, 5.75f * u));
    setLabelFontSizes();
}
