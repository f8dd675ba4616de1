/*
 * Decides which connected device clocks the mixer and steers the driver towards it. A changed
 * device list restarts one settle timer; when that fires, timerCallback keeps the recorded choice
 * if it still makes sense, or else runs the hierarchy, and mode changes go into the queue. Once
 * the queue reports completion, the mixer control is rebuilt if the choice moved, listeners are
 * told, and enforceSingleMixerClockSource may queue corrections, which end in the same completion
 * call. Where one device must leave mixer mode and another enter it, the leaving request goes
 * first. The choice lives in members and is mirrored to the settings file.
 */
#include "MixerAndDriverManagement.h"

#include "CorvadineMixer.h"
#include "MacDriverSettings.h"
#include "MixPreviewEventManager.h"
#include "StudioMixerControl.h"
#include "common/SettingsFile.h"
#include "devices/MicParameterInterface.h"
#include "registry/CurrentMixingDevice.h"
#include "shell/LinkMixingAndMonitorManagement.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"

#include <algorithm>

using Code = DriverProfileChangeActionCodes::driverAction;

namespace
{
constexpr auto enabledKey = "micOrStudioMixingEnabledByUser";
// Holds mic, studio, mixScreen, headset or dongle. Any other text, such as the nd written by
// clearSavedMixerPreference, loads as no choice.
constexpr auto typeKey = "lastActiveHWTypeForMixing";
constexpr auto serialKey = "lastActiveMicOrStudioForMixingSN";

bool contains (const std::vector<juce::String>& list, const juce::String& serial)
{
    return std::find (list.begin(), list.end(), serial) != list.end();
}

/** Appends newly seen serials, then drops, from the back, those no longer listed. */
void updateConnectionOrder (std::vector<juce::String>& order, const std::vector<juce::String>& listed)
{
    // With order A, B and listed C, B, this appends C and the loop below drops A, leaving B, C. A
    // device that leaves and returns therefore goes to the back.
    for (auto& s : listed)
        if (! contains (order, s))
            order.push_back (s);
    // Walks down from the end so that an erase shifts only entries already checked. The index is
    // tested before it is decremented, so the unsigned value never wraps inside the body.
    for (auto i = order.size(); i-- > 0;)
        if (! contains (listed, order[i]))
            order.erase (order.begin() + (std::ptrdiff_t) i);
}

/** Keeps the plug-in's process-wide mixer mode, which a no-mixer request turns off whoever mixes. */
class DriverQueueAdapter final : public IMixingActionQueue
{
public:
    DriverQueueAdapter (std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles, juce::Component* parent,
                        IDriverProfileChangeActionQueueListener* listener)
        : queue (std::move (handles), parent, listener) {}
    void addActionToQueue (Code code, const juce::String& serial) override { queue.addActionToQueue (code, serial); }
    bool hasPendingActions() override { return queue.hasPendingActions(); }

private:
    DriverProfileChangeActionQueue queue;
};
} // namespace

// A Studio gets its own control, which is also registered with MixPreviewEventManager before it is
// handed out. Every other type, MixScreen included, gets a CorvadineMixer that is told the type.
std::shared_ptr<IMixerControl> AudioMixerFactory::getMixerControlForHW (const juce::String& serial, HardwareType type)
{
    if (type == HardwareType::Studio)
    {
        auto studio = std::make_shared<StudioMixerControl> (serial, deviceHandles);
        MixPreviewEventManager::getInstance().addListener (studio.get());
        return studio;
    }
    return std::make_shared<CorvadineMixer> (serial, type, deviceHandles);
}

// The factory member is declared before deviceHandles and so is initialised first, which is why it
// is built from the parameter and not from the member.
MixerAndDriverManagement::MixerAndDriverManagement (std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles, juce::Component* parent,
                                                    std::shared_ptr<LinkMixingAndMonitorManagement>* link,
                                                    std::unique_ptr<IMixingActionQueue> actionQueue, std::unique_ptr<AudioMixerFactory> mixerFactory)
    : factory (mixerFactory != nullptr ? std::move (mixerFactory) : std::make_unique<AudioMixerFactory> (handles)),
      deviceHandles (handles),
      dialogParent (parent),
      linkMixing (link)
{
    loadPreferencesForMixerEnableState();
    // Created in the body, when all members are initialised, because the default queue is given
    // this object as its listener.
    queue = actionQueue != nullptr ? std::move (actionQueue) : std::make_unique<DriverQueueAdapter> (deviceHandles, dialogParent, this);
}

MixerAndDriverManagement::~MixerAndDriverManagement()
{
    // Stopped first so that no settle tick runs while the parts it uses are being taken down.
    stopTimer();
    postponement = nullptr;
    if (missingDialog != nullptr)
        missingDialog->closeWindow();
    missingDialog.reset();
    // Released while the rest of the object is still whole, since the default queue holds this
    // manager as its listener.
    queue.reset();
}

// ---- modes ---------------------------------------------------------------------------------------

bool MixerAndDriverManagement::inMixerMode (HardwareType type, const juce::String& serial) const
{
    // Compares against one process-wide type and serial pair, so at most one device can be in
    // mixer mode at a time. The pair is read without a lock, hence the message thread check.
    JUCE_ASSERT_MESSAGE_THREAD
    return gCurrentMixerHardwareType == type && gCurrentMixerDeviceSN == serial;
}

// Asked again for each Studio request, so the queued action follows the stereo setting found at
// the time of queuing.
bool MixerAndDriverManagement::studioOneStereo (const juce::String& serial) const
{
    return MacDriverSettings (deviceHandles).isMicStudioSetToOneChannelStereoMode (serial);
}

// Does nothing without a device interface provider, or when the provider has no interface for this
// Studio, so callers need not check first.
void MixerAndDriverManagement::writeStudioRow (const juce::String& serial, unsigned value)
{
    if (devices == nullptr)
        return;
    if (auto studio = devices->getMicStudioParameterInterfaceForSN (serial))
        studio->setParameterU (MicAudioParameters (studioMixingRow), value);
}

// Queues the no-mixer action for one device. Only a Studio has a parameter row to clear, and its
// action depends on the one or four stereo setting. MixScreen, Mix and None queue nothing.
void MixerAndDriverManagement::switchOff (HardwareType type, const juce::String& serial, bool writeRow)
{
    switch (type)
    {
        case HardwareType::Mic: queue2 (Code::micToNoMixerMode, serial); break;
        case HardwareType::Studio:
            if (writeRow)
                writeStudioRow (serial, 0);
            queue2 (studioOneStereo (serial) ? Code::studioToNoMixerModeOneStereoUsb : Code::studioToNoMixerModeFourStereoUsb, serial);
            break;
        case HardwareType::Headset: queue2 (Code::headsetToNoMixerMode, serial); break;
        case HardwareType::Dongle: queue2 (Code::dongleToNoMixerMode, serial); break;
        default: break;
    }
}

// Skips Mics that are not in mixer mode, so repeated calls queue nothing new once the mode has
// changed. An empty keep spares none of them.
void MixerAndDriverManagement::switchOffMicsExcept (const juce::String& keep)
{
    for (auto& s : micSerials)
        if (s != keep && inMixerMode (HardwareType::Mic, s))
            switchOff (HardwareType::Mic, s);
}

// With writeRow set, a Studio that is switched off also gets 0 in its mixing row; otherwise only
// the driver request is queued.
void MixerAndDriverManagement::switchOffStudiosExcept (const juce::String& keep, bool writeRow)
{
    for (auto& s : studioSerials)
        if (s != keep && inMixerMode (HardwareType::Studio, s))
            switchOff (HardwareType::Studio, s, writeRow);
}

void MixerAndDriverManagement::switchOffHeadsetsExcept (const juce::String& keep)
{
    for (auto& s : headsetSerials)
        if (s != keep && inMixerMode (HardwareType::Headset, s))
            switchOff (HardwareType::Headset, s);
}

void MixerAndDriverManagement::switchOffDonglesExcept (const juce::String& keep)
{
    for (auto& [s, headset] : dongles)
        if (s != keep && inMixerMode (HardwareType::Dongle, s))
            switchOff (HardwareType::Dongle, s);
}

void MixerAndDriverManagement::queueStudioMixer (const juce::String& serial)
{
    queue2 (studioOneStereo (serial) ? Code::studioToMixerModeOneStereoUsb : Code::studioToMixerModeFourStereoUsb, serial);
}

// ---- listeners and idle ----------------------------------------------------------------------------

void MixerAndDriverManagement::notifyUpdated()
{
    listeners.call ([] (Listener& l) { l.mixerClockSourceDeviceUpdated(); });
}

// With actions pending the update is left to allDriverProfileActionsComplete, which does the same
// two steps once the queue has finished.
void MixerAndDriverManagement::updateIfIdle()
{
    if (queue->hasPendingActions())
        return;
    updateActiveMixerIfNeeded();
    notifyUpdated();
}

bool MixerAndDriverManagement::postponed()
{
    return postponement != nullptr && postponement->shouldPostponeMixing();
}

// ---- registry lists --------------------------------------------------------------------------------

bool MixerAndDriverManagement::applyReconnectionRule (HardwareType family)
{
    // Called only for the family of the active choice. Connected means there is nothing to ask the
    // user; otherwise the result says whether the dialog took over, which makes listChanged stop
    // there.
    if (isActiveClockSourceConnected())
    {
        // Only a dialog still waiting for the device reports it: a kept one would report every change.
        if (missingDialog != nullptr && missingDialogShowing)
            missingDialog->showConnected();
        return false;
    }
    return showMissingActiveClockSourceDialog (family);
}

void MixerAndDriverManagement::listChanged (HardwareType family, PassReset reset)
{
    // Until the first hardware check the lists are only stored; firstHardwareCheckComplete then
    // acts on all of them together.
    if (! firstCheckDone)
        return;
    if (activeType == family)
    {
        // With the dialog up, the user's answer or the device's return decides what happens next,
        // so no settle tick is started here.
        if (applyReconnectionRule (family))
            return;
        // A connected active device implies that mixing is wanted. MixScreen is left out because
        // choosing it is recorded with mixing disabled.
        if (family != HardwareType::MixScreen && isActiveClockSourceConnected())
            mixingEnabled = true;
    }
    // A fresh change earns a new set of enforcement passes. With whenSettled, a timer that is
    // still running, the retry timer included, means this belongs to an ongoing burst, so the
    // count and an armed retry are kept.
    if (reset == PassReset::always || (reset == PassReset::whenSettled && ! isTimerRunning()))
    {
        enforcementPasses = 0;
        retryArmed = false;
    }
    // Every further change restarts the wait. Lists arriving at 0, 400 and 900 ms lead to one tick
    // at about 1900 ms.
    startTimer (settleMs);
}

// An empty serial means that the MixScreen has gone; any other serial names the one now connected.
void MixerAndDriverManagement::setNewConnectedMixScreen (const juce::String& serial)
{
    mixerChangedForUI = true;
    bool justRemoved = false;
    if (serial.isNotEmpty())
    {
        mixScreenSerial = serial;
        mixScreenPresent = true;
    }
    else
    {
        // Tested before the presence flag is cleared below. The control is dropped at once instead
        // of waiting for the settle tick.
        if (mixScreenPresent && activeType == HardwareType::MixScreen)
            activeMixer.reset();
        // Read before the serial is wiped: an empty report with no earlier MixScreen is not a
        // removal, and so may still reset the passes.
        justRemoved = mixScreenSerial.isNotEmpty();
        mixScreenPresent = false;
        mixScreenSerial = {};
    }
    listChanged (HardwareType::MixScreen, justRemoved ? PassReset::never : PassReset::whenSettled);
}

void MixerAndDriverManagement::setNewConnectedMicrophoneList (std::vector<juce::String> serials)
{
    // Mics that report themselves compliant are left out and can never be chosen here. A Mic
    // without an interface stays in, as does the whole list when no provider is set.
    if (devices != nullptr)
        std::erase_if (serials, [this] (const juce::String& s) {
            auto mic = devices->getMicParameterInterfaceForSN (s);
            return mic != nullptr && mic->isMicCompliant();
        });
    // Compared with the previous list before it is replaced. Going from two Mics to one leaves the
    // enforcement count as it is; an equal or longer list may reset it.
    const bool notShorter = serials.size() >= micSerials.size();
    micSerials = std::move (serials);
    listChanged (HardwareType::Mic, notShorter ? PassReset::whenSettled : PassReset::never);
}

void MixerAndDriverManagement::setNewConnectedMicStudioList (std::vector<juce::String> serials)
{
    studioSerials = std::move (serials);
    listChanged (HardwareType::Studio, PassReset::always);
}

void MixerAndDriverManagement::setNewConnectedHeadsetList (std::vector<juce::String> serials)
{
    headsetSerials = std::move (serials);
    updateConnectionOrder (headsetOrder, headsetSerials);
    listChanged (HardwareType::Headset, PassReset::always);
}

// Only the keys, the dongle serials, matter to the choice. The map sorts them by serial, so
// dongleOrder is what remembers which dongle came first.
void MixerAndDriverManagement::setNewConnectedDongleList (std::map<juce::String, juce::String> links)
{
    dongles = std::move (links);
    std::vector<juce::String> keys;
    for (auto& [dongle, headset] : dongles)
        keys.push_back (dongle);
    updateConnectionOrder (dongleOrder, keys);
    listChanged (HardwareType::Dongle, PassReset::always);
}

// ---- first check -----------------------------------------------------------------------------------

void MixerAndDriverManagement::firstHardwareCheckComplete()
{
    // Ignores repeated reports until resetFirstHardwareCheck opens the check again.
    if (firstCheckDone)
        return;
    firstCheckDone = true;
    // Read again so that the decision starts from what the settings hold now, not from what the
    // constructor found.
    loadPreferencesForMixerEnableState();
    // The saved choice wins only if it fits the connected devices; the hierarchy is the fallback.
    if (! applySavedMixerDriverSettings())
        applyLogicalMixingHierarchy();
    // Runs even with actions pending, so a mixer control exists before the driver has finished
    // switching.
    updateActiveMixerIfNeeded();
    notifyUpdated();
    enforcementPasses = 0;
    enforceSingleMixerClockSource();
}

// Makes list changes store-only again until the next check. The lists and the recorded choice
// stay, and any missing-device dialog is closed and released.
void MixerAndDriverManagement::resetFirstHardwareCheck()
{
    firstCheckDone = false;
    missingDialogShowing = false;
    mixerChangedForUI = true;
    if (missingDialog != nullptr)
    {
        missingDialog->closeWindow();
        missingDialog.reset();
    }
}

// Closes the loop: enforcement may queue more work, whose completion comes back here. The pass
// limit in enforceSingleMixerClockSource keeps two sides that undo each other from going on for
// ever.
void MixerAndDriverManagement::allDriverProfileActionsComplete()
{
    updateActiveMixerIfNeeded();
    notifyUpdated();
    enforceSingleMixerClockSource();
}

bool MixerAndDriverManagement::isMixingDevicePresent()
{
    return ! headsetSerials.empty() || ! studioSerials.empty() || ! micSerials.empty() || mixScreenPresent || ! dongles.empty();
}

void MixerAndDriverManagement::setGlideVolumesOnChange (bool glide)
{
    if (activeMixer != nullptr)
        activeMixer->setGlideVolumesOnChange (glide);
}

// ---- enable / disable ------------------------------------------------------------------------------

void MixerAndDriverManagement::enableMixingForMicOrStudioOrDongleOrHeadset()
{
    // The others are switched off before the chosen one is asked for: a no-mixer request turns
    // the plug-in off whoever mixes.
    if (! studioSerials.empty())
    {
        // The Studio ranks first, then Mic, Dongle and Headset. Each branch switches off only its
        // own and the lower families, because the higher ones are known to be empty there.
        const auto s = studioSerials.front();
        writeStudioRow (s, 1);
        switchOffStudiosExcept (s);
        switchOffMicsExcept ({});
        switchOffHeadsetsExcept ({});
        switchOffDonglesExcept ({});
        queueStudioMixer (s);
        recordActiveMixerClockSourceDevice (HardwareType::Studio, s);
    }
    else if (! micSerials.empty())
    {
        const auto s = micSerials.front();
        switchOffMicsExcept (s);
        switchOffHeadsetsExcept ({});
        switchOffDonglesExcept ({});
        queue2 (Code::micToMixerMode, s);
        recordActiveMixerClockSourceDevice (HardwareType::Mic, s);
    }
    else if (! dongles.empty())
    {
        // The dongle connected longest wins, not the one whose serial sorts first in the map.
        const auto s = firstConnectedDongleSN();
        switchOffDonglesExcept (s);
        switchOffHeadsetsExcept ({});
        queue2 (Code::dongleToMixerMode, s);
        recordActiveMixerClockSourceDevice (HardwareType::Dongle, s);
    }
    else if (! headsetSerials.empty())
    {
        // The front of the list is only a fallback. With connection order H1, H2 and the list H2,
        // H1, the loop picks H1.
        auto s = headsetSerials.front();
        for (auto& h : headsetOrder)
            if (contains (headsetSerials, h))
            {
                s = h;
                break;
            }
        switchOffHeadsetsExcept (s);
        queue2 (Code::headsetToMixerMode, s);
        recordActiveMixerClockSourceDevice (HardwareType::Headset, s);
    }
}

// A connected MixScreen takes over as the recorded choice. Without one, the saved choice is
// cleared as well, since recording None alone would leave it in place.
void MixerAndDriverManagement::disableMixingForMicAndStudioAndHeadsetAndDongle()
{
    if (mixScreenPresent)
        recordActiveMixerClockSourceDevice (HardwareType::MixScreen, mixScreenSerial);
    else
    {
        recordActiveMixerClockSourceDevice (HardwareType::None, {});
        clearSavedMixerPreference();
    }
    activeSerial = {};
    // The empty serial spares no device, so whichever one is in mixer mode gets its no-mixer
    // request. A Studio also has its mixing row set to 0.
    switchOffMicsExcept ({});
    switchOffStudiosExcept ({}, true);
    switchOffHeadsetsExcept ({});
    switchOffDonglesExcept ({});
    mixingEnabled = false;
    updateIfIdle();
}

// ---- saved choice ----------------------------------------------------------------------------------

void MixerAndDriverManagement::loadPreferencesForMixerEnableState()
{
    // An unknown or absent type wipes the stored serial before it is read back below, so
    // activeSerial cannot name a device without a type. The active and saved pairs start out
    // equal.
    SettingsFile settings;
    mixingEnabled = settings->getBoolValue (enabledKey, false);
    const auto name = settings->getValue (typeKey, {});
    auto type = HardwareType::None;
    if (name == "mic")
        type = HardwareType::Mic;
    else if (name == "studio")
        type = HardwareType::Studio;
    else if (name == "mixScreen")
        type = HardwareType::MixScreen;
    else if (name == "headset")
        type = HardwareType::Headset;
    else if (name == "dongle")
        type = HardwareType::Dongle;
    else
        settings->setValue (serialKey, juce::String());
    activeSerial = settings->getValue (serialKey, {});
    activeType = type;
    savedSerial = activeSerial;
    savedType = activeType;
}

// Sets the running choice and mirrors it to the settings. It also sets mixingEnabled, so callers
// that need another value must assign it afterwards.
void MixerAndDriverManagement::recordActiveMixerClockSourceDevice (HardwareType type, const juce::String& serial)
{
    activeType = type;
    activeSerial = serial;
    {
        SettingsFile settings;
        auto write = [&] (bool enabled, const char* name, const juce::String& s) {
            mixingEnabled = enabled;
            settings->setValue (enabledKey, enabled);
            settings->setValue (typeKey, name);
            settings->setValue (serialKey, s);
        };
        switch (type)
        {
            case HardwareType::Mic: write (true, "mic", serial); break;
            case HardwareType::Studio: write (true, "studio", serial); break;
            case HardwareType::Headset: write (true, "headset", serial); break;
            case HardwareType::Dongle: write (true, "dongle", serial); break;
            // A MixScreen is stored as not enabled, and always under its own current serial,
            // whatever serial the caller passed.
            case HardwareType::MixScreen: write (false, "mixScreen", mixScreenSerial); break;
            case HardwareType::None:
                // Type and serial stay in the settings, so switching to None does not forget the
                // device; clearSavedMixerPreference does that.
                mixingEnabled = false;
                settings->setValue (enabledKey, false);
                break;
            case HardwareType::Mix: break;
        }
    }
    // The saved pair keeps the last real choice when None is recorded, which lets the hierarchy
    // return to it later.
    if (type != HardwareType::None)
    {
        savedType = type;
        savedSerial = type == HardwareType::MixScreen ? mixScreenSerial : serial;
    }
}

// Forgets the device in memory and in the settings, but leaves the enabled flag and the running
// choice alone.
void MixerAndDriverManagement::clearSavedMixerPreference()
{
    savedType = HardwareType::None;
    savedSerial = {};
    SettingsFile settings;
    settings->setValue (typeKey, "nd");
    settings->setValue (serialKey, juce::String());
}

// ---- the choice ------------------------------------------------------------------------------------

MixerAndDriverManagement::ClockSourceDevice MixerAndDriverManagement::getActiveMixerClockSourceDevice()
{
    // activeSerial may be empty or out of date for a MixScreen, so its own serial is reported
    // instead.
    return { activeType, activeType == HardwareType::MixScreen ? mixScreenSerial : activeSerial };
}

bool MixerAndDriverManagement::isConnected (HardwareType type, const juce::String& serial) const
{
    switch (type)
    {
        case HardwareType::Mic: return contains (micSerials, serial);
        case HardwareType::Studio: return contains (studioSerials, serial);
        case HardwareType::Headset: return contains (headsetSerials, serial);
        case HardwareType::Dongle: return dongles.count (serial) > 0;
        // An unplugged MixScreen has an empty serial here, so a choice that still carries the old
        // serial counts as disconnected.
        case HardwareType::MixScreen: return mixScreenSerial == serial;
        case HardwareType::Mix:
        case HardwareType::None: break;
    }
    return false;
}

bool MixerAndDriverManagement::isActiveClockSourceConnected() const
{
    return isConnected (activeType, activeSerial);
}

// The longest connected dongle, or an empty string when there is none. The map's first key is used
// only if the order list has no match.
juce::String MixerAndDriverManagement::firstConnectedDongleSN() const
{
    for (auto& d : dongleOrder)
        if (dongles.count (d) > 0)
            return d;
    return dongles.empty() ? juce::String() : dongles.begin()->first;
}

// Checks the recorded choice against rank as well as presence. A connected Studio rules out every
// other type, and a connected Dongle rules out a Headset. A recorded Mic that is still plugged in
// therefore fails as soon as a Studio appears, and the hierarchy takes over.
bool MixerAndDriverManagement::doSavedMixerDriverSettingsMakeSense() const
{
    const bool noStudio = studioSerials.empty();
    switch (activeType)
    {
        case HardwareType::Mic: return noStudio && contains (micSerials, activeSerial);
        case HardwareType::MixScreen: return noStudio && mixScreenSerial.isNotEmpty() && mixScreenSerial == activeSerial;
        case HardwareType::Studio: return contains (studioSerials, activeSerial);
        case HardwareType::Headset: return noStudio && dongles.empty() && contains (headsetSerials, activeSerial);
        case HardwareType::Dongle: return noStudio && dongles.count (activeSerial) > 0;
        case HardwareType::Mix:
        case HardwareType::None: break;
    }
    return false;
}

// Queues the recorded device's mixer request unless it is already mixing, and returns false when
// the hierarchy should decide. The choice is not recorded again here; updateActiveMixerIfNeeded
// does that afterwards.
bool MixerAndDriverManagement::applySavedMixerDriverSettings()
{
    if (activeType == HardwareType::None || activeSerial.isEmpty() || ! doSavedMixerDriverSettingsMakeSense())
        return false;
    const auto s = activeSerial;
    switch (activeType)
    {
        case HardwareType::Mic:
            if (! contains (micSerials, s))
                return false;
            if (! inMixerMode (HardwareType::Mic, s))
                queue2 (Code::micToMixerMode, s);
            return true;
        case HardwareType::MixScreen:
            if (! mixScreenPresent)
                return false;
            queue2 (Code::mixScreenToMixerMode, s);
            return true;
        case HardwareType::Studio:
            if (! contains (studioSerials, s))
                return false;
            // Switched off first because a no-mixer request ends the plug-in's mixing for
            // everyone, which would undo a Studio request queued before it.
            switchOffMicsExcept ({});
            switchOffHeadsetsExcept ({});
            switchOffDonglesExcept ({});
            if (! inMixerMode (HardwareType::Studio, s))
                queueStudioMixer (s);
            return true;
        case HardwareType::Headset:
            if (! contains (headsetSerials, s))
                return false;
            if (! inMixerMode (HardwareType::Headset, s))
                queue2 (Code::headsetToMixerMode, s);
            return true;
        case HardwareType::Dongle:
            if (dongles.count (s) == 0)
                return false;
            if (! inMixerMode (HardwareType::Dongle, s))
                queue2 (Code::dongleToMixerMode, s);
            return true;
        case HardwareType::Mix:
        case HardwareType::None: break;
    }
    return false;
}

// Picks a device when the recorded choice does not fit: a Studio first, then the MixScreen unless
// another device is already mixing, then the remaining types. Without mixing enabled and without a
// MixScreen, everything is switched off.
void MixerAndDriverManagement::applyLogicalMixingHierarchy()
{
    if (! mixingEnabled && ! mixScreenPresent)
    {
        switchOffMicsExcept ({});
        switchOffStudiosExcept ({});
        switchOffHeadsetsExcept ({});
        switchOffDonglesExcept ({});
        recordActiveMixerClockSourceDevice (HardwareType::None, {});
        // A saved MixScreen survives being unplugged with mixing off; other saved types are
        // forgotten.
        if (savedType != HardwareType::MixScreen)
            clearSavedMixerPreference();
        return;
    }

    if (! studioSerials.empty())
    {
        // Any Studio beats the other types, but a Studio that is already the choice stays ahead of
        // the first in the list. With S1, S2 listed and S2 active, S2 is kept.
        auto s = studioSerials.front();
        if (activeType == HardwareType::Studio && contains (studioSerials, activeSerial))
            s = activeSerial;
        switchOffMicsExcept ({});
        switchOffHeadsetsExcept ({});
        switchOffDonglesExcept ({});
        switchOffStudiosExcept (s);
        if (! inMixerMode (HardwareType::Studio, s))
            queueStudioMixer (s);
        recordActiveMixerClockSourceDevice (HardwareType::Studio, s);
        return;
    }

    // A device already mixing: Mics in list order, then Dongles, then Headsets in connection order.
    auto recordOneInMixerMode = [this] {
        // Records the first match and reports true through the comma expression. Nothing is
        // queued, because the device is already in the wanted mode.
        for (auto& m : micSerials)
            if (inMixerMode (HardwareType::Mic, m))
                return recordActiveMixerClockSourceDevice (HardwareType::Mic, m), true;
        for (auto& d : dongleOrder)
            if (dongles.count (d) > 0 && inMixerMode (HardwareType::Dongle, d))
                return recordActiveMixerClockSourceDevice (HardwareType::Dongle, d), true;
        for (auto& h : headsetOrder)
            if (contains (headsetSerials, h) && inMixerMode (HardwareType::Headset, h))
                return recordActiveMixerClockSourceDevice (HardwareType::Headset, h), true;
        return false;
    };

    if (mixScreenPresent)
    {
        // A device already in mixer mode is adopted in preference to the MixScreen, which is asked
        // for only when none is found.
        if (! recordOneInMixerMode())
        {
            queue2 (Code::mixScreenToMixerMode, mixScreenSerial);
            recordActiveMixerClockSourceDevice (HardwareType::MixScreen, mixScreenSerial);
        }
        return;
    }

    auto mixerFor = [this] (HardwareType type, Code code, const juce::String& s) {
        if (! inMixerMode (type, s))
            queue2 (code, s);
        recordActiveMixerClockSourceDevice (type, s);
    };

    // From here neither a Studio nor a MixScreen is connected. The order is active Mic, active
    // Dongle, any Dongle when Headsets are present too, active Headset, a device already mixing,
    // then the saved device. The already-mixing test needs an idle queue, since pending actions
    // could still change the mode it reads.
    if (activeType == HardwareType::Mic && isActiveClockSourceConnected())
    {
        const auto s = activeSerial;
        // Requested even if this Mic is already in mixer mode, unlike the devices handled through
        // mixerFor.
        queue2 (Code::micToMixerMode, s);
        recordActiveMixerClockSourceDevice (HardwareType::Mic, s);
    }
    else if (activeType == HardwareType::Dongle && isActiveClockSourceConnected())
        mixerFor (HardwareType::Dongle, Code::dongleToMixerMode, juce::String (activeSerial));
    else if (! headsetSerials.empty() && ! dongles.empty())
    {
        // A Dongle outranks a Headset when both are connected, even if the Headset was the active
        // choice.
        const auto d = firstConnectedDongleSN();
        switchOffHeadsetsExcept ({});
        mixerFor (HardwareType::Dongle, Code::dongleToMixerMode, d);
    }
    else if (activeType == HardwareType::Headset && isActiveClockSourceConnected())
        mixerFor (HardwareType::Headset, Code::headsetToMixerMode, juce::String (activeSerial));
    else if (! queue->hasPendingActions() && recordOneInMixerMode())
    {
    }
    else if (savedType == HardwareType::Dongle && savedSerial.isNotEmpty() && dongles.count (savedSerial) > 0)
        mixerFor (HardwareType::Dongle, Code::dongleToMixerMode, juce::String (savedSerial));
    else if (savedType == HardwareType::Headset && savedSerial.isNotEmpty() && contains (headsetSerials, savedSerial))
        mixerFor (HardwareType::Headset, Code::headsetToMixerMode, juce::String (savedSerial));
    else if (savedType == HardwareType::Mic && savedSerial.isNotEmpty() && contains (micSerials, savedSerial))
        mixerFor (HardwareType::Mic, Code::micToMixerMode, juce::String (savedSerial));
    else
    {
        // Devices are present and mixing is wanted, yet none could be picked. The first time only
        // arms a retry after 3000 ms, leaving time for the expected device to appear; the next
        // pass then takes the best device present.
        if (mixingEnabled && isMixingDevicePresent())
        {
            if (retryArmed)
            {
                retryArmed = false;
                enableMixingForMicOrStudioOrDongleOrHeadset();
                return;
            }
            retryArmed = true;
            startTimer (retryMs);
        }
        // Clears only the running choice. The settings and the saved pair are untouched, so a
        // later pass can still find the saved device.
        activeType = HardwareType::None;
        activeSerial = {};
    }
}

// Switches off every device but the chosen one, then asks for the chosen one again if it is not in
// mixer mode.
void MixerAndDriverManagement::enforceSingleMixerClockSource()
{
    // Passes run at counts 0 to 3, so after four that left work in the queue a fifth call returns
    // at once, until the count is reset.
    if (queue->hasPendingActions() || enforcementPasses > 3)
        return;

    auto keptType = HardwareType::None;
    juce::String kept;
    // A MixScreen is kept regardless of mixingEnabled, which is false while it is the choice. For
    // other types a disabled state leaves nothing to keep, so all of them are switched off.
    if (activeType == HardwareType::MixScreen)
        keptType = activeType, kept = mixScreenSerial;
    else if (mixingEnabled)
        keptType = activeType, kept = activeSerial;

    // The chosen serial spares a device only in its own family; the other families get an empty
    // serial and are switched off entirely.
    switchOffMicsExcept (keptType == HardwareType::Mic ? kept : juce::String());
    switchOffStudiosExcept (keptType == HardwareType::Studio ? kept : juce::String());
    switchOffDonglesExcept (keptType == HardwareType::Dongle ? kept : juce::String());
    switchOffHeadsetsExcept (keptType == HardwareType::Headset ? kept : juce::String());

    // A kept device can have lost its mode (it left, or a no-mixer request turned the plug-in off)
    // without anyone asking again.
    if (keptType != HardwareType::None && kept.isNotEmpty() && isConnected (keptType, kept) && ! inMixerMode (keptType, kept)
        && ! queue->hasPendingActions())
    {
        // Reached only when the calls above left the queue idle. If something had to be switched
        // off, this request waits for the next pass, after those actions complete.
        switch (keptType)
        {
            case HardwareType::Mic: queue2 (Code::micToMixerMode, kept); break;
            case HardwareType::Studio: queueStudioMixer (kept); break;
            case HardwareType::Headset: queue2 (Code::headsetToMixerMode, kept); break;
            case HardwareType::Dongle: queue2 (Code::dongleToMixerMode, kept); break;
            case HardwareType::MixScreen: queue2 (Code::mixScreenToMixerMode, kept); break;
            case HardwareType::Mix:
            case HardwareType::None: break;
        }
    }

    // Only passes that leave work behind count; a settled state costs nothing.
    if (queue->hasPendingActions())
        ++enforcementPasses;
}

// Accepts only a Mic in the current list; other types and unknown serials are ignored.
void MixerAndDriverManagement::setThisDeviceAsActiveMixerClockSource (HardwareType type, const juce::String& serial)
{
    if (type != HardwareType::Mic || ! contains (micSerials, serial))
        return;
    // Applied directly through the driver settings, not through the queue, so the mixer update
    // below follows at once instead of waiting for a completion report.
    MacDriverSettings settings (deviceHandles);
    // The others first: a no-mixer request turns the plug-in off whoever mixes.
    for (auto& m : micSerials)
        if (m != serial && inMixerMode (HardwareType::Mic, m))
            settings.setMicToNoMixerMode (m);
    if (! inMixerMode (HardwareType::Mic, serial))
        settings.setMicToMixerMode (serial);
    recordActiveMixerClockSourceDevice (HardwareType::Mic, serial);
    updateActiveMixerIfNeeded();
    notifyUpdated();
}

// Brings the mixer control in line with the recorded choice. It is built anew only when the type,
// or for types other than MixScreen the serial, has changed.
void MixerAndDriverManagement::updateActiveMixerIfNeeded()
{
    if (activeType == HardwareType::None)
    {
        if (activeMixer != nullptr)
        {
            mixerChangedForUI = true;
            activeMixer.reset();
        }
        return;
    }
    if (activeMixer != nullptr && activeMixer->getHardwareType() == activeType
        && (activeType == HardwareType::MixScreen || activeSerial == mixerMadeForSerial))
    {
        // The choice is recorded even when the control stays, which also sets mixingEnabled again
        // to match the type.
        recordActiveMixerClockSourceDevice (activeType, juce::String (activeSerial));
        return;
    }
    mixerChangedForUI = true;
    // Remembered here so that the next call can tell a change of device within the same type, such
    // as one Mic replaced by another.
    mixerMadeForSerial = activeSerial;
    const bool hadMixer = activeMixer != nullptr;
    activeMixer = factory->getMixerControlForHW (activeSerial, activeType);
    if (activeType == HardwareType::Studio && activeMixer != nullptr)
    {
        // The pointer and the object it leads to may each be missing. The Studio's serial is set
        // on the link management before the mixer receives it.
        if (linkMixing != nullptr && *linkMixing != nullptr)
        {
            (*linkMixing)->setStudioSerialNumber (activeSerial);
            activeMixer->setLinkMixingManagement (*linkMixing);
        }
        // Written only when there was no control before; replacing an existing one leaves the row
        // alone.
        if (! hadMixer)
            writeStudioRow (activeSerial, 1);
    }
    recordActiveMixerClockSourceDevice (activeType, juce::String (activeSerial));
}

// ---- settle tick -----------------------------------------------------------------------------------

void MixerAndDriverManagement::timerCallback()
{
    // Makes the timer one-shot: each path that needs another tick starts it again itself.
    stopTimer();
    if (suspended)
        return;
    // Nothing is decided while mixing is postponed or the user is being asked. The tick repeats
    // every 1000 ms until both have passed.
    if (postponed() || missingDialogShowing)
    {
        startTimer (settleMs);
        return;
    }
    if (doSavedMixerDriverSettingsMakeSense())
    {
        // The choice still fits, so only the other families are switched off here. Surplus devices
        // of the same family are left to enforceSingleMixerClockSource below.
        if (activeType != HardwareType::Mic)
            switchOffMicsExcept ({});
        if (activeType != HardwareType::Headset)
            switchOffHeadsetsExcept ({});
        if (activeType != HardwareType::Dongle)
            switchOffDonglesExcept ({});
        if (activeType != HardwareType::Studio)
            switchOffStudiosExcept ({}, true);
        updateIfIdle();
    }
    else
    {
        applyLogicalMixingHierarchy();
        updateIfIdle();
    }
    // Returns at once if the steps above left actions pending; allDriverProfileActionsComplete
    // calls it again when they are done.
    enforceSingleMixerClockSource();
}

// ---- missing device --------------------------------------------------------------------------------

bool MixerAndDriverManagement::showMissingActiveClockSourceDialog (HardwareType type)
{
    // False lets listChanged carry on to the settle timer as if no device were missing.
    if (suspended || postponed())
        return false;
    // Set before the listeners are called and the window exists. From here timerCallback only
    // waits.
    missingDialogShowing = true;
    listeners.call ([] (Listener& l) { l.mixerDeviceRemoved(); });
    if (missingDialog != nullptr)
        missingDialog->closeWindow();

    missingDialog = std::make_shared<MissingClockSourceDialogComponent> (
        type, this, dialogParent != nullptr ? &dialogParent->getLookAndFeel() : nullptr);

    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // Without a display no window is made, but the flag stays set and the result is true, so the
    // choice still waits for the device.
    if (display == nullptr)
        return true;
    const int w = display->totalArea.getWidth(), h = display->totalArea.getHeight();
    // Twice as wide as high: on a display 1080 pixels high this gives 540 by 270.
    missingDialog->setSize (2 * (h / 4), h / 4);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Mixer Device Missing";
    options.dialogBackgroundColour = juce::Colour (0xff272629);
    // The component belongs to missingDialog, so it outlives the window and can still be told that
    // the device is back.
    options.content.setNonOwned (missingDialog.get());
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    // Made always on top before it turns modal: changing that on a shown window renews its peer,
    // which would end its modal state at once.
    auto* window = options.create();
    window->setAlwaysOnTop (true);
    // Centres the content's size. On 1920 by 1080 the corner is at 960 - 270 = 690 and 540 - 135 =
    // 405.
    window->setBounds (w / 2 - h / 4, h / 2 - h / 8, window->getWidth(), window->getHeight());
    window->setTitleBarButtonsRequired (0, false);
    // The last argument makes JUCE delete the window when it is dismissed, so no pointer to it is
    // kept.
    window->enterModalState (true, nullptr, true);
    return true;
}

void MixerAndDriverManagement::clockSourceNotBeingReconnected()
{
    // Cleared first so that settle ticks can decide again.
    missingDialogShowing = false;
    recordActiveMixerClockSourceDevice (HardwareType::None, {});
    clearSavedMixerPreference();
    // Recording None has just turned mixing off, which would make the hierarchy switch everything
    // off. With a Studio connected it is turned back on so that the Studio is chosen.
    if (! studioSerials.empty())
        mixingEnabled = true;
    applyLogicalMixingHierarchy();
    updateIfIdle();
    // The dialog reported from its own button: release it once that call is over.
    juce::MessageManager::callAsync ([dialog = std::move (missingDialog)] {});
    // Reported only if the hierarchy found no replacement, and after the mixer state has been
    // updated.
    if (activeType == HardwareType::None)
        listeners.call ([] (Listener& l) { l.proceedWithoutMixing(); });
}

// Lets the settle tick go on. The dialog object is kept, so missingDialogShowing, not the pointer,
// tells whether a dialog is still waiting.
void MixerAndDriverManagement::clockSourceDeviceReconnected()
{
    missingDialogShowing = false;
    listeners.call ([] (Listener& l) { l.mixerDeviceReconnected(); });
}

// Changes neither missingDialogShowing nor the ownership of the component itself;
// resetFirstHardwareCheck clears both.
void MixerAndDriverManagement::closeMissingDeviceDialog()
{
    if (missingDialog != nullptr)
        missingDialog->closeWindow();
}
