#pragma once

#include "IAudioDeviceDiscovery.h"

#include <CoreAudio/CoreAudio.h>

#include <string>
#include <vector>

/** The playback and recording devices the user may see, from one scan of the HAL's device list per
    call. The maker's USB devices get fixed labels ("Microphone (OLVEX Mic)", ...); every label is
    entered in the shared display-name table, also for devices kept out of the lists, so that the
    plug-in's devices can be found by name later. Keeps no state: runs on whichever thread calls it
    (the message thread, or an availability checker's own thread). */
class MacAudioDeviceDiscovery : public IAudioDeviceDiscovery
{
public:
    /** The Studio's own link port (USB1) or its second-computer port (USB2). */
    enum StudioLinkWrapperType : int
    {
        USB1 = 0,
        USB2 = 1
    };

    std::vector<juce::String> getListOfRenderDevices() override;
    std::vector<juce::String> getListOfCaptureDevices() override;
    juce::String getDefaultRenderDeviceName() override;

    /** Appends the recording devices to inputs and the playback devices to outputs. The plug-in's
        virtual devices are left out unless includeAll (its second-port studio-link devices are
        always listed); the application's own aggregates ("_OLVEX..."), any other aggregate, the
        Mix Screen, the Studio's QUAD link port and devices whose streams cannot be read never are.
        A device list that cannot be read leaves both untouched. */
    static void getInputAndOutputAudioDevices (std::vector<juce::String>& inputs, std::vector<juce::String>& outputs, bool includeAll);

    /** The listed devices in the HAL's order; outputs untouched on failure. */
    static OSStatus getDevices (std::vector<AudioObjectID>& devices);

    /** The UID of link device linkIndex (0..3) of a link set on either port. */
    static void CreateStudioLinkWrapperDeviceUid (const std::string& linkSetCode, StudioLinkWrapperType type, int linkIndex,
                                                  std::string& uid);
};
