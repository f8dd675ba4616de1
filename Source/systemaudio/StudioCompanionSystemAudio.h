#pragma once

#include "devices/IStudioCompanionAudio.h"
#include "systemaudio/MacAppDeviceAssignments.h"

namespace olvex::systemaudio
{

/** What the Studio's companion on the second computer plays through: the applications the
    plug-in reports playing, their entries in the Mix Screen family's assignment table, and routing
    one of them to a link output through that table. Message thread. */
class StudioCompanionSystemAudio final : public IStudioCompanionAudio
{
public:
    std::vector<juce::String> getActiveOutputAppDisplayNames() override;
    std::vector<std::pair<juce::String, int>> getAssignmentsFor (const juce::String& application) override;
    void setApplicationAudioOutputToThisOLVEXDevice (const juce::String& application, const juce::String& channel,
                                                     const juce::String& device, bool flag) override;

private:
    MacAppDeviceAssignments assignments;
};

} // namespace olvex::systemaudio
