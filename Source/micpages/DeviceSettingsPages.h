#pragma once

#include "common/DriverProfileChanges.h"
#include "shell/MainComponentParts.h"

namespace olvex
{
/** The Mic's, the Studio's and the Headset's settings containers with their pages, as the main
    component takes them. A Studio's changed link mode republishes its virtual devices through
    `virtualDevices`, which must outlive the pages. */
DeviceSettingsPages buildDeviceSettingsPages (const DeviceSettingsPageArguments& arguments, IStudioVirtualDevicesUpdater& virtualDevices);
} // namespace olvex
