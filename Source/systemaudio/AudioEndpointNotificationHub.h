#pragma once

#include "systemaudio/AudioDeviceNotificationInterface.h"

#include <JuceHeader.h>

#include <vector>

/** The process-wide fan-out of audio-device notifications: whatever posts to it reaches every
    registered receiver, in registration order. Any thread; receivers are called under the hub's
    recursive lock, so one may register or leave on the same thread but not while it is being
    told. */
class AudioEndpointNotificationHub : public AudioDeviceNotificationInterface
{
public:
    /** Made on first use and never destroyed. */
    static AudioEndpointNotificationHub& get();

    /** Appends the receiver unless it is registered already. */
    void addReceiver (AudioDeviceNotificationInterface* receiver);
    /** Removes its first occurrence. */
    void removeReceiver (AudioDeviceNotificationInterface* receiver);

    void OnAudioDeviceNotification (Notification notification, const std::wstring& deviceId) override;

private:
    std::vector<AudioDeviceNotificationInterface*> receivers;
    juce::CriticalSection lock;
};
