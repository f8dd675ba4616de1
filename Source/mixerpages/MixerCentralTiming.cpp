#include "mixerpages/MixerCentralTiming.h"

#include <algorithm>

MixerCentralTiming::MixerCentralTiming() : juce::Thread ("mixerCentralTiming") {}

MixerCentralTiming::~MixerCentralTiming()
{
    // stopThread wakes the worker's wait, so it ends by itself well within the limit.
    stopThread (1000);
    pacing.reset();
    cancelPendingUpdate();
}

void MixerCentralTiming::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.push_back (listener);
}

void MixerCentralTiming::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto it = std::find (listeners.begin(), listeners.end(), listener); it != listeners.end())
        listeners.erase (it);
}

void MixerCentralTiming::run()
{
    while (! threadShouldExit())
    {
        triggerAsyncUpdate();
        pacing = olvex::Clock::get().callAfter (tickIntervalMs, [this] { notify(); });
        ++ticksBooked;
        wait (-1);
    }
    if (auto call = std::move (pacing))
        call->cancel();
}

void MixerCentralTiming::handleAsyncUpdate()
{
    // A listener may remove itself or another during its tick; entries gone since the tick began
    // are skipped, and one registered twice but removed once still ticks once per remaining entry.
    const auto snapshot = listeners;
    auto remaining = listeners;
    for (auto* l : snapshot)
    {
        auto live = std::find (listeners.begin(), listeners.end(), l);
        auto left = std::find (remaining.begin(), remaining.end(), l);
        if (live == listeners.end() || left == remaining.end())
            continue;
        remaining.erase (left);
        l->mixerCentralTimingTick();
    }
}
