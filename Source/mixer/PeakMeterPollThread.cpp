/*
 * Keeps a set of peak meters by name and publishes their combined maxima. The thread polls once at
 * start and then once per wake-up, while adding, removing and polling take the same lock, so the
 * set cannot change during a poll.
 */
#include "PeakMeterPollThread.h"

#include <algorithm>

PeakMeterPollThread::PeakMeterPollThread (const juce::String& threadName) : juce::Thread (threadName)
{
}

PeakMeterPollThread::~PeakMeterPollThread()
{
    // stopThread also notifies, which ends the endless wait in run.
    stopThread (1000);
}

void PeakMeterPollThread::addAudioSourcePeakMeter (std::shared_ptr<IPeakMeter> meter)
{
    if (meter == nullptr)
        return;
    const juce::ScopedLock sl (meterLock);
    for (const auto& [name, registered] : meters)
        if (registered.get() == meter.get())
            return;
    // Read before the move empties the pointer. A different meter with the same name replaces the
    // earlier one.
    auto name = meter->getName();
    meters[name] = std::move (meter);
}

void PeakMeterPollThread::addAudioSourcePeakMeter (IPeakMeter* meter)
{
    // The empty deleter leaves ownership with the caller, who must remove the meter before
    // destroying it.
    if (meter != nullptr)
        addAudioSourcePeakMeter (std::shared_ptr<IPeakMeter> (meter, [] (IPeakMeter*) {}));
}

void PeakMeterPollThread::removeAudioSourcePeakMeter (const juce::String& name)
{
    // Declared outside the lock, so a last reference is released after unlocking.
    std::shared_ptr<IPeakMeter> released;
    {
        const juce::ScopedLock sl (meterLock);
        auto it = meters.find (name);
        if (it == meters.end())
            return;
        released = std::move (it->second);
        meters.erase (it);
    }
}

void PeakMeterPollThread::poll()
{
    const juce::ScopedLock sl (meterLock);
    float left = 0.0f, right = 0.0f, loudest = 0.0f;
    for (const auto& [name, meter] : meters)
    {
        float l = 0.0f, r = 0.0f;
        meter->getChannelsPeaks (l, r);
        left = std::max (left, l);
        right = std::max (right, r);
        loudest = std::max (loudest, meter->getPeakValue());
    }
    leftPeak.store (left);
    rightPeak.store (right);
    peakValue.store (loudest * volumeScale.load());
}

void PeakMeterPollThread::run()
{
    while (! threadShouldExit())
    {
        poll();
        // The event resets itself: notifies between two polls make one poll, one during a poll
        // makes the next.
        wait (-1);
    }
}
