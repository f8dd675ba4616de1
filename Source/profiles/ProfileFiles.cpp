/*
 * Reads and writes profile files as value trees, and turns device serials into folder names.
 * Reading parses the file within the limits and converts the element to a tree; writing does the
 * reverse. List files stay XML elements, and a damaged one is emptied only after a copy was kept.
 */
#include "profiles/ProfileFiles.h"

#include "diagnostics/OlvexLog.h"

namespace olvex::ProfileFiles
{

juce::File profilesFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("OLVEX").getChildFile ("profiles");
    folder.createDirectory();
    return folder;
}

juce::String deviceFolderName (const juce::String& serial)
{
    auto name = serial.trimEnd();

    // The length check keeps a lone letter, because containsOnly() is true for the empty text left
    // without it. "A9B" also keeps its letter, as "A9" is not all digits.
    if (name.length() >= 2 && ! name.containsIgnoreCase ("defined")
        && juce::CharacterFunctions::isLetter (name.getLastCharacter())
        && name.dropLastCharacters (1).containsOnly ("0123456789"))
        name = name.dropLastCharacters (1);

    return pathSafeName (name);
}

juce::String pathSafeName (const juce::String& text)
{
    // Separators are replaced before the test for dots: "../x" becomes ".._x" and needs nothing
    // more, while ".." becomes "_.." and an empty text "_".
    auto name = text.replaceCharacters ("/\\", "__").removeCharacters (juce::String::charToString (0));
    if (name.isEmpty() || name.containsOnly ("."))
        name = "_" + name;
    return name;
}

const xml::Limits& readingLimits()
{
    static const xml::Limits limits { 1024 * 1024, 32, 10'000 };
    return limits;
}

ReadResult read (const juce::File& file)
{
    auto parsed = xml::readDocument (file, readingLimits());
    ReadResult result;
    result.problem = parsed.problem;
    result.detail = parsed.detail;
    if (parsed.element != nullptr)
        result.tree = std::make_shared<juce::ValueTree> (juce::ValueTree::fromXml (*parsed.element));
    return result;
}

bool write (const juce::ValueTree& tree, const juce::File& file)
{
    const auto element = tree.createXml();
    // An invalid tree gives no element; the result is then false and the file is not touched.
    return element != nullptr && xml::writeAtomically (*element, file);
}

std::unique_ptr<juce::XmlElement> readOpeningTag (const juce::File& file)
{
    return xml::readOpeningElement (file);
}

std::unique_ptr<juce::XmlElement> readListKeepingDamagedAside (const juce::File& file)
{
    auto read = xml::readDocument (file);
    // A missing or empty file is a normal start, so it is neither copied nor logged.
    if (read.problem != xml::Problem::none && read.problem != xml::Problem::empty && read.problem != xml::Problem::missing)
    {
        // A whole copy, or the file itself renamed; only then does the list start afresh.
        const auto copy = xml::keepCopyAside (file, file.getParentDirectory());
        const bool emptied = copy != juce::File() && xml::writeAtomically ("", 0, file);
        OlvexLog::write ("profiles", file.getFileName() + " " + xml::describe (read.problem) + "; kept as "
                                         + (copy == juce::File() ? juce::String ("nothing (left in place)") : copy.getFileName())
                                         + (copy != juce::File() && ! emptied ? " (the list was not started afresh)" : ""));
    }
    return std::move (read.element);
}

} // namespace olvex::ProfileFiles
