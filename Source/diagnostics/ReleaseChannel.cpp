/*
 * Turns the command-line test switches and the beta settings into one update channel; both public
 * forms come from the same choice, so index and name always agree.
 */
#include "diagnostics/ReleaseChannel.h"
#include "common/AppGlobals.h"
#include "common/SettingsFile.h"

juce::String updateCheckReleaseChannelName()
{
    // The channel the update check reads from the manifest, by its manifest name.
    return SoftwareManager::channelName (olvex::chooseReleaseChannel());
}

SoftwareManager::Release olvex::chooseReleaseChannel()
{
    if (internalTestOTAMode)
        return SoftwareManager::internalTest;
    if (publicTestOTAMode)
        return SoftwareManager::test;
    // The closed-beta setting counts only while beta participation is on; set alone, it leaves the
    // user on release.
    if (staticGetBetaParticipation())
        return staticGetClosedBetaParticipation() ? SoftwareManager::privateBeta : SoftwareManager::publicBeta;
    return SoftwareManager::release;
}

bool staticGetClosedBetaParticipation()
{
    return SettingsFile::getBool ("participateInClosedBeta", false);
}
