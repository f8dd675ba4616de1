/*
 * One thread takes jobs from a locked queue and runs them unlocked, so posting never waits for a
 * job to end. The worker and its thread share ownership of the state, which lets the destructor
 * detach a thread that overruns its limit.
 */
#include "common/SerialWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace olvex
{

struct SerialWorker::State
{
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool running = false;   // a job is being run
    bool closing = false;
    bool finished = false;  // the thread has left its loop
    std::thread thread;

    void loop()
    {
        std::unique_lock<std::mutex> l (lock);
        for (;;)
        {
            changed.wait (l, [this] { return closing || ! jobs.empty(); });
            if (closing)
                break;
            auto job = std::move (jobs.front());
            jobs.pop_front();
            // Set before the lock is released, so isBusy() sees no gap between the job leaving the
            // queue and its run.
            running = true;
            l.unlock();
            job();
            job = nullptr;   // whatever it holds goes on this thread
            l.lock();
            running = false;
        }
        finished = true;
        changed.notify_all();
    }
};

SerialWorker::SerialWorker (const juce::String& threadName, int finishLimitMs)
    : state (std::make_shared<State>()), finishMs (finishLimitMs)
{
    state->thread = std::thread ([s = state, name = threadName.toStdString()]
    {
        juce::Thread::setCurrentThreadName (name);
        s->loop();
    });
}

SerialWorker::~SerialWorker()
{
    std::unique_lock<std::mutex> l (state->lock);
    state->closing = true;
    state->jobs.clear();
    state->changed.notify_all();
    // Waiting releases the lock, which loop() needs to set finished; an idle thread wakes and ends
    // the wait early, well before finishMs.
    const bool ended = state->changed.wait_for (l, std::chrono::milliseconds (finishMs), [this] { return state->finished; });
    l.unlock();

    // The thread shares the state, so one that is still in its job may run on without us.
    if (ended)
        state->thread.join();
    else
        state->thread.detach();
}

void SerialWorker::post (std::function<void()> job)
{
    const std::lock_guard<std::mutex> l (state->lock);
    // A job posted while the destructor waits is dropped, since the loop takes no more.
    if (state->closing)
        return;
    state->jobs.push_back (std::move (job));
    state->changed.notify_all();
}

bool SerialWorker::isBusy() const
{
    const std::lock_guard<std::mutex> l (state->lock);
    return state->running || ! state->jobs.empty();
}

} // namespace olvex
