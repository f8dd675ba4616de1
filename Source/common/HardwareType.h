#pragma once

#include <cstdint>

/** Device family, as the user sees it. The values are stored in settings and profiles. */
enum class HardwareType : std::int32_t
{
    Mic = 0,
    Mix = 1,
    MixScreen = 2,
    Studio = 3,
    Headset = 4,
    Dongle = 5,
    None = 6
};
