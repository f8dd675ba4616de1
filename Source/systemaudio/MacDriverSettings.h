#pragma once

// The per-device driver modes on this platform: no device is reconfigured; a family's mixer mode is
// the plug-in's mode for that family, and the device is recorded as the process's one current mixer
// (gCurrentMixerHardwareType, gCurrentMixerDeviceSN). Every request becomes a block on the main queue
// that asks the device hub to switch and, once it has, writes the record. The same unit keeps the
// four microphone-wrapper slots and the Studios' names and channel modes, from which it sends a
// Studio's wrapper and link states.
//
// The objects hold nothing but the shared device-handle record: make one wherever needed.

#include "DriverSettingsInterfaces.h"
#include "IMicWrapperSlots.h"
#include "IWrapperRelayHub.h"
#include "OlvexDriverEventManager.h"
#include "ThesyconDllAndDeviceHandleManagement.h"
#include "common/DriverProfileChanges.h"
#include "common/HardwareType.h"
#include "usb/RegistryCollaborators.h"

#include <memory>
#include <string>

class MacDriverSettings : public IMicSettingsInterface,
                          public IMixScreenDriverSettingsInterface,
                          public IMicStudioSettingsInterface,
                          public IHeadsetAndDongleSettingsInterface,
                          public IRegistrySystemAudioCollaborator,
                          public IStudioVirtualDevicesUpdater
{
public:
    /** A Studio's USB layout: one stereo pair (one link) or four. */
    enum StudioChannelMode : int
    {
        oneStereoPair = 1,
        fourStereoPairs = 2
    };

    explicit MacDriverSettings (std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles);
    ~MacDriverSettings() override = default;

    // Mixer setters queue the change and answer true; no-mixer setters switch the plug-in off and
    // clear the record whoever mixes. Any thread.
    bool setMicToMixerMode (const juce::String& serial) override;
    bool setMicToNoMixerMode (const juce::String& serial) override;
    bool isMicDriverSetToMixerMode (const juce::String& serial) override;

    /** Wait for the main queue, so never call them on it. The serial may be empty: the device-handle
        record's Mix Screen is meant. False without any serial, or when the calling thread is asked to
        exit before the main queue took the request. */
    bool setMixScreenToMixerMode (const juce::String& serial) override;
    bool setMixScreenToNoMixerMode (const juce::String& serial) override;
    bool isMixScreenDriverSetToMixerMode() override { return false; }

    bool setMicStudioToMixerModeOneStereoUsb (const juce::String& serial) override;
    bool setMicStudioToNoMixerModeOneStereoUsb (const juce::String& serial) override;
    bool setMicStudioToMixerModeFourStereoUsb (const juce::String& serial) override;
    bool setMicStudioToNoMixerModeFourStereoUsb (const juce::String& serial) override;
    bool isMicStudioSetToOneChannelStereoMode (const juce::String& serial) override;
    bool isMicStudioDriverSetToMixerMode (const juce::String& serial) override;

    bool setHeadsetToMixerMode (const juce::String& serial) override;
    bool setHeadsetToNoMixerMode (const juce::String& serial) override;
    bool isHeadsetDriverSetToMixerMode (const juce::String& serial) override;
    bool setDongleToMixerMode (const juce::String& serial) override;
    bool setDongleToNoMixerMode (const juce::String& serial) override;
    bool isDongleDriverSetToMixerMode (const juce::String& serial) override;

    /** Main queue: queues the Mix Screen's change; false (nothing queued) without a serial. */
    bool setMixScreenMixerMode (const juce::String& serial, bool mixer);

    /** Main queue, later: a newly listed Mix becomes the recorded mixer and the plug-in takes its
        mode, but only while no other device mixes (the plug-in has no Mix mode of its own: asking
        for it would take the plug-in from the device that clocks the mixer). */
    static void setMixToMixerModeWhileNoneMixes (const juce::String& serial);

    /** Main queue: a device left; switches the plug-in off when it was the recorded mixer. */
    static void DeviceDeparted (const juce::String& serial, HardwareType type);

    // The four microphone-wrapper slots ("MIC1" .. "MIC4"). Main queue.
    static void MicOrStudioMicArrived (const std::string& serial);
    static void MicOrStudioMicDeparted (const std::string& serial);
    static bool MicOrStudioMicSerialNumberToSlug (std::string serial, std::string& slug);

    /** Main queue: sends a Studio's enabled wrapper state and its USB1 link state; nothing for a
        Studio without a name or a slot. */
    static void UpdateStudioVirtualDevices (const std::string& serial);

    /** Main queue: the name a Studio's wrapper and links are shown under (the link managements). */
    static void setStudioName (const std::string& serial, const std::string& name);

    // The registry's view and the pages' view of the same operations.
    void deviceDeparted (const juce::String& serial, HardwareType type) override { DeviceDeparted (serial, type); }
    void setVirtualDeviceMode (VirtualDeviceMode mode) override;
    void updateStudioVirtualDevices (const juce::String& serial) override { UpdateStudioVirtualDevices (serial.toStdString()); }
    /** The slots as the wrapper-state helpers take them. */
    static IMicWrapperSlots& wrapperSlots();

    /** Where modes and wrapper states go: the process-wide device hub unless a test hands in its
        own (nullptr gives the hub back). Main queue. */
    static void useHubs (OlvexDriverEventManager* modes, IWrapperRelayHub* wrappers);
    static OlvexDriverEventManager& modeHub();
    static IWrapperRelayHub& wrapperHub();

private:
    friend struct MacDriverSettingsTestAccess;
    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles;
};

/** For tests: empties the slots, the Studio tables and the current-mixer record. Main queue. */
struct MacDriverSettingsTestAccess
{
    static void reset();
    /** Records the Studio's link channels as one stereo pair (true) or four. */
    static void setStudioOneStereoPair (const juce::String& serial, bool one);
    static const ThesyconDllAndDeviceHandleManagement* deviceHandles (const MacDriverSettings& s) { return s.deviceHandles.get(); }
};
