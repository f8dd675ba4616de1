#pragma once

#include "IAudioRouter.h"
#include "common/HardwareType.h"

#include <string>

/** The routes of a mixer page on this platform, as relays the device hub owns: an input device into
    a Mix Screen mixer input becomes a microphone relay into the plug-in device feeding that input
    (kept in the hub's list, removed when this router goes); the chat mix becomes the hub's chat-mic
    listening relay; the personal or audience mix moves the Mix Screen listening relay. Reports no
    underruns. Message thread. */
class CorvadineAudioRouter : public IAudioRouter
{
public:
    explicit CorvadineAudioRouter (HardwareType type);
    /** Removes this router's input route from the hub; the chat-mic relay stays. */
    ~CorvadineAudioRouter() override;

    int startRoutingAudioForMicDevice (juce::String deviceName) override;
    int startRoutingInputDeviceToMixerPlaybackDevice (juce::String inputDeviceName, juce::String mixerInputName) override;
    void stopRoutingAudio() override;
    juce::String startRoutingOutputMixToListeningDevice (mixerRecordingDevice mix, juce::String deviceName) override;
    void registerNotificationListenerInEnumerator (AudioDeviceNotificationInterface&) override;
    int routeAudioToLinkOutputChannel (juce::String inputDeviceName, juce::String linkOutputName) override;

    /** The relay UID of this router's input route; empty until it made one. */
    const std::string& getRouteUID() const { return routeUID; }

    /** The plug-in device that feeds a mixer input ("Mic", "Aux 1", "Aux 2", "Link Out" .. "Link 4
        Out"); empty for any other name. */
    static std::string targetDeviceForMixerInput (const juce::String& mixerInputName);
    /** The input device's UID: the display-name map's, else the plug-in input a name prefix
        stands for; empty when neither. */
    static std::string sourceDeviceForInput (const juce::String& inputDeviceName);

private:
    std::string routeUID;
    bool routingChatMic = false;
    const HardwareType hardwareType;
};
