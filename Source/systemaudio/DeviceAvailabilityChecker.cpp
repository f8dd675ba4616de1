#include "DeviceAvailabilityChecker.h"

#include "common/Clock.h"

#include <algorithm>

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
        auto playback = discovery->getListOfRenderDevices();
        auto recording = discovery->getListOfCaptureDevices();
        for (auto* list : { &playback, &recording })
            for (auto& name : *list)
                if (auto it = std::find (missing.begin(), missing.end(), name); it != missing.end())
                {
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
