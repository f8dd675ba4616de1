/*
 * Restarts an ended host process through a chain of one-shot timers on the main queue. hostEnded
 * opens a round and queues its first try; a try that still finds the state restarting after its
 * launch queues the next, so the chain runs until hostServing changes the state. Queued blocks
 * reach the supervisor only through Shared. Where both locks are held, Shared's mutex is taken
 * before the supervisor's own.
 */
#include "PlugInHostSupervisor.h"

#include <dispatch/dispatch.h>

#include <algorithm>
#include <cstdio>

namespace casim::detail::pw
{

struct PlugInHostSupervisor::Shared
{
    std::mutex mutex;
    // Guarded by the mutex above, which a try holds for its whole run, launch included; the Host
    // must therefore not destroy the supervisor from inside launch.
    PlugInHostSupervisor* owner = nullptr; // null once the supervisor is gone
};

PlugInHostSupervisor::PlugInHostSupervisor (Host& h) : host (h), shared (std::make_shared<Shared>())
{
    shared->owner = this;
}

PlugInHostSupervisor::~PlugInHostSupervisor()
{
    // A try running on the main queue right now finishes first.
    std::lock_guard<std::mutex> lock (shared->mutex);
    shared->owner = nullptr;
}

int PlugInHostSupervisor::delayBeforeTry (int tryNumber)
{
    constexpr int kFirstMs = 1000, kLongestMs = 30000;
    // Bounds the shift at both ends: try 1 or lower waits 1000 ms, try 5 waits 16000, and from try
    // 6 on 32000 is cut to 30000.
    const int doublings = std::clamp (tryNumber - 1, 0, 5);
    return std::min (kFirstMs << doublings, kLongestMs);
}

void PlugInHostSupervisor::hostEnded()
{
    std::lock_guard<std::mutex> lock (mutex);
    // An end reported before the first serve, or again during a restart, changes nothing, so one
    // chain of tries is not doubled.
    if (state != State::serving)
        return;
    state = State::restarting;
    tries = 0;
    ++generation;
    const int delay = delayBeforeTry (1);
    std::fprintf (stderr, "Audio: olvex-audio-server ended; starting it again in %d s\n", delay / 1000);
    scheduleTry (delay);
}

void PlugInHostSupervisor::hostServing()
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        if (state == State::serving)
            return;
        const bool returned = state == State::restarting;
        state = State::serving;
        ++generation; // no further try
        if (! returned)
            return;
        std::fprintf (stderr, "Audio: olvex-audio-server serves again (after %d %s)\n", tries, tries == 1 ? "try" : "tries");
    }
    // Called after the block has released the mutex, so the Host may call back into the
    // supervisor.
    host.announceReturn();
}

/** Mutex held. */
void PlugInHostSupervisor::scheduleTry (int delayMs)
{
    std::weak_ptr<Shared> weak = shared;
    const unsigned round = generation;
    dispatch_after (dispatch_time (DISPATCH_TIME_NOW, (int64_t) delayMs * (int64_t) NSEC_PER_MSEC), dispatch_get_main_queue(),
                    [weak, round] {
                        auto alive = weak.lock();
                        if (alive == nullptr)
                            return;
                        std::lock_guard<std::mutex> lock (alive->mutex);
                        if (alive->owner != nullptr)
                        {
                            {
                                // Scoped so that it is released before runTry, which locks the
                                // same non-recursive mutex.
                                std::lock_guard<std::mutex> state (alive->owner->mutex);
                                if (alive->owner->generation != round || alive->owner->state != State::restarting)
                                    return;
                            }
                            alive->owner->runTry();
                        }
                    });
}

/** Main queue, the supervisor alive. */
void PlugInHostSupervisor::runTry()
{
    int tryNumber = 0;
    {
        std::lock_guard<std::mutex> lock (mutex);
        tryNumber = ++tries;
    }
    // A host started by an earlier try may still be loading the plug-in: no second one beside it.
    if (host.launchedRunning())
        std::fprintf (stderr, "Audio: olvex-audio-server (try %d): the one started before is still starting\n", tryNumber);
    else if (std::string error; host.launch (error))
        std::fprintf (stderr, "Audio: olvex-audio-server started again (try %d)\n", tryNumber);
    else
        std::fprintf (stderr, "Audio: olvex-audio-server could not be started again (try %d): %s\n", tryNumber, error.c_str());

    std::lock_guard<std::mutex> lock (mutex);
    if (state != State::restarting)
        return; // it came back meanwhile
    // Queued even after a successful launch, since only hostServing ends the round.
    const int delay = delayBeforeTry (tryNumber + 1);
    std::fprintf (stderr, "Audio: next try to start olvex-audio-server in %d s unless it serves\n", delay / 1000);
    scheduleTry (delay);
}

} // namespace casim::detail::pw
