/*
 * Turns the system's bare notice that the device list changed into one notification per device
 * name. The constructor takes a first snapshot, so devices already present are not announced; each
 * notice then queues a new read on the main queue, which is compared with the last snapshot and
 * replaces it.
 */
#include "systemaudio/AudioDeviceListWatcher.h"

#include "systemaudio/AudioEndpointNotificationHub.h"
#include "systemaudio/MacAudioDeviceDiscovery.h"

#include <dispatch/dispatch.h>

namespace
{
const AudioObjectPropertyAddress devicesAddress { kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
                                                  kAudioObjectPropertyElementMain };
}

AudioDeviceListWatcher::AudioDeviceListWatcher (AudioDeviceNotificationInterface* r)
    : receiver (r != nullptr ? *r : AudioEndpointNotificationHub::get()),
      known (currentDeviceNames()),
      self (std::make_shared<AudioDeviceListWatcher*> (this))
{
    listening = AudioObjectAddPropertyListener (kAudioObjectSystemObject, &devicesAddress, &listenerProc, this) == noErr;
}

AudioDeviceListWatcher::~AudioDeviceListWatcher()
{
    if (listening)
        AudioObjectRemovePropertyListener (kAudioObjectSystemObject, &devicesAddress, &listenerProc, this);
    *self = nullptr;
}

OSStatus AudioDeviceListWatcher::listenerProc (AudioObjectID, UInt32, const AudioObjectPropertyAddress*, void* watcher)
{
    // The block may run after the watcher is gone, so it carries a weak reference to the shared
    // cell instead of the watcher. The destructor nulls the cell, and the block checks both the
    // cell and its content.
    std::weak_ptr<AudioDeviceListWatcher*> weak = static_cast<AudioDeviceListWatcher*> (watcher)->self;
    dispatch_async (dispatch_get_main_queue(),
                    [weak] {
                        if (auto alive = weak.lock(); alive != nullptr && *alive != nullptr)
                            (*alive)->deviceListChanged();
                    });
    return noErr;
}

std::set<juce::String> AudioDeviceListWatcher::currentDeviceNames()
{
    std::vector<juce::String> inputs, outputs;
    MacAudioDeviceDiscovery::getInputAndOutputAudioDevices (inputs, outputs, true);
    // A set, so a device listed both as input and as output counts once.
    std::set<juce::String> names (inputs.begin(), inputs.end());
    names.insert (outputs.begin(), outputs.end());
    return names;
}

void AudioDeviceListWatcher::deviceListChanged()
{
    auto now = currentDeviceNames();
    // Removals go out before additions: if A gives way to B, receivers hear that A went, then that
    // B came.
    for (const auto& name : known)
        if (now.count (name) == 0)
            receiver.OnAudioDeviceNotification (AudioDeviceNotificationInterface::Notification::deviceRemoved, name.toWideCharPointer());
    for (const auto& name : now)
        if (known.count (name) == 0)
            receiver.OnAudioDeviceNotification (AudioDeviceNotificationInterface::Notification::deviceAdded, name.toWideCharPointer());
    known = std::move (now);
}
