// The main run loop over the main dispatch queue: sources of event-tap ports and timers.

#include "Internal.h"

#include <dispatch/dispatch.h>
#include <dispatch/dispatch_testing.h>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace olvex::cg;

// Adapts CFRunLoop calls to event taps and libdispatch; only the main run loop has any effect, and
// the mode arguments are ignored. A source moves no events itself: adding it raises a count in its
// port's TapState, and taking it off lowers that count. A timer becomes a dispatch timer on the
// main queue, so its callout runs there. Invalidating either kind is final, while removing it
// leaves it fit to be added again.
const CFRunLoopMode kCFRunLoopDefaultMode = CFSTR ("kCFRunLoopDefaultMode");
const CFRunLoopMode kCFRunLoopCommonModes = CFSTR ("kCFRunLoopCommonModes");

namespace
{
struct Source
{
    // Holds a reference, taken at creation and dropped in finalizeSource.
    CFMachPortRef port = nullptr;
    bool valid = true;
    // True exactly while this source is counted in its tap's sourcesInMainLoop.
    bool inMainLoop = false;
};

struct Timer
{
    // Not retained: a timer holding its own object would never be finalized.
    CFRunLoopTimerRef self = nullptr;
    CFRunLoopTimerCallBack callout = nullptr;
    CFRunLoopTimerContext context {};
    CFAbsoluteTime fireDate = 0;
    // In seconds; zero or less makes the timer fire once.
    CFTimeInterval interval = 0;
    bool valid = true;
    dispatch_source_t source = nullptr;   // while on the main run loop
};

Source* sourceOf (CFRunLoopSourceRef s) { return payload<Source> (s, runLoopSourceType); }
Timer* timerOf (CFRunLoopTimerRef t) { return payload<Timer> (t, runLoopTimerType); }

// Returning early on an unchanged state keeps each source's share of the count at 0 or 1, however
// often it is added or removed. Two sources of one port, both added, make the count 2; removing
// one leaves 1.
void setInMainLoop (Source& source, bool in)
{
    if (source.inMainLoop == in)
        return;
    source.inMainLoop = in;
    if (auto tap = tapOf (source.port))
        tap->sourcesInMainLoop += in ? 1 : -1;
}

void finalizeSource (void* p)
{
    auto* source = static_cast<Source*> (p);
    // Must come before the port's release, because the tap is looked up through the port.
    setInMainLoop (*source, false);
    CFRelease (source->port);
    delete source;
}

/** Takes the timer off the run loop; the run loop's reference goes last. */
void unschedule (Timer& timer)
{
    if (timer.source == nullptr)
        return;
    // The field is cleared first, since the release at the end may destroy the timer; nothing may
    // touch it afterwards.
    auto* source = std::exchange (timer.source, nullptr);
    dispatch_source_cancel (source);
    dispatch_release (source);
    CFRelease (timer.self);
}

// Has no dispatch source to cancel: while scheduled, the run loop's reference keeps the timer from
// getting here.
void finalizeTimer (void* p)
{
    auto* timer = static_cast<Timer*> (p);
    if (timer->context.release != nullptr)
        timer->context.release (timer->context.info);
    delete timer;
}
} // namespace

CFAbsoluteTime CFAbsoluteTimeGetCurrent (void)
{
    // The calendar of the clock the timers run on: with the wall clock, real time passing between
    // reading a fire date and adding its timer would shorten a test's manual-clock wait.
    constexpr double secondsFrom1970To2001 = 978307200.0;
    return olvex::dispatch::calendarSeconds() - secondsFrom1970To2001;
}

CFTypeID CFRunLoopGetTypeID (void) { return runLoopType; }
CFTypeID CFRunLoopSourceGetTypeID (void) { return runLoopSourceType; }
CFTypeID CFRunLoopTimerGetTypeID (void) { return runLoopTimerType; }

CFRunLoopRef CFRunLoopGetMain (void)
{
    // Created once and returned each time, so callers can compare run loops by pointer.
    static const auto mainLoop = (CFRunLoopRef) OlvexCFCreateExternalObject (runLoopType, "CFRunLoop main", nullptr, nullptr, true);
    return mainLoop;
}

CFRunLoopSourceRef CFMachPortCreateRunLoopSource (CFAllocatorRef, CFMachPortRef port, CFIndex)
{
    if (port == nullptr || ! CFMachPortIsValid (port))
        return nullptr;
    auto* source = new Source { (CFMachPortRef) CFRetain (port) };
    return (CFRunLoopSourceRef) OlvexCFCreateExternalObject (runLoopSourceType, "CFRunLoopSource", source, finalizeSource, false);
}

void CFRunLoopAddSource (CFRunLoopRef rl, CFRunLoopSourceRef s, CFRunLoopMode)
{
    if (auto* source = sourceOf (s); source != nullptr && rl == CFRunLoopGetMain() && source->valid)
        setInMainLoop (*source, true);
}

void CFRunLoopRemoveSource (CFRunLoopRef rl, CFRunLoopSourceRef s, CFRunLoopMode)
{
    if (auto* source = sourceOf (s); source != nullptr && rl == CFRunLoopGetMain())
        setInMainLoop (*source, false);
}

Boolean CFRunLoopContainsSource (CFRunLoopRef rl, CFRunLoopSourceRef s, CFRunLoopMode)
{
    const auto* source = sourceOf (s);
    return source != nullptr && rl == CFRunLoopGetMain() && source->inMainLoop;
}

void CFRunLoopSourceInvalidate (CFRunLoopSourceRef s)
{
    if (auto* source = sourceOf (s))
    {
        source->valid = false;
        setInMainLoop (*source, false);
    }
}

Boolean CFRunLoopSourceIsValid (CFRunLoopSourceRef s)
{
    const auto* source = sourceOf (s);
    return source != nullptr && source->valid;
}

CFRunLoopTimerRef CFRunLoopTimerCreate (CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval, CFOptionFlags, CFIndex,
                                        CFRunLoopTimerCallBack callout, CFRunLoopTimerContext* context)
{
    auto* timer = new Timer;
    timer->callout = callout;
    timer->fireDate = fireDate;
    timer->interval = interval;
    if (context != nullptr)
    {
        timer->context = *context;
        // The pointer that retain returns replaces info, so the callout and the final release both
        // get the retained one.
        if (timer->context.retain != nullptr)
            timer->context.info = const_cast<void*> (timer->context.retain (timer->context.info));
    }
    timer->self = (CFRunLoopTimerRef) OlvexCFCreateExternalObject (runLoopTimerType, "CFRunLoopTimer", timer, finalizeTimer, false);
    return timer->self;
}

void CFRunLoopAddTimer (CFRunLoopRef rl, CFRunLoopTimerRef t, CFRunLoopMode)
{
    auto* timer = timerOf (t);
    // A timer already scheduled is left alone; a second dispatch source would overwrite the first
    // and take another reference.
    if (timer == nullptr || rl != CFRunLoopGetMain() || ! timer->valid || timer->source != nullptr)
        return;

    CFRetain (t);   // the run loop keeps its timers
    // Whole microseconds: a date near 8e8 s carries rounding of a tenth of one, which would put
    // the timer a millisecond late once the queue rounds its wait up.
    const auto delayUs = std::llround (std::max (0.0, timer->fireDate - CFAbsoluteTimeGetCurrent()) * 1.0e6);
    timer->source = dispatch_source_create (DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue());
    // A date 0.25 s ahead gives 250000 microseconds, passed as 250000000 ns; a past date gives 0
    // and fires at once. An interval of 0.5 repeats every 500000000 ns.
    dispatch_source_set_timer (timer->source, dispatch_time (DISPATCH_TIME_NOW, (int64_t) delayUs * (int64_t) NSEC_PER_USEC),
                               timer->interval > 0 ? (uint64_t) (timer->interval * NSEC_PER_SEC) : DISPATCH_TIME_FOREVER, 0);
    dispatch_source_set_event_handler (timer->source, [timer] {
        if (! timer->valid)
            return;
        // The callout may invalidate and release the timer; it stays alive until the callout is done.
        auto* self = (CFRunLoopTimerRef) CFRetain (timer->self);
        timer->callout (self, timer->context.info);
        // A one-shot timer stays valid during its callout and is invalidated after it; this does
        // nothing if the callout already did so.
        if (timer->interval <= 0)
            CFRunLoopTimerInvalidate (self);
        CFRelease (self);
    });
    // Dispatch sources start suspended, so the time and handler are in place before the first
    // firing.
    dispatch_resume (timer->source);
}

// The timer stays valid; adding it again works out the wait from the stored fire date.
void CFRunLoopRemoveTimer (CFRunLoopRef rl, CFRunLoopTimerRef t, CFRunLoopMode)
{
    if (auto* timer = timerOf (t); timer != nullptr && rl == CFRunLoopGetMain())
        unschedule (*timer);
}

Boolean CFRunLoopContainsTimer (CFRunLoopRef rl, CFRunLoopTimerRef t, CFRunLoopMode)
{
    const auto* timer = timerOf (t);
    return timer != nullptr && rl == CFRunLoopGetMain() && timer->source != nullptr;
}

void CFRunLoopTimerInvalidate (CFRunLoopTimerRef t)
{
    if (auto* timer = timerOf (t); timer != nullptr && timer->valid)
    {
        // Cleared before unscheduling, which may drop the last reference and delete the timer.
        timer->valid = false;
        unschedule (*timer);
    }
}

Boolean CFRunLoopTimerIsValid (CFRunLoopTimerRef t)
{
    const auto* timer = timerOf (t);
    return timer != nullptr && timer->valid;
}
