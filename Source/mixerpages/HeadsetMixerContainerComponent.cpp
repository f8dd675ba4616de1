/*
 * Decides whether a headset page may be built and builds it, with the type of the active clock
 * source choosing between the headset's and the dongle's settings.
 */
#include "mixerpages/HeadsetMixerContainerComponent.h"

#include "mixerpages/HeadsetMixerComponent.h"

HeadsetMixerContainerComponent::HeadsetMixerContainerComponent (const DeviceMixerHostArguments& arguments)
    : DeviceMixerContainerComponent ("headsetMixer", arguments),
      headsetDefaultDeviceThread (threadFor (HardwareType::Headset)),
      dongleDefaultDeviceThread (threadFor (HardwareType::Dongle))
{
}

std::optional<DeviceMixerContainerComponent::Build> HeadsetMixerContainerComponent::passGates (const juce::String& serial)
{
    // A dongle's headset may not be named yet: the dongle stands for it.
    const auto first = clockSource.getActiveMixerClockSourceDevice().type;
    const bool viaDongle = first == HardwareType::Dongle;
    if (! (isNamed (serial) || viaDongle) || clockSource.isMixScreenPresent())
        return std::nullopt;
    // A named serial alone is not enough: with another kind of clock source there is no page. A
    // dongle yields Headset, Dongle and the dongle's thread; a headset yields Headset twice and
    // its own thread.
    const auto panelType = clockSource.getActiveMixerClockSourceDevice().type;
    if (panelType != HardwareType::Headset && ! viaDongle)
        return std::nullopt;
    return Build { HardwareType::Headset, panelType, viaDongle ? dongleDefaultDeviceThread : headsetDefaultDeviceThread };
}

std::shared_ptr<DeviceMixerComponent> HeadsetMixerContainerComponent::makePage (PageArguments a)
{
    // The host passes itself as the page's next command target.
    return std::make_shared<HeadsetMixerComponent> (a.model, a.look, a.serial, "Mixing Suite", sourceNames, appAssignments,
                                                    a.defaultDeviceThread, driverHandles, a.mixerControl, commandRegistrar, this, pageServices);
}
