/*
 * Tests the macOS-style environment calls (system version, microphone permission, application
 * lookup, running programs, the process table and opening addresses) as they behave on Linux. Most
 * tests first create a fake object that feeds the call under test. The fake acts for its scope, so
 * closing the block hands control back to the real system, which several tests then check with a
 * real child process, the real process table or a real opener script. Files and bundles are built
 * below the scratch home folder. Helpers at the top turn strings into std::string, write small
 * application bundles and read the process table.
 */
#include "support/ScratchHome.h"

#include <AVFoundation/AVFoundation.h>
#include <AppEnvironment/EnvironmentTesting.h>
#include <AppKit/AppKit.h>
#include <CoreServices/CoreServices.h>
#include <Foundation/Foundation.h>
#include <sys/sysctl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{

// A null string, or one that does not fit in 1024 bytes with its terminator, gives "", so a failed
// lookup ends in a readable mismatch in the caller's EXPECT_EQ.
std::string utf8 (CFStringRef s)
{
    char buf[1024];
    return s != nullptr && CFStringGetCString (s, buf, sizeof buf, kCFStringEncodingUTF8) ? buf : "";
}

/** An application bundle folder with the given Info.plist keys. */
juce::File makeApp (const juce::File& path, const juce::String& identifier, const juce::String& displayName = {})
{
    juce::String keys = "<key>CFBundleIdentifier</key><string>" + identifier + "</string>";
    // Without a display name the key is left out altogether, which differs from a key with an
    // empty value.
    if (displayName.isNotEmpty()) keys << "<key>CFBundleDisplayName</key><string>" << displayName << "</string>";
    // Creating the inner folder also creates Contents, which has to exist before Info.plist can be
    // written into it.
    path.getChildFile ("Contents/MacOS").createDirectory();
    path.getChildFile ("Contents/Info.plist").replaceWithText ("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + keys + "</dict></plist>");
    return path;
}

// Reads the table with two sysctl calls: the first has no buffer and only asks for the size, the
// second fills a buffer of that size. A failure of either call gives an empty vector, so callers
// check the size before they index.
std::vector<kinfo_proc> readProcessTable (int which = KERN_PROC_ALL, int pid = 0)
{
    int mib[4] = { CTL_KERN, KERN_PROC, which, pid };
    size_t size = 0;
    if (sysctl (mib, 4, nullptr, &size, nullptr, 0) != 0) return {};
    std::vector<kinfo_proc> table (size / sizeof (kinfo_proc));
    // The size is passed in as the room available and comes back as the bytes written, so it is
    // set again from the whole entries that were allocated.
    size = table.size() * sizeof (kinfo_proc);
    if (sysctl (mib, 4, table.data(), &size, nullptr, 0) != 0) return {};
    // Processes may end between the two calls. If room was made for 200 entries and 198 were
    // written, this drops the two zeroed ones at the end.
    table.resize (size / sizeof (kinfo_proc));
    return table;
}

TEST (AppEnvironment, OperatingSystemVersionGatesAndCanBeSetByTests)
{
    auto& info = NSProcessInfo::processInfo();
    // With no override in place the reported version is 14.2.0, so 14.2 passes as "at least" and
    // 14.3 does not.
    EXPECT_TRUE (info.isOperatingSystemAtLeastVersion ({ 14, 2, 0 }));
    EXPECT_FALSE (info.isOperatingSystemAtLeastVersion ({ 14, 3, 0 }));
    EXPECT_EQ (info.operatingSystemVersionString(), "Version 14.2.0");
    {
        // The override lasts until the closing brace. The check after the block fails if the
        // destructor does not bring 14.2.0 back.
        olvex::appenv::ScopedOperatingSystemVersion older ({ 14, 1, 2 });
        EXPECT_TRUE (info.isOperatingSystemAtLeastVersion ({ 13, 0, 0 }));
        // An equal version counts as "at least"; the comparison is not a strict one.
        EXPECT_TRUE (info.isOperatingSystemAtLeastVersion ({ 14, 1, 2 }));
        EXPECT_FALSE (info.isOperatingSystemAtLeastVersion ({ 14, 2, 0 }));
        EXPECT_EQ (info.operatingSystemVersion().majorVersion, 14);
    }
    EXPECT_TRUE (info.isOperatingSystemAtLeastVersion ({ 14, 2, 0 }));
    EXPECT_EQ (info.processIdentifier(), (int) getpid());
}

// One row of the permission test: the state before the request, the answer prepared for a prompt,
// and the outcome expected in the handler, the prompt count and the state afterwards.
struct AccessCase
{
    AVAuthorizationStatus initial;
    // Matters only when a prompt appears. In the rows that start out decided it is the opposite of
    // the expected result, so a request that wrongly used it would be noticed.
    bool userGrants;
    bool expectGranted;
    int expectPrompts;
    AVAuthorizationStatus after;
};

TEST (AppEnvironment, CaptureAccessRequestsAskOnlyWhenNotDeterminedAndAnswerOffTheMessageThread)
{
    const AccessCase cases[] = {
        { AVAuthorizationStatusNotDetermined, true, true, 1, AVAuthorizationStatusAuthorized },
        { AVAuthorizationStatusNotDetermined, false, false, 1, AVAuthorizationStatusDenied },
        { AVAuthorizationStatusDenied, true, false, 0, AVAuthorizationStatusDenied },
        { AVAuthorizationStatusRestricted, true, false, 0, AVAuthorizationStatusRestricted },
        { AVAuthorizationStatusAuthorized, false, true, 0, AVAuthorizationStatusAuthorized },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.initial) + (c.userGrants ? " grants" : " refuses"));
        // A new fake for each row starts with no prompts counted and with the row's own state, so
        // no row depends on the one before it.
        olvex::appenv::FakeCaptureAuthorization mic (c.initial);
        mic.answerRequestsWith (c.userGrants);
        EXPECT_EQ (AVCaptureDevice::authorizationStatusForMediaType (AVMediaTypeAudio), c.initial);

        std::atomic<int> answers { 0 };
        // Starts as the opposite of the expected value, so the check cannot pass unless the
        // handler really stored its answer.
        std::atomic<bool> granted { ! c.expectGranted };
        // Starts as true because false is expected: a handler that did not run would fail the
        // check.
        std::atomic<bool> onMessageThread { true };
        AVCaptureDevice::requestAccessForMediaType (AVMediaTypeAudio, [&] (bool g) {
            granted = g;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++answers;
        });
        // The handler runs on another thread and writes to locals of this iteration by reference,
        // so it must be finished before they are read and before they go out of scope.
        mic.waitForCompletions();
        // Exactly one answer is due, also for the decided states that show no prompt.
        EXPECT_EQ (answers.load(), 1);
        EXPECT_EQ (granted.load(), c.expectGranted);
        EXPECT_FALSE (onMessageThread.load());
        EXPECT_EQ (mic.promptCount(), c.expectPrompts);
        EXPECT_EQ (AVCaptureDevice::authorizationStatusForMediaType (AVMediaTypeAudio), c.after);
    }
    // Without a fake, Linux has no microphone permission to withhold.
    EXPECT_EQ (AVCaptureDevice::authorizationStatusForMediaType (AVMediaTypeAudio), AVAuthorizationStatusAuthorized);
}

TEST (AppEnvironment, LaunchServicesFindsApplicationsByIdentifierIncludingNestedOnes)
{
    const auto apps = olvex::test::scratchHome().getChildFile ("Applications");
    const auto host = makeApp (apps.getChildFile ("Host Player.app"), "com.example.host", "Host Player");
    makeApp (host.getChildFile ("Contents/Helpers/Helper.app"), "com.example.host.helper");
    makeApp (apps.getChildFile ("Broken.app"), "com.example.broken");
    // Replaces the valid file with one that lacks the closing plist tag and has a key without a
    // value. The folder still looks like an application, but its identifier can no longer be read.
    apps.getChildFile ("Broken.app/Contents/Info.plist").replaceWithText ("<plist><dict><key>x</key></dict>");

    olvex::appenv::FakeApplications fake;
    // Only the outer folder is registered. The helper lies inside Host Player.app, so finding it
    // takes a search that goes into bundles.
    fake.addApplicationFolder (apps.getFullPathName().toStdString());

    CFErrorRef error = nullptr;
    CFArrayRef urls = LSCopyApplicationURLsForBundleIdentifier (CFSTR ("com.example.host.helper"), &error);
    ASSERT_NE (urls, nullptr);
    EXPECT_EQ (error, nullptr);
    ASSERT_EQ (CFArrayGetCount (urls), 1);
    CFStringRef path = CFURLCopyFileSystemPath ((CFURLRef) CFArrayGetValueAtIndex (urls, 0), kCFURLPOSIXPathStyle);
    EXPECT_EQ (utf8 (path), host.getChildFile ("Contents/Helpers/Helper.app").getFullPathName().toStdString());

    // The owner of a nested application: the bundle at the path's first part plus ".app".
    CFArrayRef parts = CFStringCreateArrayBySeparatingStrings (nullptr, path, CFSTR (".app"));
    // For ".../Host Player.app/Contents/Helpers/Helper.app" the first part is ".../Host Player",
    // and adding ".app" gives the outer bundle again. This holds as long as no folder further up
    // has ".app" in its name.
    CFMutableStringRef outer = CFStringCreateMutableCopy (nullptr, 0, (CFStringRef) CFArrayGetValueAtIndex (parts, 0));
    CFStringAppend (outer, CFSTR (".app"));
    CFURLRef outerURL = CFURLCreateWithFileSystemPath (nullptr, outer, kCFURLPOSIXPathStyle, true);
    CFBundleRef bundle = CFBundleCreate (nullptr, outerURL);
    ASSERT_NE (bundle, nullptr);
    EXPECT_EQ (utf8 (CFBundleGetIdentifier (bundle)), "com.example.host");
    EXPECT_EQ (utf8 ((CFStringRef) CFBundleGetValueForInfoDictionaryKey (bundle, CFSTR ("CFBundleDisplayName"))), "Host Player");
    // These six came from Create or Copy functions and belong to the test. The identifier, the
    // display name and the array elements came from Get functions, are borrowed, and must not be
    // released here.
    for (CFTypeRef r : { (CFTypeRef) bundle, (CFTypeRef) outerURL, (CFTypeRef) outer, (CFTypeRef) parts, (CFTypeRef) path, (CFTypeRef) urls })
        CFRelease (r);

    for (auto id : { CFSTR ("com.example.unknown"), CFSTR ("com.example.broken") })
    {
        // An unknown identifier and an unreadable bundle end the same way: a null array and an
        // error object that the caller owns and releases on each pass.
        EXPECT_EQ (LSCopyApplicationURLsForBundleIdentifier (id, &error), nullptr);
        ASSERT_NE (error, nullptr);
        EXPECT_EQ (CFErrorGetCode (error), kLSApplicationNotFoundErr);
        CFRelease (error);
    }
}

TEST (AppEnvironment, RunningApplicationsComeFromTheFakeOrFromProcessesInsideApplicationBundles)
{
    {
        olvex::appenv::FakeApplications fake;
        fake.addRunning ({ "com.example.player", "Player", 101 });
        fake.addRunning ({ "com.example.chat", "Chat", 102 });
        // The same identifier under a second process number: running applications are counted per
        // process, not per bundle.
        fake.addRunning ({ "com.example.player", "Player", 103 });
        EXPECT_EQ (NSWorkspace::sharedWorkspace().runningApplications().size(), 3u);
        auto players = NSRunningApplication::runningApplicationsWithBundleIdentifier ("com.example.player");
        ASSERT_EQ (players.size(), 2u);
        EXPECT_EQ (players[0].localizedName(), "Player");
        // Removal goes by process number, so of the two players 101 and 103 the second one stays.
        fake.removeRunning (101);
        EXPECT_EQ (NSRunningApplication::runningApplicationsWithBundleIdentifier ("com.example.player").size(), 1u);
    }

    // A real process whose executable sits in Contents/MacOS of a bundle.
    const auto app = makeApp (olvex::test::scratchHome().getChildFile ("Sleeper.app"), "com.example.sleeper", "Sleepy");
    const auto exe = app.getChildFile ("Contents/MacOS/sleeper");
    // A copy is needed because the application is found through the place of its executable, and
    // /bin/sleep itself lies in no bundle.
    ASSERT_TRUE (juce::File ("/bin/sleep").copyFileTo (exe));
    exe.setExecutePermission (true);
    // argv needs writable char pointers, so the texts live in non-const strings that outlast the
    // spawn call.
    std::string program = exe.getFullPathName().toStdString(), seconds = "30";
    char* argv[] = { program.data(), seconds.data(), nullptr };
    pid_t pid = 0;
    ASSERT_EQ (posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    // The lookup has to happen while the child runs. Its result is kept and checked after the
    // child is gone.
    auto found = NSRunningApplication::runningApplicationsWithBundleIdentifier ("com.example.sleeper");
    // Ending and reaping the child comes before the assertions, since a failed ASSERT leaves the
    // test at once and would leave the process behind.
    kill (pid, SIGTERM);
    waitpid (pid, nullptr, 0);
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].processIdentifier(), pid);
    EXPECT_EQ (found[0].localizedName(), "Sleepy");
    EXPECT_EQ (found[0].bundlePath(), app.getFullPathName().toStdString());
}

TEST (AppEnvironment, ProcessTableListsCommandNamesExactly)
{
    {
        olvex::appenv::FakeProcessTable fake;
        // This name begins with the whole of the next one, so a comparison by prefix would mix the
        // two up. It has 15 characters and comes back uncut.
        fake.add (4242, "avconferenced-x");
        fake.add (4343, "avconferenced");
        const auto table = readProcessTable();
        ASSERT_EQ (table.size(), 2u);
        EXPECT_STREQ (table[0].kp_proc.p_comm, "avconferenced-x");
        EXPECT_EQ (table[1].kp_proc.p_pid, 4343);
        // No parent was given to the fake, which reports process 1 as the parent.
        EXPECT_EQ (table[1].kp_eproc.e_ppid, 1);
        fake.remove (4343);
        EXPECT_EQ (readProcessTable().size(), 1u);
        EXPECT_EQ (readProcessTable (KERN_PROC_PID, 4242).size(), 1u);
    }

    // The real table holds this process under its command name (at most 15 characters on Linux).
    const auto mine = readProcessTable (KERN_PROC_PID, getpid());
    ASSERT_EQ (mine.size(), 1u);
    // Cutting at 15 changes only longer program names; a shorter one is compared whole.
    EXPECT_EQ (std::string (mine[0].kp_proc.p_comm), std::string (program_invocation_short_name).substr (0, 15));
    EXPECT_EQ (mine[0].kp_eproc.e_ppid, getppid());
    EXPECT_GT (readProcessTable().size(), 1u);

    int mib[4] = { CTL_KERN, KERN_PROC, KERN_PROC_ALL, 0 };
    kinfo_proc one;
    // Half an entry is too little room for even one process, so the call has to fail with ENOMEM
    // instead of writing a part of it.
    size_t size = sizeof one / 2;
    EXPECT_EQ (sysctl (mib, 4, &one, &size, nullptr, 0), -1);
    EXPECT_EQ (errno, ENOMEM);
    // A new value is passed here. The process table can be read but not set, which is reported as
    // EPERM.
    EXPECT_EQ (sysctl (mib, 4, nullptr, &size, &one, sizeof one), -1);
    EXPECT_EQ (errno, EPERM);
    // A name that the kernel branch does not know gives ENOENT, so callers can tell it from a
    // buffer that is too small.
    int other[2] = { CTL_KERN, 99 };
    EXPECT_EQ (sysctl (other, 2, nullptr, &size, nullptr, 0), -1);
    EXPECT_EQ (errno, ENOENT);
}

TEST (AppEnvironment, UrlOpenerPassesTheAddressAsOneArgumentWithoutAShell)
{
    {
        olvex::appenv::FakeURLOpener fake;
        EXPECT_TRUE (NSWorkspace::sharedWorkspace().openURL ("x-settings:privacy?Privacy_Microphone"));
        EXPECT_FALSE (NSWorkspace::sharedWorkspace().openURL (""));
        // An address that starts with a dash could be taken for an option by the opener program,
        // so it is refused like the empty one, and neither shows up in the list below.
        EXPECT_FALSE (NSWorkspace::sharedWorkspace().openURL ("--help"));
        EXPECT_EQ (fake.opened(), (std::vector<std::string> { "x-settings:privacy?Privacy_Microphone" }));
    }

    // A stand-in opener on PATH writes down the arguments it was given.
    const auto bin = olvex::test::scratchHome().getChildFile ("bin");
    const auto record = olvex::test::scratchHome().getChildFile ("opened.txt");
    const auto marker = olvex::test::scratchHome().getChildFile ("injected");
    bin.createDirectory();
    const auto opener = bin.getChildFile ("xdg-open");
    // The script writes the argument count and the first argument to a temporary file and then
    // renames it. The test waits for the final name to appear, so it cannot read a half-written
    // record.
    opener.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + record.getFullPathName() + ".tmp\"\nmv \""
                            + record.getFullPathName() + ".tmp\" \"" + record.getFullPathName() + "\"\n",
                            false, false, "\n");
    opener.setExecutePermission (true);
    const std::string oldPath = std::getenv ("PATH");
    // The scratch folder goes first so that this xdg-open is found before an installed one. The
    // old value is put back before the assertion, so a failure does not change PATH for later
    // tests.
    setenv ("PATH", (bin.getFullPathName().toStdString() + ":" + oldPath).c_str(), 1);
    // Has a space, quotes, a command substitution and backquotes. A shell would split it or run
    // the touch command, which would create the marker file.
    const std::string address = "https://example.invalid/a b?\"$(touch " + marker.getFullPathName().toStdString() + ")\";`id`";
    const bool started = NSWorkspace::sharedWorkspace().openURL (address);
    setenv ("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE (started);

    // Waits at most about five seconds, 500 rounds of 10 ms, and stops as soon as the record
    // exists.
    for (int i = 0; i < 500 && ! record.existsAsFile(); ++i) // the opener is a separate process
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    // "1|" shows that the whole address arrived as one argument, with the space and quotes
    // unchanged.
    EXPECT_EQ (record.loadFileAsString().toStdString(), "1|" + address);
    EXPECT_FALSE (marker.exists());
}

} // namespace
