#pragma once

#include "devices/OlvexMixWinUsbDevice.h"
#include "sim/mix/SimMix.h"
#include "support/ManualClock.h"

#include <memory>

namespace olvex::test
{
/** The Mix device's own poll bookkeeping, which tests check beside what its operations show. */
struct MixDeviceAccess
{
    static juce::int64 passes (const OlvexMixWinUsbDevice& d) { return d.passesCompleted.load(); }
    static int recoveryAttempts (const OlvexMixWinUsbDevice& d) { return d.recoveryAttempts.load(); }
    static void pollPass (OlvexMixWinUsbDevice& d) { d.pollPass(); }
};

/** A simulated Mix or Mix Screen plugged into its own simulated bus, and the device object
    opened on it. Destroys the device before the bus. */
struct MixOnBus
{
    explicit MixOnBus (sim::SimMix::Options options = {});
    ~MixOnBus();

    /** Opens the device object (the handshake runs here). */
    OlvexMixWinUsbDevice& open();

    /** Opens it and builds its table, as the registry's filing does (the thread is not started). */
    OlvexMixWinUsbDevice& openAndInitialize();

    sim::SimUsbBus bus;
    std::shared_ptr<sim::SimMix> mix;
    std::shared_ptr<OlvexMixWinUsbDevice> device;
};

/** Drives a device's poll thread one pass at a time on the manual clock: each pass() advances
    the clock by the given step (the thread then runs exactly one pass), crosses the time-out of
    any read the pass waits in, and returns once the thread waits for its next pass. */
class PollStepper
{
public:
    PollStepper (ManualClock& clock, MixOnBus& rig);

    /** Starts the thread and waits until its first pass is done. */
    bool start();

    bool pass (int stepMs = OlvexMixWinUsbDevice::pollIntervalMs);
    bool passes (int n, int stepMs = OlvexMixWinUsbDevice::pollIntervalMs);

private:
    bool awaitNextPass (juce::int64 before);

    ManualClock& clock;
    MixOnBus& rig;
};
} // namespace olvex::test
