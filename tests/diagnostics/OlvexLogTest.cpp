/*
 * Checks the log through the files it leaves on disk: line format, thread labels, escaping,
 * rotation, the closed state and the uptime counter. Tests write through OlvexLog::write and then
 * read generation 0, the current file, or a higher number for an older one. The log is shared,
 * static state that the LogTest fixture opens and closes around each test, and a test that starts
 * it again also rotates the files it goes on to read.
 */
#include "diagnostics/OlvexLog.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <regex>
#include <thread>
#include <ctime>

namespace
{
    juce::String readLog (int generation = 0)
    {
        return OlvexLog::logFileAt (generation).loadFileAsString();
    }

    // Splits at LF alone, so each line keeps its trailing CR; the empty piece after the last LF is
    // dropped.
    juce::StringArray linesOf (const juce::String& text)
    {
        juce::StringArray lines;
        lines.addTokens (text, "\n", {});
        lines.removeEmptyStrings();
        return lines;
    }

    struct LogTest : ::testing::Test
    {
        // Some tests start or shut down the log themselves, so start must work on an open log and
        // shutdown on a closed one.
        void SetUp() override { OlvexLog::start(); }
        void TearDown() override { OlvexLog::shutdown(); }
    };

    // Sets TZ for the process while alive.
    struct ScopedTimeZone
    {
        explicit ScopedTimeZone (const char* tz)
        {
            if (auto* old = std::getenv ("TZ"))
                previous = old;
            ::setenv ("TZ", tz, 1);
            ::tzset();
        }
        ~ScopedTimeZone()
        {
            if (previous.isEmpty()) ::unsetenv ("TZ");
            else ::setenv ("TZ", previous.toRawUTF8(), 1);
            ::tzset();
        }
        juce::String previous;
    };
}

TEST_F (LogTest, LineHasTimeThreadCategoryMessageAndCrLf)
{
    OlvexLog::write ("app", "hello world");
    const auto text = readLog().toStdString();
    const std::regex line (R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) \[msg\] app: hello world\r\n$)");
    EXPECT_TRUE (std::regex_match (text, line)) << text;
}

TEST_F (LogTest, TimeStampEndsInZoneOffset)
{
    struct Case { const char* tz; const char* suffix; };
    // POSIX TZ values count hours west of UTC, so -2 gives +02:00 and EST5 gives -05:00. The
    // bracket pins the offset to the end of the stamp.
    for (auto c : { Case { "UTC", "Z [" }, Case { "<+02>-2", "+02:00 [" }, Case { "EST5", "-05:00 [" } })
    {
        ScopedTimeZone zone (c.tz);
        OlvexLog::write ("app", c.tz);
        EXPECT_TRUE (linesOf (readLog()).strings.getLast().contains (c.suffix)) << c.tz;
    }
}

TEST_F (LogTest, ThreadLabelIsMsgJuceThreadNameOrNativeHandle)
{
    OlvexLog::write ("t", "from message thread");

    struct Named : juce::Thread
    {
        Named() : juce::Thread ("MessageThreadWatchdog") {}
        void run() override { OlvexLog::write ("t", "from juce thread"); }
    } named;
    named.startThread();
    // run() does not look at the exit flag, so stopping waits for its line; this and the join
    // below fix the order of the three lines.
    named.stopThread (5000);

    juce::String nativeHandle;
    std::thread plain ([&] {
        nativeHandle = juce::String::toHexString ((juce::pointer_sized_int) juce::Thread::getCurrentThreadId());
        OlvexLog::write ("t", "from plain thread");
    });
    plain.join();

    const auto lines = linesOf (readLog());
    ASSERT_EQ (lines.size(), 3);
    EXPECT_TRUE (lines[0].contains (" [msg] t: from message thread"));
    EXPECT_TRUE (lines[1].contains (" [MessageThreadWatchdog] t: from juce thread"));
    EXPECT_TRUE (lines[2].contains (" [" + nativeHandle + "] t: from plain thread")) << lines[2];
    EXPECT_FALSE (nativeHandle.startsWith ("0"));
}

TEST_F (LogTest, OutsideTextCannotForgeALine)
{
    // A serial or peer message carrying line breaks stays on its own line, visibly escaped.
    OlvexLog::write ("device", "sn=AB\r\n2024-05-01T09:12:07.042Z [msg] app: forged\x01");
    const auto text = readLog();
    EXPECT_EQ (linesOf (text).size(), 1);
    EXPECT_TRUE (text.contains ("sn=AB\\r\\n2024-05-01T09:12:07.042Z [msg] app: forged\\u0001\r\n")) << text;
}

TEST_F (LogTest, EveryStartRotatesKeepingThreeGenerations)
{
    // With the start in SetUp this makes five. Run 1 would end up as generation 3 and is gone,
    // while runs 4, 3 and 2 are generations 0, 1 and 2.
    for (int run = 1; run <= 4; ++run)
    {
        OlvexLog::start();
        OlvexLog::write ("boot", "run " + juce::String (run));
    }

    EXPECT_TRUE (readLog (0).contains ("boot: run 4"));
    EXPECT_TRUE (readLog (1).contains ("boot: run 3"));
    EXPECT_TRUE (readLog (2).contains ("boot: run 2"));
    EXPECT_FALSE (OlvexLog::logFileAt (3).exists());
    EXPECT_EQ (OlvexLog::getLogDirectory().getNumberOfChildFiles (juce::File::findFiles), 3);
}

TEST_F (LogTest, RotatesOnlyOnceTheFileIsPastTwoMiB)
{
    OlvexLog::write ("c", "a");
    const auto firstSize = OlvexLog::logFileAt (0).getSize();
    // Stamp, label and category keep their width here, so one short line gives the fixed cost.
    // With a Z stamp the prefix is 34 bytes and firstSize 37; the filler is then 2097152 - 37 - 34
    // - 2 = 2097079 characters.
    const auto prefix = firstSize - 3;   // everything but "a" and CR LF

    // Fill to exactly 2 MiB: the next line must still go into this file.
    const auto fill = OlvexLog::rotateAboveBytes - firstSize - prefix - 2;
    OlvexLog::write ("c", juce::String::repeatedString ("x", (int) fill));
    ASSERT_EQ (OlvexLog::logFileAt (0).getSize(), OlvexLog::rotateAboveBytes);

    OlvexLog::write ("c", "at-limit");
    EXPECT_FALSE (OlvexLog::logFileAt (1).exists());
    EXPECT_GT (OlvexLog::logFileAt (0).getSize(), OlvexLog::rotateAboveBytes);

    // The size is looked at before writing: the previous line took the file past the limit, so
    // this one first moves it to generation 1.
    OlvexLog::write ("c", "after-limit");
    EXPECT_TRUE (readLog (1).endsWith ("c: at-limit\r\n"));
    EXPECT_EQ (linesOf (readLog (0)).size(), 1);
    EXPECT_TRUE (readLog (0).contains ("c: after-limit"));
}

TEST_F (LogTest, ClosedLogDropsLinesSilently)
{
    OlvexLog::write ("app", "kept");
    OlvexLog::shutdown();
    OlvexLog::write ("app", "dropped");
    EXPECT_TRUE (readLog().contains ("kept"));
    EXPECT_FALSE (readLog().contains ("dropped"));

    // A log folder that cannot be made leaves the log closed, without error.
    OlvexLog::getLogDirectory().deleteRecursively();
    OlvexLog::getLogDirectory().create();  // a file where the folder should be
    OlvexLog::start();
    OlvexLog::write ("app", "nowhere");
    EXPECT_TRUE (OlvexLog::getLogDirectory().existsAsFile());
    EXPECT_EQ (OlvexLog::getLogDirectory().getSize(), 0);
}

TEST_F (LogTest, ManyThreadsNeverInterleaveLines)
{
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back ([t] {
            for (int i = 0; i < 200; ++i)
                OlvexLog::write ("w", "thread " + juce::String (t) + " line " + juce::String (i));
        });
    for (auto& w : writers)
        w.join();

    // Plain std::threads have no JUCE name, so the label is a hex handle. The 800 short lines stay
    // far below the rotation size, so generation 0 holds them all.
    const std::regex line (R"(^\S+ \[[0-9a-f]+\] w: thread \d line \d+\r$)");
    const auto lines = linesOf (readLog());
    ASSERT_EQ (lines.size(), 800);
    for (auto& l : lines)
        ASSERT_TRUE (std::regex_match (l.toStdString(), line)) << l;
}

TEST_F (LogTest, UptimeFollowsTheClockAndWraps)
{
    olvex::test::ManualClock clock;
    // Starts again so that the start time comes from the manual clock, which did not exist in
    // SetUp.
    OlvexLog::start();
    clock.advance (1500);
    EXPECT_EQ (OlvexLog::millisecondsSinceStart(), 1500u);

    // Past 2^32 ms (about 49.7 days) the counter starts again from small values.
    for (int i = 0; i < 4; ++i)
        clock.advance (1 << 30);
    // Four steps of 2^30 make 2^32, which a 32-bit counter drops, so the result is 1500 again.
    EXPECT_EQ (OlvexLog::millisecondsSinceStart(), 1500u);
}
