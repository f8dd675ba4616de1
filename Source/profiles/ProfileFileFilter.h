#pragma once

#include <JuceHeader.h>

/** Which files of a profile folder are profiles: regular files whose name ends, without regard to
    case, in a dot and the panel's extension. */
class ProfileFileFilter : public juce::FileFilter
{
public:
    /** The extension without its dot ("olvexMic"). */
    explicit ProfileFileFilter (juce::String extension);

    bool isFileSuitable (const juce::File& file) const override;
    bool isDirectorySuitable (const juce::File& folder) const override;

private:
    juce::String extension;
};
