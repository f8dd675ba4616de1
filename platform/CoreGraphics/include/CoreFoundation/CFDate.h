#pragma once

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;

/** Seconds since 1 January 2001 00:00 UTC, on the calendar of the clock timers follow: the
    system's wall clock, or a test's manual clock. */
CFAbsoluteTime CFAbsoluteTimeGetCurrent (void);

#ifdef __cplusplus
}
#endif
