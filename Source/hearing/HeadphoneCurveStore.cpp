#include "hearing/HeadphoneCurveStore.h"

#include "common/HearingAssessmentResults.h"
#include "common/XmlFiles.h"

#include <cstdio>

namespace olvex::hearing
{

juce::File getCurveStoreDirectory()
{
    const auto base = HearingAssessmentResults::getDefaultSaveDirectory();
    const auto store = base.getChildFile ("Headphone Curves");
    if (store.isDirectory())
        return store;

    // The curves are copied into a folder of their own first and it is renamed into place once
    // all arrived: a folder in place always holds every curve, and a copy that failed (a full
    // disk) leaves no folder, so the next use tries again.
    const auto older = base.getChildFile ("HeadphoneCurves");
    const auto building = base.getChildFile ("." + store.getFileName() + ".tmp-"
                                             + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    if (! building.createDirectory())
        return store;

    // The older folder is outside input: only regular files of a curve's size are copied, so a
    // FIFO or a link to a device named like a curve can neither block this thread nor fill the disk.
    bool whole = true;
    int copied = 0;
    if (older.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (older, false, "*", juce::File::findFiles))
        {
            const auto& file = entry.getFile();
            if (! file.getFileExtension().equalsIgnoreCase (".csv"))
                continue;
            if (copied >= maxCurveFilesCopied)
                break;
            const auto bytes = xml::readRegularFile (file, maxCurveFileBytes);
            if (bytes.problem != xml::Problem::none)
                continue;   // no curve
            if (! xml::writeAtomically (bytes.data.getData(), bytes.data.getSize(), building.getChildFile (file.getFileName())))
            {
                whole = false;
                break;
            }
            ++copied;
        }

    if (! whole || std::rename (building.getFullPathName().toRawUTF8(), store.getFullPathName().toRawUTF8()) != 0)
        building.deleteRecursively();
    return store;
}

} // namespace olvex::hearing
