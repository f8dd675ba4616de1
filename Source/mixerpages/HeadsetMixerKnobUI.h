#pragma once
// The knob strip of the wireless Headset's mixer page.
#include "DeviceMixerKnobUI.h"

class HeadsetMixerKnobUI : public DeviceMixerKnobUI
{
public:
    using Listener = DeviceMixerKnobUI::Listener;

    HeadsetMixerKnobUI (std::shared_ptr<faderData> fader, CustomLookAndFeel* look, IListeningDeviceUI* listeningDeviceUI, olvexMixerKnobTypes knobType,
                        const SharedMixerControl& mixerControl, std::shared_ptr<SourceNameList> sourceNames,
                        juce::DragAndDropContainer* dragContainer, INextApplicationCommandTarget* nextCommandTarget,
                        std::shared_ptr<IAppDeviceAssignments> appAssignments = nullptr);

    using DeviceMixerKnobUI::setOlvexMicMuteForMuteAll;

protected:
    PageKind getPageKind() const noexcept override { return PageKind::headset; }
};
