#pragma once
// The knob strip of the Studio's mixer page; the page host reads the names of its sources.
#include "DeviceMixerKnobUI.h"

class StudioMixerKnobUI : public DeviceMixerKnobUI
{
public:
    class Listener : public DeviceMixerKnobUI::Listener
    {
    public:
        virtual void muteAllOnSelectedStudioMicOccurred (const bool&) {}
    };

    StudioMixerKnobUI (std::shared_ptr<faderData> fader, CustomLookAndFeel* look, IListeningDeviceUI* listeningDeviceUI,
                       olvexMixerKnobTypes knobType, const SharedMixerControl& mixerControl, std::shared_ptr<SourceNameList> sourceNames,
                       juce::DragAndDropContainer* dragContainer, INextApplicationCommandTarget* nextCommandTarget,
                       std::shared_ptr<IAppDeviceAssignments> appAssignments = nullptr,
                       IAudioRouterFactory& routerFactory = IAudioRouterFactory::platform());

    /** The names of the source list's rows, in row order. */
    std::vector<juce::String> getListOfItemNames();
};
