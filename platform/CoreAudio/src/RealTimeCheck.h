// The state the real-time check hooks read: kept in plain C variables so that reading it from inside
// malloc or a mutex lock neither allocates nor locks.
#pragma once

extern "C" {
/** Depth of IO cycles on this thread; above 0 inside a cycle. */
extern __thread int casim_io_cycle_depth;
/** Non-zero while the check is switched on. */
extern volatile int casim_rt_check_enabled;
/** Counts one violation when the check is on and this thread is inside an IO cycle. */
void casim_rt_check_hit (void);
/** Defined by the hooks library; absent (weak, null) when the hooks are not linked. */
int casim_rt_check_hooks_present (void) __attribute__ ((weak));
}
