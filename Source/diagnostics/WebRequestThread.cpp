/*
 * Publishes the running request under a lock so that another thread can cancel it.
 */
#include "diagnostics/WebRequestThread.h"

bool WebRequestThread::whileCancellable (juce::WebInputStream& request, const std::function<void()>& use)
{
    {
        const juce::ScopedLock sl (streamLock);
        if (threadShouldExit())
            return false;
        stream = &request;
    }
    use();
    // Once cleared under the lock, the pointer cannot be cancelled after the request is gone.
    const juce::ScopedLock sl (streamLock);
    stream = nullptr;
    return true;
}

void WebRequestThread::stopRequests()
{
    // The flag comes before the lock: whileCancellable() either sees it and declines, or has
    // already published its stream for cancelling.
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (streamLock);
        if (stream != nullptr)
            stream->cancel();
    }
    // A cancelled request returns at once, so the wait is short.
    stopThread (-1);
}
