// For tests: running the main queue without waiting on real time, and moving its timers with a
// clock the test advances.
#pragma once

#include <dispatch/dispatch.h>

#include <memory>

namespace olvex::dispatch
{

/** Runs the main queue's waiting blocks on the calling (message) thread, including blocks that
    those blocks queue, until none is left. Returns how many ran. */
int drainMainQueue();

/** Number of blocks queued on the main queue and not yet run. */
int pendingMainQueueBlocks();

/** The time that dispatch_time, dispatch_after and timer sources follow. The built-in one is the
    system's monotonic clock with the framework's timers; a test hands in its manual clock. */
class TimeSource
{
public:
    /** A call that runs unless this object is destroyed first. */
    class PendingCall
    {
    public:
        virtual ~PendingCall() = default;
    };

    virtual ~TimeSource() = default;

    /** Monotonic milliseconds; only differences mean anything. */
    virtual uint64_t currentMs() = 0;

    /** Calendar time, seconds since 1970-01-01 UTC, moving with currentMs(). */
    virtual double calendarSeconds() = 0;

    /** Runs fn on the message thread once ms have passed on this source. */
    virtual std::unique_ptr<PendingCall> runAfter (int ms, std::function<void()> fn) = 0;
};

/** Makes later times and timers follow the source; nullptr restores the built-in one. The
    source must outlive its use; timers armed before the switch keep the source they were armed
    on. */
void setTimeSource (TimeSource* source);

/** The calendar time of the current source. The stand-ins' wall clocks (CFAbsoluteTimeGetCurrent)
    read it, so a fire date taken from them and a timer armed on the source agree in a test too. */
double calendarSeconds();

} // namespace olvex::dispatch
