// The poll thread with meters that count their calls and can hold a poll, so every wait is on the
// poll thread's own progress (with a limit), never on time.
#include "mixer/PeakMeterPollThread.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Longest wait in milliseconds. A wait that runs out returns false, so a poll that never comes
// fails the test instead of hanging it.
constexpr int limitMs = 5000;

// The poll thread calls the meter while the test thread reads the counters and sets the flags, so
// those are atomic. The peaks are plain fields, set at construction and only read afterwards.
struct CountingMeter : IPeakMeter
{
    CountingMeter (juce::String n, float l, float r, float value = 0.0f) : name (std::move (n)), left (l), right (r), peak (value) {}

    void getChannelsPeaks (float& l, float& r) override
    {
        // The exchange clears the flag, so one request holds one call and later polls pass
        // straight through.
        if (holdNext.exchange (false))
        {
            entered.signal();
            release.wait (limitMs);
        }
        // Tested after the hold, so a held call that goes on once the removal has returned is
        // counted too.
        if (removed.load())
            ++callsAfterRemoval;
        l = left;
        r = right;
        ++calls;
        // Signalled after the count went up, so a waiter that wakes up finds this call included.
        polled.signal();
    }
    float getPeakValue() override { return peak; }
    juce::String getName() override { return name; }
    bool representsThisAudioSource (const juce::String& source) override { return source == name; }
    juce::String getAudioSourceName() override { return name; }

    /** Waits until the meter was called n times in all. */
    bool waitForCalls (int n)
    {
        // Several signals can merge into one while nobody waits, so the count decides and the
        // event only wakes the loop. If two calls came before waitForCalls (2), it returns without
        // waiting.
        while (calls.load() < n)
            if (! polled.wait (limitMs))
                return false;
        return true;
    }

    // Not const: a test renames a meter after registering it.
    juce::String name;
    float left, right, peak;
    std::atomic<int> calls { 0 }, callsAfterRemoval { 0 };
    std::atomic<bool> holdNext { false }, removed { false };
    juce::WaitableEvent entered, release, polled;
};

} // namespace

// Runs a poll on the calling thread, so a test can check its result without starting the thread or
// waiting.
struct PeakMeterPollThreadTestAccess
{
    static void poll (PeakMeterPollThread& thread) { thread.poll(); }
};

namespace
{
struct Poller
{
    PeakMeterPollThread thread { "test meters" };
    // The tests declare their meters before the Poller, so this runs first at scope end and stops
    // the thread while the meters still exist, even when an ASSERT leaves the test early.
    ~Poller() { thread.stopThread (1000); }
};
} // namespace

TEST (PeakMeterPollThread, OnePollAfterStartAndNoneWithoutANotify)
{
    CountingMeter meter ("A", 3.0f, 4.0f);
    Poller p;
    p.thread.addAudioSourcePeakMeter (&meter);
    p.thread.startThread();
    ASSERT_TRUE (meter.waitForCalls (1)) << "waited for the first poll";
    // Stopping wakes the wait and the thread ends without polling again.
    EXPECT_TRUE (p.thread.stopThread (1000));
    EXPECT_FALSE (p.thread.isThreadRunning());
    EXPECT_EQ (meter.calls.load(), 1);
    EXPECT_EQ (p.thread.leftPeak.load(), 3.0f); // read once the thread has ended: the poll stored them
    EXPECT_EQ (p.thread.rightPeak.load(), 4.0f);
}

// Left is max (10, -5) = 10 and right is max (20, 30) = 30, so each channel may come from a
// different meter. The peak is max (40, 80) * 0.5 = 40: the scale applies to the peak and not to
// the channels.
TEST (PeakMeterPollThread, PublishesTheLoudestOfEachChannelAndTheScaledLoudestPeak)
{
    auto quiet = std::make_shared<CountingMeter> ("B", 10.0f, 20.0f, 40.0f);
    CountingMeter loud ("A", -5.0f, 30.0f, 80.0f);
    Poller p;
    p.thread.volumeScale = 0.5f;
    p.thread.addAudioSourcePeakMeter (&loud);
    p.thread.addAudioSourcePeakMeter (quiet);
    p.thread.startThread();
    ASSERT_TRUE (quiet->waitForCalls (1)) << "waited for the first poll";
    ASSERT_TRUE (p.thread.stopThread (1000));
    EXPECT_EQ (p.thread.leftPeak.load(), 10.0f);
    EXPECT_EQ (p.thread.rightPeak.load(), 30.0f);
    EXPECT_EQ (p.thread.peakValue.load(), 40.0f);
}

TEST (PeakMeterPollThread, RegistrationIsByNameOnceAndAnEmptyMapPublishesZero)
{
    auto first = std::make_shared<CountingMeter> ("A", 50.0f, 50.0f, 50.0f);
    auto sameName = std::make_shared<CountingMeter> ("A", 7.0f, 8.0f);
    auto twice = std::make_shared<CountingMeter> ("B", 1.0f, 2.0f);
    PeakMeterPollThread thread ("not started");
    thread.addAudioSourcePeakMeter (first);
    thread.addAudioSourcePeakMeter (sameName); // replaces the first
    thread.addAudioSourcePeakMeter (twice);
    // The key was taken at registration, so the new name neither moves the entry nor lets the same
    // object in a second time.
    twice->name = "C";
    thread.addAudioSourcePeakMeter (twice); // the same object: still one entry, under "B"
    thread.addAudioSourcePeakMeter (std::shared_ptr<IPeakMeter>());
    thread.removeAudioSourcePeakMeter ("never registered");

    PeakMeterPollThreadTestAccess::poll (thread);
    EXPECT_EQ (first->calls.load(), 0);
    EXPECT_EQ (sameName->calls.load(), 1);
    EXPECT_EQ (twice->calls.load(), 1);
    // max (7, 1) and max (8, 2). The replaced meter would have shown as 50.
    EXPECT_EQ (thread.leftPeak.load(), 7.0f);
    EXPECT_EQ (thread.rightPeak.load(), 8.0f);

    thread.removeAudioSourcePeakMeter ("C"); // not its key
    thread.removeAudioSourcePeakMeter ("A");
    thread.removeAudioSourcePeakMeter ("B");
    // A poll without meters must store zeros; otherwise the 7 and 8 of the last poll would stay on
    // show.
    PeakMeterPollThreadTestAccess::poll (thread);
    EXPECT_EQ (twice->calls.load(), 1);
    EXPECT_EQ (thread.leftPeak.load(), 0.0f);
    EXPECT_EQ (thread.rightPeak.load(), 0.0f);
    EXPECT_EQ (thread.peakValue.load(), 0.0f);
}

TEST (PeakMeterPollThread, NotifiesDuringAPollMakeExactlyOneMorePoll)
{
    CountingMeter meter ("A", 1.0f, 1.0f);
    // Set before the thread starts, so the very first poll is the one held.
    meter.holdNext = true;
    Poller p;
    p.thread.addAudioSourcePeakMeter (&meter);
    p.thread.startThread();
    ASSERT_TRUE (meter.entered.wait (limitMs)) << "waited for the first poll to reach the meter";
    // The thread is inside the meter and not waiting, so the three notifies collapse into one
    // pending wake-up: one held call plus one more makes two.
    p.thread.notify();
    p.thread.notify();
    p.thread.notify();
    meter.release.signal();
    ASSERT_TRUE (meter.waitForCalls (2)) << "waited for the poll the notifies asked for";
    ASSERT_TRUE (p.thread.stopThread (1000));
    EXPECT_EQ (meter.calls.load(), 2);
}

TEST (PeakMeterPollThread, NoMeterIsCalledOnceItsRemovalReturned)
{
    CountingMeter held ("A", 1.0f, 1.0f);
    CountingMeter other ("B", 1.0f, 1.0f);
    held.holdNext = true;
    Poller p;
    p.thread.addAudioSourcePeakMeter (&held);
    p.thread.addAudioSourcePeakMeter (&other);
    p.thread.startThread();
    ASSERT_TRUE (held.entered.wait (limitMs)) << "waited for the poll to reach the meter";
    // The removal waits for the poll in progress.
    std::thread remover ([&] {
        p.thread.removeAudioSourcePeakMeter ("A");
        // Set only after the removal has returned, so any call counted from here on breaks the
        // promise.
        held.removed = true;
    });
    // It doesn't matter whether the removal begins before or after this: without a notify no
    // further poll starts, so the held meter stays at one call.
    held.release.signal();
    remover.join();
    p.thread.notify();
    // The first poll gives this meter its first call, so the second proves that a whole new poll
    // ran without the removed one.
    ASSERT_TRUE (other.waitForCalls (2)) << "waited for a poll after the removal";
    ASSERT_TRUE (p.thread.stopThread (1000));
    EXPECT_EQ (held.callsAfterRemoval.load(), 0);
    EXPECT_EQ (held.calls.load(), 1);
}
