// The headphone curve store beside the hearing results, and the older folder it is filled from.
#include "hearing/HeadphoneCurveStore.h"

#include "common/HearingAssessmentResults.h"
#include "common/XmlFiles.h"
#include "support/DamageHarness.h"
#include "support/ScratchHome.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using olvex::hearing::getCurveStoreDirectory;

namespace
{
// Lists files and folders at the top level only. Sorting ignores case, so "a.csv" comes before
// "B.CSV"; the expected lists below are written in that order.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (true);
    return names;
}

// The folder that holds both the store and the older folder. The tests compare its content
// exactly, so each needs it without leftovers from another.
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
    // One file added to the older folder and one removed from the store: a second copy would bring
    // in d.csv or restore a.csv. A curve the user deletes therefore stays deleted.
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
    // The path comes back even though no folder could be made, so a caller can't take it as proof
    // that the store exists. The second round shows that a failed attempt leaves the file in the
    // way untouched for the next one.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const auto store = getCurveStoreDirectory();
        EXPECT_EQ (store, base().getChildFile ("Headphone Curves"));
        EXPECT_TRUE (store.existsAsFile());
        EXPECT_EQ (store.loadFileAsString(), "in the way");
    }
}

TEST (HeadphoneCurveStore, TheFirstUseCopiesOnlyRegularFilesOfACurvesSize)
{
    const auto older = base().getChildFile ("HeadphoneCurves");
    ASSERT_TRUE (older.createDirectory());
    older.getChildFile ("a.csv").replaceWithText ("20,1.5\n");
    older.getChildFile ("elsewhere.txt").replaceWithText ("30,2\n");
    const auto path = [&] (const char* name) { return std::string (older.getChildFile (name).getFullPathName().toRawUTF8()); };
    // The link's own name ends in .csv while its target's does not, so the name is judged on the
    // link and the kind of file on what it points to.
    ASSERT_EQ (::symlink (older.getChildFile ("elsewhere.txt").getFullPathName().toRawUTF8(), path ("linked.csv").c_str()), 0);
    // Opening a pipe for reading blocks until someone writes to it, and /dev/zero below never
    // ends. Either would hang a copy that goes by the name alone.
    ASSERT_EQ (::mkfifo (path ("fifo.csv").c_str(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/zero", path ("zero.csv").c_str()), 0);
    older.getChildFile ("huge.csv").replaceWithText ("20,1\n");
    // Extending the file this way leaves a hole, so 4 GiB cost next to no disk space. The cast
    // comes first because the product, 2^32, does not fit a 32-bit int.
    ASSERT_EQ (::truncate (path ("huge.csv").c_str(), (off_t) 4 * 1024 * 1024 * 1024), 0);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto store = getCurveStoreDirectory();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0) << "nothing waited on, nothing written without end";
    EXPECT_EQ (namesIn (store), juce::StringArray ({ "a.csv", "linked.csv" }));
    EXPECT_EQ (store.getChildFile ("linked.csv").loadFileAsString().trim(), "30,2") << "a link to a curve copies the curve";
    // The copy has to be a file of its own, or it would be lost along with the older folder.
    EXPECT_FALSE (store.getChildFile ("linked.csv").isSymbolicLink());
}

TEST (HeadphoneCurveStore, AFirstUseThatCannotCopyEveryCurveIsTriedAgain)
{
    const auto older = base().getChildFile ("HeadphoneCurves");
    ASSERT_TRUE (older.createDirectory());
    // Each curve is 8 * 200 = 1600 bytes, well above the 100 bytes a save may write below, so no
    // copy can be completed.
    for (int i = 0; i < 5; ++i)
        older.getChildFile ("curve" + juce::String (i) + ".csv").replaceWithText (juce::String::repeatedString ("100,1.5\n", 200));

    // The disk fills during the copy: no folder in place, nothing half made left behind.
    olvex::xml::WriteFaultsForTesting::limitBytesPerSave (100);
    const auto store = getCurveStoreDirectory();
    // The limit holds for the whole process, so it is lifted before anything is checked; otherwise
    // the second attempt and later tests would fail as well.
    olvex::xml::WriteFaultsForTesting::limitBytesPerSave (-1);
    EXPECT_FALSE (store.exists());
    // Also rules out a partly filled folder under a temporary name. A store left in place would
    // count as done, and the remaining curves would never be copied.
    EXPECT_EQ (namesIn (base()), juce::StringArray ({ "HeadphoneCurves" }));

    // The next use copies them all.
    EXPECT_EQ (getCurveStoreDirectory(), store);
    EXPECT_EQ (namesIn (store).size(), 5);
    EXPECT_EQ (namesIn (base()), juce::StringArray ({ "Headphone Curves", "HeadphoneCurves" }));
}

OLVEX_DAMAGE_READER (OlderHeadphoneCurve)
{
    olvex::test::damage::Reader r;
    r.writeSample = [] {
        const auto file = base().getChildFile ("HeadphoneCurves").getChildFile ("Studio Cans.csv");
        file.getParentDirectory().createDirectory();
        juce::String text ("Frequency,Error\n");
        // 40 points spaced evenly on a logarithmic scale: i = 0 gives 20 and i = 39 gives 20 *
        // 1000 = 20000. The second column stays within 3 either way.
        for (int i = 0; i < 40; ++i)
            text << juce::String (20.0 * std::pow (1000.0, i / 39.0), 1) << "," << juce::String (std::sin (i) * 3.0, 2) << "\n";
        file.replaceWithText (text);
        return file;
    };
    // The first use of the store; the older folder is never changed.
    r.read = [] (const juce::File& file) {
        const auto store = base().getChildFile ("Headphone Curves");
        // Curves are copied only while there is no store, so it is removed before each read to
        // make the next call a first use again.
        store.deleteRecursively();
        getCurveStoreDirectory();
        const auto copy = store.getChildFile (file.getFileName());
        if (! copy.existsAsFile())
            return olvex::test::damage::Verdict::refused;
        // The store copies bytes and does not judge the curve, so a damaged file that is taken
        // must arrive exactly as it is.
        EXPECT_TRUE (copy.hasIdenticalContentTo (file));
        return olvex::test::damage::Verdict::read;
    };
    r.whenRefused = olvex::test::damage::WhenRefused::leftInPlace;
    return r;
}
