/*
 * Checks keyboard event taps, run loop timers and the absolute time behind them. Key events come
 * from a FakeKeyboard and reach a tap's callback when the main queue is drained, provided that the
 * tap is enabled and its source is on the main run loop. Timers fire as the fixture's ManualClock
 * is advanced. The fixture also compares the number of live CF objects before and after each of
 * its tests, so whatever a test creates it must release. The last test uses a real X display when
 * there is one.
 */
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include <Carbon/Carbon.h>
#include <CoreFoundation/CFPlatformSupport.h>
#include <CoreFoundation/CFRunLoop.h>
#include <CoreGraphics/CGEventTapTesting.h>
#include <CoreGraphics/CoreGraphics.h>
#include <dispatch/dispatch_testing.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/** Each delivered event as "type:key:flags", plus "repeat" for an auto-repeat. */
struct Seen
{
    // Static so that it can serve as a C callback; info is the Seen passed to CGEventTapCreate,
    // which must outlive the tap. Returning the same event passes it on unchanged.
    static CGEventRef callback (CGEventTapProxy, CGEventType type, CGEventRef event, void* info)
    {
        auto& seen = *static_cast<Seen*> (info);
        auto line = std::to_string (type) + ":" + std::to_string (CGEventGetIntegerValueField (event, kCGKeyboardEventKeycode))
                    + ":" + std::to_string (CGEventGetFlags (event));
        if (CGEventGetIntegerValueField (event, kCGKeyboardEventAutorepeat) != 0)
            line += ":repeat";
        seen.events.push_back (line);
        return event;
    }

    std::vector<std::string> events;
};

std::string joined (const std::vector<std::string>& lines)
{
    std::string all;
    for (const auto& l : lines)
        all += (all.empty() ? "" : " ") + l;
    return all;
}

// The clock is a member, so it exists before SetUp takes the count and is destroyed after TearDown
// compares it.
struct EventTaps : ::testing::Test
{
    void SetUp() override { liveAtStart = OlvexCFGetLiveObjectCount(); }
    void TearDown() override
    {
        // Blocks still queued may hold CF objects, so run them before counting.
        olvex::dispatch::drainMainQueue();
        EXPECT_EQ (OlvexCFGetLiveObjectCount(), liveAtStart) << "CF objects leaked or over-released";
    }

    CFIndex liveAtStart = 0;
    olvex::test::ManualClock clock;
};

} // namespace

TEST_F (EventTaps, ATapDeliversTheKeysOfItsMaskOnlyWhileEnabledAndOnTheMainRunLoop)
{
    olvex::cgevent::FakeKeyboard keyboard;
    Seen seen;
    const CGEventMask keys = CGEventMaskBit (kCGEventKeyDown) | CGEventMaskBit (kCGEventKeyUp) | CGEventMaskBit (kCGEventFlagsChanged);
    auto* tap = CGEventTapCreate (kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionDefault, keys, Seen::callback, &seen);
    ASSERT_NE (tap, nullptr);
    auto* source = CFMachPortCreateRunLoopSource (kCFAllocatorDefault, tap, 0);

    CGEventTapEnable (tap, true);
    keyboard.press (kVK_ANSI_A);   // not on the run loop
    olvex::dispatch::drainMainQueue();
    // The two conditions are tested one at a time: first enabled but off the run loop, now on the
    // run loop but disabled. Each press is drained before the state changes, so it is judged under
    // its own condition.
    CGEventTapEnable (tap, false);
    CFRunLoopAddSource (CFRunLoopGetMain(), source, kCFRunLoopCommonModes);
    keyboard.press (kVK_ANSI_B);   // not enabled
    olvex::dispatch::drainMainQueue();
    EXPECT_TRUE (seen.events.empty());

    Seen upsOnly;
    auto* upTap = CGEventTapCreate (kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly,
                                    CGEventMaskBit (kCGEventKeyUp), Seen::callback, &upsOnly);
    auto* upSource = CFMachPortCreateRunLoopSource (kCFAllocatorDefault, upTap, 0);
    CFRunLoopAddSource (CFRunLoopGetMain(), upSource, kCFRunLoopCommonModes);
    CGEventTapEnable (upTap, true);

    CGEventTapEnable (tap, true);
    keyboard.keyDown (kVK_Shift);
    keyboard.keyDown (kVK_ANSI_C);
    keyboard.keyDown (kVK_ANSI_C);
    keyboard.keyUp (kVK_ANSI_C);
    keyboard.keyUp (kVK_Shift);
    keyboard.press (kVK_CapsLock);
    keyboard.post (kCGEventTapDisabledByTimeout, 0, 0);   // notices pass whatever the mask
    olvex::dispatch::drainMainQueue();
    // Shift (56) arrives as a flags change, type 12, with 131072 set while held and 0 after
    // release. The second key-down of C (8) without a key-up between them is the repeat. Caps Lock
    // (57) sets 65536, and 4294967294 is the timeout notice.
    EXPECT_EQ (joined (seen.events), "12:56:131072 10:8:131072 10:8:131072:repeat 11:8:131072 12:56:0 12:57:65536 4294967294:0:0");

    // Only C's key-up matches this mask; releasing Shift does not, because it is a flags change.
    EXPECT_EQ (joined (upsOnly.events), "11:8:131072 4294967294:0:0");
    CFRelease (upSource);
    CFRelease (upTap);

    seen.events.clear();
    // The tap stays enabled, so the silence that follows is due to the removed source alone.
    CFRunLoopRemoveSource (CFRunLoopGetMain(), source, kCFRunLoopCommonModes);
    keyboard.press (kVK_ANSI_D);
    olvex::dispatch::drainMainQueue();
    EXPECT_TRUE (seen.events.empty());

    CFRelease (source);
    CFRelease (tap);
}

TEST_F (EventTaps, ARunLoopTimerFiresOnTheManualClockUntilInvalidatedEvenFromItsOwnCallout)
{
    struct Count
    {
        int fired = 0;
        int stopAfter = 0;
        static void callout (CFRunLoopTimerRef timer, void* info)
        {
            auto& c = *static_cast<Count*> (info);
            // The count is raised before the comparison, so 3 stops on the third fire and -1 never
            // matches.
            if (++c.fired == c.stopAfter)
            {
                // Invalidate while the owner's reference still keeps the timer alive, then
                // release. The test must not touch that timer afterwards, which is why only
                // oneShot is released at the end.
                CFRunLoopTimerInvalidate (timer);
                CFRelease (timer);   // the owner lets go inside the callout
            }
        }
    } repeating { 0, 3 }, once { 0, -1 };

    // With no retain or release callbacks the timer holds a bare pointer, so the Count has to
    // outlive it.
    CFRunLoopTimerContext context { 0, &repeating, nullptr, nullptr, nullptr };
    auto* timer = CFRunLoopTimerCreate (kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + 1.0, 1.0, 0, 0, Count::callout, &context);
    CFRunLoopAddTimer (CFRunLoopGetMain(), timer, kCFRunLoopCommonModes);
    EXPECT_TRUE (CFRunLoopContainsTimer (CFRunLoopGetMain(), timer, kCFRunLoopCommonModes));

    CFRunLoopTimerContext onceContext { 0, &once, nullptr, nullptr, nullptr };
    auto* oneShot = CFRunLoopTimerCreate (kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + 0.5, 0, 0, 0, Count::callout, &onceContext);
    CFRunLoopAddTimer (CFRunLoopGetMain(), oneShot, kCFRunLoopCommonModes);

    clock.advance (999);
    EXPECT_EQ (repeating.fired, 0);
    EXPECT_EQ (once.fired, 1);
    EXPECT_FALSE (CFRunLoopTimerIsValid (oneShot)) << "a timer without interval fires once";
    clock.advance (1);
    // By now 6 seconds have passed in all, enough for six fires, but the callout stopped the timer
    // at the third.
    clock.advance (5000);
    EXPECT_EQ (repeating.fired, 3);
    EXPECT_EQ (once.fired, 1);
    CFRelease (oneShot);
}

TEST_F (EventTaps, TheAbsoluteTimeIsTheManualClocksSoRealTimeBeforeATimerIsAddedShortensNothing)
{
    int fired = 0;
    CFRunLoopTimerContext context { 0, &fired, nullptr, nullptr, nullptr };
    const auto start = CFAbsoluteTimeGetCurrent();
    // CFAbsoluteTime counts from the start of 2001 and the clock from 1970; the two epochs lie
    // 978307200 seconds apart.
    EXPECT_DOUBLE_EQ (start + 978307200.0, (double) clock.now().toMilliseconds() / 1000.0);
    auto* timer = CFRunLoopTimerCreate (kCFAllocatorDefault, start + 1.0, 0, 0, 0,
                                        [] (CFRunLoopTimerRef, void* info) { ++*static_cast<int*> (info); }, &context);

    // Real time passes before the timer is added, as when a loaded machine preempts the thread.
    const auto realStart = juce::Time::getMillisecondCounterHiRes();
    // This spins on the real counter, which the manual clock does not affect. If the absolute time
    // followed real time, the timer would be added with about 995 ms left and would already have
    // fired at the 999 ms check.
    while (juce::Time::getMillisecondCounterHiRes() < realStart + 5.0)
    {
    }
    EXPECT_EQ (CFAbsoluteTimeGetCurrent(), start);
    CFRunLoopAddTimer (CFRunLoopGetMain(), timer, kCFRunLoopCommonModes);

    clock.advance (999);
    EXPECT_EQ (fired, 0);
    clock.advance (1);
    EXPECT_EQ (fired, 1);
    clock.advance (250);
    // 999 + 1 + 250 ms make 1.25 s. The tolerance absorbs the rounding of subtracting two large
    // doubles.
    EXPECT_NEAR (CFAbsoluteTimeGetCurrent() - start, 1.25, 1.0e-6);
    CFRelease (timer);
}

TEST (EventTapsOnX, WithoutAnXServerATapIsRefused)
{
    olvex::cgevent::setDisplayName (":9999");
    Seen seen;
    // 0x1C00 sets bits 10, 11 and 12: key down, key up and flags changed.
    EXPECT_EQ (CGEventTapCreate (kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionDefault, 0x1C00, Seen::callback, &seen),
               nullptr);
    // Drop the override before the second half, which needs the real display.
    olvex::cgevent::setDisplayName (nullptr);

    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    auto* tap = CGEventTapCreate (kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionDefault, 0x1C00, Seen::callback, &seen);
    ASSERT_NE (tap, nullptr);
    EXPECT_EQ (olvex::cgevent::runningReaders(), 1);
    // The reader count is checked before CFRelease, so it is the invalidation that must stop the
    // reader, not the last release.
    CFMachPortInvalidate (tap);
    EXPECT_EQ (olvex::cgevent::runningReaders(), 0) << "the reader stops with its port";
    CFRelease (tap);
}
