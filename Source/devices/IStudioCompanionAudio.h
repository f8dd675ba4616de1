#pragma once

#include "common/SeamDefaults.h"

#include <JuceHeader.h>

#include <utility>
#include <vector>

/** What the Studio companion on the second computer uses of the system-audio layer: which
    applications play audio, where the application-assignment table sends each of them, and
    sending one to a link output. The system-audio layer implements it; every member does
    nothing (and answers nothing) until then. Message thread. */
class IStudioCompanionAudio
{
public:
    virtual ~IStudioCompanionAudio() = default;

    /** Display names of the applications that are playing audio now. */
    virtual std::vector<juce::String> getActiveOutputAppDisplayNames() { OLVEX_SEAM_DEFAULT(); return {}; }

    /** The application's entries of the assignment table, in table order: {device name,
        channel number}. */
    virtual std::vector<std::pair<juce::String, int>> getAssignmentsFor (const juce::String&) { OLVEX_SEAM_DEFAULT(); return {}; }

    /** Sends the application to a channel ("Link Out" .. "Link 4 Out") of a device ("studioUSB2"). */
    virtual void setApplicationAudioOutputToThisOLVEXDevice (const juce::String&, const juce::String&, const juce::String&, bool) { OLVEX_SEAM_DEFAULT(); }
};
