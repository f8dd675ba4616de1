// The description of a process tap.
#include <CoreAudio/CATapDescription.h>

CATapDescription::CATapDescription (std::vector<AudioObjectID> processesToExclude, CFStringRef uid, NSInteger streamIndex)
    : processes (std::move (processesToExclude)), isExclusive (true), stream (streamIndex)
{
    auto uuid = CFUUIDCreate (kCFAllocatorDefault);
    uuidString = CFUUIDCreateString (kCFAllocatorDefault, uuid);
    CFRelease (uuid);
    // Retained here and released in the destructor, so the caller keeps its own reference.
    if (uid != nullptr)
        deviceUIDString = (CFStringRef) CFRetain (uid);
}

// Delegates for the UUID and sets the flags in the body, as a delegating constructor can have no
// other initialisers.
CATapDescription::CATapDescription (std::vector<AudioObjectID> processesToInclude)
    : CATapDescription (std::move (processesToInclude), nullptr, 0)
{
    isExclusive = false;
    isMixdown = true;
}

CATapDescription::~CATapDescription()
{
    for (auto s : { nameString, uuidString, deviceUIDString })
        if (s != nullptr)
            CFRelease (s);
}

void CATapDescription::setName (CFStringRef newName)
{
    // Retaining first matters when the new name is the string already held.
    if (newName != nullptr)
        CFRetain (newName);
    if (nameString != nullptr)
        CFRelease (nameString);
    nameString = newName;
}
