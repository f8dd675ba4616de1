// Times the renderer's pushes against the 7 ms push interval: a knob region rendered live, encoded
// and handed to the device; the source panel strip; a knob sent from the cache; beside them the
// full screen's encode. Then the knob image cache of theme 1: its build, its file and its load.
// Usage: xvfb-run -a renderer_bench [repetitions]   (the cache goes to a fresh temporary folder)
#include "devices/MixParameterInterface.h"
#include "screen/LumavoUIComponent.h"
#include "screen/OnScreenImageFileSaveAndLoad.h"
#include "ui/CustomLookAndFeel.h"

#include <algorithm>
#include <cstdio>
#include <functional>

// Measures how long pushes take by calling the renderer's timer callback directly and reporting
// medians. One renderer builds the knob image cache and writes its file, and a second one loads
// that file and is then timed in several set-ups against a device that just copies the images. The
// steps in main depend on each other: the file must be complete before the load, and each timing
// starts from the knobs, levels and warning state left by the one before.
struct LumavoUIComponentTestAccess
{
    static void push (LumavoUIComponent& r) { r.timerCallback(); }
    // Lowers the hold flag directly, so the bench need not run the start-up sequence.
    static void release (LumavoUIComponent& r) { r.transfersHeld = false; }
};

namespace
{
/** Copies every image as the device does, and counts the bytes. */
struct CopyingDevice final : MixParameterInterface
{
    void addListener (Listener*) override {}
    void removeListener (Listener*) override {}
    unsigned getParameter (unsigned const&) override { return 0; }
    void setParameter (unsigned const&, unsigned const&) override {}
    unsigned getParameter (OlvexMixParameters) override { return 0; }
    void setParameter (OlvexMixParameters, unsigned) override {}
    int getEncoderValue (unsigned) override { return 0; }
    int getButtonState (int) override { return 0; }
    void transferJpegFileToDevice (unsigned char* jpeg, unsigned size, unsigned, unsigned) override
    {
        // Replaces the previous image, so the size read after a run is that of the latest one
        // sent. The copy is part of the timed push.
        last.replaceAll (jpeg, size);
        bytes += size;
        ++images;
    }
    void shutDownScreen() override {}
    void deSuspendScreen() override {}
    void powerUpScreen (int) override {}
    unsigned getScreenBrightness() override { return 50; }
    void setScreenBrightness (int const&) override {}
    bool updateSplashAnimation (juce::InputStream*, std::atomic<double>&) override { return false; }
    bool updateFirmware() override { return false; }
    juce::String getFirmwareString() override { return {}; }
    std::uint16_t getFirmwareBuild() override { return 0; }
    std::uint16_t getSplashAnimationVersion() override { return 0; }

    juce::MemoryBlock last;
    size_t bytes = 0;
    int images = 0;
};

// Takes a copy, because sorting would reorder the caller's runs. With an even count it returns the
// upper of the two middle values: for 200 runs that is index 100.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double nowUs() { return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks()) * 1e6; }

/** The median of `repetitions` runs of `work`, in microseconds; `prepare` runs untimed before each. */
double time (int repetitions, const std::function<void (int)>& prepare, const std::function<void()>& work)
{
    std::vector<double> runs;
    for (int i = 0; i < repetitions; ++i)
    {
        prepare (i);
        // The clock starts after the preparation, so changing levels or marking panels is not
        // counted.
        const auto start = nowUs();
        work();
        runs.push_back (nowUs() - start);
    }
    return median (runs);
}

void runLoopUntil (const std::function<bool()>& done)
{
    // The condition is checked between slices of 5 ms, so a time measured around this wait can
    // come out a few milliseconds long.
    while (! done())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
} // namespace

int main (int argc, char** argv)
{
    // Declared first so that it is destroyed last, after the components that need JUCE's message
    // manager.
    juce::ScopedJuceInitialiser_GUI juce;
    // Text that is not a number reads as 0 and is raised to 1, so there is at least one run to
    // take a median of.
    const int repetitions = argc > 1 ? std::max (1, std::atoi (argv[1])) : 200;
    juce::TemporaryFile cacheFolder;
    cacheFolder.getFile().createDirectory();
    // Has to be set before the first renderer exists, so that the cache is built in the temporary
    // folder and not read from the user's own.
    setenv ("XDG_CACHE_HOME", cacheFolder.getFile().getFullPathName().toRawUTF8(), 1);

    CustomLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    auto device = std::make_shared<CopyingDevice>();

    // The cache of theme 1: built, written, then loaded by a second renderer.
    double buildMs = 0, writtenMs = 0, loadMs = 0;
    size_t memory = 0, held = 0;
    {
        LumavoUIComponent builder (&lookAndFeel, HardwareType::MixScreen);
        const auto start = nowUs();
        builder.generateImageStreams();
        runLoopUntil ([&] { return builder.areKnobImagesReady(); });
        buildMs = (nowUs() - start) / 1000.0;
        // The images are ready before the file is. Waiting here lets the second renderer load a
        // finished file; both times count from the same start, so the second includes the first.
        runLoopUntil ([&] { return ! builder.isBuildingKnobImages(); });
        writtenMs = (nowUs() - start) / 1000.0;
    }
    const auto file = OnScreenImageFileSaveAndLoad::getImageFile (lumavoThemes::Default);

    LumavoUIComponent renderer (&lookAndFeel, HardwareType::MixScreen);
    renderer.setMixerControlInterface (device, nullptr);
    LumavoUIComponentTestAccess::release (renderer);
    {
        const auto start = nowUs();
        renderer.OSDDataLoaded();
        loadMs = (nowUs() - start) / 1000.0;
        memory = renderer.getKnobImageCache()->dataSize();
        held = renderer.getKnobImageCache()->heldSize();
    }
    renderer.setNumberOfKnobs (4);
    auto& knob = *renderer.getVolumeAndMuteListenerForKnob (1);
    auto& meter = *renderer.getPeakMeterListenerForKnob (1);
    // Volume runs from 50 to 89 and the meter from 0 to 29; run 45 gives 0.55 and 15. The meter
    // thus stays below the volume and is not capped, and successive runs differ, so each push has
    // a changed knob to send.
    const auto level = [&] (int i) {
        knob.setVolumeLevel ((float) (50 + i % 40) / 100.0f);
        meter.updateMeterLevel ((float) (i % 30));
    };

    const double cached = time (repetitions, level, [&] { LumavoUIComponentTestAccess::push (renderer); });
    // The levels repeat those of the cached run; the warning is what makes the difference between
    // the two timings.
    renderer.setAudienceMuteWarning (true);
    const double live = time (repetitions, level, [&] { LumavoUIComponentTestAccess::push (renderer); });
    // Read now, because the next push overwrites the stored image.
    const auto liveBytes = device->last.getSize();
    renderer.setAudienceMuteWarning (false);
    // An untimed push takes what the warning's end left to redraw, so that it does not fall into
    // the panel timing.
    LumavoUIComponentTestAccess::push (renderer);
    const double panels = time (
        repetitions, [&] (int) { renderer.setSourcePanelUIsChanged(); }, [&] { LumavoUIComponentTestAccess::push (renderer); });
    const auto panelBytes = device->last.getSize();

    juce::MemoryOutputStream frame;
    // A full frame is timed for a tenth of the runs, at least one: 200 gives 20. Resetting the
    // stream each time keeps its final size that of a single image. Nothing goes to the device
    // here.
    const double fullScreen = time (
        std::max (1, repetitions / 10), [&] (int) { frame.reset(); }, [&] {
        const auto image = renderer.snapshotForDevice ({ 0, 0, 800, 480 }, false);
        juce::JPEGImageFormat().writeImageToStream (image, frame); });

    std::printf ("push (7000 us interval)                median (us)   image (bytes)\n");
    std::printf ("knob from the cache                    %11.1f\n", cached);
    std::printf ("knob rendered live, encoded, sent      %11.1f %15zu\n", live, liveBytes);
    std::printf ("source panel strip                     %11.1f %15zu\n", panels, panelBytes);
    std::printf ("full screen rendered and encoded       %11.1f %15zu\n", fullScreen, (size_t) frame.getDataSize());
    std::printf ("cache of theme 1: built and encoded in %.0f ms, file written after %.0f ms, %lld bytes; loaded in %.0f ms; "
                 "%zu bytes of JPEG data, held in %zu bytes\n",
                 buildMs, writtenMs, (long long) file.getSize(), loadMs, memory, held);
    std::printf ("(medians of %d pushes; %d cores)\n", repetitions, juce::SystemStats::getNumCpus());
    // The default refers to a local object, so it is reset before that object goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
