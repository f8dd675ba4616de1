/*
 * Runs one delayed check across two threads: a timer starts the thread, the thread compares two
 * counts, and an asynchronous update carries the request back. Stopping has to undo whichever of
 * these stages has been reached.
 */
#include "RoutingUnderrunCheckThread.h"

#include "common/Clock.h"

RoutingUnderrunCheckThread::RoutingUnderrunCheckThread (const juce::String& id, Listener& listenerToAsk)
    : juce::Thread (id), routeId (id), listener (listenerToAsk)
{
    startTimer (kStartDelayMs);
}

RoutingUnderrunCheckThread::~RoutingUnderrunCheckThread()
{
    requestStop();
    // stopThread does not signal wake, so without requestStop first this unlimited join could hang
    // on a wait in run().
    stopThread (-1);
}

void RoutingUnderrunCheckThread::requestStop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    signalThreadShouldExit();
    wake.signal();
    cancelPendingUpdate();
}

void RoutingUnderrunCheckThread::timerCallback()
{
    if (! isThreadRunning())
        startThread();
}

void RoutingUnderrunCheckThread::run()
{
    const int before = listener.getRoutedDeviceOverruns (routeId);
    olvex::Clock::get().waitFor (wake, kReadIntervalMs);
    if (threadShouldExit())
        return;
    if (listener.getRoutedDeviceOverruns (routeId) > before)
        triggerAsyncUpdate();
    // Staying here keeps isThreadRunning() true, so a further timer tick cannot start a second
    // check.
    while (! threadShouldExit())
        wake.wait (-1);
}

void RoutingUnderrunCheckThread::handleAsyncUpdate()
{
    // A growth read just before a stop may post after the stop cancelled: it is dropped here.
    if (! threadShouldExit())
        listener.reAtttemptRouting (routeId);
}
