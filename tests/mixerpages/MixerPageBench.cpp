// Benchmark of a Mix Screen page's UI tick on the message thread (run by hand, not by ctest): a page
// of 13 metering strips (a Studio's limit: the nine inputs and the four Link In knobs) in a window of
// the X display, its software mixer's meters jumping at random every tick (their worst case). One
// tick is what the page's central tick delivers on the message thread (the page's and every strip's
// tick work, which wakes the meters' poll threads and steps the meters), then the window's pending
// repaints. Reported: the message thread's CPU and wall time per tick against the 41 ms tick.
// Usage: xvfb-run -a mixer_page_bench [ticks]
#include "mixerpages/MixerComponent.h"
#include "../systemaudio/FakeMixer.h"
#include "support/BenchTiming.h"
#include "ui/CustomLookAndFeel.h"

#include <JuceHeader.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

struct MixerCentralTimingTestAccess
{
    static void tick (MixerCentralTiming& t) { t.handleAsyncUpdate(); }
};

struct MixerComponentTestAccess
{
    static MixerCentralTiming& timing (MixerComponent& p) { return *p.centralTiming; }
};

namespace olvex::test
{
void prepareTestDisplay();
}

namespace
{
using K = olvexMixerKnobTypes;
using Out = mixerRecordingDevice;

/** A Studio's software mixer whose every meter jumps when the bench says so. */
struct JumpingMixer : olvex::test::FakeMixer
{
    JumpingMixer() : FakeMixer (HardwareType::Studio) {}
    std::pair<float, float> getStereoMeterFromZeroToOneHundredForVirtualInputDevice (const K& k) override
    {
        const float v = level ((int) k);
        return { v, 0.8f * v };
    }
    std::pair<float, float> getStereoMeterFromZeroToOneHundredForVirtualOutputDevice (const Out& o) override
    {
        const float v = level (20 + (int) o);
        return { v, 0.8f * v };
    }
    float getMeterFromZeroToOneHundredForVirtualInputDevice (const K& k) override { return level ((int) k); }
    float getMeterFromZeroToOneHundredForVirtualOutputDevice (const Out& o) override { return level (20 + (int) o); }

    float level (int i) const
    {
        ++reads;
        return levels[(size_t) i % levels.size()].load();
    }
    void jump (juce::Random& random)
    {
        for (auto& l : levels)
            l = random.nextFloat() < 0.3f ? l.load() : 100.0f * random.nextFloat();
    }
    std::array<std::atomic<float>, 32> levels {};
    mutable std::atomic<long> reads { 0 };
};

} // namespace

int main (int argc, char** argv)
{
    const int ticks = argc > 1 ? std::max (10, std::atoi (argv[1])) : 1000;
    olvex::test::prepareTestDisplay();
    juce::ScopedJuceInitialiser_GUI gui;
    CustomLookAndFeel look;
    look.setColourScheme (CustomLookAndFeel::getOlvexDarkScheme());

    auto mixer = std::make_shared<JumpingMixer>();
    auto model = std::make_shared<MixerData> (HardwareType::MixScreen);
    for (auto f : std::vector (model->faders))
        model->removeFader (f);
    for (auto type : { K::Mic, K::ListeningDevice, K::Chat, K::Music, K::Game, K::Browser, K::System, K::Aux1, K::Aux2, K::LinkIn1, K::LinkIn2,
                       K::LinkIn3, K::LinkIn4 })
        model->addNewMixScreenFader (type, MixerKnobAppUIBase::defaultKnobName (type));
    model->listeningDevice->autoSetPldDevice = false;

    {
        MixerComponent page (model, &look, HardwareType::MixScreen, "BENCH", "Mix Screen", nullptr, std::make_shared<SourceNameList>(), nullptr,
                             std::make_shared<MixOutputDeviceAssignmentCoordinator>(), nullptr, nullptr, nullptr, mixer, nullptr, nullptr, nullptr);
        page.setSize (3400, 1000); // every strip in view: the worst case
        page.UpdatedFromProfileTree (model.get(), true);
        page.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        page.setVisible (true);
        auto* peer = page.getPeer();
        if (peer == nullptr || page.getStrips().size() != 13)
        {
            std::fprintf (stderr, "no window or not 13 strips: run under xvfb-run\n");
            return 1;
        }
        // The page's own pacing thread would post ticks to a loop this bench never runs: it ticks by hand.
        MixerComponentTestAccess::timing (page).stopThread (2000);
        peer->performAnyPendingRepaintsNow();

        juce::Random random (57);
        std::vector<double> cpu, wall;
        const long readsBefore = mixer->reads.load();
        for (int t = 0; t < ticks; ++t)
        {
            mixer->jump (random);
            const double c0 = olvex::test::threadCpuSeconds(), w0 = olvex::test::wallSeconds();
            MixerCentralTimingTestAccess::tick (MixerComponentTestAccess::timing (page));
            peer->performAnyPendingRepaintsNow();
            cpu.push_back (olvex::test::threadCpuSeconds() - c0);
            wall.push_back (olvex::test::wallSeconds() - w0);
            // The poll threads read the meters the tick woke them for, as they do within 41 ms.
            juce::Thread::sleep (3);
        }

        const auto c = olvex::test::medianP95MaxMs (cpu), w = olvex::test::medianP95MaxMs (wall);
        const double tickMs = MixerCentralTiming::tickIntervalMs;
        std::printf ("Mix Screen page of %d metering strips at 3400 x 1000 (all in view), %d ticks\n", (int) page.getStrips().size(), ticks);
        std::printf ("message thread per tick, CPU:  median %.3f ms (%.2f %% of %g ms), 95th %.3f ms, max %.3f ms\n", c[0], 100.0 * c[0] / tickMs,
                     tickMs, c[1], c[2]);
        std::printf ("message thread per tick, wall: median %.3f ms (%.2f %%), 95th %.3f ms, max %.3f ms\n", w[0], 100.0 * w[0] / tickMs, w[1],
                     w[2]);
        std::printf ("meter reads per tick by the poll threads: %.1f\n", (double) (mixer->reads.load() - readsBefore) / ticks);
        page.removeFromDesktop();
    }
    return 0;
}
