/*
 * Decides when the Mic's mixer page may be built and builds it: passGates yields the build
 * settings or nothing, and makePage turns the page arguments into a MicMixerComponent.
 */
#include "mixerpages/MicMixerContainerComponent.h"

#include "mixerpages/MicMixerComponent.h"

MicMixerContainerComponent::MicMixerContainerComponent (const DeviceMixerHostArguments& arguments)
    : DeviceMixerContainerComponent ("micMixer", arguments), defaultDeviceThread (threadFor (HardwareType::Mic))
{
}

std::optional<DeviceMixerContainerComponent::Build> MicMixerContainerComponent::passGates (const juce::String& serial)
{
    // One failed test is enough to refuse: a serial without a name, a Mix screen being present, or
    // an active clock source that is not a Mic.
    if (! isNamed (serial) || clockSource.isMixScreenPresent() || clockSource.getActiveMixerClockSourceDevice().type != HardwareType::Mic)
        return std::nullopt;
    return Build { HardwareType::Mic, HardwareType::Mic, defaultDeviceThread };
}

std::shared_ptr<DeviceMixerComponent> MicMixerContainerComponent::makePage (PageArguments a)
{
    return std::make_shared<MicMixerComponent> (a.model, a.look, a.serial, "Mixing Suite", sourceNames, appAssignments, a.defaultDeviceThread,
                                                driverHandles, a.mixerControl, commandRegistrar, this, pageServices);
}
