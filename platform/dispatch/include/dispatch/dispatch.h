// Grand Central Dispatch for this platform: the main queue (the JUCE message thread), main-queue
// timer sources and one-time initialisation. Blocks are std::function; the _f forms take a
// context pointer and a C function as on the real platform. What is supported is listed in
// platform/README.md.
#pragma once

#include <cstdint>
#include <functional>

typedef struct dispatch_queue_s* dispatch_queue_t;
typedef struct dispatch_source_s* dispatch_source_t;
typedef const struct dispatch_source_type_s* dispatch_source_type_t;
typedef void* dispatch_object_t;
typedef std::function<void()> dispatch_block_t;
typedef void (*dispatch_function_t) (void*);
typedef uint64_t dispatch_time_t;
typedef long dispatch_once_t;

#define NSEC_PER_SEC 1000000000ull
#define NSEC_PER_MSEC 1000000ull
#define NSEC_PER_USEC 1000ull
#define USEC_PER_SEC 1000000ull

#define DISPATCH_TIME_NOW (0ull)
#define DISPATCH_TIME_FOREVER (~0ull)

/** The queue whose blocks run, one at a time and in order, on the JUCE message thread. */
dispatch_queue_t dispatch_get_main_queue();

/** Queues block; returns at once. */
void dispatch_async (dispatch_queue_t queue, dispatch_block_t block);
void dispatch_async_f (dispatch_queue_t queue, void* context, dispatch_function_t work);

/** Runs block on the queue and waits for it. Called on the main thread itself, the block runs at
    once instead of deadlocking. */
void dispatch_sync (dispatch_queue_t queue, dispatch_block_t block);
void dispatch_sync_f (dispatch_queue_t queue, void* context, dispatch_function_t work);

/** Queues block once `when` has come, measured on the application's clock (olvex::Clock). */
void dispatch_after (dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t block);

/** Stops the process unless the caller runs on the queue (assert_queue) or not (assert_queue_not). */
void dispatch_assert_queue (dispatch_queue_t queue);
void dispatch_assert_queue_not (dispatch_queue_t queue);

/** Runs block exactly once per predicate, however many threads call at the same time; the others
    wait until it has finished. The predicate must start at 0 (static storage). */
void dispatch_once (dispatch_once_t* predicate, dispatch_block_t block);
void dispatch_once_f (dispatch_once_t* predicate, void* context, dispatch_function_t function);

/** A time `delta` nanoseconds after `when` (DISPATCH_TIME_NOW: the application clock's now). */
dispatch_time_t dispatch_time (dispatch_time_t when, int64_t delta);

// ---- Timer sources ------------------------------------------------------------------------------
extern const struct dispatch_source_type_s _dispatch_source_type_timer;
#define DISPATCH_SOURCE_TYPE_TIMER (&_dispatch_source_type_timer)

/** A timer source on the main queue (other types and queues give NULL). Created suspended; its
    handler runs on the message thread after dispatch_resume, first at `start`, then every
    `interval` until cancelled. Times follow the application clock, so tests move them with the
    manual clock. */
dispatch_source_t dispatch_source_create (dispatch_source_type_t type, uintptr_t handle, uintptr_t mask, dispatch_queue_t queue);
void dispatch_source_set_timer (dispatch_source_t source, dispatch_time_t start, uint64_t interval, uint64_t leeway);
void dispatch_source_set_event_handler (dispatch_source_t source, dispatch_block_t handler);
void dispatch_source_set_event_handler_f (dispatch_source_t source, dispatch_function_t handler);
void dispatch_source_set_cancel_handler (dispatch_source_t source, dispatch_block_t handler);
/** Stops the timer for good; the cancel handler, if any, is queued on the main queue. */
void dispatch_source_cancel (dispatch_source_t source);
long dispatch_source_testcancel (dispatch_source_t source);
void dispatch_set_context (dispatch_source_t source, void* context);
void* dispatch_get_context (dispatch_source_t source);

void dispatch_resume (dispatch_source_t source);
void dispatch_suspend (dispatch_source_t source);
/** Sources are reference counted; a resumed source also keeps itself alive until cancelled. */
void dispatch_retain (dispatch_source_t source);
void dispatch_release (dispatch_source_t source);
