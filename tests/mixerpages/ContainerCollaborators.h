// What the mixer container asks of the application, as its tests give it: the device lookup with
// the Mix Screen's interface, the display settings page's renderers and the clock source with its
// mixer. Shared by the container's suite over the simulated server and the hosted plug-in's.
#pragma once

#include "PageRenderer.h"

#include "mixer/MixerData.h"
#include "shell/MixingStateInterfaces.h"
#include "systemaudio/IMixerControl.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"

#include <map>
#include <memory>

namespace olvex::test
{
/** Device lookup: the Mix Screen's interface when one is attached, no Mix interfaces. */
struct Devices : IWinUsbDeviceInterfaceProvider
{
    std::shared_ptr<MixParameterInterface> mixScreen;
    std::shared_ptr<MicParameterInterface> getMicParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<MicParameterInterface> getMicStudioParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<HeadsetParameterInterface> getHeadsetParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<HeadsetParameterInterface> getDongleParameterInterfaceForHeadsetSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<MixParameterInterface> getMixParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<MixParameterInterface> getMixScreenParameterInterface() override { return mixScreen; }
};

/** The display settings page: one renderer per Mix serial and the Mix Screen's. */
struct Screens : IDeviceUIToAppMixerUIInterface
{
    std::map<juce::String, Renderer> mixes;
    Renderer screen;
    IMixDeviceUIInterfaceProvider* getMixDeviceUIInterfaceProviderForSN (const juce::String& serial) override { return &mixes[serial]; }
    IMixDeviceUIInterfaceProvider* getMixScreenDeviceUIInterface() override { return &screen; }
};

struct ClockSource : IMixerClockSourceControl
{
    ClockSourceDevice device { HardwareType::MixScreen, "SN0001" };
    std::shared_ptr<IMixerControl> mixer;
    bool mixScreen = true;
    ClockSourceDevice getActiveMixerClockSourceDevice() override { return device; }
    void setThisDeviceAsActiveMixerClockSource (HardwareType, const juce::String&) override {}
    std::shared_ptr<IMixerControl> getActiveMixerControl() override { return mixer; }
    bool isMixScreenPresent() override { return mixScreen; }
    void setGlideVolumesOnChange (bool) override {}
};

/** A mixer profile as the profile manager hands it to the container. */
inline std::shared_ptr<juce::ValueTree> savedProfile (MixerData& model)
{
    auto profile = std::make_shared<juce::ValueTree> ("DSPData");
    model.SaveToTree (profile);
    return profile;
}
} // namespace olvex::test
