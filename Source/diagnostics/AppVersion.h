#pragma once

#include <JuceHeader.h>
#include <compare>

/** An application version of four numbers, compared numerically field by field. Parsing never
    fails: missing or malformed parts read as 0 (see fromString). */
struct AppVersion
{
    int major = 0;
    int minor = 0;
    int patch = 0;
    int build = 0;

    /** "1.4.5.6" -> 1,4,5,6. Trims white space, splits at ".", reads each token like atoi
        (leading digits with an optional sign); missing tokens are 0, tokens past the fourth
        are ignored. Digits beyond the 32-bit range saturate. */
    static AppVersion fromString (const juce::String& text);

    /** All four fields, "1.4.5.6". */
    juce::String toString() const;

    /** The first three fields, "1.4.5". */
    juce::String toDisplayString() const;

    friend bool operator== (const AppVersion&, const AppVersion&) = default;
    friend std::strong_ordering operator<=> (const AppVersion&, const AppVersion&) = default;
};
