#pragma once

#include <JuceHeader.h>

#include <functional>

/** A thread that makes web requests its owner can cut short: stopRequests() cancels the
    request in flight and waits for the thread. A subclass calls it first in its destructor. */
class WebRequestThread : public juce::Thread
{
public:
    using juce::Thread::Thread;

protected:
    /** Thread body: runs use (connecting and reading the request) while a stop can cancel the
        request. False, without running it, once a stop has been asked. */
    bool whileCancellable (juce::WebInputStream& request, const std::function<void()>& use);

    /** Owner's thread: asks the thread to stop, cancels its request and waits for it. */
    void stopRequests();

private:
    juce::CriticalSection streamLock;
    juce::WebInputStream* stream = nullptr;
};
