#pragma once

#include <string>

/** A receiver of audio-device notifications (a device came, went or changed). Nothing in this
    platform's system audio posts them; the routers only accept a receiver. */
class AudioDeviceNotificationInterface
{
public:
    /** What happened to the device; the producer's own values, passed through unchanged. */
    enum class Notification : int
    {
        deviceAdded,
        deviceRemoved,
        deviceStateChanged,
        defaultDeviceChanged,
        propertyValueChanged
    };

    virtual ~AudioDeviceNotificationInterface() = default;
    virtual void OnAudioDeviceNotification (Notification notification, const std::wstring& deviceId) = 0;
};
