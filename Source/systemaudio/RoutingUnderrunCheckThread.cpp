#include "RoutingUnderrunCheckThread.h"

#include "common/Clock.h"

RoutingUnderrunCheckThread::RoutingUnderrunCheckThread (const juce::String& id, Listener& listenerToAsk)
    : juce::Thread (id), routeId (id), listener (listenerToAsk)
{
    startTimer (kStartDelayMs);
}

RoutingUnderrunCheckThread::~RoutingUnderrunCheckThread()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    signalThreadShouldExit();
    wake.signal();
    stopThread (-1);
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
    while (! threadShouldExit())
        wake.wait (-1);
}

void RoutingUnderrunCheckThread::handleAsyncUpdate()
{
    listener.reAtttemptRouting (routeId);
}
