/*
 * Puts one store's save through a series of write faults and checks that the old content survives
 * each of them. check lets the store write its sample, takes a snapshot of the folder and makes
 * one save without a fault, whose size then sets the byte limits to try. Each case restores the
 * folder from a snapshot, sets the fault, saves, lifts the fault and compares the folder with that
 * same snapshot. The failure report and the byte limit are shared by the whole process, so two
 * checks must not run at once.
 */
#include "WriteFaultHarness.h"

#include "DamageHarness.h"
#include "common/XmlFiles.h"

#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace olvex::test::writeFaults
{

namespace
{
/** Every failed save the writer reports, by path. */
class RecordedFailures final : public olvex::xml::WriteFailureReport
{
public:
    // The writer is given a plain pointer to this object, so it has to be cleared before the
    // object goes. The destructor sets null and does not bring back a report that was set earlier.
    RecordedFailures() { olvex::xml::setWriteFailureReport (this); }
    ~RecordedFailures() override { olvex::xml::setWriteFailureReport (nullptr); }

    void saveFailed (const juce::File& target, const juce::String& reason) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        paths.add (target.getFullPathName() + ": " + reason);
    }

    // Hands over the list and leaves an empty one, so a call yields just the failures since the
    // call before it.
    juce::StringArray take()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::exchange (paths, {});
    }

private:
    std::mutex mutex;
    juce::StringArray paths;
};

/** Every entry below the folder, hidden ones too: a file by its bytes, a folder by a mark. */
using Snapshot = std::map<juce::String, juce::MemoryBlock>;
const juce::MemoryBlock folderMark ("<folder>", 8);

Snapshot snapshot (const juce::File& folder)
{
    Snapshot entries;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        // lstat looks at a link itself, so a link to a folder is not marked as a folder. An entry
        // that has gone since it was listed is left out.
        struct stat info {};
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
            continue;
        juce::MemoryBlock bytes;   // loading appends
        if (S_ISDIR (info.st_mode))
            bytes = folderMark;
        else
            file.loadFileAsData (bytes);
        entries[file.getRelativePathFrom (folder)] = std::move (bytes);
    }
    return entries;
}

// Makes the folder hold these entries and nothing else. Its mode is set first, since a folder
// without write permission does not let its entries be deleted.
void restore (const juce::File& folder, const Snapshot& entries)
{
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    folder.deleteRecursively();
    folder.createDirectory();
    // The map is sorted by path, so a folder comes before what lies in it: "a" before "a/b".
    for (const auto& [path, bytes] : entries)
    {
        const auto file = folder.getChildFile (path);
        if (bytes == folderMark)
            file.createDirectory();
        else if (file.getParentDirectory().createDirectory())
            file.replaceWithData (bytes.getData(), bytes.getSize());
    }
}

juce::String describe (const juce::MemoryBlock& bytes)
{
    return bytes == folderMark ? juce::String ("a folder") : juce::String ((int) bytes.getSize()) + " bytes";
}
} // namespace

void check (const Store& store)
{
    ASSERT_TRUE (store.writeSample != nullptr && store.save != nullptr);
    RecordedFailures failures;
    const auto file = store.writeSample();
    const auto folder = store.watchedFolder == juce::File() ? file.getParentDirectory() : store.watchedFolder;
    ASSERT_TRUE (file.existsAsFile() && file.isAChildOf (folder)) << file.getFullPathName();
    const auto key = file.getRelativePathFrom (folder);
    const auto before = snapshot (folder);
    const auto old = before.at (key);

    // The save without a fault gives the new file.
    ASSERT_NE (store.save(), Said::failed) << "the save succeeds on a disk with room";
    ASSERT_TRUE (failures.take().isEmpty());
    juce::MemoryBlock saved;
    ASSERT_TRUE (file.loadFileAsData (saved));
    ASSERT_NE (saved, old) << "the save changes the file";

    int cases = 0, failed = 0;
    const auto run = [&] (const juce::String& label, const std::function<void()>& fault, const std::function<void()>& undo,
                          const Snapshot& expected) {
        if (failed >= 10)
            return;   // enough to see what is wrong
        ++cases;
        const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        // A failed expectation adds a part to the running test's result, so a higher count at the
        // end marks this case as failed.
        const auto partsBefore = result->total_part_count();
        restore (folder, expected);
        fault();
        const auto said = store.save();
        // The fault is lifted before anything is checked, so neither the snapshot below nor the
        // next restore runs under it.
        undo();
        const auto reported = failures.take();

        EXPECT_NE (said, Said::saved) << "the store does not say it saved: " << label;
        EXPECT_TRUE (reported.joinIntoString ("\n").startsWith (file.getFullPathName() + ": "))
            << "the writer reported the file and the reason: " << label << "\n" << reported.joinIntoString ("\n");

        // Paths that were expected are struck off this copy; what remains at the end was left by
        // the save.
        auto now = snapshot (folder);
        for (const auto& [path, bytes] : expected)
        {
            const auto found = now.find (path);
            // No save here completes: the old file stays.
            EXPECT_TRUE (found != now.end() && found->second == bytes) << path << " is as it was (" << describe (bytes) << "): " << label;
            if (found != now.end())
                now.erase (found);
        }
        for (const auto& [path, bytes] : now)
            ADD_FAILURE() << "left behind: " << path << " (" << describe (bytes) << "): " << label;

        if (result->total_part_count() != partsBefore)
            ++failed;
    };
    const auto nothing = [] {};

    for (const auto limit : damage::spreadOffsets ((int) saved.getSize(), store.limits))
        run ("the disk full after " + juce::String (limit) + " of " + juce::String ((int) saved.getSize()) + " bytes",
             [limit] { olvex::xml::WriteFaultsForTesting::limitBytesPerSave (limit); },
             [] { olvex::xml::WriteFaultsForTesting::limitBytesPerSave (-1); }, before);

    // Nothing stops root writing into a read-only folder.
    if (::geteuid() != 0)
        run ("a read-only folder", [&] { ::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0555); },
             [&] { ::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0755); }, before);
    else
        std::cout << "[ faults   ] a read-only folder is not tried as root" << std::endl;

    auto withFolder = before;
    withFolder[key] = folderMark;
    // With a file inside, a save that clears the folder away to make room shows up as a missing
    // entry.
    withFolder[key + "/inside.txt"] = juce::MemoryBlock ("kept", 4);
    run ("a folder in the file's place", nothing, nothing, withFolder);

    restore (folder, before);
    std::cout << "[ faults   ] " << file.getFileName() << ": " << cases << " cases" << std::endl;
}

} // namespace olvex::test::writeFaults
