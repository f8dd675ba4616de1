/*
 * Queues a block on the main queue and sleeps until it ends or the calling thread is told to exit.
 * Caller and block share one PendingCall, whose lock settles which comes first: the block's start
 * or the caller's giving up.
 */
#include "MainQueueCall.h"

#include <JuceHeader.h>
#include <dispatch/dispatch.h>

#include <memory>
#include <mutex>

namespace olvex::systemaudio
{
namespace
{
// Held through a shared_ptr by both sides, because an abandoned block may still sit in the queue
// after the caller has returned.
struct PendingCall
{
    std::mutex lock;
    bool started = false, finished = false, abandoned = false;
    juce::WaitableEvent wake;
};

/** Wakes the waiting thread when it is asked to exit. */
class ExitWaker final : public juce::Thread::Listener
{
public:
    ExitWaker (juce::Thread* t, std::shared_ptr<PendingCall> c) : thread (t), call (std::move (c))
    {
        if (thread != nullptr)
            thread->addListener (this);
    }
    ~ExitWaker() override
    {
        if (thread != nullptr)
            thread->removeListener (this);
    }
    void exitSignalSent() override { call->wake.signal(); }

private:
    juce::Thread* thread;
    std::shared_ptr<PendingCall> call;
};
} // namespace

bool runOnMainQueueAndWait (std::function<void()> block)
{
    // Queuing and waiting here would block the very thread that has to run the block.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        block();
        return true;
    }
    auto* thread = juce::Thread::getCurrentThread();
    auto call = std::make_shared<PendingCall>();
    // Registered before the check below, so an exit request either shows in threadShouldExit or
    // signals wake.
    ExitWaker waker (thread, call);
    if (thread != nullptr && thread->threadShouldExit())
        return false;

    dispatch_async (dispatch_get_main_queue(), [call, block = std::move (block)] {
        {
            std::lock_guard<std::mutex> guard (call->lock);
            if (call->abandoned)
                return;
            call->started = true;
        }
        block();
        {
            std::lock_guard<std::mutex> guard (call->lock);
            call->finished = true;
        }
        call->wake.signal();
    });

    for (;;)
    {
        {
            std::lock_guard<std::mutex> guard (call->lock);
            if (call->finished)
                return true;
            if (! call->started && thread != nullptr && thread->threadShouldExit())
            {
                call->abandoned = true;
                return false;
            }
        }
        // A wake carries no reason, so the loop rereads the flags; an exit request that comes
        // after the start just leads to another wait.
        call->wake.wait (-1);
    }
}

} // namespace olvex::systemaudio
