#pragma once

#include "diagnostics/LogLines.h"
#include "headset/OlvexDongleHidDevice.h"
#include "headset/OlvexHeadsetHidDevice.h"
#include "parameters/MicTreeData.h"
#include "sim/headset/SimHeadset.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace olvex::test
{
/** The shared store and bookkeeping of either device. */
struct HeadsetCommonAccess
{
    static HeadsetParameterData& store (HeadsetDeviceCommon& d) { return d.parameterData; }
};

struct HeadsetAccess
{
    static juce::int64 passes (const OlvexHeadsetHidDevice& d) { return d.passesCompleted.load(); }
};

struct DongleAccess
{
    static juce::int64 passes (const OlvexDongleHidDevice& d) { return d.passesCompleted.load(); }
};

/** Gives every address of the headset's table a value of its own on the simulated headset
    (value = address * 3 + 1), so a read of all parameters can be checked record by record. */
void seedEveryAddress (sim::SimHeadsetState& headset);

/** Whether every record of the store holds the simulated headset's value for its address. */
::testing::AssertionResult storeMatchesHeadset (HeadsetDeviceCommon& device, sim::SimHeadsetState& headset);

/** Drives a device's poll thread one pass at a time on the manual clock: each pass() advances
    the clock by the given step (the thread then runs one pass), crosses the 50 ms attempts of
    any read the pass waits in, and returns once the thread waits again (or has ended). */
class PassStepper
{
public:
    PassStepper (ManualClock& clock, std::function<juce::int64()> passes, sim::SimUsbDevice& device,
                 std::function<bool()> threadRunning);

    /** Waits (real time) until the thread has finished its first pass. */
    bool first();
    bool pass (int stepMs);
    bool passes (int n, int stepMs);

private:
    bool awaitPassAfter (juce::int64 before);

    ManualClock& clock;
    std::function<juce::int64()> passCount;
    sim::SimUsbDevice& device;
    std::function<bool()> running;
};

/** A headset on its cable on its own bus; the device object is opened by open(). */
struct HeadsetOnCable
{
    explicit HeadsetOnCable (sim::SimHeadset::Options options = {});
    ~HeadsetOnCable();

    /** Opens the device (its thread starts the bring-up) and, with waitForRead, runs the message
        loop until whenParametersRead has called back. */
    OlvexHeadsetHidDevice& open (IUsbDeviceReconnect* owner = nullptr, bool waitForRead = true);

    PassStepper stepper (ManualClock& clock);

    sim::SimUsbBus bus;
    std::shared_ptr<sim::SimHeadset> headset;
    std::shared_ptr<OlvexHeadsetHidDevice> device;
    bool readOnMessageThread = false;
    int readyCalls = 0;
};

/** A dongle on its own bus with a headset behind it (not linked until the test says so). */
struct DongleWithHeadset
{
    explicit DongleWithHeadset (sim::SimDongle::Options options = {});
    ~DongleWithHeadset();

    OlvexDongleHidDevice& open();
    PassStepper stepper (ManualClock& clock);

    sim::SimUsbBus bus;
    std::shared_ptr<sim::SimDongle> dongle;
    std::shared_ptr<OlvexDongleHidDevice> device;
};

/** Counts updateFromVolatile and where it ran. */
struct VolatileCounter : HeadsetParameterInterface::Listener
{
    void updateFromVolatile() override
    {
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++calls;
    }
    int calls = 0;
    bool onMessageThread = true;
};

/** Records the dongle's link notices. */
struct LinkRecorder : IDongleConnectionStateListener
{
    void thisDongleHasConnectedToHeadset (IRegistryDongleDevice* d) override { note ("connected", d); }
    void thisDongleHasDisconnectedFromHeadset (IRegistryDongleDevice* d) override { note ("disconnected", d); }
    void thisDongleHeadsetBluetoothModeChanged (IRegistryDongleDevice* d, bool mode) override
    {
        note (mode ? "bluetooth on" : "bluetooth off", d);
    }
    void note (const juce::String& what, IRegistryDongleDevice* d)
    {
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        events.add (what);
        last = d;
    }
    juce::StringArray take()
    {
        auto e = events;
        events.clear();
        return e;
    }
    juce::StringArray events;
    IRegistryDongleDevice* last = nullptr;
    bool onMessageThread = true;
};
} // namespace olvex::test
