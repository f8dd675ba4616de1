// The headphone EQ page on a Mic and a Studio through their adapter, on the simulated bus.

#include "../devices/DeviceTestSupport.h"
#include "../devices/StudioTestSupport.h"
#include "EditorOnDeviceSupport.h"

#include "headphonepages/MicHeadphoneEQParameterAdapter.h"
#include "support/MessageLoop.h"

using namespace olvex::test;

TEST (EditorOnDevice, MicThroughItsAdapter)
{
    MicOnBus micRig;
    micRig.open();
    ASSERT_TRUE (micRig.fileAndWaitUntilReady()) << "the Mic's first read";
    auto adapter = std::make_shared<MicHeadphoneEQParameterAdapter> (HeadphoneEQHost::Mic);
    adapter->setMicInterface (micRig.device);
    auto& table = MicDeviceAccess::table (*micRig.device);
    const auto memoryOf = [&] (unsigned id) { return micRig.mic->deviceValue (table.addressOf (id + 5)); };

    // The Mic's poll thread runs on its own time: the memory is checked once it holds every write.
    presetAndLinkReachTheDevice (
        adapter, [&] (auto allWritten) { return runMessageLoopUntil (allWritten, 5000); }, memoryOf, 5, HardwareType::Mic);
}

TEST (EditorOnDevice, StudioThroughItsAdapter)
{
    StudioOnBus studioRig;
    studioRig.open();
    studioRig.file();
    auto adapter = std::make_shared<MicHeadphoneEQParameterAdapter> (HeadphoneEQHost::Studio);
    adapter->setMicInterface (studioRig.device);
    auto& table = StudioDeviceAccess::table (*studioRig.device);
    presetAndLinkReachTheDevice (
        adapter, [&] (auto allWritten) { return studioRig.tick (4) && allWritten(); },
        [&] (unsigned id) { return studioRig.studio->deviceValue (table.addressOf (id + 5)); }, 5, HardwareType::Studio);
}
