#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

namespace olvex
{

/** Runs jobs one after another, in the order posted, on a thread of its own, so that the message
    thread never waits for slow work (threads that take seconds to stop, say). A job that has a
    result posts it back itself (juce::MessageManager::callAsync with a weak reference to whoever
    waits for it).

    The destructor drops the jobs not yet started and gives the running one up to `finishMs` to
    end. A job still running after that is left to end on its own thread; that is why a job must
    hold what it uses by value or shared pointer, never by reference to its poster. */
class SerialWorker
{
public:
    explicit SerialWorker (const juce::String& threadName, int finishMs = 12000);
    ~SerialWorker();

    /** Queues the job; returns at once. Any thread. */
    void post (std::function<void()> job);

    /** True while a job is queued or running. */
    bool isBusy() const;

private:
    struct State;
    std::shared_ptr<State> state;
    const int finishMs;

    JUCE_DECLARE_NON_COPYABLE (SerialWorker)
};

} // namespace olvex
