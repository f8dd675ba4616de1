/*
 * Runs the base class's wireless transfer with the dongle constant, forwarding the device,
 * listener and optional image; without an image, null and zero are passed on.
 */
#pragma once

#include "headset/WirelessFirmwareUpdateThread.h"

/** The dongle's wireless transfer ("dongleFWUpdate"). */
class DongleFirmwareUpdateThread : public WirelessFirmwareUpdateThread
{
public:
    DongleFirmwareUpdateThread (std::shared_ptr<IWirelessFirmwareTarget> dongle, Listener* listener,
                                const void* image = nullptr, std::size_t imageSize = 0)
        : WirelessFirmwareUpdateThread (olvex::wireless_firmware::dongle, std::move (dongle), listener, image, imageSize)
    {
    }
};
