/*
 * Checks what the os_log and NSLog calls turn a format and its arguments into, and where the lines
 * go. While a Capture object lives, the lines are read back from it as entries with message, type,
 * subsystem and category; with no such object they are expected on standard error. The last case
 * logs from several threads into one capture.
 */
#include <Foundation/NSLog.h>
#include <os/log.h>
#include <os/log_capture.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

TEST (UnifiedLog, FormatsTheLogAdditionsAndRecordsLevelAndOrigin)
{
    olvex::oslog::Capture capture;
    os_log (OS_LOG_DEFAULT, "set mixer mode to %i (%{public}s)", 2, "mix");
    // The format has no 0x in it, so 0x21 is expected as plain "21".
    os_log_error (os_log_create ("com.example.hub", "relays"), "aggregate sample rate fetch failed: %x", 0x21);
    os_log_info (OS_LOG_DEFAULT, "plain");
    // Mixes a C string with a Core Foundation object; the private argument is expected in clear
    // text in the captured message.
    os_log (OS_LOG_DEFAULT, "Connected %{public}s in %s %{private}@", "uid-1", "QUAD", CFSTR ("x"));

    const auto entries = capture.entries();
    ASSERT_EQ (entries.size(), 4u);
    EXPECT_EQ (entries[0].message, "set mixer mode to 2 (mix)");
    EXPECT_EQ (entries[0].type, OS_LOG_TYPE_DEFAULT);
    EXPECT_TRUE (entries[0].subsystem.empty());
    EXPECT_EQ (entries[1].message, "aggregate sample rate fetch failed: 21");
    EXPECT_EQ (entries[1].type, OS_LOG_TYPE_ERROR);
    EXPECT_EQ (entries[1].subsystem, "com.example.hub");
    EXPECT_EQ (entries[1].category, "relays");
    EXPECT_EQ (entries[2].type, OS_LOG_TYPE_INFO);
    EXPECT_EQ (entries[3].message, "Connected uid-1 in QUAD x");
    // Asking twice for the same subsystem and category must give the same handle, not just an
    // equal one.
    EXPECT_EQ (os_log_create ("com.example.hub", "relays"), os_log_create ("com.example.hub", "relays"));
}

TEST (UnifiedLog, NSLogPrintsCoreFoundationObjects)
{
    olvex::oslog::Capture capture;
    auto routes = CFDictionaryCreateMutable (nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    SInt32 knob = 3;
    auto number = CFNumberCreate (nullptr, kCFNumberSInt32Type, &knob);
    // The dictionary's value callbacks retain the number, so the test still has its own reference
    // to release below.
    CFDictionarySetValue (routes, CFSTR ("com.example.chat"), number);
    NSLog ("ROUTING %@", routes);
    // As 32 unsigned bits, -50 is 4294967296 - 50 = 4294967246, which prints as ffffffce.
    NSLog (CFSTR ("Unable to init MacAudioDeviceMeter: %x"), -50);
    NSLog ("%@ and %@", nullptr, CFSTR ("text"));
    CFRelease (number);
    CFRelease (routes);

    const auto entries = capture.entries();
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_TRUE (entries[0].fromNSLog);
    EXPECT_EQ (entries[0].message, "ROUTING {\n    com.example.chat = 3;\n}");
    EXPECT_EQ (entries[1].message, "Unable to init MacAudioDeviceMeter: ffffffce");
    EXPECT_EQ (entries[2].message, "(null) and text");
}

TEST (UnifiedLog, LinesGoToStandardErrorWhenNotCaptured)
{
    testing::internal::CaptureStderr();
    os_log (os_log_create ("com.example.plugin", "driver"), "Creating devices with sample rate: %i", 96000);
    NSLog ("FINISHED %s", "SetOlvexMicAndStudioWrapperState");
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE (out.find ("[com.example.plugin:driver] Creating devices with sample rate: 96000\n"), std::string::npos);
    EXPECT_NE (out.find ("FINISHED SetOlvexMicAndStudioWrapperState\n"), std::string::npos);
}

TEST (UnifiedLog, LinesFromManyThreadsAreAllKept)
{
    olvex::oslog::Capture capture;
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it while the threads run.
    // Four threads with 100 lines make the 400 entries expected below.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([t] {
            for (int i = 0; i < 100; ++i) os_log (OS_LOG_DEFAULT, "thread %d line %d", t, i);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ (capture.entries().size(), 400u);
    EXPECT_TRUE (capture.contains ("thread 3 line 99"));
}

} // namespace
