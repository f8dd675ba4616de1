// Supervision of the plug-in's host: once it served, its end starts it again after 1, 2, 4, ... up
// to 30 s between tries on the application's clock, each try logged, never beside a host still
// starting; its return is announced once and stops the tries. (The host itself, killed in a real
// session, is in HostedPlugInTests.)
#include "../../platform/CoreAudio/src/pipewire/PlugInHostSupervisor.h"
#include "support/ManualClock.h"

#include <dispatch/dispatch_testing.h>
#include <gtest/gtest.h>

using casim::detail::pw::PlugInHostSupervisor;

namespace
{
struct FakeHost : PlugInHostSupervisor::Host
{
    bool launch (std::string& error) override
    {
        ++launches;
        if (! launchSucceeds)
            error = "cannot be run";
        return launchSucceeds;
    }
    bool launchedRunning() override { return stillStarting; }
    void announceReturn() override { ++announced; }

    int launches = 0, announced = 0;
    bool launchSucceeds = true, stillStarting = false;
};

class PlugInHostSupervision : public ::testing::Test
{
protected:
    /** Moves the application's clock and runs what fell due on the main queue. */
    void advance (int ms)
    {
        clock.advance (ms);
        olvex::dispatch::drainMainQueue();
    }

    static int countOf (const std::string& log, const std::string& text)
    {
        int n = 0;
        for (auto at = log.find (text); at != std::string::npos; at = log.find (text, at + 1))
            ++n;
        return n;
    }

    olvex::test::ManualClock clock;
    FakeHost host;
};
} // namespace

TEST_F (PlugInHostSupervision, TheDelaysDoubleFromOneSecondUpToThirty)
{
    const int expected[] = { 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000 };
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ (PlugInHostSupervisor::delayBeforeTry (n), expected[n - 1]) << "try " << n;
}

TEST_F (PlugInHostSupervision, AHostThatEndsIsStartedAgainWithGrowingPausesUntilItServes)
{
    PlugInHostSupervisor supervisor (host);
    supervisor.hostEnded();
    advance (60000);
    EXPECT_EQ (host.launches, 0) << "a host that never served is not the supervisor's to restart";

    supervisor.hostServing();
    EXPECT_EQ (host.announced, 0) << "the first start is no return";
    testing::internal::CaptureStderr();
    host.launchSucceeds = false; // as when the program went from beside the application
    supervisor.hostEnded();
    supervisor.hostEnded(); // told twice: one round of tries
    const int tryTimes[] = { 1000, 2000, 4000, 8000, 16000, 30000, 30000 };
    int tries = 0;
    for (int wait : tryTimes)
    {
        advance (wait - 1);
        EXPECT_EQ (host.launches, tries) << "before try " << tries + 1;
        advance (1);
        EXPECT_EQ (host.launches, ++tries) << "at try " << tries;
    }

    // A host started by the last try is still loading: the next try starts none beside it.
    host.launchSucceeds = true;
    advance (30000);
    EXPECT_EQ (host.launches, 8);
    host.stillStarting = true;
    advance (30000);
    EXPECT_EQ (host.launches, 8);

    // It serves: its return is announced once, and no try follows.
    supervisor.hostServing();
    supervisor.hostServing();
    advance (120000);
    const auto log = testing::internal::GetCapturedStderr();
    EXPECT_EQ (host.launches, 8);
    EXPECT_EQ (host.announced, 1);
    EXPECT_EQ (countOf (log, "olvex-audio-server ended; starting it again in 1 s"), 1) << log;
    EXPECT_EQ (countOf (log, "olvex-audio-server could not be started again (try "), 7) << log;
    EXPECT_EQ (countOf (log, "olvex-audio-server started again (try 8)"), 1) << log;
    EXPECT_EQ (countOf (log, "the one started before is still starting"), 1) << log;
    EXPECT_EQ (countOf (log, "olvex-audio-server serves again (after 9 tries)"), 1) << log;
}

TEST_F (PlugInHostSupervision, NoTryOutlivesTheSupervisor)
{
    {
        PlugInHostSupervisor supervisor (host);
        supervisor.hostServing();
        supervisor.hostEnded();
    }
    advance (60000);
    EXPECT_EQ (host.launches, 0);
}
