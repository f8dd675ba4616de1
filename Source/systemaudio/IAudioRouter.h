#pragma once

#include "AudioDeviceNotificationInterface.h"
#include "common/MixerChannelTypes.h"

#include <JuceHeader.h>

/** One audio route a mixer page makes: an input device into a mixer input, or a mix to the chosen
    listening device. Message thread. */
class IAudioRouter
{
public:
    /** Results of the input routes. */
    enum Status : int
    {
        routed = 0,              // the route exists (made now or already there)
        unknownMixerInput = 5,   // the mixer input name is none this router knows
        inputDeviceNotFound = 6, // the input device cannot be resolved
        noInputRoutes = 11       // the router does not make input routes
    };

    virtual ~IAudioRouter() = default;
    virtual int startRoutingAudioForMicDevice (juce::String deviceName) = 0;
    virtual int startRoutingInputDeviceToMixerPlaybackDevice (juce::String inputDeviceName, juce::String mixerInputName) = 0;
    virtual void stopRoutingAudio() = 0;
    /** The device name routed to, or empty when it names no device. */
    virtual juce::String startRoutingOutputMixToListeningDevice (mixerRecordingDevice mix, juce::String deviceName) = 0;
    virtual void registerNotificationListenerInEnumerator (AudioDeviceNotificationInterface&) {}
    virtual int getRenderSampleUnderruns() { return 0; }
    virtual juce::String getRoutedInputEndpointId() { return {}; }
    virtual bool isRouteHealthy() { return false; }
    virtual int routeAudioToLinkOutputChannel (juce::String inputDeviceName, juce::String linkOutputName) { return routed; }
};
