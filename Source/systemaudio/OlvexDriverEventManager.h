#pragma once

#include "common/SeamDefaults.h"

// The application's end of the link to the plug-in: finds its control device by UID, sends it the
// mixer mode, keeps the system default output on the mode's System device (and gives the user's own
// device back when mixing is off), and follows audio-server restarts, device-list and default-output
// changes, the control device dying and the plug-in's rate changing. Every notification is handed to
// the main queue before it touches any state.

#include <CoreAudio/CoreAudio.h>

#include <atomic>
#include <memory>
#include <string>

/** Runs the microphone-mode notice check after a change to a mixer mode. The check lives in the
    shell, which this library does not link: the program installs it once at start. */
class IVoiceIsolationCheck
{
public:
    virtual ~IVoiceIsolationCheck() = default;
    virtual void checkVoiceIsolation() { OLVEX_SEAM_DEFAULT(); }

    /** The installed check; one that does nothing when none is. */
    static IVoiceIsolationCheck& installed();
    /** Installs a check that outlives every manager; null restores the silent one. */
    static void install (IVoiceIsolationCheck* check);
};

class OlvexDriverEventManager
{
public:
    /** The application's numbering of the plug-in's modes (the plug-in numbers them otherwise; only
        the names cross). */
    enum VirtualDeviceMode : int
    {
        off = 0,
        mix = 1,
        mic = 2,
        mixScreen = 3,
        studio = 4,
        studioUSB2 = 5
    };

    /** The name sent in 'ovmm' and the UID of the System device the mode makes the default output
        (null for off); null for a value outside the table. */
    static const char* modeName (VirtualDeviceMode mode);
    static const char* systemOutputUID (VirtualDeviceMode mode);

    /** Sends the mode. 0 on success; the write's status otherwise, and the mode is not recorded. */
    virtual int setVirtualDeviceMode (VirtualDeviceMode mode);
    virtual void recreateAudioObjects() = 0;
    virtual void deviceListChanged() = 0;
    /** Sends off: the plug-in hides its devices and the user's output comes back. */
    virtual ~OlvexDriverEventManager();

    void resetDefaultOutputDeviceIfNecessary();
    void saveNonOlvexDefaultOutput();
    void internalDeviceListChanged();

    static OSStatus listenerProc (AudioObjectID object, UInt32 count, const AudioObjectPropertyAddress* addresses, void* manager);

    AudioObjectID getControlDevice() const { return controlDevice.load(); }
    VirtualDeviceMode getCurrentMode() const { return currentMode; }

    /** A check of this manager's own in place of the installed one; null returns to that. */
    void setVoiceIsolationCheck (IVoiceIsolationCheck* check) { voiceIsolationCheck = check; }

protected:
    OlvexDriverEventManager();
    OlvexDriverEventManager (const OlvexDriverEventManager&) = delete;
    OlvexDriverEventManager& operator= (const OlvexDriverEventManager&) = delete;

    /** The base operation: 'ovmm', then the default output and the voice-isolation check. */
    int sendVirtualDeviceMode (VirtualDeviceMode mode);

    /** Registers listenerProc on the system object for every property. */
    OSStatus listenToSystemObject();

private:
    friend struct OlvexDeviceHubTestAccess;

    /** Queues fn on the main queue; it does not run once the manager is gone. */
    template <typename Fn>
    void onMainQueue (Fn fn);
    void controlDeviceLost();
    void defaultOutputChanged();
    void aggregateSampleRateChanged();

    std::string savedUserOutputUID;
    std::atomic<AudioObjectID> controlDevice { kAudioObjectUnknown }; // read by the notification thread
    VirtualDeviceMode currentMode = off;
    bool resendMode = false;

    IVoiceIsolationCheck* voiceIsolationCheck = nullptr; // null: the installed one
    bool listeningToSystem = false;
    AudioObjectID listenedControlDevice = kAudioObjectUnknown;
    std::shared_ptr<OlvexDriverEventManager*> self; // queued blocks reach the manager through it
};
