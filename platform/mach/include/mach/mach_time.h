// Host time for this platform: a monotonic tick counter and the ratio that turns ticks into
// nanoseconds (ns = ticks * numer / denom). Real time by default; tests switch to a manual
// counter (<mach/host_time_control.h>). Both calls are lock-free, safe on real-time threads.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int kern_return_t;
#ifndef KERN_SUCCESS
#define KERN_SUCCESS 0
#endif
#ifndef KERN_INVALID_ARGUMENT
#define KERN_INVALID_ARGUMENT 4
#endif

struct mach_timebase_info
{
    uint32_t numer;
    uint32_t denom;
};
typedef struct mach_timebase_info* mach_timebase_info_t;
typedef struct mach_timebase_info mach_timebase_info_data_t;

uint64_t mach_absolute_time (void);
kern_return_t mach_timebase_info (mach_timebase_info_t info);

#ifdef __cplusplus
}
#endif
