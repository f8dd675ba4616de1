#include "parameters/MicTreeData.h"
#include "usb/UsbDeviceIdentity.h"

#include <gtest/gtest.h>

// One declaration serves the model and the USB layer; the values are stored in settings and
// profiles, so they never change.
static_assert ((int) HardwareType::Mic == 0);
static_assert ((int) HardwareType::Mix == 1);
static_assert ((int) HardwareType::MixScreen == 2);
static_assert ((int) HardwareType::Studio == 3);
static_assert ((int) HardwareType::Headset == 4);
static_assert ((int) HardwareType::Dongle == 5);
static_assert ((int) HardwareType::None == 6);

TEST (HardwareType, ModelsAreBuiltFromTheDeviceFamily)
{
    EXPECT_EQ (std::make_shared<MicTreeData> (HardwareType::Studio)->parameterUpdateMap.size(), 250u);
    EXPECT_EQ (std::make_shared<MicTreeData> (olvex::usb::hardwareTypeOf (UsbDeviceId::Headset))->parameterUpdateMap.size(), 230u);
}
