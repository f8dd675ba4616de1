#pragma once

#include <JuceHeader.h>

/** What the headphone EQ page's hearing-profile picker asks of the hearing assessment, a higher
    floor: the application hands the real one down; the defaults do nothing. Message thread. */
class HearingProfileDialogs
{
public:
    virtual ~HearingProfileDialogs() = default;

    /** "New": the setup wizard for the host's headphones. */
    virtual void startNewProfile (const juce::String& deviceName) { juce::ignoreUnused (deviceName); }

    /** "View": the saved profile file in the results window, read only. False when the file
        holds no thresholds (or nothing opened), so the page can say so itself. */
    virtual bool viewProfile (const juce::String& deviceName, const juce::String& fileName)
    {
        juce::ignoreUnused (deviceName, fileName);
        return false;
    }
};
