/*
 * Fixes the shared wireless transfer thread to the headset's settings and adds no steps of its
 * own.
 */
#pragma once

#include "headset/WirelessFirmwareUpdateThread.h"

/** The headset's transfer over its cable ("headsetFWUpdate"). */
class HeadsetFirmwareUpdateThread : public WirelessFirmwareUpdateThread
{
public:
    /* A caller that names no image hands the base null and size 0. */
    HeadsetFirmwareUpdateThread (std::shared_ptr<IWirelessFirmwareTarget> headset, Listener* listener,
                                 const void* image = nullptr, std::size_t imageSize = 0)
        : WirelessFirmwareUpdateThread (olvex::wireless_firmware::headset, std::move (headset), listener, image, imageSize)
    {
    }
};
