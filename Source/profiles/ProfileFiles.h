#pragma once

#include "common/XmlFiles.h"

#include <JuceHeader.h>
#include <memory>

/** Where profile files live and how they are read and written.

    Profiles live under Documents/OLVEX/profiles: one folder per device named from its serial
    number, and "MixerProfiles" for the mixer. A profile file is the profile's XML tree; it is
    outside input, so it is read within fixed bounds (a profile is a few dozen kilobytes and five
    levels deep) and written atomically. */
namespace olvex::ProfileFiles
{
/** Documents/OLVEX/profiles, each level created when missing. */
juce::File profilesFolder();

/** The folder name for a device serial: trailing white space removed, and a serial of digits
    followed by one letter loses the letter ("12345678A" gives "12345678"; "undefined…" stays).
    Path separators become "_" and a name of dots gets a "_" in front, so a serial reported by a
    device always names one folder inside the profiles folder. */
juce::String deviceFolderName (const juce::String& serial);

/** The text as one file or folder name: path separators become "_", and a name of dots (or
    none) gets a "_" in front. For names made from serials and device names. */
juce::String pathSafeName (const juce::String& text);

/** Bounds for reading a profile file. */
const xml::Limits& readingLimits();

struct ReadResult
{
    std::shared_ptr<juce::ValueTree> tree;   // set exactly when problem is none
    xml::Problem problem = xml::Problem::none;
    juce::String detail;
};

/** The whole file as a tree; every property holds text. */
ReadResult read (const juce::File& file);

/** Writes the tree as XML (the framework's default text format) through a temporary file. */
[[nodiscard]] bool write (const juce::ValueTree& tree, const juce::File& file);

/** The root's attributes from the first bytes of the file only; null when they cannot be read. */
std::unique_ptr<juce::XmlElement> readOpeningTag (const juce::File& file);

/** The root of a list file the application keeps (command ids, key mappings), or null when it
    has none. A file that holds something unreadable is copied aside under a numbered name and
    emptied, because the next write would replace it; that is logged. */
std::unique_ptr<juce::XmlElement> readListKeepingDamagedAside (const juce::File& file);

/** Name of the folder, inside a panel's folder, that keeps profiles as they were before an
    upgrade, and copies of files that could not be read. */
inline const juce::String preUpdateBackupFolderName { "Pre-Update Backup" };
} // namespace olvex::ProfileFiles
