#pragma once

#include "common/Clock.h"
#include "common/ClockTimer.h"
#include "common/HardwareType.h"
#include "screen/KnobImageCache.h"
#include "screen/LumavoBackgroundLayer.h"
#include "screen/LumavoKnobUI.h"
#include "screen/LumavoSourceAssignments.h"
#include "screen/LumavoUIComponentVariables.h"
#include "screen/OSDComponentListener.h"
#include "screen/OnDeviceImageProvider.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <vector>

class CustomLookAndFeel;
class MixerScreenDimmer;

/** The 800 x 480 picture of a Mix Screen's display (or, without the background layer, of a Mix),
    kept up to date on the device region by region: whenever a knob ring, source panel or indicator
    changes, only its rectangle is rendered, encoded as JPEG and handed to the device at the same
    place. Knob rings, which change with every meter update, come ready-encoded from the knob image
    cache: a knob update costs one transfer and no drawing.

    An off-screen component, never shown. Nothing reaches a device before the shell reports that
    start-up is complete. Its waits (the release, the restart, the theme fades) are steps on the
    application clock, cancelled when it goes; its push timer runs there too. Message thread only;
    the knob cache is encoded on worker threads. */
class LumavoUIComponent : public juce::Component,
                          public LumavoKnobUI::Listener,
                          public LumavoSourceAssignments::Listener,
                          public LumavoBackgroundLayer::Listener,
                          public OSDComponentListener,
                          public IMixDeviceUIInterfaceProvider,
                          private olvex::ClockTimer,
                          private juce::AsyncUpdater
{
public:
    static constexpr int width = 800;
    static constexpr int height = 480;
    static constexpr int pushPeriodMs = 7;
    static constexpr int releaseDelayMs = 400;
    static constexpr int restartDelayMs = 50;
    static constexpr int fadeStepMs = 20;
    static constexpr int fadeInDelayMs = 80;
    static constexpr int jpegBlockBytes = 131072;
    static constexpr juce::uint32 backgroundColour = 0xff0e0e11;

    LumavoUIComponent (CustomLookAndFeel* lookAndFeel, HardwareType hardwareType);
    ~LumavoUIComponent() override;

    // IMixDeviceUIInterfaceProvider; getters take 0..3 and give null outside it.
    IPeakMeterListener* getPeakMeterListenerForKnob (int knob) override;
    IVolumeAndMuteListener* getVolumeAndMuteListenerForKnob (int knob) override;
    ITitleSourceColourPaneChangeListener* getTitleSourceColourPaneListenerForKnob (int knob) override;
    IMixScreenMuteStateAndTypeListener* getMixScreenMuteStateAndTypeListenerForKnob (int knob) override;
    IActiveMixIndicatorListener* getActiveMixIndicatorListener() override;
    IFaderPageInfoChangeListener* getFaderPageInfoChangeListner() override;
    IMuteTypeListener* getMuteTypeListener (int knob) override;
    void pauseDrawing() override;
    void resumeDrawing() override;
    void setMixerControlInterface (std::shared_ptr<MixParameterInterface> device, std::shared_ptr<IMixerScreenDimmer> dimmer) override;
    void setNumberOfKnobs (int count) override;
    /** Shows or hides "WARNING: Audience Mix Muted" over the whole picture. */
    void setAudienceMuteWarning (bool on);

    // OSDComponentListener
    /** A profile was applied: the first call fills the knob image cache and starts pushing. */
    void OSDDataLoaded() override;
    void OSDThemeChanged (lumavoThemes const& theme) override;

    // Element listeners.
    void drawKnobToImage (LumavoKnobUI* knob, int volume, int meter, bool muted) override;
    void specialVolumeUpdate (juce::Rectangle<int> area) override;
    void drawSourcePanelToScreen (LumavoSourceAssignments* panel) override;
    void setSourcePanelUIsChanged() override;
    void redrawMixIndicatorToScreen() override;
    void redrawMuteIndicatorToScreen (LumavoMixScreenMuteIndicator* badge) override;
    void setMuteIndicatorUIChanged() override;
    void redrawFaderPageIndicatorToScreen (juce::Rectangle<int> area) override;
    void setFaderPageIndicatorChanged() override;

    /** After the displays wake or the application resumes: wakes the display and sends the
        whole picture 50 ms later. */
    void startInternalTimer();

    /** The picture of an area as the device would show it (the current model, not a pending
        repaint); null for an empty area. */
    juce::Image snapshotForDevice (juce::Rectangle<int> area, bool clipToBounds);

    /** Takes the knob image cache of the current theme from another renderer holding it, or fills
        it from its file, or builds it (the states chosen in slices between loop turns, drawn and
        encoded on a worker per core) and writes the file. */
    void generateImageStreams();

    /** Called by the shell once, when its splash closes: every renderer with a device sends its
        whole picture 400 ms later. Later calls do nothing. */
    static void markAppStartupComplete();

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    HardwareType getHardwareType() const noexcept { return hardwareType; }
    lumavoThemes getTheme() const noexcept { return imageProvider->getTheme(); }
    int getNumberOfKnobs() const noexcept { return numberOfKnobs; }
    bool areKnobImagesReady() const noexcept { return knobImagesReady; }
    bool isPushing() const noexcept { return isTimerRunning(); }
    LumavoKnobUI& getKnob (int index) const { return *knobs[(size_t) index]; }
    LumavoSourceAssignments& getSourcePanel (int index) const { return *sourcePanels[(size_t) index]; }
    LumavoBackgroundLayer& getBackgroundLayer() const { return *backgroundLayer; }
    /** A cache build is rendering, encoding or writing its file. */
    bool isBuildingKnobImages() const noexcept { return build != nullptr; }
    const KnobImageCache* getKnobImageCache() const noexcept { return knobImagesReady ? knobCache.get() : nullptr; }
    /** The knob's image as the push sends it: volume 0 from this renderer's own, the rest from the
        shared cache. Empty before the cache is ready or for a mode without a table. */
    KnobImageCache::Jpeg findKnobImage (const LumavoKnobUI& knob) const;

private:
    friend struct LumavoUIComponentTestAccess;
    struct CacheBuild;

    void timerCallback() override;
    void handleAsyncUpdate() override;
    /** Start-up counts as not complete again (tests). */
    static void resetAppStartup();

    void sendRegion (juce::Rectangle<int> area, bool clip = false);
    void sendFullFrame() { sendRegion ({ 0, 0, width, height }); }
    void transfer (const void* data, size_t size, juce::Point<int> at);
    enum class ScenePart
    {
        whole,
        underRingOne, // background, top bar, column plates
        overRingOne   // the other rings, panels, indicators
    };
    void paintScene (juce::Graphics& g, ScenePart part);
    void prepareKnobLayers();
    juce::Image renderKnobState (LumavoKnobUI& ring);
    /** One ring image of ring 1's state: its raster and opacity. */
    struct RingDraw
    {
        juce::Image raster;
        float opacity = 1.0f;
    };
    /** The ring's images for its state, each rasterised once at its place in ring 1's region. */
    std::vector<RingDraw> ringDrawsOf (const LumavoKnobUI& ring);
    /** Ring 1's region without its label: what lies under the ring, the ring, what lies over it;
        g's origin at the renderer's. */
    static void composeKnobState (juce::Graphics& g, juce::Rectangle<int> area, const juce::Image& under, const std::vector<RingDraw>& draws,
                                  const juce::Image& over);
    void showBadgeWords();
    void readThemeRegions();

    void fadeOut (int level, int brightness);
    void rebuildForTheme (int brightness);
    void fadeIn (int level, int brightness);

    void cacheReady();
    void continueBuild();
    void finishBuild (bool written);
    void cancelBuild();
    void retryWaitingRenderers (const juce::String& path);
    void renderVolumeZeroStates();
    /** Threads drawing and encoding a build: one a core. */
    static int workerCount();

    const HardwareType hardwareType;
    std::shared_ptr<OnDeviceImageProvider> imageProvider;
    std::shared_ptr<juce::Drawable> backgroundDrawable;
    juce::Drawable* topBarDrawable = nullptr;
    juce::Drawable* columnPlateDrawable = nullptr;
    std::vector<std::shared_ptr<LumavoKnobUI>> knobs;
    std::vector<std::shared_ptr<LumavoSourceAssignments>> sourcePanels;
    std::shared_ptr<LumavoBackgroundLayer> backgroundLayer;
    std::shared_ptr<LumavoUIComponentVariables> uiVariables;
    juce::Rectangle<int> sourcePanelsRegion, muteIndicatorsRegion;
    std::shared_ptr<MixParameterInterface> mixerControl;
    std::shared_ptr<IMixerScreenDimmer> screenDimmer;
    MixerScreenDimmer* redrawSource = nullptr; // the dimmer's own redraw request, when it is ours
    juce::MemoryOutputStream jpegStream;
    int numberOfKnobs = 4;
    bool knobImagesReady = false;
    bool cacheRequested = false;
    bool panelsReady = false;
    bool transfersHeld = true;
    bool audienceMuteWarning = false;
    bool sourcePanelsChanged = false, muteIndicatorsChanged = false, faderPageIndicatorChanged = false;

    std::shared_ptr<const KnobImageCache> knobCache; // pushed from once ready; other renderers of the theme share it
    // This renderer's own images of volume 0 (per table), rendered at every load.
    std::array<juce::MemoryBlock, KnobImageCache::tableCount> volumeZero;
    std::unique_ptr<LumavoKnobUI> cacheRing; // renders the cache's states in ring 1's place
    juce::Image underRingOne, overRingOne;   // the rest of ring 1's region, for the cache
    // Each ring image the cache build drew, rasterised once at its place in ring 1's region.
    std::map<std::tuple<const juce::Drawable*, int, int>, juce::Image> ringRasters;
    std::unique_ptr<CacheBuild> build;
    struct SliceTimer : juce::Timer
    {
        std::function<void()> onTick;
        void timerCallback() override { onTick(); }
    } sliceTimer;
    std::unique_ptr<juce::ThreadPool> encoders;

    std::unique_ptr<olvex::ScheduledCall> releaseStep, restartStep, themeStep;

    JUCE_DECLARE_NON_COPYABLE (LumavoUIComponent)
};
