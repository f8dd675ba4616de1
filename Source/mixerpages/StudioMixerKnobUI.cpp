/*
 * Fixes the page kind of the shared device strip to the Studio and passes its other arguments
 * straight to the base class; the one thing it adds is a snapshot of the source names.
 */
#include "StudioMixerKnobUI.h"

StudioMixerKnobUI::StudioMixerKnobUI (std::shared_ptr<faderData> f, CustomLookAndFeel* look, IListeningDeviceUI* panel, olvexMixerKnobTypes type,
                                      const SharedMixerControl& mixer, std::shared_ptr<SourceNameList> names,
                                      juce::DragAndDropContainer* container, INextApplicationCommandTarget* next,
                                      std::shared_ptr<IAppDeviceAssignments> assignments, IAudioRouterFactory& routers)
    : DeviceMixerKnobUI (std::move (f), look, panel, type, mixer, std::move (names), container, next, PageKind::studio, std::move (assignments), routers)
{
}

// The list is built anew on each call, so it doesn't follow later row changes; without rows it is
// empty.
std::vector<juce::String> StudioMixerKnobUI::getListOfItemNames()
{
    std::vector<juce::String> names;
    for (auto& row : getSourceList().getRows())
        names.push_back (row->getInternalName());
    return names;
}
