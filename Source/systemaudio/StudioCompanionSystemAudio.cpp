/*
 * Answers the companion's questions from the application discovery and the shared assignment
 * table, and passes routing requests to its own assignments member. It stores no results, so each
 * query asks again.
 */
#include "systemaudio/StudioCompanionSystemAudio.h"

#include "systemaudio/MacAudioSessionDiscovery.h"

namespace olvex::systemaudio
{

std::vector<juce::String> StudioCompanionSystemAudio::getActiveOutputAppDisplayNames()
{
    // The leading :: picks the global function; without it the call would find this method and
    // recurse without end.
    return ::getActiveOutputAppDisplayNames();
}

std::vector<std::pair<juce::String, int>> StudioCompanionSystemAudio::getAssignmentsFor (const juce::String& application)
{
    const auto name = application.toStdString();
    std::vector<std::pair<juce::String, int>> found;
    // The loop does not stop at the first match: two entries for one name give two pairs, and none
    // gives an empty list.
    for (const auto& [entryName, assignment] : MacMixScreenAppDeviceAssignmentsSingleton::getInstance().entries())
        if (entryName == name)
            found.emplace_back (juce::String::fromUTF8 (assignment.deviceName.c_str()), assignment.channel);
    return found;
}

void StudioCompanionSystemAudio::setApplicationAudioOutputToThisOLVEXDevice (const juce::String& application, const juce::String& channel,
                                                                             const juce::String& device, bool flag)
{
    assignments.setApplicationAudioOutputToThisOLVEXDevice (application, channel, device, flag);
}

} // namespace olvex::systemaudio
