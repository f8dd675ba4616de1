// The headphone EQ page on a headset by cable and behind its dongle, on the simulated bus.

#include "../headset/HeadsetTestSupport.h"
#include "EditorOnDeviceSupport.h"

#include "diagnostics/OlvexLog.h"
#include "support/MessageLoop.h"

using namespace olvex;
using namespace olvex::test;

namespace
{
/** The simulated headset's memory word of an id, through the device's address table. */
MemoryOf headsetMemory (HeadsetDeviceCommon& device, sim::SimHeadsetState& headset)
{
    // Both references are captured, so the device and the simulated headset must outlive the
    // returned function. The address is looked up anew on each call.
    return [&device, &headset] (unsigned id) {
        const auto address = HeadsetCommonAccess::store (device).read (id).address;
        // Address 0 counts as an id the device has no place for and answers 0, as MemoryOf
        // promises, without reading the simulated memory.
        return address == 0 ? 0u : headset.value (address);
    };
}
} // namespace

TEST (EditorOnDevice, HeadsetByCable)
{
    // The inner block destroys the rig before the log is shut down, so the device's teardown still
    // runs with the log started.
    OlvexLog::start();
    {
        ManualClock clock;
        HeadsetOnCable rig;
        auto& device = rig.open();
        auto stepper = rig.stepper (clock);
        ASSERT_TRUE (stepper.first());
        // The flush runs one full round of checkEveryPasses passes, and compares the memory only
        // if those passes succeeded.
        presetAndLinkReachTheDevice (
            rig.device,
            [&] (auto allWritten) { return stepper.passes (OlvexHeadsetHidDevice::checkEveryPasses, OlvexHeadsetHidDevice::pollIntervalMs) && allWritten(); },
            headsetMemory (device, rig.headset->headset()), 9, HardwareType::Headset);
    }
    OlvexLog::shutdown();
}

TEST (EditorOnDevice, HeadsetBehindItsDongle)
{
    OlvexLog::start();
    {
        ManualClock clock;
        DongleWithHeadset rig;
        auto& device = rig.open();
        auto stepper = rig.stepper (clock);
        ASSERT_TRUE (stepper.first());
        LinkRecorder links;
        device.addDongleConnectionStateListener (&links);
        const auto nextProbe = [&] {
            const auto done = DongleAccess::passes (device);
            // Passes left until the count reaches the next multiple of probeEveryPasses. If that
            // were 10, 23 passes done would give 7, and 20 done a whole round of 10, never 0.
            const auto toGo = OlvexDongleHidDevice::probeEveryPasses - done % OlvexDongleHidDevice::probeEveryPasses;
            return stepper.passes ((int) toGo, OlvexDongleHidDevice::pollIntervalMs);
        };
        rig.dongle->setLink (sim::SimDongle::Link::linked);
        ASSERT_TRUE (nextProbe() && nextProbe());
        // The notice is awaited by running the message loop, so the page is built only after the
        // listener has recorded the connection.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return links.events.contains ("connected"); })) << "waited for the link notice";
        presetAndLinkReachTheDevice (
            rig.device, [&] (auto allWritten) { return nextProbe() && nextProbe() && allWritten(); },
            headsetMemory (device, rig.dongle->headset()), 9, HardwareType::Headset);
    }
    OlvexLog::shutdown();
}
