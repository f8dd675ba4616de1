#include "diagnostics/ReleaseChannel.h"
#include "common/SettingsFile.h"
#include "diagnostics/AppUpdateCoordinator.h"

juce::String updateCheckReleaseChannelName()
{
    // The channel the update check reads from the manifest, by its manifest name.
    return SoftwareManager::channelName (AppUpdateCoordinator::chooseChannel());
}

bool staticGetClosedBetaParticipation()
{
    return SettingsFile::getBool ("participateInClosedBeta", false);
}
