/*
 * Moves the same file to the trash twice and checks the two stored contents, the record written
 * for the second, and that trashing a missing file still succeeds.
 */
#include "common/UserTrash.h"
#include "support/ManualClock.h"
#include "support/ScratchHome.h"

#include <gtest/gtest.h>

TEST (UserTrash, MovesIntoTheDesktopTrashWithAnInformationFileAndNumbersRepeatedNames)
{
    // juce::Time counts months from zero, so 2 is March and the record must say 2026-03-14.
    olvex::test::ManualClock clock (juce::Time (2026, 2, 14, 9, 5, 7));
    const auto folder = olvex::test::scratchHome().getChildFile ("Documents/OLVEX/profiles/12 34");
    folder.createDirectory();
    const auto file = folder.getChildFile ("Live 100%.olvexMic");

    file.replaceWithText ("first");
    ASSERT_TRUE (olvex::moveToUserTrash (file));
    file.replaceWithText ("second");
    ASSERT_TRUE (olvex::moveToUserTrash (file));
    EXPECT_FALSE (file.exists());

    const auto trash = olvex::test::scratchHome().getChildFile (".local/share/Trash");   // $XDG_DATA_HOME/Trash
    EXPECT_EQ (olvex::userTrashFolder(), trash);
    EXPECT_EQ (trash.getChildFile ("files/Live 100%.olvexMic").loadFileAsString(), "first");
    EXPECT_EQ (trash.getChildFile ("files/Live 100%.2.olvexMic").loadFileAsString(), "second");

    // The stored name carries the .2, while Path keeps the name the file had before. It is
    // percent-encoded, so "Live 100%" becomes Live%20100%25.
    const auto info = trash.getChildFile ("info/Live 100%.2.olvexMic.trashinfo").loadFileAsString();
    EXPECT_EQ (info, "[Trash Info]\nPath=" + folder.getFullPathName().replace (" ", "%20")
                         + "/Live%20100%25.olvexMic\nDeletionDate=2026-03-14T09:05:07\n");

    EXPECT_TRUE (olvex::moveToUserTrash (file)) << "a missing file counts as done";
}
