/*
 * Filters a file listing by one extension held from construction, ignoring case and letting every
 * directory pass.
 */
#include "profiles/ProfileFileFilter.h"

ProfileFileFilter::ProfileFileFilter (juce::String ext) : juce::FileFilter ("profileFileFilter"), extension (std::move (ext)) {}

bool ProfileFileFilter::isFileSuitable (const juce::File& file) const
{
    return ! file.isDirectory() && file.hasFileExtension (extension);
}

bool ProfileFileFilter::isDirectorySuitable (const juce::File&) const
{
    return true;
}
