// The mixer page's tick and the hardware buttons' press-and-hold timer, on the manual clock. The
// tick's worker books its wake-up on the clock, so each test waits (with a limit) for the worker
// to have booked it before moving time.
#include "mixerpages/MixerCentralTiming.h"
#include "mixerpages/PressAndHoldTimer.h"

#include "MixerPagesTestSupport.h"

#include <functional>
#include <vector>

struct MixerCentralTimingTestAccess
{
    static void deliverTick (MixerCentralTiming& t) { t.handleAsyncUpdate(); }
};

namespace olvex::test
{
namespace
{
struct RecordingListener : MixerCentralTiming::Listener
{
    RecordingListener (std::vector<int>& l, int i) : log (l), id (i) {}
    void mixerCentralTimingTick() override
    {
        log.push_back (id);
        if (onTick)
            onTick();
    }
    std::vector<int>& log;
    int id;
    std::function<void()> onTick;
};

/** The worker books its next wake-up on the clock before it waits. */
bool workerHasBooked (MixerCentralTiming& timing, int wakeUps)
{
    return waitForOtherThread ([&] { return timing.getTicksBooked() >= wakeUps; });
}

class CentralTimingTest : public MixerPagesTest
{
protected:
    std::vector<int> log;
};

TEST_F (CentralTimingTest, TicksOncePer41MsAndMergesTicksWhileTheMessageThreadIsBusy)
{
    auto timing = std::make_shared<MixerCentralTiming>();
    RecordingListener page (log, 1);
    timing->addListener (&page);
    timing->startThread();

    ASSERT_TRUE (workerHasBooked (*timing, 1)) << "the worker booked no wake-up";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return log.size() == 1; })) << "no first tick";

    clock.advance (40);
    pumpMessageLoop (20);
    EXPECT_EQ (log.size(), 1u) << "ticked before 41 ms";

    clock.advance (1);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return log.size() == 2; })) << "no tick at 41 ms";
    ASSERT_TRUE (workerHasBooked (*timing, 2));

    // Three intervals pass while the message thread delivers nothing: one tick, not three.
    for (int i = 0; i < 3; ++i)
    {
        clock.advance (41);
        ASSERT_TRUE (workerHasBooked (*timing, 3 + i)) << "the worker booked no wake-up after interval " << i;
    }
    pumpMessageLoop (50);
    EXPECT_EQ (log.size(), 3u);

    EXPECT_TRUE (timing->stopThread (2000));
    EXPECT_TRUE (timing->startThread()) << "a page restarts its tick with the device screen";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return log.size() == 4; })) << "no tick after the restart";
    timing.reset(); // joins the waiting worker without a kill (a kill asserts in debug builds)
}

TEST_F (CentralTimingTest, DeliversInRegistrationOrderAndHonoursRemovals)
{
    MixerCentralTiming timing;
    RecordingListener a (log, 1), b (log, 2), c (log, 3);
    timing.addListener (&a);
    timing.addListener (&b);
    timing.addListener (&a);
    timing.addListener (&c);

    MixerCentralTimingTestAccess::deliverTick (timing);
    EXPECT_EQ (log, (std::vector<int> { 1, 2, 1, 3 }));

    log.clear();
    timing.removeListener (&a);
    MixerCentralTimingTestAccess::deliverTick (timing);
    EXPECT_EQ (log, (std::vector<int> { 2, 1, 3 })) << "only the first entry of a twice-registered listener goes";

    // b removes c during the tick: c is not called.
    log.clear();
    b.onTick = [&] { timing.removeListener (&c); };
    MixerCentralTimingTestAccess::deliverTick (timing);
    EXPECT_EQ (log, (std::vector<int> { 2, 1 }));

    log.clear();
    timing.removeListener (&c); // absent: nothing
    b.onTick = [&] { timing.removeListener (&a); };
    MixerCentralTimingTestAccess::deliverTick (timing);
    EXPECT_EQ (log, (std::vector<int> { 2 })) << "a listener removed during the tick is not called";
}

struct ExpiryCounter : PressAndHoldTimer::Listener
{
    void pressAndHoldTimerExpired (PressAndHoldTimer* t) override { expiredBy.push_back (t); }
    std::vector<PressAndHoldTimer*> expiredBy;
};

TEST_F (CentralTimingTest, PressAndHoldReportsOnceAfterTheHoldTimeAndNeverForAnEarlyRelease)
{
    struct Case
    {
        int heldMs;
        size_t expiries;
    };
    for (auto [heldMs, expiries] : { Case { 399, 0 }, Case { 400, 1 }, Case { 10'000, 1 } })
    {
        ExpiryCounter counter;
        PressAndHoldTimer knob1 (&counter, 400), knob2 (&counter, 400);
        knob1.startTimer (knob1.getHoldTimeMs());
        clock.advance (heldMs);
        knob1.stopTimer(); // the button comes up
        clock.advance (5000);
        EXPECT_EQ (counter.expiredBy.size(), expiries) << "held " << heldMs << " ms";
        if (expiries > 0)
        {
            EXPECT_EQ (counter.expiredBy.front(), &knob1) << "the timer names itself";
        }
        EXPECT_FALSE (knob1.isTimerRunning());
    }
}

} // namespace
} // namespace olvex::test
