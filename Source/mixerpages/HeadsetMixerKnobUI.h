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
                        std::shared_ptr<IAppDeviceAssignments> appAssignments = nullptr,
                        IAudioRouterFactory& routerFactory = IAudioRouterFactory::platform());

    /** Puts the application on the channel of the wireless headset, else of the wired one. Also
        used when a mixing device is reconnected. */
    static void assignAppToHeadsetOutput (IAppDeviceAssignments& assignments, const juce::String& application, const juce::String& channel);
};
