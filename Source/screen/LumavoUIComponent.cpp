/*
 * Draws up to four knobs with their source panels and badges and sends the picture to a device as
 * JPEG regions. Elements report changes through listener calls, which either send a region at once
 * or set a flag that timerCallback takes at its next push. Ring pictures come ready encoded from a
 * cache keyed by state, which generateImageStreams finds shared, loads from a file or builds in
 * slices on the message thread while workers encode. sendRegion sends nothing without a mixer
 * control or while transfersHeld is set, which handleAsyncUpdate lifts once start-up is complete.
 */
#include "screen/LumavoUIComponent.h"

#include "devices/MixParameterInterface.h"
#include "mixerpages/MixerScreenDimmer.h"
#include "screen/OnScreenImageFileSaveAndLoad.h"
#include "screen/SharedKnobImageCaches.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/OlvexToast.h"

#include <os/log.h>

#include <cstring>
#include <map>
#include <set>

namespace
{
const juce::String audienceMuteWarningText ("WARNING: Audience Mix Muted");

// Every renderer, for the start-up release; touched on the message thread only.
std::vector<LumavoUIComponent*> liveInstances;
// While this is false handleAsyncUpdate returns without lifting transfersHeld;
// markAppStartupComplete sets it and triggers the update again for the renderers that already have
// a mixer control.
bool appStartupComplete = false;

// Cache files being built, and the renderers waiting for one: a file is built once.
std::set<juce::String> filesBeingBuilt;
// Keyed by the file's full path. A renderer deleted while it waits turns into a null pointer here,
// so it needs no removal from the list.
std::map<juce::String, std::vector<juce::Component::SafePointer<LumavoUIComponent>>> waitingForFile;

// One colour for each panel in order; the constructor indexes this by panel, so it needs as many
// entries as there are panels.
constexpr juce::uint32 startingHighlights[] = { 0xffffaa00, 0xff00b1ff, 0xffec00ff, 0xffff0000 };

// A slice of the cache build chooses states this long before the loop turns again.
constexpr double sliceMs = 8.0;

/** Copies an image's pixels into another at a point; both ARGB, `from` inside `to` there. */
void pastePixels (const juce::Image& from, juce::Image& to, juce::Point<int> at)
{
    const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (to, at.x, at.y, from.getWidth(), from.getHeight(), juce::Image::BitmapData::writeOnly);
    // Copied row by row because the two images can have different line strides. Pixels are
    // replaced, not blended, so `from` must already hold the finished picture of its area.
    for (int y = 0; y < source.height; ++y)
        std::memcpy (target.getLinePointer (y), source.getLinePointer (y), (size_t) source.width * (size_t) source.pixelStride);
}
} // namespace

/** A cache build in flight: the states still to render and the workers' progress. */
struct LumavoUIComponent::CacheBuild
{
    /** One state for a worker: the ring images to draw over what lies under ring 1, and the label
        drawn here over the same (the label is drawn by a component of this thread), pasted over
        the worker's picture at its place in the region. */
    struct State
    {
        // Images are reference counted, so the draws of many states share the rasters kept in
        // ringRasters.
        std::vector<RingDraw> draws;
        juce::Image label;
        juce::Point<int> labelAt;
        KnobImageCache::State target;
    };

    // Filled by the workers while the build runs; it becomes knobCache only in finishBuild, when
    // every state is in it.
    std::shared_ptr<KnobImageCache> cache;
    double startedMs = juce::Time::getMillisecondCounterHiRes();
    juce::File file;
    std::vector<KnobImageCache::State> order;
    // Index into `order` of the next state to render; it moves on the message thread only.
    size_t next = 0;
    // Shared with the jobs, as are the two counters below: cancelBuild destroys this struct while
    // jobs may still run, and they must still be able to read the flag and count down.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>> (false);
    // One token for the rendering, one per batch handed to the encoders.
    std::shared_ptr<std::atomic<int>> outstanding = std::make_shared<std::atomic<int>> (1);
    // Batches handed to the pool and not yet finished. continueBuild renders nothing more while
    // this stands at workerCount() + 2 or above.
    std::shared_ptr<std::atomic<int>> queued = std::make_shared<std::atomic<int>> (0);
    // Tells the two calls of finishBuild apart: false until every state is encoded, true while the
    // file is being written.
    bool writing = false;
};

LumavoUIComponent::LumavoUIComponent (CustomLookAndFeel* lookAndFeel, HardwareType type)
    : hardwareType (type),
      imageProvider (std::make_shared<OnDeviceImageProvider> (olvex::screen::readThemeToLoad(), type))
{
    // The order counts: the elements take the provider and this component as parent, and setSize
    // further down calls resized(), which goes through knobs, panels and background layer. All of
    // them must exist by then.
    JUCE_ASSERT_MESSAGE_THREAD
    backgroundDrawable = imageProvider->shareImage (OnDeviceImageProvider::Image::backgroundImage);
    topBarDrawable = imageProvider->getImage (OnDeviceImageProvider::Image::topBarImage);
    columnPlateDrawable = imageProvider->getImage (OnDeviceImageProvider::Image::columnPlateImage);

    const auto repaintAll = [this] { repaint(); };
    for (int i = 1; i <= 4; ++i)
        knobs.push_back (std::make_shared<LumavoKnobUI> (imageProvider, this, this, i, repaintAll));
    for (int i = 1; i <= 4; ++i)
        sourcePanels.push_back (std::make_shared<LumavoSourceAssignments> (imageProvider, i, this, this));
    backgroundLayer = std::make_shared<LumavoBackgroundLayer> (imageProvider, this, this);
    for (size_t i = 0; i < sourcePanels.size(); ++i)
        sourcePanels[i]->setMainColourHighlight (juce::Colour (startingHighlights[i]));
    readThemeRegions();
    jpegStream.preallocate (jpegBlockBytes);

    setLookAndFeel (lookAndFeel);
    // This runs resized() at once, so the elements get their first layout here.
    setSize (width, height);
    numberOfKnobs = hardwareType == HardwareType::MixScreen ? 0 : 4;
    showBadgeWords();
    liveInstances.push_back (this);
}

LumavoUIComponent::~LumavoUIComponent()
{
    // No new work may start once the teardown begins: the instance leaves the start-up list, then
    // the timer, the pending update and the clock steps go, since their callbacks use `this`.
    JUCE_ASSERT_MESSAGE_THREAD
    liveInstances.erase (std::remove (liveInstances.begin(), liveInstances.end(), this), liveInstances.end());
    stopTimer();
    cancelPendingUpdate();
    releaseStep.reset();
    restartStep.reset();
    themeStep.reset();
    // Sets the cancel flag before the wait below, so a running job stops before its next state
    // instead of finishing its batch. It also frees the file's path, and another renderer waiting
    // for it can take over the build.
    cancelBuild();
    if (encoders != nullptr)
        encoders->removeAllJobs (true, 10000);
    encoders.reset();
    // The elements' labels are children: they go before the component stops painting them.
    cacheRing.reset();
    knobs.clear();
    sourcePanels.clear();
    backgroundLayer.reset();
    setLookAndFeel (nullptr);
}

void LumavoUIComponent::showBadgeWords()
{
    backgroundLayer->setKnobCount (numberOfKnobs);
    // A Mix's picture has no background layer: its badges' words are not shown either.
    if (hardwareType != HardwareType::MixScreen)
        for (int i = 1; i <= LumavoBackgroundLayer::knobCountMax; ++i)
            backgroundLayer->getMuteIndicator (i)->clearLabelText();
}

void LumavoUIComponent::readThemeRegions()
{
    // Regions differ by theme, so this must run after each switch of the provider's theme and
    // before anything is painted or sent with the new one.
    uiVariables = LumavoUIComponentVariablesFactory::getUIComponentVariablesForTheme (imageProvider->getTheme());
    jassert (uiVariables != nullptr);
    sourcePanelsRegion = uiVariables->sourcePanelsArea;
    muteIndicatorsRegion = uiVariables->muteIndicatorsArea;
}

// ---- The mixer page's interface ----------------------------------------------------------------------

IPeakMeterListener* LumavoUIComponent::getPeakMeterListenerForKnob (int knob)
{
    // The page counts knobs from 0, while the elements are made with 1..4. Any other number gives
    // null.
    return knob >= 0 && knob < 4 ? knobs[(size_t) knob].get() : nullptr;
}

IVolumeAndMuteListener* LumavoUIComponent::getVolumeAndMuteListenerForKnob (int knob)
{
    return knob >= 0 && knob < 4 ? knobs[(size_t) knob].get() : nullptr;
}

ITitleSourceColourPaneChangeListener* LumavoUIComponent::getTitleSourceColourPaneListenerForKnob (int knob)
{
    return knob >= 0 && knob < 4 ? sourcePanels[(size_t) knob].get() : nullptr;
}

IMixScreenMuteStateAndTypeListener* LumavoUIComponent::getMixScreenMuteStateAndTypeListenerForKnob (int knob)
{
    // Badges are numbered from 1: the page's knob 0 has badge 1.
    return knob >= 0 && knob < 4 ? backgroundLayer->getMuteIndicator (knob + 1) : nullptr;
}

IActiveMixIndicatorListener* LumavoUIComponent::getActiveMixIndicatorListener()
{
    return backgroundLayer.get();
}

IFaderPageInfoChangeListener* LumavoUIComponent::getFaderPageInfoChangeListner()
{
    return backgroundLayer.get();
}

IMuteTypeListener* LumavoUIComponent::getMuteTypeListener (int knob)
{
    return knob >= 0 && knob < 4 ? knobs[(size_t) knob].get() : nullptr;
}

void LumavoUIComponent::pauseDrawing()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
}

void LumavoUIComponent::resumeDrawing()
{
    // Without a mixer control the push loop is not started. All knobs are marked because changes
    // made during the pause may not have reached the device.
    JUCE_ASSERT_MESSAGE_THREAD
    if (mixerControl == nullptr)
        return;
    repaint();
    for (auto& knob : knobs)
        knob->markForRedraw (true);
    startTimer (juce::jmax (1, pushPeriodMs));
}

void LumavoUIComponent::setMixerControlInterface (std::shared_ptr<MixParameterInterface> device, std::shared_ptr<IMixerScreenDimmer> dimmer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    mixerControl = std::move (device);
    screenDimmer = std::move (dimmer);
    // A plain pointer into the object screenDimmer owns, so the two must be replaced together. It
    // is null when the dimmer is of another class, and timerCallback then asks for no redraw
    // requests.
    redrawSource = dynamic_cast<MixerScreenDimmer*> (screenDimmer.get());
    for (auto& knob : knobs)
        knob->handleThemeChange();
    // Leads to handleAsyncUpdate, which does nothing before start-up is complete;
    // markAppStartupComplete then triggers it again.
    triggerAsyncUpdate();
}

void LumavoUIComponent::setNumberOfKnobs (int count)
{
    // The count is held to 0..4, so 7 becomes 4 and -1 becomes 0.
    JUCE_ASSERT_MESSAGE_THREAD
    numberOfKnobs = juce::jlimit (0, 4, count);
    showBadgeWords();
    // The panels' texts are child labels, which are painted whatever numberOfKnobs says;
    // paintScene only leaves out the panels' drawings. A count of 2 therefore has to empty panels
    // 3 and 4.
    for (int i = numberOfKnobs; i < 4; ++i)
    {
        sourcePanels[(size_t) i]->setNewKnobName ({});
        sourcePanels[(size_t) i]->setListOfSources ({});
    }
    resized();
    // The push loop rests while the whole picture goes out; resumeDrawing marks every knob, so the
    // rings follow with their current state.
    pauseDrawing();
    sendFullFrame();
    resumeDrawing();
}

void LumavoUIComponent::setAudienceMuteWarning (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (on == audienceMuteWarning)
        return;
    // Kept even when nothing can be sent now: paintOverChildren reads it for each later picture,
    // and timerCallback uses it to render the knobs live.
    audienceMuteWarning = on;
    if (mixerControl != nullptr && ! transfersHeld)
        sendFullFrame();
}

// ---- Start-up, restart, first data ------------------------------------------------------------------

void LumavoUIComponent::markAppStartupComplete()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (appStartupComplete)
        return;
    appStartupComplete = true;
    // Renderers without a mixer control are passed over; theirs comes through
    // setMixerControlInterface, which triggers the same update.
    for (auto* renderer : liveInstances)
        if (renderer->mixerControl != nullptr)
            renderer->triggerAsyncUpdate();
}

void LumavoUIComponent::resetAppStartup()
{
    appStartupComplete = false;
}

void LumavoUIComponent::handleAsyncUpdate()
{
    if (! appStartupComplete)
        return;
    // Regions may go out from here on, while the full frame follows only after releaseDelayMs.
    transfersHeld = false;
    releaseStep = olvex::Clock::get().callAfter (releaseDelayMs, [this] { sendFullFrame(); });
}

void LumavoUIComponent::startInternalTimer()
{
    // Starts no timer of its own: it wakes the device's screen, waits restartDelayMs, sends the
    // whole picture and only then powers the screen up, so the picture is there first.
    JUCE_ASSERT_MESSAGE_THREAD
    if (mixerControl == nullptr)
        return;
    mixerControl->deSuspendScreen();
    restartStep = olvex::Clock::get().callAfter (restartDelayMs, [this] {
        sendFullFrame();
        if (mixerControl != nullptr)
            mixerControl->powerUpScreen (150);
    });
}

void LumavoUIComponent::OSDDataLoaded()
{
    // A repeated call ends here, since generateImageStreams sets cacheRequested. The flag is
    // cleared only for a theme rebuild, which requests the images itself.
    JUCE_ASSERT_MESSAGE_THREAD
    if (cacheRequested)
        return;
    generateImageStreams();
    if (! panelsReady)
    {
        // The restart is posted, not called, so it runs after this call has returned; the safe
        // pointer covers a renderer deleted in between.
        juce::Component::SafePointer<LumavoUIComponent> safe (this);
        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr)
                safe->startInternalTimer();
        });
    }
    panelsReady = true;
}

// ---- Theme change -----------------------------------------------------------------------------------
// Fade out one level per 20 ms, rebuild and send the whole picture, wait 80 ms, wake the dimmer,
// fade in; each wait a step on the clock.

void LumavoUIComponent::OSDThemeChanged (lumavoThemes const& theme)
{
    JUCE_ASSERT_MESSAGE_THREAD
    pauseDrawing();
    themeStep.reset();
    // A damaged number is replaced before it reaches the provider: 9 loads theme 1.
    const auto next = olvex::screen::themeToLoad ((int) theme);
    // With no device there is nothing to fade: the theme is switched at once, and -1 makes
    // rebuildForTheme skip the fade-in.
    if (mixerControl == nullptr)
    {
        imageProvider->switchTheme (next);
        rebuildForTheme (-1);
        return;
    }
    // A brightness above the display's 100 fades from 100; one that reads negative skips both fades.
    const auto reported = (int) mixerControl->getScreenBrightness();
    // A reported 150 fades from 100 and later returns to 100, not to 150.
    const auto brightness = juce::jmin (reported, 100);
    // Switching the provider waits until the fade-out is over, so the old picture stays intact
    // while it is still visible.
    const auto afterFade = [this, next, brightness] {
        imageProvider->switchTheme (next);
        rebuildForTheme (brightness);
    };
    if (brightness < 0)
    {
        afterFade();
        return;
    }
    // Fade-out steps run brightness .. 0, then the rebuild.
    struct Fade
    {
        // Sets one level, waits, then goes on to the next. From 3 it sets 3, 2, 1 and 0 and calls
        // `then` one wait after the 0. Each step carries its own copy of `then`, since the call
        // that began the fade has long returned.
        static void step (LumavoUIComponent& self, int level, int b, std::function<void()> then)
        {
            if (self.mixerControl != nullptr)
                self.mixerControl->setScreenBrightness (level);
            // themeStep holds the one wait in progress for the whole theme change, through
            // fade-out, rebuild and fade-in.
            self.themeStep = olvex::Clock::get().callAfter (fadeStepMs, [&self, level, b, then] {
                if (level > 0)
                    step (self, level - 1, b, then);
                else
                    then();
            });
        }
    };
    Fade::step (*this, brightness, brightness, afterFade);
}

void LumavoUIComponent::rebuildForTheme (int brightness)
{
    // The provider has the new theme already. Regions and drawables are fetched first, then each
    // element takes its new variables, and only after that may images be rendered:
    // generateImageStreams draws with cacheRing and the knobs, and would otherwise store pictures
    // of the old theme.
    readThemeRegions();
    backgroundDrawable = imageProvider->shareImage (OnDeviceImageProvider::Image::backgroundImage);
    topBarDrawable = imageProvider->getImage (OnDeviceImageProvider::Image::topBarImage);
    columnPlateDrawable = imageProvider->getImage (OnDeviceImageProvider::Image::columnPlateImage);
    for (auto& knob : knobs)
        knob->handleThemeChange();
    // The ring is made by the first generateImageStreams, so it may not exist yet.
    if (cacheRing != nullptr)
        cacheRing->handleThemeChange();
    for (auto& panel : sourcePanels)
        panel->handleThemeChange();
    backgroundLayer->handleThemeChange();
    setMuteIndicatorUIChanged();
    redrawMixIndicatorToScreen();
    cacheRequested = false;
    generateImageStreams();
    // The labels are placed again from the new theme's variables before the full frame is painted.
    resized();
    resumeDrawing();
    sendFullFrame();
    themeStep = olvex::Clock::get().callAfter (fadeInDelayMs, [this, brightness] {
        if (screenDimmer != nullptr)
            screenDimmer->screenChanged();
        // A brightness of 0 or -1 takes the other branch and the level is left alone.
        if (brightness >= 1 && mixerControl != nullptr)
            fadeIn (1, brightness);
        else
            themeStep.reset();
    });
}

void LumavoUIComponent::fadeIn (int level, int brightness)
{
    // Counts up to the brightness held before the change: for 3 it sets 1, 2 and 3, then lets go
    // of the step.
    if (mixerControl != nullptr)
        mixerControl->setScreenBrightness (level);
    themeStep = olvex::Clock::get().callAfter (fadeStepMs, [this, level, brightness] {
        if (level < brightness)
            fadeIn (level + 1, brightness);
        else
            themeStep.reset();
    });
}

// ---- Element listeners -------------------------------------------------------------------------------

void LumavoUIComponent::drawKnobToImage (LumavoKnobUI* knob, int volume, int meter, bool muted)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (knob == nullptr)
        return;
    // Table 0 holds the unmuted picture, and each mute mode has its own table. A mode without one
    // gives a negative number, which must not be used as an index.
    const auto table = muted ? KnobImageCache::tableOf (knob->getMuteMode()) : 0;
    // Only volume 0 is kept here, as this renderer's own: a loaded cache holds none (the file has
    // none), and a build's workers fill every state of the shared one.
    if (table < 0 || volume != 0 || meter != 0)
        return;
    juce::MemoryOutputStream encoded;
    KnobImageCache::encode (renderKnobState (*knob), encoded);
    volumeZero[(size_t) table] = encoded.getMemoryBlock();
}

void LumavoUIComponent::specialVolumeUpdate (juce::Rectangle<int> area)
{
    sendRegion (area);
}

void LumavoUIComponent::drawSourcePanelToScreen (LumavoSourceAssignments* panel)
{
    // Nothing goes out before OSDDataLoaded has set panelsReady. A change reported through
    // setSourcePanelUIsChanged is not lost then: its flag waits for the push loop.
    if (panelsReady && panel != nullptr)
        sendRegion (panel->getPanelRegion());
}

void LumavoUIComponent::setSourcePanelUIsChanged()
{
    // Several panel changes between two pushes end in a single transfer of the whole panels' area.
    sourcePanelsChanged = true;
}

void LumavoUIComponent::redrawMixIndicatorToScreen()
{
    sendRegion (backgroundLayer->getMixIndicatorRegion());
}

void LumavoUIComponent::redrawMuteIndicatorToScreen (LumavoMixScreenMuteIndicator* badge)
{
    if (badge != nullptr)
        sendRegion (badge->getBadgeRegion());
}

void LumavoUIComponent::setMuteIndicatorUIChanged()
{
    muteIndicatorsChanged = true;
}

void LumavoUIComponent::redrawFaderPageIndicatorToScreen (juce::Rectangle<int> area)
{
    sendRegion (area);
}

void LumavoUIComponent::setFaderPageIndicatorChanged()
{
    faderPageIndicatorChanged = true;
}

// ---- Sending -----------------------------------------------------------------------------------------

void LumavoUIComponent::transfer (const void* data, size_t size, juce::Point<int> at)
{
    // Empty data is dropped here, so the device is never handed a JPEG of no bytes.
    if (mixerControl == nullptr || size == 0)
        return;
    // The device copies the bytes before it returns.
    mixerControl->transferJpegFileToDevice (static_cast<unsigned char*> (const_cast<void*> (data)), (unsigned) size,
                                            (unsigned) at.x, (unsigned) at.y);
}

void LumavoUIComponent::sendRegion (juce::Rectangle<int> area, bool clip)
{
    // The position sent is that of the clipped area, so image and place stay matched: an area at x
    // = -10 and 50 wide becomes one at x = 0 and 40 wide.
    if (clip)
        area = area.getIntersection (getLocalBounds());
    // Nothing would be sent: nothing to render either.
    if (transfersHeld || mixerControl == nullptr || area.getWidth() < 1 || area.getHeight() < 1)
        return;
    const auto image = snapshotForDevice (area, false);
    // Empties the stream but keeps its memory, so repeated sends need no new allocation unless a
    // picture outgrows it.
    jpegStream.reset();
    juce::JPEGImageFormat jpeg; // the encoder's default quality
    jpeg.writeImageToStream (image, jpegStream);
    transfer (jpegStream.getData(), jpegStream.getDataSize(), area.getPosition());
}

juce::Image LumavoUIComponent::snapshotForDevice (juce::Rectangle<int> area, bool clipToBounds)
{
    // Returns a null image for an empty area. Otherwise the image has the area's size, and the
    // component's children and overlay are painted too.
    JUCE_ASSERT_MESSAGE_THREAD
    if (clipToBounds)
        area = area.getIntersection (getLocalBounds());
    if (area.getWidth() < 1 || area.getHeight() < 1)
        return {};
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // Moves the area's corner to the image's origin: for an area at (100, 40), the component's
    // pixel (100, 40) lands on (0, 0).
    g.setOrigin (-area.getPosition());
    // Beyond the screen the image stays transparent: the background would fill the whole clip.
    if (g.reduceClipRegion (getLocalBounds()))
        paintEntireComponent (g, true);
    return image;
}

void LumavoUIComponent::prepareKnobLayers()
{
    // Ring 1's region as drawn with four knobs, without ring 1: what lies under it, and what is
    // drawn over it (the other rings, panels, indicators and labels; no overlay).
    const auto area = knobs[0]->getKnobRegion();
    // paintScene reads numberOfKnobs, so it is raised to 4 for these two pictures and put back on
    // the last line. An early return in between would leave the wrong count behind.
    const auto shown = std::exchange (numberOfKnobs, 4);
    underRingOne = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (underRingOne);
        g.setOrigin (-area.getPosition());
        paintScene (g, ScenePart::underRingOne);
    }
    overRingOne = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (overRingOne);
        g.setOrigin (-area.getPosition());
        paintScene (g, ScenePart::overRingOne);
        // Ring 1's label changes with the state, so it stays out of the fixed layer and is painted
        // for each state by paintVolumeLabel.
        const juce::Component* ringOneLabel = &knobs[0]->getVolumeLabel();
        for (auto* child : getChildren())
        {
            if (child == ringOneLabel || ! child->isVisible() || ! child->getBounds().intersects (area))
                continue;
            juce::Graphics::ScopedSaveState state (g);
            // Origin and clip are set as for a normal child paint, so a label cannot draw outside
            // its bounds. The saved state brings both back for the next child.
            g.setOrigin (child->getPosition());
            if (g.reduceClipRegion (child->getLocalBounds()))
                child->paintEntireComponent (g, false);
        }
    }
    numberOfKnobs = shown;
}

std::vector<LumavoUIComponent::RingDraw> LumavoUIComponent::ringDrawsOf (const LumavoKnobUI& ring)
{
    // Both layers are made together and dropped together, so testing one is enough.
    if (underRingOne.isNull())
        prepareKnobLayers();
    const auto area = knobs[0]->getKnobRegion();
    std::vector<RingDraw> draws;
    // The ring's images are the same few hundred for every state: each is drawn once into a raster
    // of the region and blitted from then on (an integer translation draws the same pixels).
    juce::Image none (juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
    // Ring painting needs a Graphics, but the callback below records each image instead of drawing
    // it, so one pixel will do.
    juce::Graphics unused (none);
    ring.paint (unused, [this, area, &draws] (juce::Graphics&, const juce::Drawable& d, juce::Point<int> at, float opacity) {
        const auto offset = at - area.getPosition();
        // The key holds the drawable's address, which is only good for the theme in use;
        // generateImageStreams clears the map before it renders anything for another theme.
        auto& raster = ringRasters[{ &d, offset.x, offset.y }];
        if (raster.isNull())
        {
            // Drawn at full strength, with the opacity kept beside it in the RingDraw, so one
            // raster serves every opacity of that image.
            raster = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
            juce::Graphics rg (raster);
            d.draw (rg, 1.0f, juce::AffineTransform::translation (offset.toFloat()));
        }
        draws.push_back ({ raster, opacity });
    });
    return draws;
}

void LumavoUIComponent::composeKnobState (juce::Graphics& g, juce::Rectangle<int> area, const juce::Image& under,
                                          const std::vector<RingDraw>& draws, const juce::Image& over)
{
    // Layers go on from the bottom up: what lies under the ring, the ring's images in their paint
    // order, then what covers it. Workers call this too, so it uses its arguments alone.
    g.drawImageAt (under, area.getX(), area.getY());
    for (const auto& d : draws)
    {
        // Brings the opacity back after each image; without it the top layer would be drawn at the
        // last ring image's strength.
        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (d.opacity);
        g.drawImageAt (d.raster, area.getX(), area.getY());
    }
    g.drawImageAt (over, area.getX(), area.getY());
}

juce::Image LumavoUIComponent::renderKnobState (LumavoKnobUI& ring)
{
    // Comes first because it prepares underRingOne and overRingOne when they are empty.
    const auto draws = ringDrawsOf (ring);
    const auto area = knobs[0]->getKnobRegion();
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setOrigin (-area.getPosition());
    composeKnobState (g, area, underRingOne, draws, overRingOne);
    // The label goes on last, over the finished composition, as continueBuild does for its label
    // images.
    ring.paintVolumeLabel (g, getLookAndFeel());
    return image;
}

// ---- Painting ----------------------------------------------------------------------------------------

void LumavoUIComponent::paintScene (juce::Graphics& g, ScenePart part)
{
    // The whole picture is the part under ring 1, then ring 1, then the part over it. The two
    // partial modes leave out just that ring, so the layers built from them add up to what paint()
    // draws.
    if (part != ScenePart::overRingOne)
    {
        g.fillAll (juce::Colour (backgroundColour));
        if (backgroundDrawable != nullptr)
            backgroundDrawable->draw (g, 1.0f);
        if (topBarDrawable != nullptr)
            topBarDrawable->draw (g, 1.0f);
        if (columnPlateDrawable != nullptr)
            for (int k = 0; k < numberOfKnobs; ++k)
                columnPlateDrawable->draw (g, 1.0f,
                                           juce::AffineTransform::translation (uiVariables->columnPlatePositions[(size_t) k].toFloat()));
        if (part == ScenePart::underRingOne)
            return;
    }
    // Starts at index 1 for the upper layer, because ring 1 itself is added for each state.
    for (int k = part == ScenePart::overRingOne ? 1 : 0; k < numberOfKnobs; ++k)
        knobs[(size_t) k]->paint (g);
    for (int k = 0; k < numberOfKnobs; ++k)
        sourcePanels[(size_t) k]->paint (g);
    if (hardwareType == HardwareType::MixScreen)
        backgroundLayer->paint (g);
}

void LumavoUIComponent::paint (juce::Graphics& g)
{
    paintScene (g, ScenePart::whole);
}

void LumavoUIComponent::paintOverChildren (juce::Graphics& g)
{
    // JUCE calls this after the children are painted, so the warning also covers the labels.
    if (! audienceMuteWarning)
        return;
    const auto size = OlvexToast::measureToastBox (audienceMuteWarningText);
    const auto box = juce::Rectangle<float> ((float) size.x, (float) size.y).withCentre ({ width / 2.0f, height / 2.0f });
    juce::Graphics::ScopedSaveState state (g);
    // Doubles the box around its own centre, so it stays in the middle: a box of 100 by 30 covers
    // 200 by 60.
    g.addTransform (juce::AffineTransform::scale (2.0f, 2.0f, box.getCentreX(), box.getCentreY()));
    OlvexToast::paintToastBox (g, box, audienceMuteWarningText, true, 1.0f);
}

void LumavoUIComponent::resized()
{
    for (auto& knob : knobs)
        knob->updateObjectsDependentOnVariables();
    for (auto& panel : sourcePanels)
        panel->resized();
    if (hardwareType == HardwareType::MixScreen)
        for (int i = 1; i <= backgroundLayer->getKnobCount(); ++i)
            backgroundLayer->getMuteIndicator (i)->placeLabel();
}

// ---- The push loop -----------------------------------------------------------------------------------

void LumavoUIComponent::timerCallback()
{
    // The timer is stopped for the length of the push and started again at the end, so the period
    // counts from the end of one push to the start of the next and slow transfers cannot pile up.
    stopTimer();
    // Flags stay set while transfers are held, and the loop keeps turning so that they go out once
    // the hold ends.
    if (transfersHeld)
    {
        startTimer (juce::jmax (1, pushPeriodMs));
        return;
    }
    if (redrawSource != nullptr && redrawSource->takeRedrawRequest())
        sendFullFrame();
    if (knobImagesReady)
    {
        // All four rings, whatever the count in use.
        for (auto& knob : knobs)
        {
            if (! knob->needsRedraw())
                continue;
            // A new volume or mute state is reported to the dimmer; a redraw for the meter alone
            // is not.
            if (knob->volumeOrMuteChanged() && screenDimmer != nullptr)
                screenDimmer->screenChanged();
            knob->clearRedrawFlags();
            if (audienceMuteWarning)
                sendRegion (knob->getKnobRegion()); // live, so the overlay stays on the picture
            else if (const auto data = findKnobImage (*knob); ! data.isEmpty())
            {
                // The cache holds a theme's shared JPEG head once: the bytes are put together
                // in the stream kept for sending, which is already large enough.
                jpegStream.reset();
                data.writeTo (jpegStream);
                transfer (jpegStream.getData(), jpegStream.getDataSize(), knob->getKnobRegion().getPosition());
            }
        }
    }
    if (panelsReady)
    {
        // The flag is read and cleared in one step before the send, so a change reported during
        // the send sets it again for the next push.
        if (std::exchange (sourcePanelsChanged, false))
            sendRegion (sourcePanelsRegion);
        if (std::exchange (muteIndicatorsChanged, false))
            sendRegion (muteIndicatorsRegion, true);
        if (std::exchange (faderPageIndicatorChanged, false))
            sendRegion (backgroundLayer->getPageBox());
    }
    startTimer (juce::jmax (1, pushPeriodMs));
}

// ---- The knob image cache ----------------------------------------------------------------------------

KnobImageCache::Jpeg LumavoUIComponent::findKnobImage (const LumavoKnobUI& knob) const
{
    if (! knobImagesReady || knobCache == nullptr)
        return {};
    // Levels above 0 come from the cache shared by a theme's renderers, level 0 from this
    // renderer's own volumeZero. The clamp only makes this choice; find gets the level as it is.
    if (juce::jlimit (0, KnobImageCache::levels - 1, knob.getVolumeLevel()) > 0)
        return knobCache->find (knob.isMuted(), knob.getMuteMode(), knob.getVolumeLevel(), knob.getMeterLevel());
    const auto table = knob.isMuted() ? KnobImageCache::tableOf (knob.getMuteMode()) : 0;
    if (table < 0)
        return {};
    const auto& own = volumeZero[(size_t) table];
    return { own.getData(), own.getSize() };
}

void LumavoUIComponent::generateImageStreams()
{
    // Gets the images for the provider's current theme from the first source that has them: a
    // cache another renderer holds, the file, or a new build. A renderer whose file is already
    // being built waits instead.
    JUCE_ASSERT_MESSAGE_THREAD
    cacheRequested = true;
    // Comes before the new request: a build still running belongs to the previous one, and its
    // path must be free before filesBeingBuilt is asked below.
    cancelBuild();
    numberOfKnobs = 4;
    // Stops timerCallback from pushing knob pictures until cacheReady.
    knobImagesReady = false;
    if (cacheRing == nullptr)
    {
        // A ring used only for rendering, with no parent and no listener, so its changes are never
        // reported or shown. It takes ring 1's place, and each picture made with it serves all
        // four knobs: timerCallback looks pictures up by state and sends them to the knob's own
        // position.
        cacheRing = std::make_unique<LumavoKnobUI> (imageProvider, nullptr, nullptr, 1, [] {});
        // A ring at volume 0 shows "0" once it has had another level.
        cacheRing->setVolumeLevel (0.01f);
        cacheRing->setVolumeLevel (0.0f);
    }
    knobCache.reset(); // the last renderer of a theme lets its cache go here
    underRingOne = overRingOne = {};
    ringRasters.clear();

    const auto file = OnScreenImageFileSaveAndLoad::getImageFile (imageProvider->getTheme());
    if (auto shared = olvex::screen::SharedKnobImageCaches::find (file))
    {
        knobCache = std::move (shared);
        renderVolumeZeroStates();
        cacheReady();
        return;
    }
    auto loaded = std::make_shared<KnobImageCache>();
    // A missing file, or one that load refuses, leads on to a build.
    if (file.existsAsFile() && loaded->load (file))
    {
        // Volume 0 is not stored: each renderer renders its six states at every load.
        renderVolumeZeroStates();
        knobCache = loaded;
        olvex::screen::SharedKnobImageCaches::add (file, loaded);
        cacheReady();
        return;
    }
    loaded.reset();

    const auto path = file.getFullPathName();
    if (filesBeingBuilt.count (path) != 0)
    {
        // Another renderer builds this file: take its cache once built.
        waitingForFile[path].push_back (this);
        return;
    }
    filesBeingBuilt.insert (path);
    build = std::make_unique<CacheBuild>();
    build->cache = std::make_shared<KnobImageCache>();
    build->file = file;
    // recordCount leaves out volume 0, which is not stored in the file, so one more place is
    // reserved for each table.
    build->order.reserve ((size_t) KnobImageCache::recordCount + KnobImageCache::tableCount);
    for (int t = 0; t < KnobImageCache::tableCount; ++t)
    {
        // Volume 0 has a single state. Above it the meter runs from 0 to one below the volume:
        // volume 3 gives meters 0, 1 and 2.
        build->order.push_back ({ t, 0, 0 });
        for (int v = 1; v < KnobImageCache::levels; ++v)
            for (int m = 0; m < v; ++m)
                build->order.push_back ({ t, v, m });
    }
    // The pool is made once and kept for later builds; jobs of a cancelled build may still be
    // ending in it.
    if (encoders == nullptr)
        encoders = std::make_unique<juce::ThreadPool> (workerCount());
    // One slice a timer turn: the loop serves its other events between slices (a message posted
    // from a message would be taken in the same turn).
    sliceTimer.onTick = [this] { continueBuild(); };
    sliceTimer.startTimer (1);
    // The first slice runs now, without waiting for the timer.
    continueBuild();
}

int LumavoUIComponent::workerCount()
{
    // The count could be reported as 0, but a pool needs at least one thread.
    return juce::jmax (1, juce::SystemStats::getNumCpus());
}

void LumavoUIComponent::renderVolumeZeroStates()
{
    // Uses the same ring as a build, so it must not run between a state's setup and its drawing.
    // Both are on the message thread, and finishBuild calls this only after the last state is
    // rendered. It starts unmuted, for table 0, then goes through the mute modes.
    auto& ring = *cacheRing;
    ring.setMute (false);
    ring.setVolumeLevel (0.0f);
    ring.updateMeterLevel (0.0f);
    drawKnobToImage (&ring, 0, 0, false);
    ring.setMute (true);
    for (auto mode : KnobImageCache::muteModes)
    {
        ring.setMuteType (mode);
        drawKnobToImage (&ring, 0, 0, true);
    }
}

void LumavoUIComponent::continueBuild()
{
    // Renders states for about sliceMs and hands them to the pool as one batch. When all states
    // are rendered it stops the timer and gives up the rendering's own token.
    if (build == nullptr)
    {
        sliceTimer.stopTimer();
        return;
    }
    auto* current = build.get();
    // The message thread can be ahead of the encoders: with 8 workers it stops at 10 waiting
    // batches, which limits the memory held in recorded states. The timer tries again on its next
    // tick.
    juce::Component::SafePointer<LumavoUIComponent> weak (this);
    // The workers' turn: a batch each, and two more, wait for them.
    if (current->queued->load() >= workerCount() + 2)
        return;
    if (underRingOne.isNull())
        prepareKnobLayers();
    const auto area = knobs[0]->getKnobRegion();
    std::vector<CacheBuild::State> batch;
    const auto until = juce::Time::getMillisecondCounterHiRes() + sliceMs;
    auto& ring = *cacheRing;
    while (current->next < current->order.size() && juce::Time::getMillisecondCounterHiRes() < until)
    {
        // Everything the picture depends on is set anew for each state, so nothing is carried over
        // from the one before. Table 0 is unmuted; table 3 takes muteModes[2].
        const auto s = current->order[current->next++];
        ring.setMute (s.table != 0);
        if (s.table != 0)
            ring.setMuteType (KnobImageCache::muteModes[(size_t) s.table - 1]);
        // The volume goes in as a fraction and the meter as a plain level: volume 37 with meter 12
        // sets 0.37 and 12.
        ring.setVolumeLevel ((float) s.volume / 100.0f);
        ring.updateMeterLevel ((float) s.meter);
        CacheBuild::State state { ringDrawsOf (ring), {}, {}, s };
        const auto& label = ring.getVolumeLabel();
        if (const auto labelArea = label.getBounds().getIntersection (area); label.isVisible() && ! labelArea.isEmpty())
        {
            // The full composition is drawn under the text, cut to the label's area, so the text's
            // soft edges blend with the right pixels. The worker then only has to copy the result
            // in.
            state.label = juce::Image (juce::Image::ARGB, labelArea.getWidth(), labelArea.getHeight(), true, juce::SoftwareImageType());
            juce::Graphics g (state.label);
            g.setOrigin (-labelArea.getPosition());
            composeKnobState (g, area, underRingOne, state.draws, overRingOne);
            ring.paintVolumeLabel (g, getLookAndFeel());
            // Measured from the region's corner, since the worker's image begins there.
            state.labelAt = labelArea.getPosition() - area.getPosition();
        }
        batch.push_back (std::move (state));
    }
    if (! batch.empty())
    {
        // Counted before the job is added: a fast job could otherwise count down first and end the
        // build too early.
        current->outstanding->fetch_add (1);
        current->queued->fetch_add (1);
        auto job = std::make_shared<std::vector<CacheBuild::State>> (std::move (batch));
        // The job takes its own references to everything it needs and never `this`, so it can
        // outlive the build. `weak` and `current` are only passed on to the message thread.
        encoders->addJob ([job, area, under = underRingOne, over = overRingOne, cancelled = current->cancelled, outstanding = current->outstanding,
                           queued = current->queued, cache = current->cache, weak, current] {
            // `cache` stays alive while the job runs; each state of a batch is this job's alone.
            juce::MemoryOutputStream encoded;
            for (auto& state : *job)
            {
                // Checked before each state, so a cancelled job does at most the picture it has in
                // hand.
                if (cancelled->load())
                    break;
                juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
                {
                    juce::Graphics g (image);
                    g.setOrigin (-area.getPosition());
                    composeKnobState (g, area, under, state.draws, over);
                }
                if (state.label.isValid())
                    pastePixels (state.label, image, state.labelAt);
                KnobImageCache::encode (image, encoded);
                cache->assign (state.target, encoded.getData(), encoded.getDataSize());
            }
            queued->fetch_sub (1);
            // Whoever brings the count to zero finishes the build. With two batches out and the
            // rendering's token the count is 3, and the job or slice whose fetch_sub returns 1 is
            // the last.
            if (outstanding->fetch_sub (1) == 1 && ! cancelled->load())
                juce::MessageManager::callAsync ([weak, current] {
                    // `current` is only compared, not followed, because that build may be gone; a
                    // message from a cancelled build is then ignored.
                    if (auto* self = weak.getComponent(); self != nullptr && self->build.get() == current)
                        self->finishBuild (false);
                });
        });
    }
    if (current->next < current->order.size())
        return;
    // Everything is rendered: hand in the rendering's token.
    sliceTimer.stopTimer();
    // If the workers have already finished every batch, no job is left to end the build, so it is
    // done here.
    if (current->outstanding->fetch_sub (1) == 1)
        finishBuild (false);
}

void LumavoUIComponent::finishBuild (bool written)
{
    // Runs twice for a build: first when the last state is encoded, then when the file has been
    // written or has failed.
    JUCE_ASSERT_MESSAGE_THREAD
    if (build == nullptr)
        return;
    if (! build->writing)
    {
        // Every state is encoded: the knobs are pushed from now on, every renderer of the theme
        // waiting for it takes it, and a worker writes the file.
        build->writing = true;
        const auto path = build->file.getFullPathName();
        os_log (OS_LOG_DEFAULT, "Display: knob images of %{public}s built in %.1f s on %d threads", build->file.getFileName().toRawUTF8(),
                (juce::Time::getMillisecondCounterHiRes() - build->startedMs) / 1000.0, workerCount());
        knobCache = build->cache;
        // The cache is added before the waiting renderers are called, so their new request finds
        // it shared.
        olvex::screen::SharedKnobImageCaches::add (build->file, knobCache);
        renderVolumeZeroStates();
        cacheReady();
        retryWaitingRenderers (path);
        auto cancelled = build->cancelled;
        // From here the cache is only read, so the worker can write the file while the knobs are
        // already drawn from the same object.
        std::shared_ptr<const KnobImageCache> cache = build->cache;
        auto file = build->file;
        auto* current = build.get();
        juce::Component::SafePointer<LumavoUIComponent> weak (this);
        encoders->addJob ([cancelled, cache, file, weak, current] {
            // The save gets the cancel flag as a callback, so a theme change or the destructor can
            // ask it to stop.
            const auto ok = cache->save (file, [cancelled] { return cancelled->load(); });
            juce::MessageManager::callAsync ([weak, current, ok] {
                if (auto* self = weak.getComponent(); self != nullptr && self->build.get() == current)
                    self->finishBuild (ok);
            });
        });
        return;
    }
    juce::ignoreUnused (written); // a file that could not be written is built again at the next start
    const auto path = build->file.getFullPathName();
    // The path stays listed until the writing is over, so the file is not built a second time
    // meanwhile. The second retry reaches renderers that joined the list during the writing.
    filesBeingBuilt.erase (path);
    build.reset();
    retryWaitingRenderers (path);
}

void LumavoUIComponent::cancelBuild()
{
    // Stopped even without a build, so no slice follows.
    sliceTimer.stopTimer();
    if (build == nullptr)
        return;
    // The jobs see this through their own reference, so the build can be destroyed below while
    // they are still running.
    build->cancelled->store (true);
    const auto path = build->file.getFullPathName();
    // Freed before the retry: the first waiting renderer to run can then start the build itself,
    // and the others queue up behind it.
    filesBeingBuilt.erase (path);
    build.reset();
    retryWaitingRenderers (path);
}

void LumavoUIComponent::retryWaitingRenderers (const juce::String& path)
{
    auto it = waitingForFile.find (path);
    if (it == waitingForFile.end())
        return;
    // The list is taken out and its entry erased first, because a renderer that tries again may
    // put itself back under the same path.
    auto waiting = std::move (it->second);
    waitingForFile.erase (it);
    for (auto& weak : waiting)
        juce::MessageManager::callAsync ([weak] {
            // By the time the message runs the renderer may be deleted, have a cache, or have
            // begun a build of its own after a theme change. Only one still without images asks
            // again, for the theme it has then.
            if (auto* self = weak.getComponent(); self != nullptr && self->knobCache == nullptr && self->cacheRequested && self->build == nullptr)
                self->generateImageStreams();
        });
}

void LumavoUIComponent::cacheReady()
{
    // Called once knobCache and the volume 0 pictures are both in place, since findKnobImage uses
    // either as soon as this is set.
    knobImagesReady = true;
    // The layers and rasters are needed only while rendering, so their memory is released;
    // ringDrawsOf and continueBuild make them again when they find them empty.
    underRingOne = overRingOne = {};
    ringRasters.clear();
    // The new images go out with the next push.
    for (auto& knob : knobs)
        knob->markForRedraw (false);
}
