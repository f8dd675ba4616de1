// The program's resident memory with the display renderers' knob image caches (not run by ctest):
//   HOME=$(mktemp -d) xvfb-run -a build/tests/app/display_memory_bench
// Three runs of the program, each a process of its own sharing one cache folder: the first builds
// theme 1's knob image cache as a renderer does (its time and threads), then the application
// object with the program's parts starts on the simulated bus with no device, and again with a Mix
// Screen and two Mixes, first as the program leaves them (it gives the renderer its profile
// selection reaches its first data, which loads the cache once), then after each renderer has had
// its first data (all three on theme 1).
// Each prints its resident memory once the start-up work has settled (the median of 8 s of
// readings, with the lowest and highest); the last also prints the
// caches its renderers hold. The aim: the devices cost at most one cache's size over the program
// without them.
#include "ApplicationParts.h"
#include "support/BenchTiming.h"
#include "common/ProcessMemory.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "screen/LumavoUIComponent.h"
#include "screen/OSDComponentContainer.h"
#include "screen/OnScreenImageFileSaveAndLoad.h"
#include "screen/SharedKnobImageCaches.h"
#include "shell/Main.h"
#include "shell/MainComponent.h"
#include "sim/mix/SimMix.h"
#include "sim/usb/SimUsbBus.h"
#include "ui/CustomLookAndFeel.h"

#include <JuceHeader.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace olvex::test
{
void prepareTestDisplay();
}

namespace
{
constexpr double settleMs = 5000.0;
constexpr double samplingMs = 8000.0;

void runLoopFor (double ms)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

/** The resident set while the program runs for `ms`, read every 100 ms: its median, lowest and
    highest. The framework keeps a window's image for 3 s after its last paint, so a single
    reading may or may not hold it. */
struct Resting
{
    long long median = -1, lowest = -1, highest = -1;
};

Resting sampleResident (double ms)
{
    std::vector<long long> samples;
    const auto until = juce::Time::getMillisecondCounterHiRes() + ms;
    do
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        samples.push_back (olvex::test::residentBytes());
        if (std::getenv ("DISPLAY_MEMORY_BENCH_TRACE") != nullptr)
            std::printf ("  %.1f MB\n", (double) samples.back() / 1e6);
    } while (juce::Time::getMillisecondCounterHiRes() < until);
    std::sort (samples.begin(), samples.end());
    return { samples[samples.size() / 2], samples.front(), samples.back() };
}

bool runLoopUntil (const std::function<bool()>& done, double limitMs)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > until)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

int buildCache()
{
    juce::ScopedJuceInitialiser_GUI gui;
    CustomLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        LumavoUIComponent builder (&lookAndFeel, HardwareType::MixScreen);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        builder.generateImageStreams();
        runLoopUntil ([&] { return builder.areKnobImagesReady(); }, 600'000);
        const auto built = juce::Time::getMillisecondCounterHiRes() - start;
        runLoopUntil ([&] { return ! builder.isBuildingKnobImages(); }, 600'000);
        std::printf ("cache of theme 1 built in %.1f s on %d threads (%d cores), file written after %.1f s: %lld bytes\n", built / 1000.0,
                     juce::SystemStats::getNumCpus(), juce::SystemStats::getNumCpus(),
                     (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0,
                     (long long) OnScreenImageFileSaveAndLoad::getImageFile (lumavoThemes::Default).getSize());
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}

int runProgram (bool withDevices, bool withData)
{
    olvex::sim::SimUsbBus bus;
    std::vector<juce::String> mixSerials;
    if (withDevices)
        for (int i = 0; i < 3; ++i)
        {
            olvex::sim::SimMix::Options mix;
            mix.serial = "00000000004" + std::to_string (10 + i);
            mix.screen = i == 0;
            mix.firmwareVersion = 0x12050000u | (uint32_t) WinUsbMultiDeviceConnectionManagement::expectedMixBuild;
            if (! mix.screen)
                mixSerials.push_back (mix.serial);
            bus.plug (std::make_shared<olvex::sim::SimMix> (mix));
        }

    olvex::test::prepareTestDisplay();
    olvex::installApplicationCollaborators();
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        olvex::ApplicationParts parts;
        olvex::ApplicationServices services;
        MainComponentFactory factory (parts);
        OLVEXApplication app (services, factory);
        app.initialise ({});
        auto* main = dynamic_cast<MainComponent*> (app.getMainComponent());
        runLoopFor (settleMs);
        if (withDevices && withData && main != nullptr)
        {
            auto* display = dynamic_cast<OSDComponentContainer*> (main->getDisplaySettingsPage());
            std::vector<LumavoUIComponent*> renderers;
            const auto found = runLoopUntil (
                [&] {
                    renderers.clear();
                    if (display == nullptr)
                        return false;
                    renderers.push_back (display->getMixScreenRenderer());
                    for (const auto& serial : mixSerials)
                        renderers.push_back (display->getMixRenderer (serial));
                    return std::find (renderers.begin(), renderers.end(), nullptr) == renderers.end();
                },
                30'000);
            if (! found)
            {
                std::printf ("the renderers of the Mix Screen and both Mixes did not all come\n");
                status = 1;
            }
            else
            {
                // Each renderer's first data, as the display page's choice of its device gives it.
                for (auto* r : renderers)
                    r->OSDDataLoaded();
                if (! runLoopUntil ([&] { return std::all_of (renderers.begin(), renderers.end(), [] (auto* r) { return r->areKnobImagesReady(); }); },
                                    600'000))
                {
                    std::printf ("the renderers' knob images were not all ready\n");
                    status = 1;
                }
                runLoopFor (settleMs);
                const auto f = olvex::screen::SharedKnobImageCaches::figures();
                std::printf ("renderers: %zu; knob image caches in memory: %d, held by %ld, %zu bytes of JPEG data in %zu bytes\n", renderers.size(),
                             f.caches, f.holders, f.dataBytes, f.heldBytes);
            }
        }
        if (withDevices && ! withData)
        {
            // The program gives the renderer its profile selection reaches its first data itself.
            const auto f = olvex::screen::SharedKnobImageCaches::figures();
            std::printf ("knob image caches in memory: %d, held by %ld, %zu bytes of JPEG data in %zu bytes\n", f.caches, f.holders, f.dataBytes,
                         f.heldBytes);
        }
        const auto resting = sampleResident (samplingMs);
        std::printf ("resident: %lld (the median over %.0f s; %.1f to %.1f MB)\n", resting.median, samplingMs / 1000.0,
                     (double) resting.lowest / 1e6, (double) resting.highest / 1e6);
        if (const auto* dump = std::getenv ("DISPLAY_MEMORY_BENCH_DUMP"))
        {
            // For a heap profiler: the process's mappings then, and an exit that frees nothing, so
            // that whatever was held at the figure shows as not freed.
            std::ofstream (dump) << std::ifstream ("/proc/self/smaps").rdbuf();
            std::fflush (stdout);
            std::_Exit (status);
        }
        app.shutdown();
    }
    olvex::uninstallApplicationCollaborators();
    return status;
}

/** Runs this program with `mode` and returns what it printed; the resident figure in `resident`. */
juce::String runChild (const juce::String& mode, long long& resident)
{
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    resident = -1;
    if (! child.start (juce::StringArray { self, mode }, juce::ChildProcess::wantStdOut))
        return "could not start " + mode + "\n";
    const auto out = child.readAllProcessOutput();
    child.waitForProcessToFinish (60'000);
    for (const auto& line : juce::StringArray::fromLines (out))
        if (line.startsWith ("resident: "))
            resident = line.fromFirstOccurrenceOf (" ", false, false).getLargeIntValue();
    return out;
}
} // namespace

int main (int argc, char* argv[])
{
    olvex::shareAllocatorArenas(); // as the program's own start does
    const juce::String mode = argc > 1 ? argv[1] : "";
    if (mode == "--build")
        return buildCache();
    if (mode == "--none" || mode == "--devices" || mode == "--devices-idle")
        return runProgram (mode != "--none", mode == "--devices");

    juce::TemporaryFile cacheFolder;
    cacheFolder.getFile().createDirectory();
    setenv ("XDG_CACHE_HOME", cacheFolder.getFile().getFullPathName().toRawUTF8(), 1);
    long long unused = 0, none = 0, idle = 0, devices = 0;
    std::printf ("%s", runChild ("--build", unused).toRawUTF8());
    const auto cacheBytes = OnScreenImageFileSaveAndLoad::getImageFile (lumavoThemes::Default).getSize();
    std::printf ("-- the program, no device\n%s", runChild ("--none", none).toRawUTF8());
    std::printf ("-- the program, a Mix Screen and two Mixes, as it leaves them\n%s", runChild ("--devices-idle", idle).toRawUTF8());
    const auto withData = runChild ("--devices", devices);
    std::printf ("-- the program, a Mix Screen and two Mixes on theme 1\n%s", withData.toRawUTF8());
    // What the cache holds for its JPEG data, as that process reported it.
    const auto held = withData.fromFirstOccurrenceOf (" bytes of JPEG data in ", false, false).getLargeIntValue();
    cacheFolder.getFile().deleteRecursively();
    if (none <= 0 || devices <= 0)
    {
        std::printf ("no figure\n");
        return 1;
    }
    const auto over = devices - none;
    const auto cache = (double) juce::jmax<juce::int64> (1, cacheBytes);
    std::printf ("resident memory: %.1f MB without devices, %.1f MB with them: %.1f MB over, one cache file %.1f MB (%.2f caches)\n", none / 1e6,
                 devices / 1e6, over / 1e6, cache / 1e6, (double) over / cache);
    std::printf ("the cache holds its JPEG data in %.1f MB; the devices' other memory adds %.1f MB to it\n", (double) held / 1e6,
                 (double) (over - held) / 1e6);
    std::printf ("as the program leaves them %.1f MB (%.1f MB over none); the other renderers' first data added %.1f MB (%.2f caches)\n",
                 idle / 1e6, (idle - none) / 1e6, (devices - idle) / 1e6, (double) (devices - idle) / cache);
    std::printf ("(%d cores, load average %s)\n", juce::SystemStats::getNumCpus(),
                 juce::File ("/proc/loadavg").loadFileAsString().trim().toRawUTF8());
    return 0;
}
