#include "parameters/MicTreeData.h"
#include "usb/UsbDeviceIdentity.h"

#include <gtest/gtest.h>

// The model declares the device family on its own; it must stay the USB layer's type and values.
static_assert (olvex::hardware::Mic == HardwareType::Mic);
static_assert (olvex::hardware::Mix == HardwareType::Mix);
static_assert (olvex::hardware::MixScreen == HardwareType::MixScreen);
static_assert (olvex::hardware::Studio == HardwareType::Studio);
static_assert (olvex::hardware::Headset == HardwareType::Headset);
static_assert (olvex::hardware::Dongle == HardwareType::Dongle);
static_assert (olvex::hardware::None == HardwareType::None);

TEST (HardwareType, ModelsAreBuiltFromTheDeviceFamily)
{
    EXPECT_EQ (std::make_shared<MicTreeData> (HardwareType::Studio)->parameterUpdateMap.size(), 250u);
    EXPECT_EQ (std::make_shared<MicTreeData> (olvex::usb::hardwareTypeOf (UsbDeviceId::Headset))->parameterUpdateMap.size(), 230u);
}
