/*
 * Adapts the common device mixer page to headsets by overriding a single step, the making of a
 * strip for a fader.
 */
#pragma once
// The mixer page of a Headset that clocks the software mixer.
#include "DeviceMixerComponent.h"
#include "HeadsetMixerKnobUI.h"

class HeadsetMixerComponent : public DeviceMixerComponent
{
public:
    HeadsetMixerComponent (std::shared_ptr<MixerData> mixerData, CustomLookAndFeel* look, const juce::String& serialNumber, const juce::String& title,
                           std::shared_ptr<SourceNameList> sourceNameList, std::shared_ptr<MixerAppAssignmentsManager> appAssignmentsManager,
                           std::shared_ptr<DefaultDeviceSettingThread> defaultDeviceThread,
                           std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandleManagement, std::shared_ptr<IMixerControl> mixerControl,
                           IApplicationCommandRegisterAndRemove* commandRegistry, INextApplicationCommandTarget* nextCommandTarget, Services services = {});

protected:
    // The strip has to be a HeadsetMixerKnobUI: the headset drop zone casts to that class, and a
    // strip of another class could not be dragged to a new place.
    std::shared_ptr<DeviceMixerKnobUI> makeStrip (std::shared_ptr<faderData> fader) override;
};
