#pragma once

#include "IWrapperRelayHub.h"

#include <string>
#include <unordered_set>

/** Watches the Studio's second-computer link port: a QUAD link device that comes switches the
    multi-link relay on, one that goes switches it off; a MONO one is only logged. The device hub
    runs a scan after every device-list change. Main thread only. */
class MacAudioDeviceLister
{
public:
    struct StudioUsb2
    {
        std::string uid;
        int quad = 0; // 1 four-channel link device, 0 a two-channel one

        bool operator== (const StudioUsb2& other) const = default;
    };

    struct StudioUsb2Hash
    {
        size_t operator() (const StudioUsb2& entry) const { return std::hash<std::string>() (entry.uid) ^ (size_t) entry.quad; }
    };

    static MacAudioDeviceLister& getInstance();

    /** One scan: the link devices that came or went since the last scan reach the hub. A device list
        that cannot be read changes nothing. */
    void scanForStudioLinkUSB2Devices (IWrapperRelayHub& hub);

private:
    friend struct MacAudioDeviceListerTestAccess;

    MacAudioDeviceLister() = default;

    std::unordered_set<StudioUsb2, StudioUsb2Hash> known, current;
};
