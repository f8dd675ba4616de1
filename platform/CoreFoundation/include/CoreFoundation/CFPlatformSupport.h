// Additions of this platform's CoreFoundation that the real one does not have: switches and
// counters for tests, and the printf-style formatter shared with the log stand-ins.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

/** When false, CFStringGetCStringPtr returns NULL for every string, so that callers' bounded-copy
    path (CFStringGetCString) runs. True at start. */
CF_EXPORT void OlvexCFSetCStringPtrAvailable (Boolean available);

/** Number of CF objects created and not yet freed (constants excluded). Tests compare it before
    and after to find leaks and over-releases. */
CF_EXPORT CFIndex OlvexCFGetLiveObjectCount (void);

/** Formats like printf, with the additions of the Apple log and string formats: "%@" prints a CF
    object (the text of a string, the description of anything else, "(null)" for NULL), and the
    privacy annotations "%{public}s", "%{private}s" are accepted and ignored. */
CF_EXPORT CFStringRef OlvexCFCreateStringWithCFormat (const char* format, va_list arguments);

/** An object of a CF type that another stand-in defines (the run loop and the event tap live with
    the event-tap stand-in, over the framework's message thread). CFRetain and CFRelease count it;
    the last release calls finalize with the payload. A permanent object is never freed and is not
    counted. CFGetTypeID gives typeID; CFEqual is identity. */
CF_EXPORT CFTypeRef OlvexCFCreateExternalObject (CFTypeID typeID, const char* className, void* payload,
                                                 void (*finalize) (void* payload), Boolean permanent);

/** The payload of an external object of that type; NULL for anything else. */
CF_EXPORT void* OlvexCFGetExternalPayload (CFTypeRef cf, CFTypeID typeID);

#ifdef __cplusplus
}
#endif
