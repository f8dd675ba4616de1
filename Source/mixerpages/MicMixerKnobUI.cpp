/*
 * Forwards the arguments to DeviceMixerKnobUI and inserts PageKind::mic between the command target
 * and the app assignments, so code that creates a strip cannot pick another page kind.
 */
#include "MicMixerKnobUI.h"

MicMixerKnobUI::MicMixerKnobUI (std::shared_ptr<faderData> f, CustomLookAndFeel* look, IListeningDeviceUI* panel, olvexMixerKnobTypes type,
                                const SharedMixerControl& mixer, std::shared_ptr<SourceNameList> names, juce::DragAndDropContainer* container,
                                INextApplicationCommandTarget* next, std::shared_ptr<IAppDeviceAssignments> assignments, IAudioRouterFactory& routers)
    : DeviceMixerKnobUI (std::move (f), look, panel, type, mixer, std::move (names), container, next, PageKind::mic, std::move (assignments), routers)
{
}
