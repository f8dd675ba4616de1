#pragma once

#include "IAudioRouter.h"

/** The audience-mix output selector's router: it only plays the audience mix on a chosen device,
    through the hub's audience-mix listening relay. Message thread. */
class CorvadineAMRelayRouter : public IAudioRouter
{
public:
    int startRoutingAudioForMicDevice (juce::String) override { return noInputRoutes; }
    int startRoutingInputDeviceToMixerPlaybackDevice (juce::String, juce::String) override { return noInputRoutes; }
    void stopRoutingAudio() override;
    /** The mix is not used: always the audience mix. */
    juce::String startRoutingOutputMixToListeningDevice (mixerRecordingDevice mix, juce::String deviceName) override;
};
