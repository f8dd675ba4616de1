/*
 * Keeps the column of device entries between a mixing button and a settings button, and tells the
 * listener which page to show. Each new serial-number map is compared with hardwareControls:
 * unknown serials get an entry, vanished ones lose theirs, and finishUpdate then settles the
 * mixing button and reports a lost selection. A press on a page button selects the device, informs
 * the viewers of its family and then the listener; selectedSerialNumber carries the choice between
 * these paths. firstHardwareCheckComplete restores the remembered page, and after it the first
 * entry to arrive in an empty bar opens its own.
 */
#include "shell/MainButtonBar.h"

#include "diagnostics/OlvexLog.h"
#include "common/SettingsFile.h"

#include <algorithm>

namespace
{
/** The page a device opens when none is remembered; a Mix Screen opens the mixing page instead. */
juce::String defaultPageFor (HardwareType type)
{
    switch (type)
    {
        case HardwareType::Mic:     return "micAudioComponent";
        case HardwareType::Mix:     return "mixerAssignments";
        case HardwareType::Studio:  return "StudioAudioComponent";
        case HardwareType::Headset: return "headsetAudioComponent";
        case HardwareType::Dongle:  return DisconnectedDongleControl::settingsPageId;
        // Both give the empty string; openFirstAvailableControl deals with a Mix Screen before it
        // asks for a default page.
        case HardwareType::MixScreen:
        case HardwareType::None:    break;
    }
    return {};
}

/** The family word of "lastActiveDeviceType"; None for any other word. */
HardwareType familyOfWord (const juce::String& word)
{
    // The match is exact, the capital S of "mixScreen" included. A dongle has no word here, so its
    // placeholder cannot be named by the saved type.
    if (word == "mic")       return HardwareType::Mic;
    if (word == "mix")       return HardwareType::Mix;
    if (word == "mixScreen") return HardwareType::MixScreen;
    if (word == "studio")    return HardwareType::Studio;
    if (word == "headset")   return HardwareType::Headset;
    return HardwareType::None;
}

bool listHas (const std::vector<juce::String>& list, const juce::String& s)
{
    return std::find (list.begin(), list.end(), s) != list.end();
}
} // namespace

// Both pointers are borrowed and may be null; the methods that use them test first.
MainButtonBar::MainButtonBar (Listener* l, IMicAndStudioMixerStateControl* mixerState)
    : listener (l), mixerStateControl (mixerState)
{
    standAloneMixer = std::make_shared<StandAloneMixerButton> (this);
    // Added hidden: updateStandAloneMixerControl and setMicCount decide when it shows.
    addChildComponent (*standAloneMixer);
    standAloneSettings = std::make_shared<StandAloneSettingsButton> (this);
    addAndMakeVisible (*standAloneSettings);
    setSize (160, 400);
}

MainButtonBar::~MainButtonBar() = default;

void MainButtonBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0e0e11));
}

void MainButtonBar::resized()
{
    const auto w = getWidth();
    const auto a = (float) w / 5.0f;
    // All heights follow from the width. At 160 wide, a is 32 and a slot is 144, so with the
    // mixing button visible the first entry starts at 7 + 144 = 151.
    const auto slot = (int) (4.5f * a);
    auto y = 7;

    if (standAloneMixer->isVisible())
    {
        standAloneMixer->setBounds (0, 7, w, slot);
        y = 7 + slot;
    }

    for (auto& c : hardwareControls)
    {
        // An unfolded entry adds 4 * a for each visible page button: at 160 wide, three buttons
        // give 144 + 384 = 528. The entries below move only when this method runs again, so a
        // change in folding or in button visibility needs a resized() after it.
        const auto h = c->isShowingControls() ? (int) (4.5f * a + 4.0f * a * (float) c->getNumVisiblePageButtons()) : slot;
        c->setBounds (0, y, w, h);
        y += h;
    }

    // Placed from the bottom edge, whatever the entries take up: in a bar of 160 by 400 it starts
    // at 256.
    standAloneSettings->setBounds (0, (int) ((float) getHeight() - 4.5f * a), w, slot);
}

//==============================================================================
HardwareControlBase* MainButtonBar::findControl (const juce::String& serialNumber) const
{
    // Looks at the serial alone, so a dongle's placeholder is found as readily as a microphone.
    for (auto& c : hardwareControls)
        if (c->getSerialNumber() == serialNumber)
            return c.get();
    return nullptr;
}

// For callers that must not touch an entry of another family under the same serial, such as the
// removal of a dongle's placeholder.
HardwareControlBase* MainButtonBar::findControl (HardwareType type, const juce::String& serialNumber) const
{
    for (auto& c : hardwareControls)
        if (c->getHardwareType() == type && c->getSerialNumber() == serialNumber)
            return c.get();
    return nullptr;
}

bool MainButtonBar::hasEntryOfType (HardwareType type) const
{
    return std::any_of (hardwareControls.begin(), hardwareControls.end(),
                        [type] (auto& c) { return c->getHardwareType() == type; });
}

bool MainButtonBar::mixingDevicePresent() const
{
    return mixerStateControl != nullptr && mixerStateControl->isMixingDevicePresent();
}

// A negative index appends. Any other must not exceed the current number of entries, which
// addHeadsetEntry checks before it passes one.
void MainButtonBar::addEntry (std::shared_ptr<HardwareControlBase> entry, int index)
{
    JUCE_ASSERT_MESSAGE_THREAD
    addAndMakeVisible (*entry);
    if (index >= 0)
        hardwareControls.insert (hardwareControls.begin() + index, std::move (entry));
    else
        hardwareControls.push_back (std::move (entry));

    // Before the start-up check is done the page is left to firstHardwareCheckComplete, which
    // knows the remembered one; opening a page here would get ahead of it.
    if (hardwareControls.size() == 1 && firstHardwareCheckDone)
        openFirstAvailableControl();

    resized();
    repaint();
}

// Returns the position the entry had, so that another can take its place, or -1. Null, which
// findControl gives for an unknown serial, matches nothing.
int MainButtonBar::eraseEntry (const HardwareControlBase* entry)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto it = std::find_if (hardwareControls.begin(), hardwareControls.end(), [entry] (auto& c) { return c.get() == entry; });
    if (it == hardwareControls.end())
        return -1;
    const auto index = (int) std::distance (hardwareControls.begin(), it);
    // Taken off the bar while it surely exists: the erase below may drop the last reference and
    // delete it.
    removeChildComponent (it->get());
    hardwareControls.erase (it);
    return index;
}

// Does not tell the listener that a selected device has gone; the Update methods do that
// afterwards through finishUpdate.
void MainButtonBar::removeEntry (const juce::String& serialNumber)
{
    eraseEntry (findControl (serialNumber));
    resized();
}

void MainButtonBar::AddMicrophoneControls (const juce::String& serialNumber, const juce::String& displayName)
{
    addEntry (std::make_shared<MicrophoneControls> (serialNumber, displayName, this));
}

void MainButtonBar::AddMixControls (const juce::String& serialNumber, const juce::String& displayName)
{
    addEntry (std::make_shared<MixMixControls> (serialNumber, displayName, this));
}

// Collects copies of the serials before anything is removed, since erasing while walking
// hardwareControls would invalidate the loop. With Mics A and B in the bar and a map of B and C,
// the result is A; entries of other families are passed over.
std::vector<juce::String> MainButtonBar::entriesMissingFrom (HardwareType type, const SerialNumberToNameMap& serialToName) const
{
    std::vector<juce::String> missing;
    for (auto& c : hardwareControls)
        if (c->getHardwareType() == type && serialToName.count (c->getSerialNumber()) == 0)
            missing.push_back (c->getSerialNumber());
    return missing;
}

// A serial that already has an entry, of whatever family, is skipped, so repeated maps add
// nothing. The name of an existing entry is not refreshed here; renameEntry does that.
template <typename Entry>
void MainButtonBar::addMissingEntries (const SerialNumberToNameMap& serialToName)
{
    for (auto& [serial, name] : serialToName)
        if (findControl (serial) == nullptr)
            addEntry (std::make_shared<Entry> (serial, name, this));
}

std::vector<juce::String> MainButtonBar::removeEntries (const std::vector<juce::String>& missing, const juce::String& kept)
{
    // An example entry stays, and is not reported as gone: the main component would otherwise
    // leave the page of an entry that is still there.
    std::vector<juce::String> removed;
    for (auto& serial : missing)
    {
        if (serial == kept)
            continue;
        removeEntry (serial);
        removed.push_back (serial);
    }
    return removed;
}

// Must run after both the adding and the removing, because the mixing button and the check for a
// lost selection depend on the final list.
void MainButtonBar::finishUpdate (const std::vector<juce::String>& removed)
{
    updateStandAloneMixerControl();
    notifyIfActiveDeviceWasRemoved (removed);
    resized();
}

void MainButtonBar::UpdateMicrophoneControls (const SerialNumberToNameMap& serialToName)
{
    // Mics leave before new ones arrive, so a Mic that replaces the only entry opens its page.
    const auto removed = removeEntries (entriesMissingFrom (HardwareType::Mic, serialToName), exampleMicSerialNumber);
    addMissingEntries<MicrophoneControls> (serialToName);
    finishUpdate (removed);
}

void MainButtonBar::UpdateMixControls (const SerialNumberToNameMap& serialToName)
{
    // Here the new entries come before the old ones leave, the opposite of the Mics. When one Mix
    // replaces the only entry, the count goes 1, 2, 1, so the first-entry rule in addEntry does
    // not apply.
    const auto missing = entriesMissingFrom (HardwareType::Mix, serialToName);
    addMissingEntries<MixMixControls> (serialToName);
    finishUpdate (removeEntries (missing, exampleMixSerialNumber));
}

void MainButtonBar::UpdateMicStudioControls (const SerialNumberToNameMap& serialToName)
{
    const auto missing = entriesMissingFrom (HardwareType::Studio, serialToName);
    addMissingEntries<MicStudioControls> (serialToName);
    finishUpdate (removeEntries (missing));
}

// The bar keeps one Mix Screen, the one named here. If A is present and B arrives, B is added and
// A removed; an empty serial adds nothing and removes those there are.
void MainButtonBar::UpdateMixScreenControls (const juce::String& serialNumber, const juce::String& name)
{
    if (serialNumber.isNotEmpty() && findControl (serialNumber) == nullptr)
        addEntry (std::make_shared<MixScreenMixControls> (serialNumber, name, this));

    std::vector<juce::String> others;
    for (auto& c : hardwareControls)
        if (c->getHardwareType() == HardwareType::MixScreen && c->getSerialNumber() != serialNumber)
            others.push_back (c->getSerialNumber());
    finishUpdate (removeEntries (others));
}

void MainButtonBar::UpdateHeadsetControls (const SerialNumberToNameMap& serialToName)
{
    const auto missing = entriesMissingFrom (HardwareType::Headset, serialToName);
    // Not addMissingEntries, because a headset may have to take over a placeholder's position and
    // pulse.
    for (auto& [serial, name] : serialToName)
        if (findControl (serial) == nullptr)
            addHeadsetEntry (serial, name);
    finishUpdate (removeEntries (missing));
}

void MainButtonBar::addHeadsetEntry (const juce::String& serialNumber, const juce::String& name)
{
    auto entry = std::make_shared<HeadsetControls> (serialNumber, name, this);
    auto* added = entry.get();

    // A headset that just linked through its dongle takes the place of the dongle's placeholder.
    auto index = -1;
    // The position was stored when the placeholder was erased, and other entries may have left
    // since, so it is checked against the list; a value equal to the size appends. A placeholder
    // at 1 among three entries leaves two behind, and the headset goes back in at 1.
    if (placeholderInsertIndex >= 0 && placeholderInsertIndex <= (int) hardwareControls.size())
    {
        index = placeholderInsertIndex;
        placeholderInsertIndex = -1;
    }
    addEntry (std::move (entry), index);

    if (pulseNextHeadset)
    {
        // If the user is on the mixing or settings page, or has another device selected, the new
        // entry is switched off and pulses instead of taking over the view.
        if (standAloneMixer->getButton().getToggleState() || standAloneSettings->getButton().getToggleState()
            || selectedSerialNumber != serialNumber)
        {
            added->toggleThisControlOff();
            added->getDeviceButton().startPulse (juce::Colour (linkedPulseColour), 1);
        }
        // Cleared whether or not it pulsed, so the flag applies to one headset only.
        pulseNextHeadset = false;
    }
    resized();
    repaint();
}

// An unknown serial, or one of another family, is ignored. Only the entry's own name changes; the
// viewers are not told from here.
void MainButtonBar::renameEntry (HardwareType type, const juce::String& serialNumber, const juce::String& newName)
{
    if (auto* c = findControl (type, serialNumber))
        c->setHWDisplayName (newName);
}

void MainButtonBar::setNewMicrophoneSerialNumberToNameMap (const SerialNumberToNameMap& m) { UpdateMicrophoneControls (m); }
void MainButtonBar::setNewMixSerialNumberToNameMap (const SerialNumberToNameMap& m) { UpdateMixControls (m); }
void MainButtonBar::setNewMicStudioSerialNumberToNameMap (const SerialNumberToNameMap& m) { UpdateMicStudioControls (m); }
void MainButtonBar::setNewHeadsetSerialNumberToNameMap (const SerialNumberToNameMap& m) { UpdateHeadsetControls (m); }
void MainButtonBar::setNewMixScreenSerialNumberAndName (const juce::String& s, const juce::String& n) { UpdateMixScreenControls (s, n); }

void MainButtonBar::MicNameChangedActionCallback (const juce::String& s, const juce::String& n) { renameEntry (HardwareType::Mic, s, n); }
void MainButtonBar::MixNameChangedActionCallback (const juce::String& s, const juce::String& n) { renameEntry (HardwareType::Mix, s, n); }
void MainButtonBar::MixScreenNameChangedActionCallback (const juce::String& s, const juce::String& n) { renameEntry (HardwareType::MixScreen, s, n); }
void MainButtonBar::MicStudioNameChangedActionCallback (const juce::String& s, const juce::String& n) { renameEntry (HardwareType::Studio, s, n); }
void MainButtonBar::HeadsetNameChangedActionCallback (const juce::String& s, const juce::String& n) { renameEntry (HardwareType::Headset, s, n); }

//==============================================================================
void MainButtonBar::dongleWithoutHeadsetConnected (const juce::String& dongleSerial)
{
    // A dongle reported again keeps the entry it has.
    if (findControl (dongleSerial) != nullptr)
        return;

    auto placeholder = std::make_shared<DisconnectedDongleControl> (dongleSerial, juce::String(), this);
    // Unfolding a placeholder opens the headset settings, the one page that works without the headset.
    placeholder->setSelectedPageId (DisconnectedDongleControl::settingsPageId);
    if (pulseNextPlaceholder)
    {
        placeholder->getDeviceButton().startPulse (juce::Colour (droppedPulseColour), 1);
        pulseNextPlaceholder = false;
    }
    // The mode may have been reported before this placeholder existed, so it is taken from the
    // list setDongleBluetoothMode keeps.
    if (bluetoothModeDongles.contains (dongleSerial))
        placeholder->setBluetoothMode (true);
    // Page, pulse and mode are set before this call, which gives the pointer away and may open the
    // entry at once.
    addEntry (std::move (placeholder));
    updateStandAloneMixerControl();
}

void MainButtonBar::dongleWithoutHeadsetDisconnected (const juce::String& dongleSerial)
{
    // The family is part of the search, so a headset entry under this serial would stay; when
    // nothing is found, nothing is erased.
    eraseEntry (findControl (HardwareType::Dongle, dongleSerial));
    resized();
    repaint();

    // The listener hears of it only when the selected serial has no entry left, so losing the
    // placeholder of a dongle that is not selected is silent while the selected device is present.
    if (listener != nullptr && selectedSerialNumber.isNotEmpty() && findControl (selectedSerialNumber) == nullptr)
        listener->activeHardwareDeviceRemoved();
}

void MainButtonBar::thisDongleHasHeadsetConnectionNow (const juce::String& dongleSerial)
{
    // The headset's entry arrives with the next headset map and takes the placeholder's place.
    if (auto* placeholder = findControl (HardwareType::Dongle, dongleSerial))
        placeholderInsertIndex = eraseEntry (placeholder);
    // Set even when no placeholder was found, so that the headset pulses in that case too.
    pulseNextHeadset = true;
    resized();
    repaint();
}

void MainButtonBar::headsetDisconnectedFromConnectedDongle (const juce::String& dongleSerial)
{
    // Set before the call, which reads it while it builds the placeholder.
    pulseNextPlaceholder = true;
    dongleWithoutHeadsetConnected (dongleSerial);
}

void MainButtonBar::setDongleBluetoothMode (const juce::String& dongleSerial, bool bluetooth)
{
    // Remembered by serial even when no placeholder is shown, for one that is created later.
    if (bluetooth)
        bluetoothModeDongles.addIfNotAlreadyThere (dongleSerial);
    else
        bluetoothModeDongles.removeString (dongleSerial);

    // The cast gives null both for an unknown serial and for an entry that is not a placeholder,
    // and the icon is then left alone.
    if (auto* placeholder = dynamic_cast<DisconnectedDongleControl*> (findControl (dongleSerial)))
        placeholder->setBluetoothMode (bluetooth);
}

//==============================================================================
void MainButtonBar::updateStandAloneMixerControl()
{
    // The mixing button needs a mixing device and at least one entry that is not a Mix. A Mix with
    // a Mic qualifies; a Mix alone does not, and then the button is hidden and the first entry
    // opened. A dongle's placeholder counts as an entry that is not a Mix.
    const auto someNonMix = std::any_of (hardwareControls.begin(), hardwareControls.end(),
                                         [] (auto& c) { return c->getHardwareType() != HardwareType::Mix; });
    if (mixingDevicePresent() && someNonMix)
    {
        standAloneMixer->setVisible (true);
    }
    else
    {
        standAloneMixer->setVisible (false);
        openFirstAvailableControl();
    }
    resized();
    repaint();
}

// Sets the same visibility as updateStandAloneMixerControl by another rule, so the later call
// decides: a count of 2 shows the button, 1 hides it.
void MainButtonBar::setMicCount (const int& count)
{
    standAloneMixer->setVisible (count >= 2);
    resized();
}

// Reaches only the entries in the bar now; one added later is not affected. The layout runs again
// because the unfolded entries may have fewer visible buttons.
void MainButtonBar::hideMicMixing()
{
    for (auto& c : hardwareControls)
        c->changeMixingButtonVisiblity (false);
    resized();
}

// Meant to run once for a bar: the two Add methods do not look for an existing entry, so a second
// call would add a second pair. The fixed serials are the ones UpdateMicrophoneControls and
// UpdateMixControls refuse to remove.
void MainButtonBar::addExampleEntriesWhenMarked()
{
    if (! getExampleEntriesMarker().exists())
        return;
    AddMicrophoneControls (exampleMicSerialNumber, "This is an example mic UI");
    AddMixControls (exampleMixSerialNumber, "This is an example mix UI");
}

juce::File MainButtonBar::getExampleEntriesMarker()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("OlvexEmployee.txt");
}

// There is one viewer for microphones, and a new one replaces it; the other families collect
// theirs in lists.
void MainButtonBar::setMicSerialNumberNameViewer (std::shared_ptr<IActiveMicUISerialNumberNameViewer> viewer)
{
    micViewer = std::move (viewer);
}

void MainButtonBar::addMixSerialNumberNameViewer (std::shared_ptr<IActiveMixUISerialNumberNameViewer> viewer)
{
    mixViewers.push_back (std::move (viewer));
}

void MainButtonBar::addMixScreenSerialNumberNameViewer (std::shared_ptr<IActiveMixScreenUISerialNumberNameViewer> viewer)
{
    mixScreenViewers.push_back (std::move (viewer));
}

void MainButtonBar::addMicStudioSerialNumberNameViewer (std::shared_ptr<IActiveMicStudioUISerialNumberNameViewer> viewer)
{
    studioViewers.push_back (std::move (viewer));
}

void MainButtonBar::addHeadsetSerialNumberNameViewer (std::shared_ptr<IActiveHeadsetUISerialNumberNameViewer> viewer)
{
    headsetViewers.push_back (std::move (viewer));
}

// The pointer is not owned and is called at each broadcast, so the listener must stay alive for as
// long as the bar can send one.
void MainButtonBar::AddUISelectionChangeListener (IUIDeviceSelectionChangeListener* selectionListener)
{
    selectionListeners.push_back (selectionListener);
}

//==============================================================================
void MainButtonBar::foldAllEntries()
{
    // selectedSerialNumber is left alone, so the device counts as selected while the mixing or
    // settings page is open.
    for (auto& c : hardwareControls)
    {
        c->togglePageButtonsOff();
        c->toggleThisControlOff();
    }
}

void MainButtonBar::HardwareButtonPressed (HardwareControlBase* control)
{
    // Set first, because the loop below and the layout work from the new selection.
    selectedSerialNumber = control->getSerialNumber();

    // The device is chosen, but no page of it is shown yet: its icon is marked, not on.
    for (auto& c : hardwareControls)
    {
        if (c->getSerialNumber() != selectedSerialNumber)
        {
            c->toggleThisControlOff();
        }
        else
        {
            // No notification here: this is a change of appearance and must not count as another
            // press.
            c->getDeviceButton().setToggleState (false, juce::dontSendNotification);
            c->getDeviceButton().setMarkedActive (true);
        }
    }

    const auto& serial = control->getSerialNumber();
    const auto& name = control->getHWDisplayName();
    switch (control->getHardwareType())
    {
        case HardwareType::Mic:
            if (micViewer != nullptr)
                micViewer->setActiveMicUINameAndSerialNumber (serial, name);
            break;
        case HardwareType::Mix:
            for (auto& v : mixViewers)
                v->setActiveMixUINameAndSerialNumber (serial, name);
            break;
        case HardwareType::MixScreen:
            for (auto& v : mixScreenViewers)
                v->setActiveMixScreenUINameAndSerialNumber (serial, name);
            break;
        case HardwareType::Studio:
            for (auto& v : studioViewers)
                v->setActiveMicStudioUINameAndSerialNumber (serial, name);
            break;
        // A placeholder opens the headset settings, so the headset viewers also learn the dongle's
        // serial.
        case HardwareType::Headset:
        case HardwareType::Dongle:
            for (auto& v : headsetViewers)
                v->setActiveHeadsetUINameAndSerialNumber (serial, name);
            break;
        case HardwareType::None:
            break;
    }

    // Selection listeners hear of Mics and Mixes only; the other families reach just their
    // viewers.
    if (control->getHardwareType() == HardwareType::Mic || control->getHardwareType() == HardwareType::Mix)
        BroadcastDeviceSelectionChange (serial);

    resized();
}

void MainButtonBar::HardwareControlButtonPressed (HardwareControlBase* control, const juce::String& pageId)
{
    // The device is selected before its page is reported, so the viewers already know the device
    // when the listener is told of the page. For a page of the device already selected, this step
    // is skipped.
    if (control->getSerialNumber() != selectedSerialNumber)
        HardwareButtonPressed (control);

    for (auto& c : hardwareControls)
        if (c->getSerialNumber() != selectedSerialNumber)
            c->togglePageButtonsOff();

    standAloneMixer->getButton().setToggleState (false, juce::dontSendNotification);
    standAloneSettings->getButton().setToggleState (false, juce::dontSendNotification);

    // Replaces the marked state that HardwareButtonPressed leaves with the full on state, now that
    // a page of the device is shown.
    auto& icon = control->getDeviceButton();
    icon.setToggleState (true, juce::dontSendNotification);
    icon.setMarkedActive (false);
    icon.repaint();

    if (listener != nullptr)
        listener->HardwareControlButtonPressed (pageId, selectedSerialNumber, control->getHardwareType());
}

bool MainButtonBar::isMixerPageActive()
{
    return standAloneMixer->getButton().getToggleState();
}

// The form for real clicks; the bar's own calls pass false, so the listener can tell them apart.
void MainButtonBar::standAloneControlButtonPressed (StandAloneControlBase* control)
{
    standAloneControlButtonPressed (control, true);
}

void MainButtonBar::standAloneControlButtonPressed (StandAloneControlBase* control, bool fromClick)
{
    const bool isMixer = control == standAloneMixer.get();
    // A control that is neither of the two only causes a new layout.
    if (! isMixer && control != standAloneSettings.get())
    {
        resized();
        return;
    }

    if (listener != nullptr)
        listener->standAloneControlButtonPressed (control->getButton().getName(), fromClick);

    foldAllEntries();
    StandAloneControlBase& other = isMixer ? static_cast<StandAloneControlBase&> (*standAloneSettings)
                                           : static_cast<StandAloneControlBase&> (*standAloneMixer);
    // Only the other button is switched off. This one is expected to be on already: a caller that
    // opens the page from code uses switchOn first.
    other.getButton().setToggleState (false, juce::dontSendNotification);
    resized();
}

void MainButtonBar::standAloneControlReclicked (StandAloneControlBase* control)
{
    if (control == standAloneSettings.get())
    {
        control->getButton().setToggleState (false, juce::dontSendNotification);
        // The entry is tried first and the listener is told only if none could be opened, for
        // instance in an empty bar. Since the attempt stands on the left, it is made without a
        // listener too.
        if (! openFirstAvailableControl() && listener != nullptr)
            listener->standAloneSettingsButtonClosed();
    }
    else
    {
        // The mixing page stays; a temporary fold-out closes.
        foldAllEntries();
    }
    resized();
    repaint();
}

// Unlike the other toggle changes here, this one notifies, so whatever listens to the button
// learns of it.
void MainButtonBar::switchOn (StandAloneControlBase& control)
{
    control.getButton().setToggleState (true, juce::sendNotification);
}

bool MainButtonBar::openFirstAvailableControl()
{
    if (hardwareControls.empty())
        return false;

    // A copy of the shared pointer, so the entry outlives the calls below even if they change the
    // list.
    const auto first = hardwareControls.front();
    const auto type = first->getHardwareType();
    // Compares enum values, so the order of HardwareType decides which families can be opened
    // here.
    if ((int) type > (int) HardwareType::Dongle)
        return false;

    if (type == HardwareType::MixScreen)
    {
        // The mixing page stands in for a page of the Mix Screen's own; false marks it as not
        // clicked.
        switchOn (*standAloneMixer);
        standAloneControlButtonPressed (standAloneMixer.get(), false);
        return true;
    }

    first->toggleThisControlOn (defaultPageFor (type));
    return true;
}

// Looks at the first entry only: with a Mix Screen in front nothing opens, even if other devices
// follow it.
void MainButtonBar::openFirstAvailableNonMixerControl()
{
    if (hardwareControls.empty() || hardwareControls.front()->getHardwareType() == HardwareType::MixScreen)
        return;
    openFirstAvailableControl();
}

// False means nothing was changed and the caller should choose another page, as
// firstHardwareCheckComplete does. The limits compare enum values, so they too depend on the order
// of HardwareType.
bool MainButtonBar::selectButtonsAndPageForHW (HardwareType type, const juce::String& serialNumber, const juce::String& pageId)
{
    if ((int) type < 0 || (int) type > (int) HardwareType::Headset)
        return false;

    auto* entry = findControl (type, serialNumber);
    if (entry == nullptr)
        return false;

    entry->toggleThisControlOn (pageId);
    // Takes the path of a real press, so the viewers and the listener are informed in the same
    // way.
    HardwareControlButtonPressed (entry, pageId);
    repaint();
    return true;
}

void MainButtonBar::selectLastOrDefaultPageForHW (HardwareType type, const juce::String& serialNumber)
{
    auto* entry = findControl (type, serialNumber);
    if (entry == nullptr)
        return;

    juce::String pageId;
    // The remembered page counts only while the entry still has a button for it; otherwise the
    // first button's name serves as the page id. With no buttons at all the id stays empty.
    if (entry->findPageButton (entry->getSelectedPageId()) != nullptr)
        pageId = entry->getSelectedPageId();
    else if (! entry->getPageButtons().empty())
        pageId = entry->getPageButtons().front()->getName();

    selectButtonsAndPageForHW (type, serialNumber, pageId);
}

void MainButtonBar::BroadcastDeviceSelectionChange (const juce::String& serialNumber)
{
    // A serial without an entry is still broadcast, with None as its family.
    const auto* entry = findControl (serialNumber);
    const auto type = entry != nullptr ? entry->getHardwareType() : HardwareType::None;

    OlvexLog::milestone ("ui", "selected device type " + juce::String ((int) type) + " sn=" + serialNumber);
    // A listener must not add another from inside this call: the list could move while it is being
    // walked.
    for (auto* l : selectionListeners)
        l->UIDeviceSelectionChanged (serialNumber, type);
}

void MainButtonBar::notifyIfActiveDeviceWasRemoved (const std::vector<juce::String>& removedSerialNumbers)
{
    if (listener == nullptr || removedSerialNumbers.empty())
        return;

    // With A selected, removing A is reported, while removing B is not as long as A has an entry.
    // The second test catches a selection whose entry went earlier by another way, such as a
    // placeholder erased when its headset linked.
    if (listHas (removedSerialNumbers, selectedSerialNumber)
        || (selectedSerialNumber.isNotEmpty() && findControl (selectedSerialNumber) == nullptr))
        listener->activeHardwareDeviceRemoved();
}

//==============================================================================
void MainButtonBar::firstHardwareCheckComplete()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::String serial, control, word;
    {
        // The values are copied out and the settings object ends with this block, so no page is
        // opened while it is alive.
        SettingsFile settings;
        serial = settings->getValue ("lastActiveSN");
        control = settings->getValue ("lastActiveControl");
        word = settings->getValue ("lastActiveDeviceType");
    }

    // The saved control is either the name of one of the two stand-alone buttons or a page id,
    // which needs the serial and the family word to be of use.
    if (control == StandAloneMixerButton::buttonName)
    {
        const auto mixingWanted = hasEntryOfType (HardwareType::MixScreen)
                                  || (mixerStateControl != nullptr && mixerStateControl->isMixingForMicOrStudioOrHeadsetEnabled());
        // The button was on at the last exit, but the devices may have changed since; without a
        // mixing device, or with mixing not in use, the first entry opens instead.
        if (mixingWanted && mixingDevicePresent())
        {
            switchOn (*standAloneMixer);
            standAloneControlButtonPressed (standAloneMixer.get(), false);
        }
        else
        {
            openFirstAvailableControl();
        }
    }
    else if (control == StandAloneSettingsButton::buttonName)
    {
        switchOn (*standAloneSettings);
        standAloneControlButtonPressed (standAloneSettings.get(), false);
    }
    else if (serial.isNotEmpty() && control.isNotEmpty() && word.isNotEmpty())
    {
        const auto type = familyOfWord (word);
        // A remembered device that is not connected now has no entry, so the call returns false
        // and the first entry opens.
        if (type != HardwareType::None && ! selectButtonsAndPageForHW (type, serial, control))
            openFirstAvailableControl();
    }
    else
    {
        openFirstAvailableControl();
    }

    // Set last: from now on addEntry itself opens the first entry that arrives in an empty bar.
    firstHardwareCheckDone = true;
}

// Until the next firstHardwareCheckComplete, addEntry again adds a first entry without opening its
// page.
void MainButtonBar::resetFirstHardwareCheck()
{
    firstHardwareCheckDone = false;
}
