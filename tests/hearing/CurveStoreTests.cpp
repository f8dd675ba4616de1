// The headphone curve store beside the hearing results, and the older folder it is filled from.
#include "hearing/HeadphoneCurveStore.h"

#include "common/HearingAssessmentResults.h"
#include "support/ScratchHome.h"

#include <gtest/gtest.h>

using olvex::hearing::getCurveStoreDirectory;

namespace
{
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (true);
    return names;
}

juce::File base()
{
    return HearingAssessmentResults::getDefaultSaveDirectory();
}
} // namespace

TEST (HeadphoneCurveStore, IsCreatedOnceAndTakesTheOlderFoldersCsvFiles)
{
    const auto older = base().getChildFile ("HeadphoneCurves");
    ASSERT_TRUE (older.getChildFile ("nested").createDirectory());
    older.getChildFile ("a.csv").replaceWithText ("20,1.5\n");
    older.getChildFile ("B.CSV").replaceWithText ("30,2\n");
    older.getChildFile ("notes.txt").replaceWithText ("x");
    older.getChildFile ("nested/c.csv").replaceWithText ("y");

    const auto store = getCurveStoreDirectory();
    EXPECT_EQ (store, base().getChildFile ("Headphone Curves"));
    EXPECT_EQ (namesIn (store), juce::StringArray ({ "a.csv", "B.CSV" }));
    EXPECT_TRUE (store.getChildFile ("a.csv").hasIdenticalContentTo (older.getChildFile ("a.csv")));
    EXPECT_EQ (namesIn (older), juce::StringArray ({ "a.csv", "B.CSV", "nested", "notes.txt" })) << "the older folder keeps its files";

    // Once the store exists nothing more is copied.
    older.getChildFile ("d.csv").replaceWithText ("z");
    store.getChildFile ("a.csv").deleteFile();
    EXPECT_EQ (getCurveStoreDirectory(), store);
    EXPECT_EQ (namesIn (store), juce::StringArray ({ "B.CSV" }));
}

TEST (HeadphoneCurveStore, WithoutAnOlderFolderItStartsEmpty)
{
    const auto store = getCurveStoreDirectory();
    EXPECT_TRUE (store.isDirectory());
    EXPECT_TRUE (namesIn (store).isEmpty());
}

TEST (HeadphoneCurveStore, AFileInItsPlaceKeepsItFromBeingCreated)
{
    ASSERT_TRUE (base().createDirectory());
    base().getChildFile ("Headphone Curves").replaceWithText ("in the way");
    base().getChildFile ("HeadphoneCurves").createDirectory();
    base().getChildFile ("HeadphoneCurves/a.csv").replaceWithText ("1");
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const auto store = getCurveStoreDirectory();
        EXPECT_EQ (store, base().getChildFile ("Headphone Curves"));
        EXPECT_TRUE (store.existsAsFile());
        EXPECT_EQ (store.loadFileAsString(), "in the way");
    }
}
