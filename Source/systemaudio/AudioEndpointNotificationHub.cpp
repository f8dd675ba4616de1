/*
 * Keeps a list of borrowed receiver pointers and passes each notification on to them
 * synchronously, on the thread that posted it. One lock covers the list and the delivery, so a
 * receiver must call removeReceiver before it is destroyed.
 */
#include "systemaudio/AudioEndpointNotificationHub.h"

#include <algorithm>

AudioEndpointNotificationHub& AudioEndpointNotificationHub::get()
{
    static auto* hub = new AudioEndpointNotificationHub();
    return *hub;
}

void AudioEndpointNotificationHub::addReceiver (AudioDeviceNotificationInterface* receiver)
{
    const juce::ScopedLock l (lock);
    if (receiver != nullptr && std::find (receivers.begin(), receivers.end(), receiver) == receivers.end())
        receivers.push_back (receiver);
}

void AudioEndpointNotificationHub::removeReceiver (AudioDeviceNotificationInterface* receiver)
{
    const juce::ScopedLock l (lock);
    if (auto it = std::find (receivers.begin(), receivers.end(), receiver); it != receivers.end())
        receivers.erase (it);
}

void AudioEndpointNotificationHub::OnAudioDeviceNotification (Notification notification, const std::wstring& deviceId)
{
    // Held through the whole loop, so removal from another thread waits until the delivery has
    // finished.
    const juce::ScopedLock l (lock);
    for (auto* r : receivers)
        r->OnAudioDeviceNotification (notification, deviceId);
}
