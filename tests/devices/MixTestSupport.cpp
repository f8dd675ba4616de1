/*
 * Plugs a simulated device into a simulated bus, opens the device object on it and steps that
 * object's poll thread on a manual clock. A PollStepper needs open() to have run, because it uses
 * rig.device without a check. Each step notes the pass counter, sets off a pass and then waits for
 * the counter to move on.
 */
#include "MixTestSupport.h"

#include <thread>

namespace olvex::test
{
MixOnBus::MixOnBus (sim::SimMix::Options options) : mix (std::make_shared<sim::SimMix> (std::move (options)))
{
    bus.plug (mix);
}

MixOnBus::~MixOnBus()
{
    device.reset();
}

OlvexMixWinUsbDevice& MixOnBus::open()
{
    device = std::make_shared<OlvexMixWinUsbDevice> (juce::String (mix->devicePath()), juce::String (mix->options().serial),
                                                     mix->personality(), nullptr);
    return *device;
}

OlvexMixWinUsbDevice& MixOnBus::openAndInitialize()
{
    auto& d = open();
    d.initialize();
    return d;
}

PollStepper::PollStepper (ManualClock& c, MixOnBus& r) : clock (c), rig (r) {}

bool PollStepper::start()
{
    // Read before the thread starts, so that a first pass which ends at once still counts as new.
    const auto before = MixDeviceAccess::passes (*rig.device);
    rig.device->startPollThreadIfStopped();
    return awaitNextPass (before);
}

bool PollStepper::pass (int stepMs)
{
    const auto before = MixDeviceAccess::passes (*rig.device);
    clock.advance (stepMs);
    return awaitNextPass (before);
}

bool PollStepper::passes (int n, int stepMs)
{
    for (int i = 0; i < n; ++i)
        if (! pass (stepMs))
            return false;
    return true;
}

bool PollStepper::awaitNextPass (juce::int64 before)
{
    // Five seconds of real time, since the manual clock stands still while nobody advances it and
    // could not end this loop.
    const auto limit = juce::Time::getMillisecondCounterHiRes() + 5000;
    while (MixDeviceAccess::passes (*rig.device) <= before)
    {
        if (juce::Time::getMillisecondCounterHiRes() > limit)
            return false;
        // A read waiting for a reply that will not come ends at its time-out.
        if (rig.mix->readersWaiting() > 0)
            clock.advance (olvex::mix::pipeTimeoutMs);
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    // The pass is counted just before the thread waits for the next one.
    return clock.awaitWaitingThreads (1);
}
} // namespace olvex::test
