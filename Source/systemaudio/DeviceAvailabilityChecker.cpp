#include "DeviceAvailabilityChecker.h"

#include "common/Clock.h"

#include <algorithm>
#include <map>

DeviceAvailabilityChecker::DeviceAvailabilityChecker (Listener* listenerToTell, std::vector<juce::String> expected, int startDelayMs,
                                                      int finalWait, int)
    : juce::Thread ("deviceAvailabilityCheck"), finalWaitMs (finalWait), listener (listenerToTell), missing (std::move (expected))
{
    if (startDelayMs == 0)
        startThread();
    else
        startTimer (std::max (1, startDelayMs));
}

DeviceAvailabilityChecker::~DeviceAvailabilityChecker()
{
    stopTimer();
    signalThreadShouldExit();
    wake.signal();
    stopThread (-1);
    cancelPendingUpdate();
}

void DeviceAvailabilityChecker::timerCallback()
{
    stopTimer();
    startThread();
}

void DeviceAvailabilityChecker::run()
{
    while (! threadShouldExit() && passesLeft >= 0)
    {
        const auto playback = discovery->getListOfRenderDevices();
        const auto recording = discovery->getListOfCaptureDevices();
        // A device matches one expected entry at most, in this pass and in every later one: each
        // name has as many devices as it is listed in the longer of the two lists (a device that
        // plays and records is listed in both), less those that matched before.
        std::map<juce::String, int> unmatched;
        for (auto* list : { &playback, &recording })
        {
            std::map<juce::String, int> listed;
            for (const auto& name : *list)
                ++listed[name];
            for (const auto& [name, count] : listed)
                unmatched[name] = std::max (unmatched[name], count);
        }
        for (const auto& name : found)
            --unmatched[name];
        for (auto* list : { &playback, &recording })
            for (const auto& name : *list)
                if (auto it = std::find (missing.begin(), missing.end(), name); it != missing.end() && unmatched[name] > 0)
                {
                    --unmatched[name];
                    found.push_back (*it);
                    missing.erase (it);
                }
        if (missing.empty())
            break;
        olvex::Clock::get().waitFor (wake, kPassIntervalMs);
        --passesLeft;
    }
    if (threadShouldExit())
        return;
    olvex::Clock::get().waitFor (wake, finalWaitMs);
    if (threadShouldExit())
        return;
    triggerAsyncUpdate();
}

void DeviceAvailabilityChecker::handleAsyncUpdate()
{
    if (listener != nullptr)
        listener->deviceAvailabilityCheckComplete (found, missing);
}
