#pragma once

#include <CoreFoundation/CFRunLoop.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Here only the port an event tap hands out: its messages are the tap's events. */
typedef struct __CFMachPort* CFMachPortRef;

CFTypeID CFMachPortGetTypeID (void);
/** A source that delivers the port's messages on the run loop it is added to. */
CFRunLoopSourceRef CFMachPortCreateRunLoopSource (CFAllocatorRef allocator, CFMachPortRef port, CFIndex order);
void CFMachPortInvalidate (CFMachPortRef port);
Boolean CFMachPortIsValid (CFMachPortRef port);

#ifdef __cplusplus
}
#endif
