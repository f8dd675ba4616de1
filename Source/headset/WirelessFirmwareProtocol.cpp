/*
 * Defines the two families' constants; each image size is a literal kept apart from its data, so
 * both must change together.
 */
#include "headset/WirelessFirmwareProtocol.h"

#include "BinaryData.h"

namespace olvex::wireless_firmware
{
const Family dongle { "dongleFWUpdate", "dongle sn=", "Dongle", 1032672,
                      [] { return static_cast<const void*> (BinaryData::DongleFirmware_bin); } };
const Family headset { "headsetFWUpdate", "headset sn=", "Headset", 2426288,
                       [] { return static_cast<const void*> (BinaryData::HeadsetFirmware_bin); } };
} // namespace olvex::wireless_firmware
