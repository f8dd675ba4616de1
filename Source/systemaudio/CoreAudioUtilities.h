#pragma once

// Stateless helpers over the audio HAL and the HAL output unit that the relays, meters, captures, the device hub, the
// routers and device discovery share. Main thread only; never called on an IO thread.

#include <AudioToolbox/AudioToolbox.h>
#include <CoreAudio/CoreAudio.h>

#include <cstdlib>
#include <memory>
#include <string>

/** Status of an allocation that failed. */
constexpr OSStatus kAudioUtilitiesOutOfMemory = -620;

struct AudioBufferListFree
{
    void operator() (AudioBufferList* list) const noexcept { std::free (list); }
};
/** A stream configuration read from a device; allocated with malloc, released with free. */
using OwnedAudioBufferList = std::unique_ptr<AudioBufferList, AudioBufferListFree>;

/** Reads kAudioDevicePropertyStreamConfiguration of the scope into a buffer of its own and, on
    success only, hands it to out (which releases what it held). */
OSStatus getAudioDeviceStreamConfiguration (AudioObjectID device, AudioObjectPropertyScope scope, OwnedAudioBufferList& out);

/** Channels of a stream configuration: the sum over its buffers. */
UInt32 channelCountOf (const AudioBufferList& configuration);

/** A CFString property (global scope, main element) as UTF-8; empty when it cannot be read. */
std::string getAudioObjectStringProperty (AudioObjectID object, AudioObjectPropertySelector selector);

std::string CFStringToCPPString (CFStringRef string);

/** kAudioHardwarePropertyTranslateUIDToDevice; a UID no device has gives kAudioObjectUnknown with
    success. */
OSStatus getAudioDeviceFromUID (CFStringRef uid, AudioObjectID* device);

/** A HAL output unit playing and recording on the device: output on (element 0), input on
    (element 1), then the device; stops at the first error. */
OSStatus configureAUHALAudioUnitForIOWithDevice (AudioUnit unit, AudioObjectID device);

/** The same for recording only: output off, input on, then the device. */
OSStatus configureAUHALAudioUnitForInputOnlyWithDevice (AudioUnit unit, AudioObjectID device);

/** Whether a device with this UID is present (listed or hidden). */
bool audioDeviceExists (const std::string& uid);

/** Creates the aggregate a description describes, or finds the one that already has its UID.
    The two listening-device relays are always made anew. Another existing aggregate is reused when
    it joins the described sub-devices, in order, and is rebuilt when it does not, so that a
    different device chosen for a relay is never silently ignored. */
OSStatus createAggregateDevice (CFDictionaryRef description, AudioObjectID& device);

/** Destroys the aggregate with this UID; nothing when there is none. */
void destroyAggregateDevice (CFStringRef uid);
