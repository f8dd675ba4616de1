// The main queue is a FIFO of blocks, each announced to the JUCE message loop with one callAsync;
// whoever runs first (the message loop or a test draining the queue) takes the oldest block, so
// blocks run in the order they were queued. Timers and dispatch_after wait on the time source:
// the system's monotonic clock, or the clock a test installs.

#include <dispatch/dispatch.h>
#include <dispatch/dispatch_testing.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// Queues are told apart by address, not by label.
struct dispatch_queue_s
{
    const char* label;
};

struct dispatch_source_type_s
{
    int kind;
};

const struct dispatch_source_type_s _dispatch_source_type_timer = { 1 };

namespace
{
dispatch_queue_s mainQueueObject { "com.apple.main-thread" };

[[noreturn]] void fatal (const char* what)
{
    std::fprintf (stderr, "dispatch: %s\n", what);
    std::abort();
}

// False while no MessageManager exists; asking for it this way avoids creating one on the wrong
// thread.
bool onMainThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

class MainQueue
{
public:
    static MainQueue& get()
    {
        static auto* queue = new MainQueue(); // outlives every static that may still queue work
        return *queue;
    }

    void post (dispatch_block_t block)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            blocks.push_back (std::move (block));
        }
        // Posted after the lock is released. If a drain has already taken the block, this call
        // finds an empty queue, or runs a later block early, and the order still holds.
        juce::MessageManager::callAsync ([this] { runOne(); });
    }

    bool runOne()
    {
        dispatch_block_t block;
        {
            std::lock_guard<std::mutex> guard (lock);
            if (blocks.empty()) return false;
            block = std::move (blocks.front());
            blocks.pop_front();
        }
        // Runs without the lock, so the block may queue further blocks itself.
        if (block) block();
        return true;
    }

    int size()
    {
        std::lock_guard<std::mutex> guard (lock);
        return (int) blocks.size();
    }

private:
    std::mutex lock;
    std::deque<dispatch_block_t> blocks;
};

void checkMain (dispatch_queue_t queue)
{
    if (queue != &mainQueueObject) fatal ("only the main queue exists on this platform");
}

using olvex::dispatch::TimeSource;

/** The system's monotonic clock; calls run from the framework's timers on the message thread. */
class SystemTimeSource final : public TimeSource
{
public:
    uint64_t currentMs() override { return (uint64_t) juce::Time::getMillisecondCounterHiRes(); }

    double calendarSeconds() override
    {
        const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration<double> (sinceEpoch).count();
    }

    std::unique_ptr<PendingCall> runAfter (int ms, std::function<void()> fn) override
    {
        return std::make_unique<OneShot> (ms, std::move (fn));
    }

private:
    // Destroying it stops the timer, so the call is cancelled with its handle.
    class OneShot final : public PendingCall, private juce::Timer
    {
    public:
        // A delay of 0 becomes 1 ms, so the call always comes from a later timer callback and
        // never from within the constructor.
        OneShot (int ms, std::function<void()> f) : fn (std::move (f)) { startTimer (std::max (1, ms)); }
        ~OneShot() override { stopTimer(); }

    private:
        void timerCallback() override
        {
            stopTimer();
            // The function is moved to a local first because running it may destroy this object,
            // as happens when a source re-arms itself. Nothing here touches members after the
            // call.
            if (auto f = std::exchange (fn, nullptr))
                f();
        }

        std::function<void()> fn;
    };
};

// Null selects the system clock.
std::atomic<TimeSource*> installedTimeSource { nullptr };

TimeSource& timeSource()
{
    static SystemTimeSource systemTime;
    if (auto* source = installedTimeSource.load())
        return *source;
    return systemTime;
}

// Whole milliseconds scaled up, so times on this clock move in steps of 1,000,000 ns.
uint64_t nowNs() { return timeSource().currentMs() * NSEC_PER_MSEC; }

/** Milliseconds from now until `when` on the application clock, rounded up; -1 for never. */
int msUntil (dispatch_time_t when)
{
    if (when == DISPATCH_TIME_FOREVER) return -1;
    if (when == DISPATCH_TIME_NOW) return 0;
    const uint64_t now = nowNs();
    if (when <= now) return 0;
    // Rounding up keeps a call from coming early: 1,500,000 ns left gives 2 ms, not 1.
    const uint64_t ms = (when - now + NSEC_PER_MSEC - 1) / NSEC_PER_MSEC;
    return ms > (uint64_t) INT32_MAX ? INT32_MAX : (int) ms;
}

/** Handles of pending dispatch_after calls, kept until they have run. */
std::mutex afterLock;
// Never destroyed, so it stays usable while other statics are being torn down.
std::map<uint64_t, std::unique_ptr<TimeSource::PendingCall>>& afterCalls()
{
    static auto* calls = new std::map<uint64_t, std::unique_ptr<TimeSource::PendingCall>>();
    return *calls;
}
} // namespace

// A timer source's state, guarded by lock except for the atomic refs. It starts with one
// reference, owned by the creator, and a suspend count of 1, so setting it up schedules nothing
// until dispatch_resume.
struct dispatch_source_s
{
    std::mutex lock;
    std::atomic<int> refs { 1 };
    dispatch_time_t start = DISPATCH_TIME_FOREVER;
    uint64_t interval = DISPATCH_TIME_FOREVER;
    dispatch_block_t handler;
    dispatch_function_t handlerFunction = nullptr;
    dispatch_block_t cancelHandler;
    void* context = nullptr;
    int suspendCount = 1;
    bool cancelled = false;
    // True while the source holds a reference to itself, taken on resume and given back on cancel.
    bool keepsItselfAlive = false;
    uint64_t generation = 0;
    std::unique_ptr<TimeSource::PendingCall> pending;

    /** Schedules the next fire from `start`; call with the lock held. */
    void arm()
    {
        // A call from an earlier arming that is already under way sees a different number in fire
        // and returns. Dropping the old handle alone wouldn't stop it.
        ++generation;
        pending.reset();
        if (suspendCount > 0 || cancelled) return;
        const int delay = msUntil (start);
        if (delay < 0) return;
        const uint64_t armed = generation;
        // The time source must not run the call before runAfter returns, since fire takes the lock
        // that is held here.
        pending = timeSource().runAfter (delay, [this, armed] { fire (armed); });
    }

    // Takes copies of the handler and context and sets up the next fire under the lock, then calls
    // the handler without it, so the handler may cancel, suspend or re-time its own source.
    void fire (uint64_t armed)
    {
        dispatch_block_t block;
        dispatch_function_t function = nullptr;
        void* ctx = nullptr;
        {
            std::lock_guard<std::mutex> guard (lock);
            if (armed != generation || cancelled || suspendCount > 0) return;
            block = handler;
            function = handlerFunction;
            ctx = context;
            // The next start counts from now, so a late fire isn't followed by a burst of catch-up
            // calls. An interval of DISPATCH_TIME_FOREVER makes a one-shot, and the 1 ms minimum
            // keeps an interval of 0 from firing without pause.
            start = interval == DISPATCH_TIME_FOREVER ? DISPATCH_TIME_FOREVER
                                                      : nowNs() + std::max<uint64_t> (interval, NSEC_PER_MSEC);
            arm();
        }
        // This reference keeps the source alive if the handler cancels or releases it.
        dispatch_retain (this);
        if (block) block();
        else if (function != nullptr) function (ctx);
        dispatch_release (this);
    }
};

dispatch_queue_t dispatch_get_main_queue() { return &mainQueueObject; }

void dispatch_async (dispatch_queue_t queue, dispatch_block_t block)
{
    checkMain (queue);
    MainQueue::get().post (std::move (block));
}

void dispatch_async_f (dispatch_queue_t queue, void* context, dispatch_function_t work)
{
    dispatch_async (queue, [context, work] { work (context); });
}

void dispatch_sync (dispatch_queue_t queue, dispatch_block_t block)
{
    checkMain (queue);
    // Waiting here would block the very thread that has to run the block. It therefore runs ahead
    // of blocks already queued.
    if (onMainThread())
    {
        block();
        return;
    }
    // Shared with the queued block, because the waiter may wake and return while signal() is still
    // finishing. The block itself can be captured by reference, as the caller stays here until it
    // has run.
    auto done = std::make_shared<juce::WaitableEvent>();
    MainQueue::get().post ([&block, done] {
        block();
        done->signal();
    });
    done->wait (-1);
}

void dispatch_sync_f (dispatch_queue_t queue, void* context, dispatch_function_t work)
{
    dispatch_sync (queue, [context, work] { work (context); });
}

void dispatch_after (dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t block)
{
    checkMain (queue);
    const int delay = msUntil (when);
    // DISPATCH_TIME_FOREVER: the block is dropped without being scheduled.
    if (delay < 0) return;
    static std::atomic<uint64_t> nextId { 0 };
    const uint64_t id = ++nextId;
    // Held until the handle is stored, so the erase below can't run before there is an entry to
    // remove.
    std::lock_guard<std::mutex> guard (afterLock);
    afterCalls()[id] = timeSource().runAfter (delay, [id, block = std::move (block)] {
        dispatch_async (dispatch_get_main_queue(), block);
        // Queued behind the block, so the handle goes only after the block has run and not from
        // inside its own timer callback.
        dispatch_async (dispatch_get_main_queue(), [id] {
            std::lock_guard<std::mutex> g (afterLock);
            afterCalls().erase (id);
        });
    });
}

void dispatch_assert_queue (dispatch_queue_t queue)
{
    checkMain (queue);
    if (! onMainThread()) fatal ("assertion failed: block was expected to run on the main queue");
}

void dispatch_assert_queue_not (dispatch_queue_t queue)
{
    checkMain (queue);
    if (onMainThread()) fatal ("assertion failed: block was expected not to run on the main queue");
}

void dispatch_once (dispatch_once_t* predicate, dispatch_block_t block)
{
    // The predicate goes from 0 to 1 while the block runs and to ~0 when it is done. The release
    // store paired with the acquire loads lets other threads see everything the block wrote. The
    // block must not use the same predicate again, as it would wait for itself.
    std::atomic_ref<long> state (*predicate);
    if (state.load (std::memory_order_acquire) == ~0L) return;
    long expected = 0;
    if (state.compare_exchange_strong (expected, 1, std::memory_order_acq_rel))
    {
        block();
        state.store (~0L, std::memory_order_release);
        return;
    }
    while (state.load (std::memory_order_acquire) != ~0L) std::this_thread::yield();
}

void dispatch_once_f (dispatch_once_t* predicate, void* context, dispatch_function_t function)
{
    dispatch_once (predicate, [context, function] { function (context); });
}

dispatch_time_t dispatch_time (dispatch_time_t when, int64_t delta)
{
    if (when == DISPATCH_TIME_FOREVER) return DISPATCH_TIME_FOREVER;
    const uint64_t base = when == DISPATCH_TIME_NOW ? nowNs() : when;
    // An underflow gives 1, not 0, because 0 would mean DISPATCH_TIME_NOW. From base 100, a delta
    // of -30 wraps round in unsigned arithmetic to 70; a delta of -200 gives 1.
    if (delta < 0) return (uint64_t) -delta >= base ? 1 : base + (uint64_t) delta;
    return base + (uint64_t) delta;
}

dispatch_source_t dispatch_source_create (dispatch_source_type_t type, uintptr_t, uintptr_t, dispatch_queue_t queue)
{
    if (type != DISPATCH_SOURCE_TYPE_TIMER || queue != &mainQueueObject) return nullptr;
    return new dispatch_source_s();
}

void dispatch_source_set_timer (dispatch_source_t s, dispatch_time_t start, uint64_t interval, uint64_t)
{
    std::lock_guard<std::mutex> guard (s->lock);
    s->start = start;
    s->interval = interval;
    // Replaces any fire already scheduled; while the source is suspended it only records the
    // times.
    s->arm();
}

void dispatch_source_set_event_handler (dispatch_source_t s, dispatch_block_t handler)
{
    std::lock_guard<std::mutex> guard (s->lock);
    s->handler = std::move (handler);
    s->handlerFunction = nullptr;
}

void dispatch_source_set_event_handler_f (dispatch_source_t s, dispatch_function_t handler)
{
    std::lock_guard<std::mutex> guard (s->lock);
    // fire prefers the block form, so an old block must be cleared for the function to be called.
    // Each setter replaces what the other stored.
    s->handler = nullptr;
    s->handlerFunction = handler;
}

void dispatch_source_set_cancel_handler (dispatch_source_t s, dispatch_block_t handler)
{
    std::lock_guard<std::mutex> guard (s->lock);
    s->cancelHandler = std::move (handler);
}

void dispatch_source_cancel (dispatch_source_t s)
{
    dispatch_block_t onCancel;
    bool releaseSelf = false;
    {
        std::lock_guard<std::mutex> guard (s->lock);
        // Later calls stop here, so the cancel handler is queued at most once and the
        // self-reference is given back only once.
        if (s->cancelled) return;
        s->cancelled = true;
        // With cancelled set, this only drops the pending call and outdates any that is under way.
        s->arm();
        onCancel = std::move (s->cancelHandler);
        releaseSelf = std::exchange (s->keepsItselfAlive, false);
    }
    if (onCancel) dispatch_async (dispatch_get_main_queue(), std::move (onCancel));
    // Must come after the lock is released, since this may delete the source together with its
    // mutex.
    if (releaseSelf) dispatch_release (s);
}

long dispatch_source_testcancel (dispatch_source_t s)
{
    std::lock_guard<std::mutex> guard (s->lock);
    return s->cancelled ? 1 : 0;
}

void dispatch_set_context (dispatch_source_t s, void* context)
{
    std::lock_guard<std::mutex> guard (s->lock);
    s->context = context;
}

void* dispatch_get_context (dispatch_source_t s)
{
    std::lock_guard<std::mutex> guard (s->lock);
    return s->context;
}

void dispatch_resume (dispatch_source_t s)
{
    std::lock_guard<std::mutex> guard (s->lock);
    // Resuming a source that isn't suspended does nothing; suspends nest and need as many resumes.
    if (s->suspendCount == 0) return;
    if (--s->suspendCount > 0) return;
    if (! s->cancelled && ! s->keepsItselfAlive)
    {
        s->keepsItselfAlive = true;
        // Taken once, not on every resume, and kept through a suspend; dispatch_source_cancel
        // gives it back.
        s->refs.fetch_add (1);
    }
    s->arm();
}

void dispatch_suspend (dispatch_source_t s)
{
    std::lock_guard<std::mutex> guard (s->lock);
    ++s->suspendCount;
    // Drops the pending call but keeps start, so a fire time that passes during the suspension
    // leads to one fire soon after resuming.
    s->arm();
}

void dispatch_retain (dispatch_source_t s) { s->refs.fetch_add (1); }

void dispatch_release (dispatch_source_t s)
{
    // fetch_sub returns the count before the decrement, so 1 marks the last reference. Deleting
    // the source also destroys its pending call, which cancels it.
    if (s->refs.fetch_sub (1) == 1) delete s;
}

namespace olvex::dispatch
{
// Must run on the message thread, as the blocks run on the caller. A block that always queues
// another keeps this loop going.
int drainMainQueue()
{
    int ran = 0;
    while (MainQueue::get().runOne()) ++ran;
    return ran;
}

int pendingMainQueueBlocks() { return MainQueue::get().size(); }

void setTimeSource (TimeSource* source) { installedTimeSource.store (source); }

double calendarSeconds() { return timeSource().calendarSeconds(); }
} // namespace olvex::dispatch
