/*
 * Creates the three settings containers from one set of arguments. All share the look and the
 * device handles; the studio one also receives the mixer state and the virtual device updater,
 * passed on by reference.
 */
#include "micpages/DeviceSettingsPages.h"

#include "micpages/HeadsetSettingsContainer.h"
#include "micpages/MicSettingsComponentContainer.h"
#include "micpages/MicStudioSettingsContainer.h"

namespace olvex
{
DeviceSettingsPages buildDeviceSettingsPages (const DeviceSettingsPageArguments& a, IStudioVirtualDevicesUpdater& virtualDevices)
{
    DeviceSettingsPages pages;
    pages.mic = std::make_shared<MicSettingsComponentContainer> (a.lookAndFeel, a.deviceHandles);
    pages.studio = std::make_shared<MicStudioSettingsContainer> (a.lookAndFeel, a.deviceHandles, a.mixerState, virtualDevices);
    pages.headset = std::make_shared<HeadsetSettingsContainer> (a.lookAndFeel, a.deviceHandles);
    return pages;
}
} // namespace olvex
