#pragma once
// A renderer beside a simulated Mix Screen (or Mix) on its bus, the shell's dimmer, and a record of
// what the renderer asked of the device, on the manual clock.

#include "devices/MixTestSupport.h"
#include "mixerpages/MixerScreenDimmer.h"
#include "screen/LumavoUIComponent.h"
#include "screen/OnScreenImageFileSaveAndLoad.h"
#include "support/MessageLoop.h"
#include "ui/CustomLookAndFeel.h"

#include <cmath>

struct LumavoUIComponentTestAccess
{
    static void resetAppStartup() { LumavoUIComponent::resetAppStartup(); }

    /** A state of ring 1 drawn and encoded on this thread, as a renderer without a cache build would. */
    static juce::MemoryBlock encodedLive (LumavoUIComponent& r, const KnobImageCache::State& s)
    {
        auto& ring = *r.cacheRing;
        ring.setMute (s.table != 0);
        if (s.table != 0)
            ring.setMuteType (KnobImageCache::muteModes[(size_t) s.table - 1]);
        ring.setVolumeLevel ((float) s.volume / 100.0f);
        ring.updateMeterLevel ((float) s.meter);
        juce::MemoryOutputStream out;
        KnobImageCache::encode (r.renderKnobState (ring), out);
        return out.getMemoryBlock();
    }
};

namespace olvex::test
{

/** The device as the renderer sees it: every call reaches the simulated device's object, and the
    screen calls are recorded with the clock's time. */
class RecordingMix final : public MixParameterInterface
{
public:
    struct Transfer
    {
        std::vector<uint8_t> bytes;
        unsigned x, y;
        juce::int64 atMs;
    };

    RecordingMix (std::shared_ptr<MixParameterInterface> d, Clock& c) : device (std::move (d)), clock (c) {}

    void addListener (Listener* l) override { device->addListener (l); }
    void removeListener (Listener* l) override { device->removeListener (l); }
    unsigned getParameter (unsigned const& a) override { return device->getParameter (a); }
    void setParameter (unsigned const& a, unsigned const& v) override { device->setParameter (a, v); }
    unsigned getParameter (OlvexMixParameters r) override { return device->getParameter (r); }
    void setParameter (OlvexMixParameters r, unsigned v) override { device->setParameter (r, v); }
    int getEncoderValue (unsigned k) override { return device->getEncoderValue (k); }
    int getButtonState (int b) override { return device->getButtonState (b); }
    void transferJpegFileToDevice (unsigned char* jpeg, unsigned size, unsigned x, unsigned y) override
    {
        transfers.push_back ({ std::vector<uint8_t> (jpeg, jpeg + size), x, y, clock.nowMs() });
        device->transferJpegFileToDevice (jpeg, size, x, y);
    }
    void shutDownScreen() override { device->shutDownScreen(); }
    void deSuspendScreen() override
    {
        calls.push_back ("deSuspend@" + juce::String (clock.nowMs()));
        device->deSuspendScreen();
    }
    void powerUpScreen (int v) override
    {
        calls.push_back ("powerUp " + juce::String (v) + "@" + juce::String (clock.nowMs()));
        device->powerUpScreen (v);
    }
    unsigned getScreenBrightness() override { return brightnessOverride.value_or (device->getScreenBrightness()); }
    void setScreenBrightness (int const& b) override
    {
        brightness.push_back ({ b, clock.nowMs() });
        device->setScreenBrightness (b);
    }
    bool updateSplashAnimation (juce::InputStream* a, std::atomic<double>& p) override { return device->updateSplashAnimation (a, p); }
    bool updateFirmware() override { return device->updateFirmware(); }
    juce::String getFirmwareString() override { return device->getFirmwareString(); }
    std::uint16_t getFirmwareBuild() override { return device->getFirmwareBuild(); }
    std::uint16_t getSplashAnimationVersion() override { return device->getSplashAnimationVersion(); }

    std::vector<Transfer> transfers;
    std::vector<std::pair<int, juce::int64>> brightness;
    std::vector<juce::String> calls;
    std::optional<unsigned> brightnessOverride;

private:
    std::shared_ptr<MixParameterInterface> device;
    Clock& clock;
};

/** Writes a theme's cache file of small, distinct JPEGs (record i a 2 x 2 picture of grey level
    i % 256), so a renderer loads a ready cache without building it. */
inline bool writeSyntheticCache (lumavoThemes theme)
{
    std::vector<juce::MemoryBlock> shades;
    for (int level = 0; level < 256; ++level)
    {
        juce::Image image (juce::Image::RGB, 2, 2, true);
        image.clear (image.getBounds(), juce::Colour::greyLevel ((float) level / 255.0f));
        juce::MemoryOutputStream out;
        KnobImageCache::encode (image, out);
        shades.push_back (out.getMemoryBlock());
    }
    KnobImageCache cache;
    size_t i = 0;
    KnobImageCache::forEachStoredState ([&] (const KnobImageCache::State& s) {
        const auto& shade = shades[i++ % shades.size()];
        cache.assign (s, shade.getData(), shade.getSize());
    });
    return cache.save (OnScreenImageFileSaveAndLoad::getImageFile (theme));
}

/** Mean and largest channel difference between an image and the framebuffer at (x, y). */
inline std::pair<double, int> difference (const juce::Image& expected, const juce::Image& screen, int x0, int y0)
{
    if (expected.isNull() || screen.isNull())
        return { 255.0, 255 };
    double sum = 0;
    int worst = 0;
    const juce::Image::BitmapData a (expected, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (screen, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
        {
            const auto p = a.getPixelColour (x, y), q = b.getPixelColour (x0 + x, y0 + y);
            for (auto d : { std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) })
            {
                sum += d;
                worst = std::max (worst, d);
            }
        }
    return { sum / (3.0 * expected.getWidth() * expected.getHeight()), worst };
}

/** A Mix Screen (or Mix) on the bus with its renderer and the shell's dimmer. Nothing is released
    until the test says so. */
struct RendererRig
{
    explicit RendererRig (bool screen = true, HardwareType type = HardwareType::MixScreen)
        : rig (options (screen)), type (type)
    {
        LumavoUIComponentTestAccess::resetAppStartup();
        rig.mix->setDeviceValue (0x000, 60); // screen brightness
        rig.mix->setDeviceValue (0x701, 40);
        rig.openAndInitialize();
        device = std::make_shared<RecordingMix> (rig.device, clock);
        renderer = std::make_unique<LumavoUIComponent> (&lookAndFeel, type);
    }

    ~RendererRig()
    {
        renderer.reset();
        LumavoUIComponentTestAccess::resetAppStartup();
    }

    static sim::SimMix::Options options (bool screen)
    {
        sim::SimMix::Options o;
        o.screen = screen;
        return o;
    }

    /** Attached, released and the release's frame sent: the state after start-up. */
    void release()
    {
        dimmer->setMixParameterInterface (device);
        renderer->setMixerControlInterface (device, dimmer);
        LumavoUIComponent::markAppStartupComplete();
        runMessageLoopUntil ([] { return false; }, 20);
        clock.advance (LumavoUIComponent::releaseDelayMs);
    }

    /** Runs the posted calls (the asynchronous update and steps the renderer posts). */
    static void settle() { pumpMessageLoop (20); }

    /** The device's poll pass: its queue goes out; returns the framebuffer. */
    juce::Image deviceScreen()
    {
        MixDeviceAccess::pollPass (*rig.device);
        return rig.mix->framebuffer();
    }

    ManualClock clock;
    MixOnBus rig;
    const HardwareType type;
    CustomLookAndFeel lookAndFeel;
    std::shared_ptr<RecordingMix> device;
    std::shared_ptr<MixerScreenDimmer> dimmer = std::make_shared<MixerScreenDimmer>();
    std::unique_ptr<LumavoUIComponent> renderer;
};

} // namespace olvex::test
