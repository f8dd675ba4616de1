#pragma once

#include <cstdint>

/** The device family, defined with the device identities of the USB layer
    (usb/UsbDeviceIdentity.h). The model needs only its values, so it declares the type without
    depending on the USB code; both declarations name one type. */
enum class HardwareType : std::int32_t;

namespace olvex::hardware
{
inline constexpr auto Mic = static_cast<HardwareType> (0);
inline constexpr auto Mix = static_cast<HardwareType> (1);
inline constexpr auto MixScreen = static_cast<HardwareType> (2);
inline constexpr auto Studio = static_cast<HardwareType> (3);
inline constexpr auto Headset = static_cast<HardwareType> (4);
inline constexpr auto Dongle = static_cast<HardwareType> (5);
inline constexpr auto None = static_cast<HardwareType> (6);
} // namespace olvex::hardware
