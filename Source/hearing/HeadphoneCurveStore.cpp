#include "hearing/HeadphoneCurveStore.h"

#include "common/HearingAssessmentResults.h"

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

    const auto older = base.getChildFile ("HeadphoneCurves");
    if (older.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (older, false, "*", juce::File::findFiles))
            if (entry.getFile().getFileExtension().equalsIgnoreCase (".csv"))
                entry.getFile().copyFileTo (store.getChildFile (entry.getFile().getFileName()));
    return store;
}

} // namespace olvex::hearing
