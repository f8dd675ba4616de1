#pragma once

#include "diagnostics/SoftwareManager.h"

#include <JuceHeader.h>

/** The update channel the user is on: "internal-test", "test", "private-beta", "public-beta"
    or "release", from the command-line switches and the beta settings. */
juce::String updateCheckReleaseChannelName();

namespace olvex
{
/** The same channel as the manifest's channel index, which the update check reads. */
SoftwareManager::Release chooseReleaseChannel();
} // namespace olvex

/** The setting "participateInClosedBeta", false when absent; read afresh at each call. */
bool staticGetClosedBetaParticipation();
