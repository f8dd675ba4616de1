/*
 * Sets up the common knob strip as a headset one and routes applications to a headset output.
 */
#include "HeadsetMixerKnobUI.h"

HeadsetMixerKnobUI::HeadsetMixerKnobUI (std::shared_ptr<faderData> f, CustomLookAndFeel* look, IListeningDeviceUI* panel, olvexMixerKnobTypes type,
                                        const SharedMixerControl& mixer, std::shared_ptr<SourceNameList> names, juce::DragAndDropContainer* container,
                                        INextApplicationCommandTarget* next, std::shared_ptr<IAppDeviceAssignments> assignments, IAudioRouterFactory& routers)
    : DeviceMixerKnobUI (std::move (f), look, panel, type, mixer, std::move (names), container, next, PageKind::headset, std::move (assignments), routers)
{
}

void HeadsetMixerKnobUI::assignAppToHeadsetOutput (IAppDeviceAssignments& assignments, const juce::String& application, const juce::String& channel)
{
    // The wired name is tried only when the wireless call returns false, so a success there is not
    // overridden. The second result is dropped, and the caller does not learn when both calls
    // fail.
    if (! assignments.setApplicationAudioOutputToThisOLVEXDevice (application, channel, "OLVEX Headset Wireless", true))
        assignments.setApplicationAudioOutputToThisOLVEXDevice (application, channel, "OLVEX Headset", true);
}
