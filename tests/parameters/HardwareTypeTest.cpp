#include "parameters/ParameterTestSupport.h"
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
    using olvex::test::MicTreeDataAccess;
    EXPECT_EQ (MicTreeDataAccess::map (*std::make_shared<MicTreeData> (HardwareType::Studio)).size(), 250u);
    EXPECT_EQ (MicTreeDataAccess::map (*std::make_shared<MicTreeData> (olvex::usb::hardwareTypeOf (UsbDeviceId::Headset))).size(), 230u);
}
