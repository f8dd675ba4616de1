#pragma once

// The registry's device lookups over devices a test files itself.

#include "devices/MicParameterInterface.h"
#include "headset/HeadsetParameterInterface.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"

#include <map>
#include <memory>

namespace olvex::test
{
/** The registry's lookups over the devices a test files under serials of its choosing; a headset
    is found by cable, then as a dongle by the dongle's own serial, then behind a dongle. */
struct DeviceLookup : IWinUsbDeviceInterfaceProvider
{
    std::shared_ptr<MicParameterInterface> getMicParameterInterfaceForSN (const juce::String& s) override { return find (mics, s); }
    std::shared_ptr<MicParameterInterface> getMicStudioParameterInterfaceForSN (const juce::String& s) override { return find (studios, s); }
    std::shared_ptr<HeadsetParameterInterface> getHeadsetParameterInterfaceForSN (const juce::String& s) override
    {
        if (auto h = find (headsets, s))
            return h;
        if (auto d = find (dongles, s))
            return d;
        return getDongleParameterInterfaceForHeadsetSN (s);
    }
    std::shared_ptr<HeadsetParameterInterface> getDongleParameterInterfaceForHeadsetSN (const juce::String& s) override
    {
        for (auto& [serial, dongle] : dongles)
            if (s.isNotEmpty() && dongle->getHeadsetSNForDongleDevice() == s)
                return dongle;
        return nullptr;
    }
    std::shared_ptr<MixParameterInterface> getMixParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<MixParameterInterface> getMixScreenParameterInterface() override { return nullptr; }

    template <typename Map>
    static typename Map::mapped_type find (Map& map, const juce::String& serial)
    {
        auto it = map.find (serial);
        return it != map.end() ? it->second : nullptr;
    }

    std::map<juce::String, std::shared_ptr<MicParameterInterface>> mics, studios;
    std::map<juce::String, std::shared_ptr<HeadsetParameterInterface>> headsets, dongles;
};

} // namespace olvex::test
