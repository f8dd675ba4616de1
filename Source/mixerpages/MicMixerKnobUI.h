/*
 * Gives Mic strips a type of their own without new behaviour: the constructor fixes the page kind,
 * and the drop zone of the Mic page recognises its strips by a dynamic_cast to this class.
 */
#pragma once
// The knob strip of the Mic's mixer page.
#include "DeviceMixerKnobUI.h"

class MicMixerKnobUI : public DeviceMixerKnobUI
{
public:
    using Listener = DeviceMixerKnobUI::Listener;

    MicMixerKnobUI (std::shared_ptr<faderData> fader, CustomLookAndFeel* look, IListeningDeviceUI* listeningDeviceUI, olvexMixerKnobTypes knobType,
                    const SharedMixerControl& mixerControl, std::shared_ptr<SourceNameList> sourceNames,
                    juce::DragAndDropContainer* dragContainer, INextApplicationCommandTarget* nextCommandTarget,
                    std::shared_ptr<IAppDeviceAssignments> appAssignments = nullptr,
                    IAudioRouterFactory& routerFactory = IAudioRouterFactory::platform());
};
