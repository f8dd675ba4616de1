/*
 * Keeps the plug-in's mode, the system's default output and the control device in step. Core Audio
 * notifications enter through listenerProc, which only sorts them and posts the work to the main
 * queue, where the handlers change the state. Sending a mode writes it to the control device and
 * then points the default output at that mode's device, or at the user's saved one when the mode
 * has none. When the control device is lost, the mode is kept and sent again once a device-list
 * change brings the device back; the derived class then rebuilds its audio objects.
 */
#include "OlvexDriverEventManager.h"

#include "CFSupport.h"
#include "CoreAudioUtilities.h"
#include "MacAppDeviceAssignments.h"

#include <OlvexMixScreenProtocol.h>
#include <dispatch/dispatch.h>
#include <os/log.h>

namespace proto = olvex::mixscreen;

namespace
{
constexpr AudioObjectPropertyAddress globalAddress (AudioObjectPropertySelector selector)
{
    return { selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
}

// Wildcards match every property of the system object, so one registration serves all three
// selectors that listenerProc handles. Adding and removing must use this same address.
constexpr AudioObjectPropertyAddress kEverything { kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard,
                                                   kAudioObjectPropertyElementWildcard };
constexpr auto kModeAddress = globalAddress (proto::kMixerModeProperty);
constexpr auto kRateAddress = globalAddress (proto::kAggregateSampleRateProperty);
constexpr auto kAliveAddress = globalAddress (kAudioDevicePropertyDeviceIsAlive);
constexpr auto kDefaultOutputAddress = globalAddress (kAudioHardwarePropertyDefaultOutputDevice);

struct ModeEntry
{
    const char* name;
    const char* systemOutput;
};
// Indexed directly by the VirtualDeviceMode value, so the rows must stay in the order of the enum.
// A null output means the mode has no device of its own and the user's saved output applies.
constexpr ModeEntry kModes[] = {
    { proto::kMixerModeOff, nullptr },
    { proto::kMixerModeMix, proto::kMixSystemOutUID },
    { proto::kMixerModeMic, proto::kSystemOutUID },
    { proto::kMixerModeMixScreen, proto::kSystemOutUID },
    { proto::kMixerModeStudio, proto::kSystemOutUID },
    { proto::kMixerModeStudioUSB2, proto::kStudioUSB2SystemOutUID },
};

// Tells the plug-in's own outputs from the user's choice. An output added to kModes must be added
// here too, or it would be saved as the user's device.
bool isPlugInSystemOutput (const std::string& uid)
{
    return uid == proto::kSystemOutUID || uid == proto::kMixSystemOutUID || uid == proto::kStudioUSB2SystemOutUID;
}

/** The default-output task waits this long before putting the mode's device back. */
constexpr int64_t kDefaultOutputResetDelayMs = 100;

std::atomic<IVoiceIsolationCheck*> installedVoiceIsolationCheck { nullptr };
} // namespace

// The pointer is borrowed, not owned. Since a mode change queues its check for later, an installed
// object has to stay alive until that block has run.
IVoiceIsolationCheck& IVoiceIsolationCheck::installed()
{
    static IVoiceIsolationCheck silent;
    auto* check = installedVoiceIsolationCheck.load();
    return check != nullptr ? *check : silent;
}

void IVoiceIsolationCheck::install (IVoiceIsolationCheck* check) { installedVoiceIsolationCheck.store (check); }

const char* OlvexDriverEventManager::modeName (VirtualDeviceMode mode)
{
    // The range test guards the array access; a mode outside it gives null, which
    // sendVirtualDeviceMode turns into kAudio_ParamError.
    return mode >= off && mode <= studioUSB2 ? kModes[mode].name : nullptr;
}

const char* OlvexDriverEventManager::systemOutputUID (VirtualDeviceMode mode)
{
    return mode >= off && mode <= studioUSB2 ? kModes[mode].systemOutput : nullptr;
}

// Queued blocks hold a weak reference to this shared pointer instead of a bare this, so they can
// find out that the manager has gone.
OlvexDriverEventManager::OlvexDriverEventManager() : self (std::make_shared<OlvexDriverEventManager*> (this))
{
}

OlvexDriverEventManager::~OlvexDriverEventManager()
{
    os_log (OS_LOG_DEFAULT, "OlvexDriverEventManager::~OlvexDriverEventManager");
    // Nothing may call into a manager that is gone, not even the default-output change below.
    *self = nullptr;
    // Removal works only with the same object, address, procedure and client pointer that were
    // used when adding.
    if (listeningToSystem)
        AudioObjectRemovePropertyListener (kAudioObjectSystemObject, &kEverything, &OlvexDriverEventManager::listenerProc, this);
    if (listenedControlDevice != kAudioObjectUnknown)
    {
        AudioObjectRemovePropertyListener (listenedControlDevice, &kRateAddress, &OlvexDriverEventManager::listenerProc, this);
        AudioObjectRemovePropertyListener (listenedControlDevice, &kAliveAddress, &OlvexDriverEventManager::listenerProc, this);
    }
    // With off accepted by the plug-in, this also puts the user's saved output back as the system
    // default.
    sendVirtualDeviceMode (off);
}

// Runs fn later on the main queue, or not at all if the manager is gone by then. Both tests are
// needed: lock() fails once the shared pointer is destroyed, and the inner null covers the time
// from the start of the destructor until then.
template <typename Fn>
void OlvexDriverEventManager::onMainQueue (Fn fn)
{
    std::weak_ptr<OlvexDriverEventManager*> weak = self;
    dispatch_async (dispatch_get_main_queue(),
                    [weak, fn]
                    {
                        if (auto alive = weak.lock(); alive != nullptr && *alive != nullptr)
                            fn (**alive);
                    });
}

OSStatus OlvexDriverEventManager::listenToSystemObject()
{
    const auto status = AudioObjectAddPropertyListener (kAudioObjectSystemObject, &kEverything, &OlvexDriverEventManager::listenerProc, this);
    listeningToSystem = status == noErr;
    return status;
}

int OlvexDriverEventManager::setVirtualDeviceMode (VirtualDeviceMode mode)
{
    return sendVirtualDeviceMode (mode);
}

// Order matters here: the write comes first, and only its success changes currentMode, from which
// the default output is then chosen. Without a control device the write goes to
// kAudioObjectUnknown and fails, so the previous mode remains the one to be sent again.
int OlvexDriverEventManager::sendVirtualDeviceMode (VirtualDeviceMode mode)
{
    const char* name = modeName (mode);
    if (name == nullptr)
        return kAudio_ParamError;
    auto text = olvex::cf::makeString (name);
    CFStringRef value = text.get();
    // The property's data is the string reference itself, hence the size of a pointer; text keeps
    // the string alive during the call.
    const auto status = AudioObjectSetPropertyData (controlDevice.load(), &kModeAddress, 0, nullptr, sizeof (value), &value);
    if (status != noErr)
    {
        // A mode the plug-in never got is not the current one.
        os_log (OS_LOG_DEFAULT, "failed to set virtual device mode: %x, %i", (unsigned) status, (int) mode);
        return status;
    }
    currentMode = mode;
    resetDefaultOutputDeviceIfNecessary();
    if (mode != off)
    {
        auto* check = voiceIsolationCheck != nullptr ? voiceIsolationCheck : &IVoiceIsolationCheck::installed();
        onMainQueue ([check] (OlvexDriverEventManager&) { check->checkVoiceIsolation(); });
    }
    return noErr;
}

void OlvexDriverEventManager::resetDefaultOutputDeviceIfNecessary()
{
    // Reads the mode when it runs, not when it was scheduled, so a mode change during the delay is
    // respected.
    const char* modeUID = systemOutputUID (currentMode);
    auto uid = olvex::cf::makeString (modeUID != nullptr ? std::string (modeUID) : savedUserOutputUID);
    os_log (OS_LOG_DEFAULT, "resetting default output device");
    AudioObjectID device = kAudioObjectUnknown;
    const auto status = getAudioDeviceFromUID (uid.get(), &device);
    if (status != noErr || device == kAudioObjectUnknown)
    {
        os_log (OS_LOG_DEFAULT, "failed to get system device: %x, %i", (unsigned) status, (int) device);
        return;
    }
    if (auto set = AudioObjectSetPropertyData (kAudioObjectSystemObject, &kDefaultOutputAddress, 0, nullptr, sizeof (device), &device);
        set != noErr)
        os_log (OS_LOG_DEFAULT, "failed to set default output device: %x", (unsigned) set);
}

void OlvexDriverEventManager::saveNonOlvexDefaultOutput()
{
    AudioObjectID device = kAudioObjectUnknown;
    UInt32 size = sizeof (device);
    if (auto status = AudioObjectGetPropertyData (kAudioObjectSystemObject, &kDefaultOutputAddress, 0, nullptr, &size, &device);
        status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "unable to get default output device %x", (unsigned) status);
        return;
    }
    const auto uid = getAudioObjectStringProperty (device, kAudioDevicePropertyDeviceUID);
    os_log (OS_LOG_DEFAULT, "new default output device UID %s", uid.c_str());
    // Example: the user listens on speakers and mix mode makes the plug-in's output the default.
    // That notification must not replace the saved speakers, or switching to off would select the
    // plug-in's device again.
    if (! isPlugInSystemOutput (uid))
        savedUserOutputUID = uid;
}

// While the control device is known, a list change is simply passed on. Otherwise each change is a
// new attempt to find the device, and a failed one just waits for the next change.
void OlvexDriverEventManager::internalDeviceListChanged()
{
    if (controlDevice.load() != kAudioObjectUnknown)
        return deviceListChanged();

    AudioObjectID device = kAudioObjectUnknown;
    auto uid = olvex::cf::makeString (proto::kControlDeviceUID);
    const auto status = getAudioDeviceFromUID (uid.get(), &device);
    if (status != noErr || device == kAudioObjectUnknown)
    {
        os_log (OS_LOG_DEFAULT, "failed to get control device: %x, %i", (unsigned) status, (int) device);
        return;
    }
    os_log (OS_LOG_DEFAULT, "got control device: %i", (int) device);
    controlDevice = device;

    // Kept apart from controlDevice, which is cleared on loss, so that the destructor still knows
    // where the listeners were added.
    listenedControlDevice = device;
    if (auto added = AudioObjectAddPropertyListener (device, &kRateAddress, &OlvexDriverEventManager::listenerProc, this); added != noErr)
        os_log (OS_LOG_DEFAULT, "could not add control device sr listener: %x", (unsigned) added);
    if (auto added = AudioObjectAddPropertyListener (device, &kAliveAddress, &OlvexDriverEventManager::listenerProc, this); added != noErr)
        os_log (OS_LOG_DEFAULT, "could not add control device livn listener: %x", (unsigned) added);

    // The mode goes first because the objects rebuilt next depend on the plug-in's devices for
    // that mode. The flag is cleared beforehand, so one loss leads to one resend.
    if (resendMode)
    {
        resendMode = false;
        sendVirtualDeviceMode (currentMode);
        recreateAudioObjects();
        // A plug-in that came back has forgotten the per-application routes and aliases.
        MacAppDeviceAssignmentSingletonBase::resendAllAfterControlDeviceReturned();
    }
}

// Leaves currentMode alone, as it is the value to send again. A restart and a dead device may both
// report the same loss; running this twice changes nothing more.
void OlvexDriverEventManager::controlDeviceLost()
{
    controlDevice = kAudioObjectUnknown;
    resendMode = true;
}

void OlvexDriverEventManager::defaultOutputChanged()
{
    os_log (OS_LOG_DEFAULT, "default output device changed");
    // Saved before the control device is checked, so the user's choice is followed even while the
    // plug-in is absent.
    saveNonOlvexDefaultOutput();
    if (controlDevice.load() == kAudioObjectUnknown)
        return;
    // Later, not by blocking the main queue: the system settles its own default first.
    std::weak_ptr<OlvexDriverEventManager*> weak = self;
    // 100 * 1000000 ns is 100 ms. If the user picks headphones in mix mode, they are saved now,
    // the mix output returns after the delay, and the headphones come back with off. In off mode
    // the reset selects the headphones just saved.
    dispatch_after (dispatch_time (DISPATCH_TIME_NOW, kDefaultOutputResetDelayMs * 1000000), dispatch_get_main_queue(),
                    [weak]
                    {
                        if (auto alive = weak.lock(); alive != nullptr && *alive != nullptr)
                            (*alive)->resetDefaultOutputDeviceIfNecessary();
                    });
}

void OlvexDriverEventManager::aggregateSampleRateChanged()
{
    os_log (OS_LOG_DEFAULT, "aggregateSampleRateChanged!");
    CFStringRef rate = nullptr;
    UInt32 size = sizeof (rate);
    if (auto status = AudioObjectGetPropertyData (controlDevice.load(), &kRateAddress, 0, nullptr, &size, &rate); status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "aggregate sample rate fetch failed: %x", (unsigned) status);
        return;
    }
    // Core Audio hands the string over with a reference the caller must release; the owner does so
    // on every path from here.
    olvex::cf::Owned<CFStringRef> owned (rate);
    char text[16] = {};
    // The buffer holds 15 bytes and the terminator. A longer text fails to convert, and then
    // nothing is rebuilt. The text itself is only logged; the objects get no rate from here.
    if (rate != nullptr && CFStringGetCString (rate, text, sizeof (text), kCFStringEncodingUTF8))
    {
        os_log (OS_LOG_DEFAULT, "new aggregate sample rate: %s", text);
        recreateAudioObjects();
    }
}

// Core Audio may call this on a thread of its own, so it changes no state and reads controlDevice
// through its atomic. One call can carry several addresses, which is why each branch loops over
// all of them.
OSStatus OlvexDriverEventManager::listenerProc (AudioObjectID object, UInt32 count, const AudioObjectPropertyAddress* addresses, void* client)
{
    auto& manager = *static_cast<OlvexDriverEventManager*> (client);
    if (object == kAudioObjectSystemObject)
    {
        for (UInt32 i = 0; i < count; ++i)
            switch (addresses[i].mSelector)
            {
                case kAudioHardwarePropertyServiceRestarted:
                    os_log (OS_LOG_DEFAULT, "service restart!");
                    manager.onMainQueue ([] (OlvexDriverEventManager& m) { m.controlDeviceLost(); });
                    break;
                case kAudioHardwarePropertyDevices:
                    manager.onMainQueue ([] (OlvexDriverEventManager& m) { m.internalDeviceListChanged(); });
                    break;
                case kAudioHardwarePropertyDefaultOutputDevice:
                    manager.onMainQueue ([] (OlvexDriverEventManager& m) { m.defaultOutputChanged(); });
                    break;
                default:
                    break;
            }
    }
    else if (object != kAudioObjectUnknown && object == manager.controlDevice.load())
    {
        for (UInt32 i = 0; i < count; ++i)
        {
            if (addresses[i].mSelector == kAudioDevicePropertyDeviceIsAlive)
            {
                UInt32 alive = 0, size = sizeof (alive);
                // The notification says only that the property changed, so the value is read
                // again. A failed read counts as dead, since a vanished object can no longer
                // answer.
                if (AudioObjectGetPropertyData (object, &kAliveAddress, 0, nullptr, &size, &alive) != noErr || alive == 0)
                {
                    os_log (OS_LOG_DEFAULT, "Control device no longer alive, probable driver crash :(");
                    manager.onMainQueue ([] (OlvexDriverEventManager& m) { m.controlDeviceLost(); });
                }
            }
            else if (addresses[i].mSelector == proto::kAggregateSampleRateProperty)
                manager.onMainQueue ([] (OlvexDriverEventManager& m) { m.aggregateSampleRateChanged(); });
        }
    }
    return noErr;
}
