#pragma once

#include <JuceHeader.h>

/** The update channel the user is on: "internal-test", "test", "private-beta", "public-beta"
    or "release", from the command-line switches and the beta settings. */
juce::String updateCheckReleaseChannelName();

/** The setting "participateInClosedBeta", false when absent; read afresh at each call. */
bool staticGetClosedBetaParticipation();
