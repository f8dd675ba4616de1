#pragma once

#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The main run loop only: here it is the framework's message thread, which runs the sources and
    timers added to it. Every mode is the common modes. */
typedef struct __CFRunLoop* CFRunLoopRef;
typedef struct __CFRunLoopSource* CFRunLoopSourceRef;
typedef struct __CFRunLoopTimer* CFRunLoopTimerRef;
typedef CFStringRef CFRunLoopMode;

extern const CFRunLoopMode kCFRunLoopDefaultMode;
extern const CFRunLoopMode kCFRunLoopCommonModes;

CFTypeID CFRunLoopGetTypeID (void);
CFTypeID CFRunLoopSourceGetTypeID (void);
CFTypeID CFRunLoopTimerGetTypeID (void);

/** The main run loop; never freed. */
CFRunLoopRef CFRunLoopGetMain (void);

void CFRunLoopAddSource (CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
void CFRunLoopRemoveSource (CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
Boolean CFRunLoopContainsSource (CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
void CFRunLoopSourceInvalidate (CFRunLoopSourceRef source);
Boolean CFRunLoopSourceIsValid (CFRunLoopSourceRef source);

typedef struct
{
    CFIndex version;
    void* info;
    const void* (*retain) (const void* info);
    void (*release) (const void* info);
    CFStringRef (*copyDescription) (const void* info);
} CFRunLoopTimerContext;

typedef void (*CFRunLoopTimerCallBack) (CFRunLoopTimerRef timer, void* info);

/** A timer first due at fireDate, then every interval seconds (once when the interval is 0 or
    less). It runs on the application's dispatch clock, so a test's manual clock moves it. */
CFRunLoopTimerRef CFRunLoopTimerCreate (CFAllocatorRef allocator, CFAbsoluteTime fireDate, CFTimeInterval interval,
                                        CFOptionFlags flags, CFIndex order, CFRunLoopTimerCallBack callout,
                                        CFRunLoopTimerContext* context);
void CFRunLoopAddTimer (CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode);
void CFRunLoopRemoveTimer (CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode);
Boolean CFRunLoopContainsTimer (CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode);
void CFRunLoopTimerInvalidate (CFRunLoopTimerRef timer);
Boolean CFRunLoopTimerIsValid (CFRunLoopTimerRef timer);

#ifdef __cplusplus
}
#endif
