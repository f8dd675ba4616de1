/*
 * Drives the device thread from a test by moving a manual clock and then waiting in real time
 * until the thread has caught up. settle() is the base of this: the functions that move the clock
 * call it before and after, so that no step passes while the thread is still busy. open() must
 * come first, because the others reach through the device pointer it sets.
 */
#include "StudioTestSupport.h"

#include "support/MessageLoop.h"

#include <mutex>

namespace olvex::test
{
bool eventually (const std::function<bool()>& cond, int timeoutMs)
{
    // Measured in real time, since the manual clock stands still during the wait.
    const auto limit = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! cond())
    {
        if (juce::Time::getMillisecondCounterHiRes() > limit)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

ParameterDataStudio StudioDeviceAccess::row (OlvexMicStudioUsbDevice& d, unsigned index)
{
    return d.parameterData.read (index);
}

StudioOnBus::StudioOnBus (sim::SimMic::Options options) : studio (std::make_shared<sim::SimStudio> (std::move (options)))
{
    bus.plug (studio);
}

StudioOnBus::~StudioOnBus()
{
    device.reset();
}

OlvexMicStudioUsbDevice& StudioOnBus::open()
{
    device = std::make_shared<OlvexMicStudioUsbDevice> (juce::String (studio->devicePath()), juce::String (studio->identity().serial), nullptr);
    return *device;
}

void StudioOnBus::file()
{
    IRegistryStudioDevice& contract = *device;
    contract.bringUpForFiling();
    settle();
}

bool StudioOnBus::settle()
{
    // A thread must be waiting on the clock, the device's wake time must lie ahead, and every wake
    // request must have been seen. Without the last condition, a thread that was just given work
    // would still look idle.
    return eventually ([this] {
        return clock.waitingThreads() >= 1 && StudioDeviceAccess::waitingUntilMs (*device) > clock.nowMs()
            && StudioDeviceAccess::wakeRequestsSeen (*device);
    });
}

bool StudioOnBus::tick (int n)
{
    for (int i = 0; i < n; ++i)
    {
        const int before = StudioDeviceAccess::ticksRun (*device);
        if (! advance (StudioDeviceAccess::tickPeriodMs (*device)) || StudioDeviceAccess::ticksRun (*device) <= before)
            return false;
    }
    return true;
}

bool StudioOnBus::linkLoop (const sim::SimStudioCompanion& companionPort, const juce::AsyncUpdater& companionDevice)
{
    const int studioPolls = studio->linkPolls(), companionPolls = companionPort.linkPolls();
    const auto sent = studio->relay()->sentByCompanion().size();
    if (! settle() || ! clock.awaitWaitingThreads (2)) // what the Studio was asked to send has gone
        return false;
    clock.advance (olvex::studio::linkPollIntervalMs);
    // The message loop runs during the wait because part of the companion's work is done on the
    // message thread.
    const bool polled = runMessageLoopUntil ([&] {
        return studio->linkPolls() > studioPolls && companionPort.linkPolls() > companionPolls
               && studio->relay()->sentByCompanion().size() > sent;
    });
    // Both threads parked again, so whatever they handed to the message thread is queued: run it.
    if (! polled || ! settle() || ! clock.awaitWaitingThreads (2))
        return false;
    return deliver (&companionDevice);
}

bool StudioOnBus::deliver (const juce::AsyncUpdater* companionDevice)
{
    return runMessageLoopUntil ([&] {
        return ! device->isUpdatePending() && (companionDevice == nullptr || ! companionDevice->isUpdatePending());
    });
}

bool StudioOnBus::advance (int ms)
{
    if (! settle())
        return false;
    clock.advance (ms);
    return settle();
}
} // namespace olvex::test
