// The headphone EQ page on a headset by cable and behind its dongle, on the simulated bus.

#include "../headset/HeadsetTestSupport.h"
#include "EditorOnDeviceSupport.h"

#include "diagnostics/OlvexLog.h"
#include "support/MessageLoop.h"

using namespace olvex;
using namespace olvex::test;

TEST (EditorOnDevice, HeadsetByCable)
{
    OlvexLog::start();
    {
        ManualClock clock;
        HeadsetOnCable rig;
        auto& device = rig.open();
        auto stepper = rig.stepper (clock);
        ASSERT_TRUE (stepper.first());
        const auto memoryOf = [&] (unsigned id) {
            const auto address = HeadsetCommonAccess::store (device).read (id).address;
            return address == 0 ? 0u : rig.headset->headset().value (address);
        };
        presetAndLinkReachTheDevice (
            rig.device,
            [&] (auto allWritten) { return stepper.passes (OlvexHeadsetHidDevice::checkEveryPasses, OlvexHeadsetHidDevice::pollIntervalMs) && allWritten(); },
            memoryOf, 9);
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
            const auto toGo = OlvexDongleHidDevice::probeEveryPasses - done % OlvexDongleHidDevice::probeEveryPasses;
            return stepper.passes ((int) toGo, OlvexDongleHidDevice::pollIntervalMs);
        };
        rig.dongle->setLink (sim::SimDongle::Link::linked);
        ASSERT_TRUE (nextProbe() && nextProbe());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return links.events.contains ("connected"); })) << "waited for the link notice";

        const auto memoryOf = [&] (unsigned id) {
            const auto address = HeadsetCommonAccess::store (device).read (id).address;
            return address == 0 ? 0u : rig.dongle->headset().value (address);
        };
        presetAndLinkReachTheDevice (
            rig.device, [&] (auto allWritten) { return nextProbe() && nextProbe() && allWritten(); }, memoryOf, 9);
    }
    OlvexLog::shutdown();
}
