#pragma once

#include <string>

/** A receiver of audio-device notifications (a device came, went or changed). The device-list
    watcher posts a device going and coming, by its name, to the process's hub
    (AudioEndpointNotificationHub); the routers only accept a receiver. */
class AudioDeviceNotificationInterface
{
public:
    /** What happened to the device, with the codes receivers act on: a routed device going (0),
        a device coming (1); 2 and 4 are ignored by the routing coordinator. */
    enum class Notification : int
    {
        deviceRemoved = 0,
        deviceAdded = 1,
        deviceStateChanged,
        defaultDeviceChanged,
        propertyValueChanged
    };

    virtual ~AudioDeviceNotificationInterface() = default;
    virtual void OnAudioDeviceNotification (Notification notification, const std::wstring& deviceId) = 0;
};
