#pragma once

// The Mix Screen's relay to the main listening device: the plug-in's four-channel personal-and-
// audience input and the listening device in one private aggregate, one HAL unit between them, and
// a channel map that picks the mix. Main thread only.

#include "common/MixerChannelTypes.h"

#include <AudioToolbox/AudioToolbox.h>

#include <memory>
#include <string>

/** The graph: one HAL unit passing the aggregate's input to its output. */
class MacMultiMixToListeningDeviceRelay
{
public:
    MacMultiMixToListeningDeviceRelay() = default;
    ~MacMultiMixToListeningDeviceRelay();
    MacMultiMixToListeningDeviceRelay (const MacMultiMixToListeningDeviceRelay&) = delete;
    MacMultiMixToListeningDeviceRelay& operator= (const MacMultiMixToListeningDeviceRelay&) = delete;

    /** Two of the device's (at least four) input channels to the two output channels; -50 when the
        input has fewer than four. */
    OSStatus configureAUHALStreamFormats();

private:
    friend class MacSwitchingRelayWrapper;
    AUGraph graph = nullptr;
    AudioUnit unit = nullptr;
};

class MacSwitchingRelayWrapper
{
public:
    MacSwitchingRelayWrapper() = default;
    ~MacSwitchingRelayWrapper();
    MacSwitchingRelayWrapper (const MacSwitchingRelayWrapper&) = delete;
    MacSwitchingRelayWrapper& operator= (const MacSwitchingRelayWrapper&) = delete;

    /** Plays the personal (1) or audience (2) mix on the device; other mixes change nothing. The
        relay is rebuilt when there is none, the device differs or force is set; otherwise only the
        running unit's channel map changes. */
    void switchInputAndOutput_ (mixerRecordingDevice mix, const std::string& listeningDeviceUID, bool force);
    /** Stops and drops the relay; the mix and the device are kept. */
    void destroy();

    bool hasRelay() const { return relay != nullptr; }
    mixerRecordingDevice getMix() const { return mix; }
    const std::string& getListeningDeviceUID() const { return listeningDeviceUID; }

private:
    void rebuild();

    mixerRecordingDevice mix = mixerRecordingDevice::None;
    std::string listeningDeviceUID;
    std::unique_ptr<MacMultiMixToListeningDeviceRelay> relay;
};
