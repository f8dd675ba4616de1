// Process taps: the mixed output of a device read back as an input of an aggregate device.
#pragma once
#pragma GCC system_header

#include <CoreAudio/AudioHardware.h>
#include <CoreAudio/CATapDescription.h>

enum
{
    kAudioTapPropertyUID = 'tuid',
    kAudioTapPropertyDescription = 'tdsc',
    kAudioTapPropertyFormat = 'tfmt'
};

OSStatus AudioHardwareCreateProcessTap (CATapDescription* inDescription, AudioObjectID* outTapID);
OSStatus AudioHardwareDestroyProcessTap (AudioObjectID inTapID);
