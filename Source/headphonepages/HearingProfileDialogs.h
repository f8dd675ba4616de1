#pragma once

#include "common/SeamDefaults.h"

#include "headset/HeadsetParameterInterface.h"

#include <JuceHeader.h>
#include <memory>

/** What the headphone EQ page's hearing-profile picker asks of the hearing assessment, a higher
    floor: the application hands the real one down; the defaults do nothing. Message thread. */
class HearingProfileDialogs
{
public:
    virtual ~HearingProfileDialogs() = default;

    /** "New": the setup wizard for the headphones of the page's host (null: no device). */
    virtual void startNewProfile (std::shared_ptr<HeadsetParameterInterface> host) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (host); }

    /** "View": the saved profile file in the results window, read only. False when the file
        holds no thresholds (or nothing opened), so the page can say so itself. */
    virtual bool viewProfile (const juce::String& deviceName, const juce::String& fileName)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (deviceName, fileName);
        return false;
    }

    /** The installed dialogs; ones that do nothing when none is. */
    static HearingProfileDialogs& get();

    /** Installs dialogs that outlive every picker; null restores the silent ones. */
    static void install (HearingProfileDialogs* dialogs);
};
