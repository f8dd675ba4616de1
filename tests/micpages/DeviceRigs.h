#pragma once

// A Mic and a Studio of the simulated bus under a device slot, as the Mic and Studio pages hold them.

#include "../devices/DeviceTestSupport.h"
#include "../devices/StudioTestSupport.h"
#include "MicPagesTestSupport.h"
#include "micpages/MicSetupUI.h"

#include <map>
#include <memory>

namespace olvex::test
{
/** Device values to start from, by row: unsigned words, or floats as their bits. */
using Presets = std::map<unsigned, unsigned>;

/** A Mic filed on its bus, its poll thread running in real time: flush() waits (at most 5 s)
    until a whole poll pass has run since it was called. */
struct MicRig
{
    static constexpr auto product = MicSetupProduct::mic;

    void start (const Presets& presets)
    {
        rig.open();
        auto& table = MicDeviceAccess::table (*rig.device);
        table.initializeParameters(); // only to learn the addresses
        for (auto [row, word] : presets)
            rig.mic->setDeviceValue (table.addressOf (row), word);
        ASSERT_TRUE (rig.fileAndWaitUntilReady()) << "the Mic's first read";
        rig.mic->clearCounts();
        slotValue = rig.device;
    }

    unsigned address (unsigned row) { return MicDeviceAccess::table (*rig.device).addressOf (row); }
    int statusReads() const
    {
        int n = 0;
        for (unsigned sub = 0; sub < 8; ++sub)
            n += rig.mic->statusRequests (sub);
        return n;
    }
    bool flush()
    {
        // A pass writes, then reads three status replies: four reads later one whole pass began after now.
        const auto before = statusReads();
        return runMessageLoopUntil ([&] { return statusReads() >= before + 4; }, 5000);
    }
    olvex::sim::SimMic& sim() { return *rig.mic; }

    MicOnBus rig;
    std::shared_ptr<MicParameterInterface> slotValue;
};

/** A Studio filed on its bus and manual clock: flush() lets the device thread run until its
    write pass has gone out. */
struct StudioRig
{
    static constexpr auto product = MicSetupProduct::studio;

    void start (const Presets& presets)
    {
        rig.open();
        auto& table = StudioDeviceAccess::table (*rig.device);
        table.initializeParameters();
        for (auto [row, word] : presets)
            rig.studio->setDeviceValue (table.addressOf (row), word);
        rig.file();
        rig.studio->clearCounts();
        slotValue = rig.device;
    }

    unsigned address (unsigned row) { return StudioDeviceAccess::table (*rig.device).addressOf (row); }
    bool flush() { return rig.tick (4); }
    olvex::sim::SimMic& sim() { return *rig.studio; }

    StudioOnBus rig;
    std::shared_ptr<MicParameterInterface> slotValue;
};

} // namespace olvex::test
