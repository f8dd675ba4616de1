// Description of a process tap: which processes and which device stream to tap, and how.
// A C++ object in place of the platform's Objective-C class, with the same properties.
#pragma once
#pragma GCC system_header

#include <CoreAudio/AudioHardwareBase.h>

#include <string>
#include <vector>

typedef long NSInteger;

typedef NSInteger CATapMuteBehavior;
enum
{
    CATapUnmuted = 0,
    CATapMuted = 1,
    CATapMutedWhenTapped = 2
};

class CATapDescription
{
public:
    /** Taps the mixed output of every process except the given ones, on one stream of a device. */
    CATapDescription (std::vector<AudioObjectID> processesToExclude, CFStringRef deviceUID, NSInteger stream);
    /** Taps the given processes, mixed down to stereo, on the default output device. */
    explicit CATapDescription (std::vector<AudioObjectID> processesToInclude);
    ~CATapDescription();

    CATapDescription (const CATapDescription&) = delete;
    CATapDescription& operator= (const CATapDescription&) = delete;

    CFStringRef name() const { return nameString; }
    void setName (CFStringRef newName);

    /** The tap's unique identifier; the tap object reports it as kAudioTapPropertyUID. */
    CFStringRef UUIDString() const { return uuidString; }

    std::vector<AudioObjectID> processes;
    bool isExclusive = false;
    bool isMono = false;
    bool isMixdown = false;
    bool isPrivate = false;
    CATapMuteBehavior muteBehavior = CATapUnmuted;
    CFStringRef deviceUID() const { return deviceUIDString; }
    NSInteger stream = 0;

    void setExclusive (bool value) { isExclusive = value; }
    void setPrivateTap (bool value) { isPrivate = value; }
    void setMuteBehavior (CATapMuteBehavior value) { muteBehavior = value; }

private:
    CFStringRef nameString = nullptr;
    CFStringRef uuidString = nullptr;
    CFStringRef deviceUIDString = nullptr;
};
