// Benchmark of a Studio mixer page's tick on the message thread (run by hand, not by ctest): a page
// of 13 strips (the listening device and every addable input) in a window of the X display, over
// the plug-in in the simulated audio server. One tick is what the page's central timing runs: the
// page's tick, then every strip's, then the window's pending repaints. Reported: the message
// thread's CPU time per tick against the 41 ms tick.
// Usage: xvfb-run -a device_page_bench (500 ticks; OLVEX_BENCH_TICKS sets another count)
#include "DevicePageFixture.h"

#include <cstdio>
#include <ctime>

namespace olvex::test
{
namespace
{
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

int ticksWanted()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("OLVEX_BENCH_TICKS", "500");
    return std::max (1, text.getIntValue());
}

class DevicePageBench : public DevicePageTest
{
};

TEST_F (DevicePageBench, StudioPageOfThirteenStripsPerTick)
{
    auto& p = makePage (PageKind::studio,
                        { K::ListeningDevice, K::Mic, K::Chat, K::Music, K::Game, K::Browser, K::System, K::Aux1, K::Aux2, K::LinkIn1, K::LinkIn2,
                          K::LinkIn3, K::LinkIn4 },
                        1920, 400);
    ASSERT_EQ (p.getStrips().size(), 13u);
    p.addToDesktop (0);
    p.setVisible (true);
    auto* peer = p.getPeer();
    ASSERT_NE (peer, nullptr);
    auto tick = [&] {
        p.mixerCentralTimingTick();
        for (auto& s : p.getStrips())
            s->mixerCentralTimingTick();
        peer->performAnyPendingRepaintsNow();
    };
    for (int i = 0; i < 20; ++i)
        tick();
    const int ticks = ticksWanted();
    const double start = threadCpuMs();
    for (int i = 0; i < ticks; ++i)
        tick();
    const double perTick = (threadCpuMs() - start) / ticks;
    std::printf ("Studio page, 13 strips: %.3f ms message-thread CPU per tick (%.2f %% of the 41 ms tick), %d ticks\n", perTick,
                 100.0 * perTick / 41.0, ticks);
    p.removeFromDesktop();
}
} // namespace
} // namespace olvex::test
