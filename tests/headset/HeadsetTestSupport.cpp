#include "HeadsetTestSupport.h"

#include "support/MessageLoop.h"

#include <thread>

namespace olvex::test
{
void seedEveryAddress (sim::SimHeadsetState& headset)
{
    HeadsetParameterData table ({}, false, {});
    table.initializeParameters();
    table.forEachRecord ([&] (unsigned, const ParameterDataHeadset& record) { headset.setValue (record.address, record.address * 3 + 1); });
}

::testing::AssertionResult storeMatchesHeadset (HeadsetDeviceCommon& device, sim::SimHeadsetState& headset)
{
    juce::StringArray wrong;
    int compared = 0;
    HeadsetCommonAccess::store (device).forEachRecord ([&] (unsigned id, const ParameterDataHeadset& record) {
        if (record.address == 0)
            return;
        ++compared;
        if (record.value != headset.value (record.address))
            wrong.add (juce::String (id) + ": " + juce::String (record.value) + " != " + juce::String (headset.value (record.address)));
    });
    if (compared == 0)
        return ::testing::AssertionFailure() << "the store is empty";
    if (! wrong.isEmpty())
        return ::testing::AssertionFailure() << wrong.size() << " records differ, first " << wrong[0];
    return ::testing::AssertionSuccess() << compared << " records match";
}

//==============================================================================
PassStepper::PassStepper (ManualClock& c, std::function<juce::int64()> p, sim::SimUsbDevice& d, std::function<bool()> r)
    : clock (c), passCount (std::move (p)), device (d), running (std::move (r))
{
}

bool PassStepper::first()
{
    return awaitPassAfter (0);
}

bool PassStepper::pass (int stepMs)
{
    const auto before = passCount();
    clock.advance (stepMs);
    return awaitPassAfter (before);
}

bool PassStepper::passes (int n, int stepMs)
{
    for (int i = 0; i < n; ++i)
        if (! pass (stepMs))
            return false;
    return true;
}

bool PassStepper::awaitPassAfter (juce::int64 before)
{
    const auto limit = juce::Time::getMillisecondCounterHiRes() + 5000;
    while (passCount() <= before)
    {
        if (juce::Time::getMillisecondCounterHiRes() > limit)
            return false;
        // A read that gets no fitting reply crosses its 50 ms attempts on the clock.
        if (device.readersWaiting() > 0)
            clock.advance (olvex::usb::hidReadAttemptMs);
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    // The pass is counted just before the thread waits for the next one (or ends).
    const auto waitLimit = juce::Time::getMillisecondCounterHiRes() + 5000;
    while (running() && clock.waitingThreads() < 1)
    {
        if (juce::Time::getMillisecondCounterHiRes() > waitLimit)
            return false;
        std::this_thread::yield();
    }
    return true;
}

//==============================================================================
HeadsetOnCable::HeadsetOnCable (sim::SimHeadset::Options options) : headset (std::make_shared<sim::SimHeadset> (std::move (options)))
{
    bus.plug (headset);
}

HeadsetOnCable::~HeadsetOnCable()
{
    // A poll thread still in a read waits on the manual clock, which nothing moves any more: the
    // unplug ends that read, so the device's end does not wait for it for ever.
    bus.unplug (headset);
    device.reset();
}

OlvexHeadsetHidDevice& HeadsetOnCable::open (IUsbDeviceReconnect* owner, bool waitForRead)
{
    device = std::make_shared<OlvexHeadsetHidDevice> (juce::String (headset->devicePath()), "HS0001", owner);
    device->whenParametersRead ([this] {
        readOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++readyCalls;
    });
    if (waitForRead)
        runMessageLoopUntil ([this] { return readyCalls > 0; });
    return *device;
}

PassStepper HeadsetOnCable::stepper (ManualClock& clock)
{
    return PassStepper (
        clock, [this] { return HeadsetAccess::passes (*device); }, *headset, [this] { return device->isThreadRunning(); });
}

DongleWithHeadset::DongleWithHeadset (sim::SimDongle::Options options) : dongle (std::make_shared<sim::SimDongle> (std::move (options)))
{
    bus.plug (dongle);
}

DongleWithHeadset::~DongleWithHeadset()
{
    // A poll thread still in a read waits on the manual clock, which nothing moves any more: the
    // unplug ends that read, so the device's end does not wait for it for ever.
    bus.unplug (dongle);
    device.reset();
}

OlvexDongleHidDevice& DongleWithHeadset::open()
{
    device = std::make_shared<OlvexDongleHidDevice> (juce::String (dongle->devicePath()), juce::String (dongle->identity().serial), nullptr);
    return *device;
}

PassStepper DongleWithHeadset::stepper (ManualClock& clock)
{
    return PassStepper (
        clock, [this] { return DongleAccess::passes (*device); }, *dongle, [this] { return device->isThreadRunning(); });
}
} // namespace olvex::test
