#include "ReporterFixture.h"
#include "diagnostics/MessageThreadWatchdog.h"
#include "support/ManualClock.h"

using olvex::test::ReporterFixture;

namespace
{
    // A watchdog of its own on the test clock; the test plays both the heartbeat timer and the
    // watch thread, one step per second.
    struct Watchdog : ReporterFixture
    {
        olvex::test::ManualClock clock;
        std::unique_ptr<MessageThreadWatchdog> dog;
        bool firmwareBusy = false;

        void SetUp() override
        {
            ReporterFixture::SetUp();
            enableAndStart();
            // The process-wide watchdog would watch this test's clock too.
            MessageThreadWatchdog::getInstance().stopWatching();
            dog = std::make_unique<MessageThreadWatchdog>();
            dog->setFirmwareBusyProbe ([this] { return firmwareBusy; });
            beat();
        }

        void TearDown() override
        {
            dog.reset();
            ReporterFixture::TearDown();
        }

        void beat() { dog->timerCallback(); }

        // The message thread is blocked for `seconds`: only the watch thread runs.
        void block (int seconds)
        {
            for (int i = 0; i < seconds; ++i)
            {
                clock.advance (1000);
                dog->watchStep();
            }
        }

        // The message thread runs again for `seconds`: two heartbeats per second.
        void run (int seconds)
        {
            for (int i = 0; i < seconds; ++i)
            {
                clock.advance (500);
                beat();
                clock.advance (500);
                beat();
                dog->watchStep();
            }
        }

        static constexpr const char* normalLine = "report: App hang: message thread unresponsive for 20+ s (reported by Sentry app-hang tracking)";
        static constexpr const char* extendedLine = "report: App hang: message thread unresponsive for 30+ s";
    };
}

TEST_F (Watchdog, NormalStallIsLoggedAndLeftToTheLibrary)
{
    block (19);
    EXPECT_EQ (countInLog ("App hang"), 0);
    block (1);
    EXPECT_EQ (countInLog (normalLine), 1);
    block (5);
    EXPECT_EQ (countInLog ("App hang"), 1);
    EXPECT_EQ (sentry_standin_app_hang_paused(), 0);

    beat();   // the message thread runs again
    block (1);
    EXPECT_TRUE (log().contains ("app: message thread recovered after ~26 s stall"));
    EXPECT_TRUE (sentEvents().empty());
}

TEST_F (Watchdog, StallBelowTheLimitOnlyRecovers)
{
    firmwareBusy = true;
    beat();
    block (25);   // stalled at 20 s, limit 30 s in firmware-busy mode
    beat();
    block (1);
    EXPECT_EQ (countInLog ("App hang"), 0);
    EXPECT_TRUE (log().contains ("message thread recovered after ~26 s stall"));
    EXPECT_TRUE (sentEvents().empty());
}

TEST_F (Watchdog, FirmwareBusyPausesTheLibraryAndSendsOwnEvent)
{
    firmwareBusy = true;
    beat();
    EXPECT_EQ (sentry_standin_app_hang_paused(), 1);

    block (29);
    EXPECT_EQ (countInLog ("App hang"), 0);
    block (1);
    EXPECT_EQ (countInLog (extendedLine), 1);

    auto events = sentEvents();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0]["message"]["formatted"].toString(), "App hang: message thread unresponsive for 30+ s");
    EXPECT_EQ (events[0]["level"].toString(), "error");
    EXPECT_EQ (events[0]["fingerprint"][0].toString(), "app-hang");
    EXPECT_EQ (tag (events[0], "hang.stalled_s"), "30");
    EXPECT_EQ (tag (events[0], "device.model"), "app");
}

TEST_F (Watchdog, AtMostThreeOwnEventsPerProcess)
{
    firmwareBusy = true;
    for (int stall = 0; stall < 4; ++stall)
    {
        beat();
        block (31);
        run (2);
    }
    EXPECT_EQ (countInLog (extendedLine), 3);
    EXPECT_EQ (sentEvents().size(), 3u);
}

TEST_F (Watchdog, FirmwareBusyHoldsFor120TicksAfterTheProbe)
{
    firmwareBusy = true;
    beat();
    firmwareBusy = false;
    for (int tick = 0; tick < 119; ++tick)
        beat();
    EXPECT_EQ (sentry_standin_app_hang_paused(), 1);
    beat();
    EXPECT_EQ (sentry_standin_app_hang_paused(), 0);

    block (20);
    EXPECT_EQ (countInLog (normalLine), 1);
}

TEST_F (Watchdog, SleepGapResetsAndStartsPowerGrace)
{
    clock.advance (3600 * 1000);   // the machine slept for an hour
    dog->watchStep();
    EXPECT_EQ (countInLog ("App hang"), 0);

    beat();
    EXPECT_EQ (sentry_standin_app_hang_paused(), 1);

    // Within the grace a stall gets 30 s and an own event.
    block (30);
    EXPECT_EQ (countInLog (extendedLine), 1);
    EXPECT_EQ (sentEvents().size(), 1u);

    // The grace ends once the heartbeat is 60 s past the power event.
    run (31);
    EXPECT_EQ (sentry_standin_app_hang_paused(), 0);
    block (20);
    EXPECT_EQ (countInLog (normalLine), 1);
}

TEST_F (Watchdog, PowerEventFromTheApplicationStartsGrace)
{
    CrashReporting::shutdown();
    dog->noteSystemPowerEvent();
    beat();
    EXPECT_EQ (sentry_standin_app_hang_paused(), 1);
    block (20);
    EXPECT_EQ (countInLog ("App hang"), 0);   // the limit is 30 s in the grace
    block (10);
    EXPECT_EQ (countInLog (extendedLine), 1);  // logged, not sent: reporting is off
    EXPECT_TRUE (sentEvents().empty());
}

TEST_F (ReporterFixture, WatchdogThreadRunsWhileReportingRunsAndStopsPromptly)
{
    enableAndStart();
    EXPECT_TRUE (MessageThreadWatchdog::getInstance().isThreadRunning());
    EXPECT_TRUE (MessageThreadWatchdog::getInstance().isTimerRunning());
    CrashReporting::shutdown();
    EXPECT_FALSE (MessageThreadWatchdog::getInstance().isThreadRunning());
    EXPECT_FALSE (MessageThreadWatchdog::getInstance().isTimerRunning());
}
