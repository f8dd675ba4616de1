// The session's login items as autostart entries, through the shared-file-list calls.

#include "support/ScratchHome.h"

#include <CoreFoundation/CFPlatformSupport.h>
#include <CoreServices/CoreServices.h>
#include <Foundation/Foundation.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Gives an empty string for null, and also when the UTF-8 form with its terminator does not fit
// into the 1024 bytes.
std::string text (CFStringRef s)
{
    char buf[1024];
    return s != nullptr && CFStringGetCString (s, buf, sizeof buf, kCFStringEncodingUTF8) ? buf : "";
}

// The caller owns the returned URL and must release it. Whether it is a directory URL is looked up
// on disk, so a folder has to exist before this is called; a path with nothing there gives a file
// URL.
CFURLRef fileURL (const juce::File& f)
{
    auto s = CFStringCreateWithCString (nullptr, f.getFullPathName().toRawUTF8(), kCFStringEncodingUTF8);
    auto url = CFURLCreateWithFileSystemPath (nullptr, s, kCFURLPOSIXPathStyle, f.isDirectory());
    CFRelease (s);
    return url;
}

/** The resolved program paths of the list's items, in order. */
std::vector<std::string> resolvedItems (LSSharedFileListRef list)
{
    // An item that does not resolve adds an empty string instead of being dropped, so the result
    // has as many elements as the snapshot and their indices match.
    std::vector<std::string> out;
    auto snapshot = LSSharedFileListCopySnapshot (list, nullptr);
    for (CFIndex i = 0; i < CFArrayGetCount (snapshot); ++i)
    {
        // The item is borrowed from the snapshot and is not released here; the URL and the path
        // come from Copy calls and are.
        auto item = (LSSharedFileListItemRef) CFArrayGetValueAtIndex (snapshot, i);
        auto url = LSSharedFileListItemCopyResolvedURL (item, kLSSharedFileListNoUserInteraction | kLSSharedFileListDoNotMountVolumes, nullptr);
        auto path = url != nullptr ? CFURLCopyFileSystemPath (url, kCFURLPOSIXPathStyle) : nullptr;
        out.push_back (text (path));
        if (path != nullptr) CFRelease (path);
        if (url != nullptr) CFRelease (url);
    }
    CFRelease (snapshot);
    return out;
}

juce::File autostart() { return olvex::test::scratchHome().getChildFile (".config/autostart"); }

TEST (LoginItems, InsertedProgramsResolveBackToTheirPathAndRemoveDeletesTheEntry)
{
    // Taken before the first object is made and compared after the last release, so a reference
    // left over in the test or in the calls under test shows up as a difference.
    const auto before = OlvexCFGetLiveObjectCount();
    auto list = LSSharedFileListCreate (nullptr, kLSSharedFileListSessionLoginItems, nullptr);
    ASSERT_NE (list, nullptr);

    // Characters the Exec line must quote or escape survive the round trip.
    const auto program = olvex::test::scratchHome().getChildFile ("odd \"name\" $x `y` \\z 100%");
    const auto bundle = olvex::test::scratchHome().getChildFile ("Apps/OLVEX App.app");
    // Makes the bundle a real directory before fileURL looks at it. The program next to it is
    // never created, so its entry has to resolve without the file being there.
    bundle.getChildFile ("Contents/MacOS").createDirectory();
    for (auto& f : { program, bundle })
    {
        auto url = fileURL (f);
        auto item = LSSharedFileListInsertItemURL (list, kLSSharedFileListItemLast, nullptr, nullptr, url, nullptr, nullptr);
        ASSERT_NE (item, nullptr);
        CFRelease (item);
        CFRelease (url);
    }
    // The bundle is expected first although it was inserted second, so the list's order is not the
    // order of insertion.
    EXPECT_EQ (resolvedItems (list), (std::vector<std::string> { bundle.getFullPathName().toStdString(), program.getFullPathName().toStdString() }));
    EXPECT_TRUE (autostart().getChildFile ("OLVEX App.desktop").loadFileAsString().contains ("OLVEX App.app/Contents/MacOS/OLVEX App"))
        << "a bundle starts the program inside it";

    auto snapshot = LSSharedFileListCopySnapshot (list, nullptr);
    auto first = (LSSharedFileListItemRef) CFArrayGetValueAtIndex (snapshot, 0);
    EXPECT_EQ (LSSharedFileListItemRemove (list, first), noErr);
    // The snapshot still holds the item after its entry is gone, which is why the second removal
    // can be tried with the same reference. It has to report a missing file, and the snapshot may
    // be released after that.
    EXPECT_EQ (LSSharedFileListItemRemove (list, first), fnfErr);
    CFRelease (snapshot);
    EXPECT_EQ (resolvedItems (list), std::vector<std::string> { program.getFullPathName().toStdString() });

    CFRelease (list);
    EXPECT_EQ (OlvexCFGetLiveObjectCount(), before);
}

TEST (LoginItems, OtherEntriesKeepTheirNameHiddenOnesAreNotItemsAndABareProgramIsFoundOnThePath)
{
    autostart().createDirectory();
    autostart().getChildFile ("tool.desktop").replaceWithText ("[Desktop Entry]\nType=Application\nExec=sh -c true\n");
    // Left out of the list for its Hidden key, while notes.txt below is left out because it is no
    // .desktop file.
    autostart().getChildFile ("off.desktop").replaceWithText ("[Desktop Entry]\nExec=/usr/bin/true\nHidden=true\n");
    autostart().getChildFile ("notes.txt").replaceWithText ("not an entry");

    auto list = LSSharedFileListCreate (nullptr, kLSSharedFileListSessionLoginItems, nullptr);
    ASSERT_NE (list, nullptr);
    // The name tool.desktop is already taken by the foreign entry, so the insertion has to pick
    // another name and leave that entry as it is.
    const auto tool = olvex::test::scratchHome().getChildFile ("tool");
    auto url = fileURL (tool);
    auto item = LSSharedFileListInsertItemURL (list, kLSSharedFileListItemLast, nullptr, nullptr, url, nullptr, nullptr);
    ASSERT_NE (item, nullptr);
    CFRelease (item);
    CFRelease (url);

    const auto items = resolvedItems (list);
    std::string all;
    for (auto& i : items) all += i + ";";
    // Four files lie in the folder by now, but just the inserted program and the sh entry count as
    // items. The joined text shows what was found when the count differs.
    ASSERT_EQ (items.size(), 2u) << all;
    EXPECT_EQ (items[0], tool.getFullPathName().toStdString()) << "written as \"tool 2.desktop\"";
    // Exec names a bare "sh", whose directory depends on the machine, so the test compares the end
    // of the path.
    EXPECT_TRUE (juce::String (items[1]).endsWith ("/sh")) << items[1];
    EXPECT_TRUE (autostart().getChildFile ("tool 2.desktop").existsAsFile());
    CFRelease (list);
}

TEST (LoginItems, EntriesThatAreNoRegularFilesAreNotReadNorWaitedOn)
{
    autostart().createDirectory();
    autostart().getChildFile ("tool.desktop").replaceWithText ("[Desktop Entry]\nType=Application\nExec=sh -c true\n");
    // Opening a FIFO for reading blocks until a writer comes, and reading /dev/zero never reaches
    // an end. Either would hang a reader that goes by the .desktop ending alone.
    ASSERT_EQ (::mkfifo (autostart().getChildFile ("fifo.desktop").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/zero", autostart().getChildFile ("zero.desktop").getFullPathName().toRawUTF8()), 0);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto list = LSSharedFileListCreate (nullptr, kLSSharedFileListSessionLoginItems, nullptr);
    ASSERT_NE (list, nullptr);
    const auto items = resolvedItems (list);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0);
    ASSERT_EQ (items.size(), 1u);
    EXPECT_TRUE (juce::String (items[0]).endsWith ("/sh")) << items[0];
    CFRelease (list);
}

TEST (LoginItems, AListThatCannotBeMadeIsNull)
{
    // With a regular file at this path the autostart folder cannot be created, so making the list
    // has to fail.
    olvex::test::scratchHome().getChildFile (".config/autostart").replaceWithText ("a file where the folder goes");
    EXPECT_EQ (LSSharedFileListCreate (nullptr, kLSSharedFileListSessionLoginItems, nullptr), nullptr);
    EXPECT_EQ (LSSharedFileListCreate (nullptr, CFSTR ("com.apple.LSSharedFileList.RecentDocuments"), nullptr), nullptr);
}

TEST (LoginItems, TheMainBundleIsTheRunningProgram)
{
    EXPECT_EQ (NSBundle::mainBundle().bundlePath(), juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString());
}

} // namespace
