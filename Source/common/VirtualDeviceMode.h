#pragma once

#include <cstdint>

/** The application's numbering of the mixing suite's modes. Only the text of a mode ("off",
    "mix", ...) crosses to the plug-in, which numbers its modes otherwise. */
enum class VirtualDeviceMode : std::int32_t
{
    off = 0,
    mix = 1,
    mic = 2,
    mixScreen = 3,
    studio = 4,
    studioUSB2 = 5 // the Studio's second-computer link
};
