#pragma once

#include "systemaudio/AudioDeviceNotificationInterface.h"

#include <JuceHeader.h>

#include <CoreAudio/CoreAudio.h>

#include <memory>
#include <set>

/** Watches the system's device list and posts each device that goes (deviceRemoved) or comes
    (deviceAdded) to a receiver, by its name: by default the process's AudioEndpointNotificationHub.
    The audio system's notice is handed to the main queue before the list is read again. Made and
    destroyed on the message thread. */
class AudioDeviceListWatcher
{
public:
    /** Null: the process's hub. Not owned; it must outlive the watcher. */
    explicit AudioDeviceListWatcher (AudioDeviceNotificationInterface* receiver = nullptr);
    ~AudioDeviceListWatcher();

    /** Reads the list again and posts the differences; the audio system's notice calls it. */
    void deviceListChanged();

private:
    static OSStatus listenerProc (AudioObjectID, UInt32, const AudioObjectPropertyAddress*, void* watcher);
    static std::set<juce::String> currentDeviceNames();

    AudioDeviceNotificationInterface& receiver;
    std::set<juce::String> known;
    bool listening = false;
    std::shared_ptr<AudioDeviceListWatcher*> self;

    JUCE_DECLARE_NON_COPYABLE (AudioDeviceListWatcher)
};
