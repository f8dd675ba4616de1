#include "diagnostics/ReleaseChannel.h"
#include "shell/AppGlobals.h"
#include "shell/SettingsFile.h"

juce::String updateCheckReleaseChannelName()
{
    if (internalTestOTAMode)
        return "internal-test";
    if (publicTestOTAMode)
        return "test";
    if (staticGetBetaParticipation())
        return staticGetClosedBetaParticipation() ? "private-beta" : "public-beta";
    return "release";
}

bool staticGetClosedBetaParticipation()
{
    return SettingsFile::getBool ("participateInClosedBeta", false);
}
