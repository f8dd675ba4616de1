#include "hearing/HeadphoneCurveStore.h"

#include "common/HearingAssessmentResults.h"
#include "common/XmlFiles.h"

namespace olvex::hearing
{

juce::File getCurveStoreDirectory()
{
    const auto base = HearingAssessmentResults::getDefaultSaveDirectory();
    const auto store = base.getChildFile ("Headphone Curves");
    if (store.isDirectory())
        return store;
    if (! store.createDirectory())
        return store;

    // The older folder is outside input: only regular files of a curve's size are copied, so a
    // FIFO or a link to a device named like a curve can neither block this thread nor fill the disk.
    const auto older = base.getChildFile ("HeadphoneCurves");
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
            if (bytes.problem == xml::Problem::none
                && xml::writeAtomically (bytes.data.getData(), bytes.data.getSize(), store.getChildFile (file.getFileName())))
                ++copied;
        }
    return store;
}

} // namespace olvex::hearing
