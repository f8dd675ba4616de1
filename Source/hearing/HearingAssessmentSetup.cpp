/*
 * Runs a paged wizard that prepares a hearing test: fit, quiet room, optional level setting, an
 * example tone, then the handover to the test dialog. goToPage() sets visibility, timer and
 * playback for a page, and the timer drives the animations and the room meter. A worker thread
 * opens the output and decodes the music into a shared output object, then reports back on the
 * message thread through workerCompleted(). The warmingUp flag admits one worker at a time, and
 * handOver guards the music and the finished and abandoned flags. On Start Calibration the opened
 * device passes to the test.
 */
#include "hearing/HearingAssessmentSetup.h"

#include "common/HearingAssessmentResults.h"
#include "hearing/HeadphoneCurveStore.h"
#include "hearing/HeadphoneVolume.h"
#include "hearing/HearingAssessment.h"
#include "hearing/HearingAssessmentDialog.h"
#include "hearing/HearingDialogWindow.h"
#include "hearing/HearingPalette.h"

#include <HearingAssessmentImages.h>
#include <os/log.h>

#include <cmath>

using olvex::hearing::OutputDeviceManager;
using Page = HearingAssessmentSetup::Page;

namespace
{
namespace colours
{
using namespace olvex::hearing::palette;
const juce::Colour meterTrack = panelFace;
const juce::Colour tooLoud (0xffe05050);
const juce::Colour comfortMarker = rightEar;
// The leading byte is alpha: 0x80 is about half opaque, and 0x2e on the next line about 18
// percent, so the band between the markers starts fainter than the quiet marker itself.
const juce::Colour quietMarker (0x80ffca14);
const juce::Colour bandStart (0x2effca14);
const juce::Colour glow = rightEar;
const juce::Colour plainButtonOn = panelFace;
} // namespace colours

// Caps a slider drag at roughly 16 level messages a second; the drag's end sends the final value
// without this limit.
constexpr int levelSendIntervalMs = 60;
// How long "Good!" stays up after a lock press. The step advances when this runs out, in
// timerCallback(), not at the press.
constexpr int lockHoldMs = 1400;
constexpr int musicStartDelayMs = 250;
constexpr int comfortReturnDelayMs = 250;
constexpr int testDialogDelayMs = 100;
// The longest the message thread waits for a worker still opening the output when the wizard goes.
constexpr int workerWaitLimitMs = 1500;
constexpr float clipRms = 0.14f;

const juce::String loadingText ("Loading...");
const juce::String playExampleText ("Play Example");

juce::Font plainFont (float height) { return juce::Font (juce::FontOptions (height)); }
juce::Font boldFont (float height) { return juce::Font (juce::FontOptions (height, juce::Font::bold)); }

// Scales a design length and drops the fraction, so sums of px() values can differ by a pixel from
// px() of the sum. Code that has to line up repeats the same separate px() calls.
int px (float v, float s) { return (int) (v * s); }

// Maps the slider linearly onto -70 to 0 dB: 0 gives -70, 50 gives -35 and 100 gives 0.
float levelDbOf (float sliderValue) { return sliderValue / 100.0f * 70.0f - 70.0f; }

// Unsigned subtraction keeps this right when the millisecond counter wraps: since 0xfffffff0 and
// now 0x10 give 32 ms elapsed.
bool isSet (juce::uint32 since, juce::uint32 now, int ms) { return now - since >= (juce::uint32) ms; }

void styleButton (juce::TextButton& b, bool accentButton)
{
    b.setColour (juce::TextButton::buttonColourId, accentButton ? colours::accent : colours::plainButton);
    b.setColour (juce::TextButton::buttonOnColourId, accentButton ? colours::accentOn : colours::plainButtonOn);
    const auto text = accentButton ? juce::Colours::white : colours::title;
    b.setColour (juce::TextButton::textColourOffId, text);
    b.setColour (juce::TextButton::textColourOnId, text);
}

void setTextIfChanged (juce::TextButton& b, const juce::String& text)
{
    if (b.getButtonText() != text)
        b.setButtonText (text);
}

juce::Image loadPicture (const char* data, int size) { return juce::ImageFileFormat::loadFrom (data, (size_t) size); }

// One stretch of a paragraph with its own colour and weight, so a sentence can highlight a word
// and still wrap as a whole.
struct Run
{
    juce::String text;
    juce::Colour colour;
    bool bold = false;
};

/** Runs as one centred paragraph wrapped at words, laid out for the box's width. */
void drawParagraph (juce::Graphics& g, std::initializer_list<Run> runs, float height, float lineSpacing, juce::Rectangle<int> box)
{
    juce::AttributedString paragraph;
    paragraph.setJustification (juce::Justification::centred);
    paragraph.setWordWrap (juce::AttributedString::byWord);
    paragraph.setLineSpacing (lineSpacing);
    for (const auto& run : runs)
        paragraph.append (run.text, run.bold ? boldFont (height) : plainFont (height), run.colour);
    paragraph.draw (g, box.toFloat());
}

// With maxLines at 0 the text is one line, cut at the box without an ellipsis. Text holding a line
// break, or long enough to wrap, needs a positive maxLines, which takes the fitted path.
void drawText (juce::Graphics& g, const juce::String& text, juce::Colour colour, float height, juce::Rectangle<int> box, int maxLines = 0)
{
    g.setColour (colour);
    g.setFont (plainFont (height));
    if (maxLines > 0)
        g.drawFittedText (text, box, juce::Justification::centred, maxLines);
    else
        g.drawText (text, box, juce::Justification::centred, false);
}

/** The test dialog opens a moment after the wizard has gone; the pending call outlives the wizard. */
class PendingTestDialog final : public juce::DeletedAtShutdown
{
public:
    // Clears the singleton pointer, so nothing can reach the deleted object through it after
    // JUCE's shutdown deletion.
    ~PendingTestDialog() override { clearSingletonInstance(); }

    void openAfter (int ms, const juce::String& deviceName)
    {
        // The name is captured by value because the lambda runs after the caller has returned.
        // Storing the new call replaces the one held before, so one opening is held at a time.
        call = olvex::Clock::get().callAfter (ms, [deviceName] {
            HearingAssessmentDialog::launch (std::make_unique<HearingAssessmentDialog> (true, deviceName));
        });
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (PendingTestDialog)

private:
    std::unique_ptr<olvex::ScheduledCall> call;
};

JUCE_IMPLEMENT_SINGLETON (PendingTestDialog)
} // namespace

//==============================================================================
void HearingAssessmentSetup::SampleToneSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // The audio thread must not wait, so it only tries the lock. If play() or stop() holds it at
    // that moment, this block is silent and the position stays put.
    const juce::SpinLock::ScopedTryLockType hold (lock);
    const int frames = buffer.getNumSamples();
    if (! hold.isLocked() || ! playing || frames == 0 || buffer.getNumChannels() == 0)
    {
        info.clearActiveBufferRegion();
        return;
    }
    auto& destination = *info.buffer;
    // A clip's last block is filled with silence rather than wrapped. With 1000 frames and blocks
    // of 512, the second block copies 488 and clears 24; a looping clip starts again at the
    // following block.
    const int n = std::min (frames - position, info.numSamples);
    for (int c = 0; c < destination.getNumChannels(); ++c)
    {
        if (buffer.hasBeenCleared())
            destination.clear (c, info.startSample, n);
        else
            destination.copyFrom (c, info.startSample, buffer, std::min (c, buffer.getNumChannels() - 1), position, n);
        if (n < info.numSamples)
            destination.clear (c, info.startSample + n, info.numSamples - n);
    }
    position += n;
    if (position >= frames)
    {
        position = 0;
        // A one-shot clip stops itself here, while a looping one goes on from frame 0.
        playing = looping;
    }
}

// Takes over the clip and starts it from its first frame, replacing whatever was playing. The lock
// covers just a swap and three assignments, which keeps the audio thread's failed tries rare.
void HearingAssessmentSetup::SampleToneSource::play (juce::AudioBuffer<float>&& clip, bool loop)
{
    auto next = std::move (clip);
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        std::swap (buffer, next);
        position = 0;
        playing = true;
        looping = loop;
    }
    // next holds the previous clip and is freed here, outside the lock.
}

// Leaves the buffer and position as they are; play() resets the position, so a stopped clip does
// not resume halfway.
void HearingAssessmentSetup::SampleToneSource::stop()
{
    const juce::SpinLock::ScopedLockType hold (lock);
    playing = false;
    looping = false;
}

//==============================================================================
HearingAssessmentSetup::HearingAssessmentSetup (std::shared_ptr<HeadsetParameterInterface> host) : parameterInterface (std::move (host))
{
    // The headset gets its own meter floor and threshold, 4.5 dB apart. Other hosts, and a missing
    // interface, keep the member defaults.
    if (parameterInterface != nullptr && parameterInterface->getHeadphoneEQHost() == HeadphoneEQHost::Headset)
    {
        roomFloorDb = -77.5f;
        roomThresholdDb = -73.0f;
    }

    using namespace HearingAssessmentImages;
    welcomeImage = loadPicture (temp_welcome_jpg, temp_welcome_jpgSize);
    fitImage = loadPicture (temp_fit_jpg, temp_fit_jpgSize);
    headsetDeskImage = loadPicture (temp_headset_desk_jpg, temp_headset_desk_jpgSize);
    howItWorksImage = loadPicture (howitworks_tones_jpg_data, howitworks_tones_jpg_dataSize);
    headsetRenderImage = loadPicture (temp_headset_render_jpg, temp_headset_render_jpgSize);

    // The lock button starts without a label because updateLevelStepUI() names it by step. The
    // buttons are added hidden, and goToPage() shows those that belong to the page.
    const std::pair<juce::TextButton*, const char*> texts[] = { { &nextButton, "Next" },
                                                                { &backButton, "Back" },
                                                                { &startCalibrationButton, "Start Calibration" },
                                                                { &playExampleButton, "Play Example" },
                                                                { &checkRoomButton, "Check My Room" },
                                                                { &doneButton, "Done" },
                                                                { &lockLevelButton, "" } };
    for (const auto& [button, text] : texts)
    {
        button->setButtonText (text);
        styleButton (*button, button != &backButton);
        addChildComponent (*button);
    }
    nextButton.onClick = [this] { next(); };
    backButton.onClick = [this] { back(); };
    startCalibrationButton.onClick = [this] { onStartCalibrationClicked(); };
    playExampleButton.onClick = [this] { onPlaySampleClicked(); };
    checkRoomButton.onClick = [this] { goToPage (Page::roomCheck); };
    doneButton.onClick = [this] { goToPage (Page::quietSpace); };
    lockLevelButton.onClick = [this] { onLockLevelClicked(); };

    olvex::hearing::getCurveStoreDirectory();

    levelSlider.setRange (0.0, 100.0, 1.0);
    levelSlider.setValue (50.0, juce::dontSendNotification);
    levelSlider.setColour (juce::Slider::trackColourId, colours::accent);
    levelSlider.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    levelSlider.onValueChange = [this] { onSliderValueChanged(); };
    levelSlider.onDragEnd = [this] { onSliderDragEnded(); };
    addChildComponent (levelSlider);
}

HearingAssessmentSetup::~HearingAssessmentSetup()
{
    // The timer and both delayed calls use this object, so they go first. The worker is then
    // joined or abandoned before the output is touched, since it may still be opening the device.
    stopTimer();
    delayedStart.reset();
    delayedLevel.reset();
    finishWorker();
    // An abandoned worker closes the output and releases the volume itself, so doing it here too
    // would race with it.
    if (! output->abandoned)
    {
        if (! handedOff)
            closeSampleOutput (*output);
        output->volumePin.release();
    }
    // After a handover the level stays pinned for the test that follows. Otherwise a pin taken by
    // the wizard is lifted here, whichever page it was closed on.
    if (! handedOff && levelPinnedOnDevice && parameterInterface != nullptr)
        parameterInterface->pinHeadphoneLevelForHearingTest (false);
}

HearingAssessmentSetup* HearingAssessmentSetup::showSetupAsync (std::shared_ptr<HeadsetParameterInterface> host)
{
    // The window takes ownership of the wizard, so the returned pointer is only good while that
    // window keeps it. The raw pointer is read before the move, which leaves the unique_ptr empty.
    auto wizard = std::make_unique<HearingAssessmentSetup> (std::move (host));
    auto* raw = wizard.get();
    const auto z = HearingAssessmentDialog::displayScale();
    // The size comes first because the layout in goToPage() scales from the width. The prewarm
    // comes after goToPage(), since entering the welcome page lifts a level pin and prewarming
    // takes one.
    wizard->setSize (px (600.0f, z), px (525.0f, z));
    wizard->goToPage (Page::welcome);
    wizard->prewarmAudioDevice();
    olvex::hearing::HearingDialogWindow::launchAsync ("Binaural Personalization", colours::background, std::move (wizard));
    return raw;
}

//==============================================================================
bool HearingAssessmentSetup::isLevelHost() const
{
    // True for the two hosts that get the Set Your Level page. The same answer chooses the route
    // in next() and back() and six progress dots instead of five, so these stay in step.
    if (parameterInterface == nullptr)
        return false;
    const auto host = parameterInterface->getHeadphoneEQHost();
    return host == HeadphoneEQHost::Mic || host == HeadphoneEQHost::Studio;
}

// Empty for the headset and for a missing interface. Callers rely on that:
// findTargetSampleOutputName() falls back to the headset's name, and pinOutputVolume() picks the
// lower volume.
juce::String HearingAssessmentSetup::hostOutputName() const
{
    if (parameterInterface == nullptr)
        return {};
    switch (parameterInterface->getHeadphoneEQHost())
    {
        case HeadphoneEQHost::Mic: return "OLVEX Mic";
        case HeadphoneEQHost::Studio: return "OLVEX Studio";
        case HeadphoneEQHost::Headset: break;
    }
    return {};
}

juce::String HearingAssessmentSetup::testDeviceName() const
{
    if (parameterInterface == nullptr)
        return {};
    const auto name = hostOutputName();
    return name.isNotEmpty() ? name : juce::String ("OLVEX Headset");
}

void HearingAssessmentSetup::pinLevel (bool on)
{
    // Without an interface the flag stays false, so no later step tries to lift a pin that was not
    // made.
    if (parameterInterface == nullptr)
        return;
    parameterInterface->pinHeadphoneLevelForHearingTest (on);
    levelPinnedOnDevice = on;
}

juce::uint32 HearingAssessmentSetup::nowMs() const { return olvex::Clock::get().millisecondCounter(); }

void HearingAssessmentSetup::sendSliderLevel (bool throttled)
{
    if (parameterInterface == nullptr)
        return;
    const auto now = nowMs();
    // Values inside the interval are dropped, not queued. Changes at 1000, 1030 and 1070 ms send
    // the first and third; onSliderDragEnded() sends unthrottled so the resting value is not lost.
    if (throttled && ! isSet (lastLevelSendMs, now, levelSendIntervalMs))
        return;
    lastLevelSendMs = now;
    parameterInterface->setHearingTestHpLevelDb (levelDbOf ((float) levelSlider.getValue()));
}

// Integer division gives 66 ms for 15 Hz and 33 ms for 30 Hz, so animations that add a fixed step
// per tick run slightly off their nominal speed.
void HearingAssessmentSetup::startPageTimer (int hz) { startTimer (1000 / hz); }

//==============================================================================
void HearingAssessmentSetup::next()
{
    // The ready page moves on through Start Calibration and the room check returns through Done,
    // so neither has a next page here.
    switch (currentPage)
    {
        case Page::welcome: goToPage (Page::fit); break;
        case Page::fit: goToPage (Page::quietSpace); break;
        case Page::quietSpace: goToPage (isLevelHost() ? Page::setLevel : Page::howItWorks); break;
        case Page::setLevel: goToPage (Page::howItWorks); break;
        case Page::howItWorks: goToPage (Page::ready); break;
        case Page::ready:
        case Page::roomCheck: break;
    }
}

void HearingAssessmentSetup::back()
{
    // Mirrors next(), including the branch that leaves out the level page for hosts without one. A
    // change to the page order has to be made in both.
    switch (currentPage)
    {
        case Page::fit: goToPage (Page::welcome); break;
        case Page::quietSpace: goToPage (Page::fit); break;
        case Page::setLevel: goToPage (Page::quietSpace); break;
        case Page::howItWorks: goToPage (isLevelHost() ? Page::setLevel : Page::quietSpace); break;
        case Page::ready: goToPage (Page::howItWorks); break;
        case Page::welcome:
        case Page::roomCheck: break;
    }
}

// next(), back() and the page buttons change the page through here. It sets which controls show,
// restarts or stops the timer, takes or lifts the level pin and lays the page out again.
void HearingAssessmentSetup::goToPage (Page page)
{
    currentPage = page;
    backButton.setVisible (page != Page::welcome && page != Page::roomCheck);
    nextButton.setVisible (page != Page::ready && page != Page::roomCheck);
    startCalibrationButton.setVisible (page == Page::ready);
    playExampleButton.setVisible (page == Page::howItWorks);
    checkRoomButton.setVisible (page == Page::quietSpace);
    doneButton.setVisible (page == Page::roomCheck);
    levelSlider.setVisible (page == Page::setLevel);
    lockLevelButton.setVisible (page == Page::setLevel);

    if (page == Page::setLevel)
    {
        // Each visit to the level page starts over: the step returns to Play and the slider to 50,
        // which is -35 dB. The notification is suppressed because the level is sent explicitly
        // once the pin is in place.
        levelStep = 0;
        musicRequested = false;
        levelArrowPhase = 0.0f;
        levelHoldUntilMs = 0;
        levelSlider.setValue (50.0, juce::dontSendNotification);
        if (! levelPinnedOnDevice)
            pinLevel (true);
        sendSliderLevel (true);
        updateLevelStepUI();
        prewarmAudioDevice();
        startPageTimer (15);
    }
    else
    {
        musicRequested = false;
        // Leaving the level page by Back with its music looping would otherwise carry the loop
        // onto the next page.
        stopPlayback();
        // updateLevelStepUI() disables Next until both levels are locked. Going back halfway
        // through would leave it disabled on the other pages without this.
        nextButton.setEnabled (true);
        switch (page)
        {
            case Page::welcome:
            case Page::fit:
            case Page::quietSpace:
                // These pages play nothing, so the pin is lifted and the ticking stops. Pages that
                // make sound take the pin again, either in prewarmAudioDevice() or when a button
                // is pressed.
                if (levelPinnedOnDevice)
                    pinLevel (false);
                stopTimer();
                break;
            case Page::howItWorks:
                prewarmAudioDevice();
                // Nothing moves on this page; the timer runs so that timerCallback() keeps
                // renewing the level pin.
                startPageTimer (15);
                break;
            case Page::ready:
                readyAnimationPhase = 0.0f;
                startPageTimer (30);
                break;
            case Page::roomCheck:
                // The meter starts from the bottom and climbs to the current reading, rather than
                // showing the value left from an earlier visit.
                roomLevelDb = roomFloorDb;
                startPageTimer (30);
                break;
            case Page::setLevel: break;
        }
    }
    setTextIfChanged (nextButton, page == Page::welcome ? "Get Started" : "Next");
    // The component's size has not changed, so JUCE would not call this by itself, yet both
    // control bounds and scaled pictures depend on the page.
    resized();
    repaint();
}

// Shows the level page's state from levelStep: 0 to 2 name the lock button and keep Next disabled,
// and 3 hides the button and enables Next. The order of the texts must match the steps.
void HearingAssessmentSetup::updateLevelStepUI()
{
    static const char* const texts[] = { "Play", "Lock Comfort", "Lock Quiet" };
    if (levelStep >= 0 && levelStep < 3)
    {
        setTextIfChanged (lockLevelButton, texts[levelStep]);
        lockLevelButton.setVisible (true);
        lockLevelButton.setEnabled (true);
        nextButton.setEnabled (false);
    }
    else
    {
        lockLevelButton.setVisible (false);
        nextButton.setEnabled (true);
    }
    resized();
    repaint();
}

void HearingAssessmentSetup::timerCallback()
{
    // The pin is repeated on every tick of these pages instead of being sent once. It depends on
    // levelPinnedOnDevice, so a page reached without a pin does not create one here.
    if ((currentPage == Page::setLevel || currentPage == Page::howItWorks || currentPage == Page::ready) && levelPinnedOnDevice
        && parameterInterface != nullptr)
        parameterInterface->pinHeadphoneLevelForHearingTest (true);

    switch (currentPage)
    {
        case Page::roomCheck:
            if (parameterInterface == nullptr)
                return;
            // A reading that is not a number leaves the meter where it was.
            if (const auto level = parameterInterface->getMeterData().slot (2); std::isfinite (level))
                roomLevelDb += (level - roomLevelDb) * 0.35f;
            repaint();
            break;
        case Page::ready:
            // One cycle lasts 11 seconds at the nominal 30 ticks a second, split by
            // paintReadyPanel() into 5.5 seconds per ear. Subtracting the length instead of
            // zeroing keeps the remainder.
            readyAnimationPhase += 1.0f / 30.0f;
            if (readyAnimationPhase >= 11.0f)
                readyAnimationPhase -= 11.0f;
            repaint();
            break;
        case Page::setLevel:
            // At 15 ticks a second the phase takes about 1.5 seconds to run from 0 to 1, half a
            // second for each of the three arrows.
            levelArrowPhase += 0.044444446f;
            if (levelArrowPhase >= 1.0f)
                levelArrowPhase -= 1.0f;
            // Zero means no hold is running. The signed difference gives the right answer even if
            // the millisecond counter wraps between the press and the deadline.
            if (levelHoldUntilMs != 0 && (juce::int32) (nowMs() - levelHoldUntilMs) >= 0)
            {
                levelHoldUntilMs = 0;
                // quietLocked tells which press started the hold: the comfort press clears it,
                // leading to step 2, and the quiet press sets it, leading to step 3.
                levelStep = quietLocked ? 3 : 2;
                lockLevelButton.setEnabled (true);
                updateLevelStepUI();
            }
            repaint();
            break;
        case Page::welcome:
        case Page::fit:
        case Page::quietSpace:
        case Page::howItWorks: break;
    }
}

//==============================================================================
juce::String HearingAssessmentSetup::findTargetSampleOutputName (const juce::StringArray& names, const juce::String& hostOutputName)
{
    const juce::String word = hostOutputName.isNotEmpty() ? hostOutputName : juce::String ("OLVEX Headset");
    // Both words must appear, in any letter case, and the first match wins. For host "OLVEX Mic",
    // a device called "OLVEX Mic Headphones" matches but "OLVEX Mic" alone does not. No match
    // gives an empty name.
    for (const auto& name : names)
        if (name.containsIgnoreCase ("Headphones") && name.containsIgnoreCase (word))
            return name;
    return {};
}

void HearingAssessmentSetup::prewarmAudioDevice()
{
    // The order of the two tests matters. The exchange claims the one worker slot, and
    // workerCompleted() gives it back; claiming it with the device already open would leave the
    // flag set with no worker to clear it.
    if (output->sampleDeviceOpen.load() || output->warmingUp.exchange (true))
        return;
    if (! levelPinnedOnDevice)
        pinLevel (true);
    startWorker (Completion::warmUp);
}

// The caller must already have claimed warmingUp. The host name is written before the thread
// starts, so the worker reads it without a lock.
void HearingAssessmentSetup::startWorker (Completion completion)
{
    // Assigning to a joinable std::thread ends the program, so the earlier worker is joined first.
    // It has already posted its completion, or warmingUp would still be set, so this wait is
    // short.
    if (warmThread.joinable())
        warmThread.join();
    output->hostOutputName = hostOutputName();
    {
        const std::lock_guard hold (output->handOver);
        output->workerFinished = false;
    }
    output->workerDone.reset();
    // The shared pointer keeps the output alive for a worker that outlasts the wizard. The wizard
    // itself is held by a SafePointer, which is tested on the message thread, where components are
    // deleted.
    warmThread = std::thread ([shared = output, wizard = juce::Component::SafePointer<HearingAssessmentSetup> (this), completion] {
        if (auto* gate = openingGate.load())
            gate->wait (10'000);
        // The device opens before the music is decoded, because the decoding resamples to the rate
        // the opened device reports.
        openSampleAudioDevice (*shared);
        prepareMusic (*shared);
        // One lock spans marking the work finished and testing abandoned. finishWorker() takes the
        // same lock, so either it sees the worker as finished or the worker sees that it was
        // abandoned, and the clean-up is not missed or done twice.
        const std::lock_guard hold (shared->handOver);
        shared->workerFinished = true;
        shared->workerDone.signal();
        if (shared->abandoned)
        {
            // The wizard has gone without waiting for us: undo what this worker did.
            closeSampleOutput (*shared);
            shared->volumePin.release();
            return;
        }
        juce::MessageManager::callAsync ([wizard, completion] {
            if (wizard != nullptr)
                wizard->workerCompleted (completion);
        });
    });
}

// Gives the worker up to 1.5 seconds, then either joins it or marks the output abandoned and
// detaches. This keeps a slow device opening from freezing the message thread when the window
// closes.
void HearingAssessmentSetup::finishWorker()
{
    if (! warmThread.joinable())
        return;
    if (! output->workerDone.wait (workerWaitLimitMs))
    {
        const std::lock_guard hold (output->handOver);
        // The worker may finish between the timeout and taking the lock, so the flag is tested
        // again. In that case the thread is joined below and the destructor does the cleaning up.
        if (! output->workerFinished)
        {
            output->abandoned = true;
            warmThread.detach();
            return;
        }
    }
    warmThread.join();
}

void HearingAssessmentSetup::openSampleAudioDevice (SampleOutput& out)
{
    if (out.sampleDeviceOpen.load())
        return;
    auto& manager = *out.sampleDeviceManager;
    // JUCE returns an error text on failure and an empty string on success. Returning here leaves
    // sampleDeviceOpen false, so a later press can try again.
    if (manager.initialise (0, 2).isNotEmpty())
        return;
    if (const auto target = findTargetSampleOutputName (manager.getOutputDeviceNames(), out.hostOutputName); target.isNotEmpty())
        manager.setOutputDevice (target); // on failure the clip plays wherever the manager then plays
    // The volume is held after the device is chosen and before the callback is added, so nothing
    // plays through the new device at the earlier volume.
    pinOutputVolume (out);
    if (out.samplePlayer.getCurrentSource() != &out.sampleSource)
        out.samplePlayer.setSource (&out.sampleSource);
    manager.addAudioCallback (&out.samplePlayer);
    // Set last, because the message thread takes this flag as leave to use the manager and player.
    out.sampleDeviceOpen = true;
}

double HearingAssessmentSetup::sampleRateOf (const SampleOutput& out)
{
    if (out.sampleDeviceOpen.load() && out.sampleDeviceManager != nullptr && out.sampleDeviceManager->getSampleRate() > 0.0)
        return out.sampleDeviceManager->getSampleRate();
    // Used when no device is open or it reports no rate. Music decoded for this guess is rejected
    // by playLoadedSample() if the device later runs at another rate.
    return 48000.0;
}

// Caches the decoded loop for one sample rate. Decoding happens between the two locked sections,
// so the message thread is not held up by it when it wants the music or is closing the wizard.
void HearingAssessmentSetup::prepareMusic (SampleOutput& out)
{
    const auto rate = sampleRateOf (out);
    {
        const std::lock_guard hold (out.handOver);
        if (out.music != nullptr && out.musicRate == rate)
            return;
    }
    // The clip is const behind a shared pointer, so a reader can take a reference under the lock
    // and copy the samples after letting go, even if a new clip replaces it meanwhile.
    auto clip = std::make_shared<const juce::AudioBuffer<float>> (buildMusicClip (rate));
    const std::lock_guard hold (out.handOver);
    out.music = std::move (clip);
    out.musicRate = rate;
}

void HearingAssessmentSetup::pinOutputVolume (SampleOutput& out)
{
    // A hold already taken is kept, so a second opening does not take another on top of it.
    if (out.volumePin.isHeld())
        return;
    auto& manager = *out.sampleDeviceManager;
    auto name = findTargetSampleOutputName (manager.getOutputDeviceNames(), out.hostOutputName);
    // Without a matching headphone output, the device the manager is using is held instead, as
    // that is where the clip will be heard.
    if (name.isEmpty())
        name = manager.getCurrentDeviceName();
    if (name.isEmpty())
    {
        os_log (OS_LOG_DEFAULT, "HearingAssessmentSetup: no headphone output to pin");
        return;
    }
    using Outcome = olvex::hearing::OutputVolumeHold::Outcome;
    // Mic and Studio have a host name and are held at full volume; the headset and a missing
    // interface have none and get half.
    const auto outcome = out.volumePin.hold (name, out.hostOutputName.isNotEmpty() ? 1.0f : 0.5f);
    if (outcome == Outcome::unresolved)
        os_log (OS_LOG_DEFAULT, "HearingAssessmentSetup: failed to resolve Core Audio device for %{public}s", name.toRawUTF8());
    else if (outcome == Outcome::held)
        os_log (OS_LOG_DEFAULT, "HearingAssessmentSetup: pinned %{public}s to %.2f (saved %.2f)", name.toRawUTF8(),
                (double) out.volumePin.getValue(), (double) out.volumePin.getSavedVolume());
}

// Can be called when nothing was opened or after the manager has been handed to the test; both
// cases return early. The source is detached first so the player stops pulling from it before the
// device closes.
void HearingAssessmentSetup::closeSampleOutput (SampleOutput& out)
{
    if (! out.sampleDeviceOpen.load() || out.sampleDeviceManager == nullptr)
        return;
    out.samplePlayer.setSource (nullptr);
    out.sampleDeviceManager->removeAudioCallback (&out.samplePlayer);
    out.sampleDeviceManager->closeAudioDevice();
    out.sampleDeviceOpen = false;
}

// Runs on the message thread after a worker ends and does what was waiting for it: a Play Example
// press, a Play press on the level page, or nothing after a plain prewarm.
void HearingAssessmentSetup::workerCompleted (Completion completion)
{
    // Cleared before anything else because playLoadedSample() below may need a new worker and can
    // start one only if the flag is free.
    output->warmingUp = false;
    const bool open = output->sampleDeviceOpen.load();
    const auto startMusicSoon = [this] {
        // The delay lets the level sent just before take effect ahead of the music.
        delayedStart = olvex::Clock::get().callAfter (musicStartDelayMs, [this] { playLoadedSample(); });
    };

    if (completion == Completion::play)
    {
        setTextIfChanged (playExampleButton, playExampleText);
        playExampleButton.setEnabled (true);
        if (currentPage != Page::setLevel)
        {
            playLoadedSample();
            return;
        }
        sendSliderLevel (false);
        if (musicRequested)
            updateLevelStepUI(); // a lock button left at "Loading..." by a press during this worker
        startMusicSoon();
        return;
    }

    // A Play Example that waited on this worker gets its button back whatever happened, or it
    // would stay at "Loading..." (the next press retries a failed opening).
    const bool exampleWaited = playExampleWhenReady;
    if (exampleWaited)
    {
        playExampleWhenReady = false;
        setTextIfChanged (playExampleButton, playExampleText);
        playExampleButton.setEnabled (true);
    }
    if (! open)
    {
        if (currentPage == Page::setLevel && musicRequested)
            updateLevelStepUI();
        return;
    }
    // Sends the slider's present value without the throttle, so a level dropped during opening
    // does not stay unsent.
    if (currentPage == Page::setLevel)
        sendSliderLevel (false);
    // Play was pressed on the level page while the output was still opening. The lock button
    // leaves "Loading..." for its step label, and the music follows.
    if (musicRequested && currentPage == Page::setLevel)
    {
        updateLevelStepUI();
        startMusicSoon();
    }
    else if (currentPage == Page::howItWorks && exampleWaited)
        playLoadedSample();
}

//==============================================================================
juce::AudioBuffer<float> HearingAssessmentSetup::generateSampleTone (double sampleRate)
{
    const auto [pip, gap, ramp] = TonePlaybackSource::lengthsAt (sampleRate);
    const int pause = (int) (sampleRate * 0.6f);
    const int pattern = 3 * pip + 2 * gap;
    // With a pip of 100 frames and a gap of 50, a pattern is 400 frames. The right ear starts at
    // 400 plus the pause and ends exactly at the end of the clip.
    juce::AudioBuffer<float> clip (2, 2 * pattern + pause);
    // Must be cleared, because the loops write just the pips; the gaps, the pause and the silent
    // ear rely on the zeros.
    clip.clear();
    const float rate = (float) sampleRate;
    const float rampLength = (float) ramp;
    for (int ear = 0; ear < 2; ++ear)
    {
        float* out = clip.getWritePointer (ear) + (ear == 0 ? 0 : pattern + pause);
        for (int k = 0; k < 3; ++k)
        {
            float* pipStart = out + k * (pip + gap);
            for (int j = 0; j < pip; ++j)
            {
                // Linear fades at both ends: the first and last samples are exactly 0, so a pip
                // starts and stops without a click. The divisor needs no guard, since a ramp of 0
                // selects neither fade.
                const float envelope = j < ramp ? (float) j / rampLength : (j >= pip - ramp ? (float) (pip - 1 - j) / rampLength : 1.0f);
                pipStart[j] = 0.2f * std::sin (6.2831855f * 1000.0f * (float) j / rate) * envelope;
            }
        }
    }
    return clip;
}

// Decodes the embedded music, skips its first second, evens out its loudness and resamples it to
// the device's rate. If it cannot be read, the result has no frames, which the tone source plays
// as silence.
juce::AudioBuffer<float> HearingAssessmentSetup::buildMusicClip (double sampleRate)
{
    juce::OggVorbisAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (
        new juce::MemoryInputStream (HearingAssessmentImages::comfort_music_ogg_data, (size_t) HearingAssessmentImages::comfort_music_ogg_dataSize,
                                     false),
        true));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0)
        return juce::AudioBuffer<float> (2, 0);

    const double fileRate = reader->sampleRate > 0.0 ? reader->sampleRate : sampleRate;
    // One second of the file, counted in its own frames, is skipped. A file shorter than that
    // gives 0 frames rather than a negative length.
    const auto skipped = (juce::int64) fileRate;
    const int channels = std::max (2, (int) reader->numChannels);
    const int frames = (int) std::max<juce::int64> (0, reader->lengthInSamples - skipped);
    juce::AudioBuffer<float> clip (channels, frames);
    clip.clear();
    if (frames > 0)
        reader->read (&clip, 0, frames, skipped, true, true);
    // A mono file is copied to the second channel so that both ears hear it.
    if (reader->numChannels == 1)
        clip.copyFrom (1, 0, clip, 0, 0, frames);

    double sum = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        const auto* samples = clip.getReadPointer (c);
        for (int i = 0; i < frames; ++i)
            sum += (double) samples[i] * samples[i];
    }
    // The level is taken over both channels together, so one gain applies to them and the stereo
    // balance is kept. The max() avoids dividing by zero for an empty clip.
    const double rms = std::sqrt (sum / (double) std::max (1, frames * channels));
    // Brings the clip to an RMS of 0.14: a measured 0.07 gets a gain of 2. Near silence is left
    // alone, as the gain would become enormous.
    if (rms > 1e-6)
        clip.applyGain ((float) (clipRms / rms));

    if (sampleRate > 0.0 && std::abs (fileRate - sampleRate) >= 1.0 && frames > 0)
    {
        const double ratio = fileRate / sampleRate;
        // Rounded up so the tail is not cut. Going from 44100 to 48000 Hz, 441000 frames become
        // 480000, with a ratio of 0.91875 input frames per output frame.
        const int resampledFrames = (int) std::ceil ((double) frames * sampleRate / fileRate);
        juce::AudioBuffer<float> resampled (channels, resampledFrames);
        for (int c = 0; c < channels; ++c)
        {
            // The interpolator remembers earlier samples, so each channel needs a fresh one or the
            // end of one channel would leak into the start of the next.
            juce::LagrangeInterpolator interpolator;
            interpolator.process (ratio, clip.getReadPointer (c), resampled.getWritePointer (c), resampledFrames, frames, 0);
        }
        return resampled;
    }
    return clip;
}

// Plays looped music on the level page and the one-shot example tone elsewhere. The tone is short
// and built on the spot; the music has to come from the cache a worker fills.
void HearingAssessmentSetup::playLoadedSample()
{
    const auto rate = sampleRateOf (*output);
    if (currentPage != Page::setLevel)
    {
        output->sampleSource.play (generateSampleTone (rate), false);
        return;
    }
    std::shared_ptr<const juce::AudioBuffer<float>> music;
    {
        const std::lock_guard hold (output->handOver);
        // The cached music counts only if it was decoded for the present rate; at another rate it
        // would play at the wrong pitch and speed.
        if (output->musicRate == rate)
            music = output->music;
    }
    if (music == nullptr)
    {
        // Not decoded for this rate (the output changed since): a worker decodes it, and its
        // completion starts the music. Decoding takes longer than a tick of the page.
        if (! output->warmingUp.exchange (true))
            startWorker (Completion::play);
        return;
    }
    // play() takes ownership of its buffer, so it gets a copy and the cached clip remains for the
    // next start.
    output->sampleSource.play (juce::AudioBuffer<float> (*music), true);
}

void HearingAssessmentSetup::stopPlayback() { output->sampleSource.stop(); }

void HearingAssessmentSetup::onPlaySampleClicked()
{
    // The page can be reached with the output open but no level pin, because prewarmAudioDevice()
    // returns early then. The pin is therefore checked again before sound is made.
    if (! levelPinnedOnDevice)
        pinLevel (true);
    if (output->sampleDeviceOpen.load())
    {
        playLoadedSample();
        return;
    }
    playExampleButton.setEnabled (false);
    setTextIfChanged (playExampleButton, loadingText);
    // If a worker is already opening the output, the press is noted and workerCompleted() plays
    // the tone. Otherwise this exchange has just claimed the slot for the worker started below.
    if (output->warmingUp.exchange (true))
    {
        playExampleWhenReady = true;
        return;
    }
    startWorker (Completion::play);
}

// Carries out the button's action for the current step. Play moves to step 1 at once; the two lock
// presses record the slider, disable the button and leave the next step to the timer when the hold
// ends.
void HearingAssessmentSetup::onLockLevelClicked()
{
    const auto x = (float) levelSlider.getValue();
    switch (levelStep)
    {
        // There are three cases: an open output plays at once, a closed one starts a worker
        // through onPlaySampleClicked(), and one still opening shows "Loading..." until
        // workerCompleted() sees musicRequested.
        case 0:
            musicRequested = true;
            levelStep = 1;
            levelArrowPhase = 0.0f;
            if (output->sampleDeviceOpen.load())
            {
                updateLevelStepUI();
                playLoadedSample();
            }
            else if (! output->warmingUp.load())
            {
                updateLevelStepUI();
                onPlaySampleClicked();
            }
            else
            {
                setTextIfChanged (lockLevelButton, loadingText);
                lockLevelButton.setEnabled (false);
            }
            break;
        case 1:
            comfortLevel = x;
            quietLocked = false;
            // Zero stands for no hold, so a deadline that lands on 0 when the counter wraps is
            // moved to 1. The music goes on playing, as the quiet level is judged with it next.
            levelHoldUntilMs = std::max<juce::uint32> (1, nowMs() + lockHoldMs);
            lockLevelButton.setEnabled (false);
            levelArrowPhase = 0.0f;
            repaint();
            break;
        case 2:
            quietLevel = x;
            musicRequested = false;
            stopPlayback();
            quietLocked = true;
            levelHoldUntilMs = std::max<juce::uint32> (1, nowMs() + lockHoldMs);
            lockLevelButton.setEnabled (false);
            // The slider ends at the barely audible level, so the device is put back to the
            // comfort level shortly after the music stops. A comfort value of 60 sends -28 dB.
            delayedLevel = olvex::Clock::get().callAfter (comfortReturnDelayMs, [this] {
                if (parameterInterface != nullptr)
                    parameterInterface->setHearingTestHpLevelDb (levelDbOf (comfortLevel));
            });
            repaint();
            break;
        default: break;
    }
}

void HearingAssessmentSetup::onSliderValueChanged() { sendSliderLevel (true); }

void HearingAssessmentSetup::onSliderDragEnded() { sendSliderLevel (false); }

void HearingAssessmentSetup::onStartCalibrationClicked()
{
    // Set before the window is told to close, because the destructor reads it to decide whether to
    // leave the output and the level pin in place for the test.
    handedOff = true;
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
    const auto name = testDeviceName();
    if (output->sampleDeviceOpen.load())
    {
        // The player belongs to this wizard's output, so it is taken off the manager before the
        // manager moves on. The device is not closed, which saves the test from opening it again.
        output->sampleSource.stop();
        output->samplePlayer.setSource (nullptr);
        output->sampleDeviceManager->removeAudioCallback (&output->samplePlayer);
        // The move below empties sampleDeviceManager, and clearing this flag keeps the other
        // methods from using it.
        output->sampleDeviceOpen = false;
        HearingAssessment::storeWarmDevice (std::move (output->sampleDeviceManager));
    }
    HearingAssessmentResults::depositHeadphoneCompensation ({}, {}, {});
    PendingTestDialog::getInstance()->openAfter (testDialogDelayMs, name);
}

//==============================================================================
void HearingAssessmentSetup::resized()
{
    // The controls come first because the ready page's backdrop is drawn to readyPanelBounds,
    // which layOutControls() sets.
    layOutControls();
    layOutPictures ((float) getWidth() / 600.0f);
}

void HearingAssessmentSetup::layOutControls()
{
    const int width = getWidth();
    // The layout is designed for a width of 600. At 600 by 525 the bottom row sits at y 459 and
    // the centred button at 419.
    const float s = (float) width / 600.0f;
    const int m = px (24.0f, s);
    const int bh = px (34.0f, s);
    const int bw = px (80.0f, s);
    const int cw = px (160.0f, s);
    const int rowY = getHeight() - (px (32.0f, s) + bh);
    const int centreY = rowY - px (40.0f, s);
    const juce::Rectangle<int> centred ((width - cw) / 2, centreY, cw, bh);
    const juce::Rectangle<int> none;

    checkRoomButton.setBounds (none);
    doneButton.setBounds (none);
    levelSlider.setBounds (none);
    lockLevelButton.setBounds (none);
    if (currentPage == Page::welcome)
    {
        nextButton.setBounds (centred);
        backButton.setBounds (none);
        startCalibrationButton.setBounds (none);
        return;
    }
    // The room check gets bounds for Back and Next as well, but goToPage() hides both there.
    backButton.setBounds (m, rowY, bw, bh);
    if (currentPage == Page::ready)
    {
        startCalibrationButton.setBounds (centred);
        nextButton.setBounds (none);
        readyPanelBounds = { m, px (52.0f, s), width - 2 * m, px (225.0f, s) };
        return;
    }
    nextButton.setBounds (width - m - bw, rowY, bw, bh);
    startCalibrationButton.setBounds (none);
    switch (currentPage)
    {
        case Page::howItWorks: playExampleButton.setBounds (centred); break;
        case Page::quietSpace: checkRoomButton.setBounds (centred); break;
        case Page::roomCheck: doneButton.setBounds (centred); break;
        case Page::setLevel:
        {
            lockLevelButton.setBounds (centred);
            // At scale 1 the slider runs from x 78 to 522, centred, with a button height free on
            // either side for the Min and Max labels.
            const int inset = px (40.0f, s) + 2 * m;
            const int h = px (22.0f, s);
            // Just above the markers' band under it, so the arrows above it have room under
            // the two-line instruction.
            levelSlider.setBounds (inset / 2 + bh, centreY - (h + px (16.0f, s)), width - inset - 2 * bh, h);
            break;
        }
        case Page::welcome:
        case Page::fit:
        case Page::ready: break;
    }
}

void HearingAssessmentSetup::parentHierarchyChanged()
{
    // Runs when the content is placed in its window. The title bar's height is added because the
    // component's own height does not include it.
    HearingAssessmentDialog::centreWindowOverApp (*this, getWidth(), getHeight() + olvex::hearing::HearingDialogWindow::titleBarHeight);
}

//==============================================================================
int HearingAssessmentSetup::highlightedDot (bool sixDots) const
{
    switch (currentPage)
    {
        case Page::welcome: return 0;
        case Page::fit: return 1;
        case Page::quietSpace: return 2;
        case Page::setLevel: return 3;
        case Page::howItWorks: return sixDots ? 4 : 3;
        case Page::ready: return sixDots ? 5 : 4;
        case Page::roomCheck: break;
    }
    return -1;
}

void HearingAssessmentSetup::paintFrame (juce::Graphics& g, float s) const
{
    const int W = getWidth();
    g.fillAll (colours::background);
    g.setColour (colours::accent);
    g.fillRect (0, 0, W, 2);

    const bool six = isLevelHost();
    const int n = six ? 6 : 5;
    const int d = px (6.0f, s);
    const int gap = px (10.0f, s);
    const int lit = highlightedDot (six);
    // Centres the row: six dots of 6 with gaps of 10 span 86, so in a width of 600 they start at x
    // 257.
    int x = ((1 - n) * gap + W - n * d) / 2;
    const int y = getHeight() - px (16.0f, s);
    for (int i = 0; i < n; ++i, x += d + gap)
    {
        g.setColour (i == lit ? colours::accent : colours::secondary);
        g.fillEllipse ((float) x, (float) y, (float) d, (float) d);
    }
}

const juce::Image* HearingAssessmentSetup::pictureOf (Page page) const
{
    switch (page)
    {
        case Page::welcome: return &welcomeImage;
        case Page::fit: return &fitImage;
        case Page::quietSpace:
        case Page::setLevel: return &headsetDeskImage;
        case Page::howItWorks: return &howItWorksImage;
        // The ready page draws its own prepared backdrop and the room check shows a meter, so
        // neither has a picture here.
        case Page::ready:
        case Page::roomCheck: break;
    }
    return nullptr;
}

// Scales the current page's picture once per layout, so that repaints at up to 30 a second only
// have to copy it.
void HearingAssessmentSetup::layOutPictures (float s)
{
    scaledPicture = {};
    readyBackdrop = {};
    pictureFrame = {};
    const auto* picture = pictureOf (currentPage);
    if (picture != nullptr && picture->isValid())
    {
        const int m = px (24.0f, s);
        const juce::Rectangle<int> area (m, px (52.0f, s), getWidth() - 2 * m, px (225.0f, s));
        const double a = (double) picture->getWidth() / picture->getHeight();
        int w = area.getWidth();
        int h = (int) (area.getWidth() / a);
        // Fits the width first, then the height if that is too tall. In an area of 552 by 225, a
        // 2:1 picture would need 276, so it becomes 450 by 225 and is centred at x 75.
        if (h > area.getHeight())
        {
            h = area.getHeight();
            w = (int) (area.getHeight() * a);
        }
        pictureFrame = { area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h };
        if (w > 0 && h > 0)
            scaledPicture = picture->rescaled (w, h, juce::Graphics::highResamplingQuality);
    }

    if (currentPage == Page::ready && ! readyPanelBounds.isEmpty())
    {
        const float pw = (float) readyPanelBounds.getWidth(), ph = (float) readyPanelBounds.getHeight();
        readyBackdrop = juce::Image (juce::Image::ARGB, readyPanelBounds.getWidth(), readyPanelBounds.getHeight(), true);
        juce::Graphics g (readyBackdrop);
        g.setColour (juce::Colours::black);
        g.fillRoundedRectangle ({ pw, ph }, 8.0f * s);
        if (headsetRenderImage.isValid())
        {
            const float a = (float) headsetRenderImage.getWidth() / (float) headsetRenderImage.getHeight();
            // Uses 110 percent of the panel's width unless that leaves the picture shorter than
            // the panel, when the height is matched instead. It is then moved up by a quarter of
            // the panel, and black shows where it does not reach.
            const auto size = 1.1f * pw / a < ph ? juce::Point<float> (a * ph, ph) : juce::Point<float> (1.1f * pw, 1.1f * pw / a);
            g.drawImage (headsetRenderImage, juce::Rectangle<float> (size.x, size.y).withCentre ({ pw / 2.0f, ph / 2.0f - 0.25f * ph }));
        }
    }
}

void HearingAssessmentSetup::paintPicture (juce::Graphics& g, float s) const
{
    if (! scaledPicture.isValid())
        return;
    juce::Path rounded;
    rounded.addRoundedRectangle (pictureFrame.toFloat(), 8.0f * s);
    {
        const juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (rounded);
        // JUCE draws images with the current opacity, so one left by an earlier translucent colour
        // would fade the picture.
        g.setOpacity (1.0f);
        g.drawImageAt (scaledPicture, pictureFrame.getX(), pictureFrame.getY());
    }
    g.setColour (colours::outline);
    g.strokePath (rounded, juce::PathStrokeType (1.0f));
}

void HearingAssessmentSetup::paintTitle (juce::Graphics& g, const juce::String& title, float s) const
{
    const int m = px (24.0f, s);
    const int T = px (52.0f, s) + px (225.0f, s) + px (16.0f, s);
    drawText (g, title, colours::title, 26.0f * s, { m, T, getWidth() - 2 * m, m });
}

void HearingAssessmentSetup::paint (juce::Graphics& g)
{
    const float s = (float) getWidth() / 600.0f;
    const int W = getWidth();
    const int m = px (24.0f, s);
    // The top of the title, 293 at scale 1: the picture's offset, its height and a gap.
    // paintTitle(), paintLevelGuide() and paintRoomCheck() work out the same sum, so a change here
    // has to be made there too.
    const int T = px (52.0f, s) + px (225.0f, s) + px (16.0f, s);
    const int textWidth = W - 2 * m - px (32.0f, s);
    const juce::Rectangle<int> textBox (m + px (16.0f, s), T + px (16.0f, s), textWidth, px (110.0f, s));
    paintFrame (g, s);

    switch (currentPage)
    {
        case Page::welcome:
            paintPicture (g, s);
            paintTitle (g, "Preference EQ Creator", s);
            drawParagraph (g,
                           { { "Create a ", colours::body },
                             { "Preference EQ you can control", colours::body, true },
                             { " based on your unique hearing and your specific headphones.", colours::body } },
                           15.0f * s, 0.0f, { m + px (16.0f, s), T + px (30.0f, s), textWidth, px (42.0f, s) });
            drawText (g, "Takes about 5 minutes.", colours::secondary, 19.0f * s, { m + px (16.0f, s), T + px (74.0f, s), textWidth, m });
            break;
        case Page::fit:
        {
            paintPicture (g, s);
            paintTitle (g, "Adjust Your Fit", s);
            const bool headset = parameterInterface != nullptr && parameterInterface->getHeadphoneEQHost() == HeadphoneEQHost::Headset;
            drawText (g,
                      "Put on your " + juce::String (headset ? "OLVEX Headset" : "headphones")
                          + " and adjust for a comfortable, snug fit.\nA good seal ensures accurate calibration results.",
                      colours::body, 19.0f * s, textBox, 4);
            break;
        }
        case Page::quietSpace:
            paintPicture (g, s);
            paintTitle (g, "Find a Quiet Space", s);
            drawText (g, "Background noise can affect your results.\nClose other audio applications before continuing.", colours::body,
                      19.0f * s, textBox, 4);
            break;
        case Page::setLevel:
            paintPicture (g, s);
            paintTitle (g, "Set Your Level", s);
            paintLevelGuide (g, s);
            break;
        case Page::howItWorks:
            paintPicture (g, s);
            paintTitle (g, "How It Works", s);
            drawParagraph (g,
                           { { "You'll hear soft tones, one ear at a time, at different volumes.\nTap \"", colours::body },
                             { "I HEARD IT", colours::accent },
                             { "\" whenever you hear one -- even if it's faint.\nPress Play Example below to hear what to listen for.",
                               colours::body } },
                           19.0f * s, 6.0f * s, textBox);
            break;
        case Page::ready:
            paintReadyPanel (g, s);
            paintTitle (g, "Ready?", s);
            drawText (g, "Tap each time you hear a tone.", colours::body, 19.0f * s,
                      { m + px (16.0f, s), T + px (30.0f, s), textWidth, px (26.0f, s) });
            drawText (g, "Make sure to stop any music or other audio and keep as quiet as you possibly can during the calibration.",
                      colours::secondary, 16.0f * s, { 2 * m, T + px (60.0f, s), W - 2 * m - px (48.0f, s), px (54.0f, s) }, 3);
            break;
        case Page::roomCheck: paintRoomCheck (g, s); break;
    }
}

void HearingAssessmentSetup::paintLevelGuide (juce::Graphics& g, float s) const
{
    const int m = px (24.0f, s);
    const int T = px (52.0f, s) + px (225.0f, s) + px (16.0f, s);
    const int textWidth = getWidth() - 2 * m - px (32.0f, s);
    const juce::Rectangle<int> instruction (m + px (16.0f, s), T + px (28.0f, s), textWidth, px (48.0f, s));
    // During a hold levelStep still has its old value, so the "Good!" text and the markers go by
    // the hold and quietLocked instead.
    const bool holding = levelHoldUntilMs != 0;
    if (holding)
        drawText (g, quietLocked ? "Good! All done." : "Good!", colours::accent, 20.0f * s, instruction);
    else
    {
        const float h = 19.0f * s;
        switch (levelStep)
        {
            case 0: drawParagraph (g, { { "Press Play to start the music.", colours::body } }, h, 0.0f, instruction); break;
            case 1:
                drawParagraph (g,
                               { { "Move the slider --> ", colours::body },
                                 { "RIGHT", colours::accent },
                                 { " until you're at a comfortable listening level, then press ", colours::body },
                                 { "Lock Comfort", colours::accent },
                                 { ".", colours::body } },
                               h, 0.0f, instruction);
                break;
            case 2:
                drawParagraph (g,
                               { { "Great! Now move the slider <-- ", colours::body },
                                 { "LEFT", colours::accent },
                                 { " until you can barely hear the music, then press ", colours::body },
                                 { "Lock Quiet", colours::accent },
                                 { ".", colours::body } },
                               h, 0.0f, instruction);
                break;
            default:
                drawParagraph (g,
                               { { "Both levels are set. Press ", colours::body }, { "Next", colours::accent }, { " to continue.", colours::body } },
                               h, 0.0f, instruction);
                break;
        }
    }

    if (! levelSlider.isVisible())
        return;
    const auto b = levelSlider.getBounds();
    const int labelW = px (34.0f, s);
    const int labelH = px (16.0f, s);
    const int labelY = b.getY() + b.getHeight() / 2 - labelH / 2;
    drawText (g, "Min", colours::body, 13.0f * s, { b.getX() - labelW, labelY, labelW, labelH });
    drawText (g, "Max", colours::body, 13.0f * s, { b.getRight(), labelY, labelW, labelH });

    if (! holding && (levelStep == 1 || levelStep == 2))
    {
        // Between the instruction and the slider, smaller where the window leaves less room.
        const int cellH = juce::jlimit (0, px (34.0f, s), b.getY() + px (3.0f, s) - instruction.getBottom());
        const float c = juce::jmin (32.5f * s, (float) cellH);
        const int k = (int) (levelArrowPhase * 3.0f) % 3;
        // The lit arrow runs 0, 1, 2 while the user should move right and 2, 1, 0 while they
        // should move left.
        const int lit = levelStep == 1 ? k : 2 - k;
        g.setFont (plainFont (c));
        for (int i = 0; i < 3; ++i)
        {
            const juce::Rectangle<int> cell ((int) ((float) b.getX() + (float) (b.getWidth() / 2) - 1.5f * c + (float) i * c),
                                             b.getY() + px (3.0f, s) - cellH, (int) c, cellH);
            g.setColour (i == lit ? colours::accent : colours::accent.withAlpha ((juce::uint8) 56));
            g.drawText (levelStep == 1 ? ">" : "<", cell, juce::Justification::centred, false);
        }
    }

    const bool comfortShown = levelStep == 2 || levelStep == 3 || holding;
    const bool quietShown = levelStep == 3 || (holding && quietLocked);
    // Values are mapped over the slider's width less half its height at either end. At scale 1
    // that is 422 pixels from x 89, so 50 lands on 300, the middle of the window.
    const float tx = (float) b.getX() + (float) (b.getHeight() / 2);
    const float tw = (float) (b.getWidth() - b.getHeight());
    const float markerW = 4.0f * s;
    const float markerH = 12.0f * s;
    const float markerTop = (float) b.getBottom() + 2.0f * s;
    const auto at = [&] (float v) { return tx + v / 100.0f * tw; };
    if (comfortShown && quietShown)
    {
        // The quiet level can be locked above the comfort level, so the ends are sorted to keep
        // the band's width from going negative.
        const float left = std::min (at (comfortLevel), at (quietLevel));
        const float right = std::max (at (comfortLevel), at (quietLevel));
        g.setGradientFill (juce::ColourGradient (colours::bandStart, left, 0.0f, colours::comfortMarker, right, 0.0f, false));
        g.fillRect (juce::Rectangle<float> (left, markerTop + 0.35f * markerH, right - left, 0.3f * markerH));
    }
    const auto marker = [&] (float v, juce::Colour colour) {
        g.setColour (colour);
        g.fillRect (juce::Rectangle<float> (at (v) - markerW / 2.0f, markerTop, markerW, markerH));
    };
    if (comfortShown)
        marker (comfortLevel, colours::comfortMarker);
    if (quietShown)
        marker (quietLevel, colours::quietMarker);
}

void HearingAssessmentSetup::paintReadyPanel (juce::Graphics& g, float s) const
{
    if (readyPanelBounds.isEmpty())
        return;
    const auto panel = readyPanelBounds.toFloat();
    const float px0 = panel.getX(), py0 = panel.getY(), pw = panel.getWidth(), ph = panel.getHeight();
    g.setOpacity (1.0f);
    g.drawImageAt (readyBackdrop, readyPanelBounds.getX(), readyPanelBounds.getY());
    g.setColour (colours::outline);
    g.drawRoundedRectangle (panel, 8.0f * s, 1.0f);

    const float t = readyAnimationPhase;
    const bool leftEar = t < 5.5f;
    // Time within the current ear's turn, which runs the same sequence on both sides: rings until
    // 1.5 s, a button glow from 2.2 to 2.8, and a tick from 3.5 to 4.5.
    const float u = leftEar ? t : t - 5.5f;
    const juce::Point<float> ear = leftEar ? juce::Point<float> (px0 + 0.19f * pw + 30.0f * s, py0 + ph / 2.0f)
                                           : juce::Point<float> (px0 + pw - 0.19f * pw, py0 + ph / 2.0f);
    if (u < 1.5f)
    {
        // JUCE measures arc angles clockwise from the top, so 1.5 pi points left and 0.5 pi right;
        // the rings open outward from the ear.
        const float theta = leftEar ? 1.5f * juce::MathConstants<float>::pi : 0.5f * juce::MathConstants<float>::pi;
        for (int k = 0; k < 3; ++k)
        {
            // Three rings share one motion a third of a cycle apart, and dropping the whole part
            // sends a finished ring back to the centre. They fade as they grow, so that jump is
            // hard to see.
            float f = u / 1.5f * 0.8f + 0.33f * (float) k;
            f -= std::floor (f);
            const float r = (0.85f * f + 0.15f) * 0.28f * ph;
            juce::Path arc;
            arc.addCentredArc (ear.x, ear.y, r, r, 0.0f, theta - 0.85f, theta + 0.85f, true);
            g.setColour (colours::accent.withMultipliedAlpha (0.9f * juce::jlimit (0.0f, 1.0f, 1.0f - f)));
            g.strokePath (arc, juce::PathStrokeType (2.0f * s));
        }
    }

    const auto button = juce::Rectangle<float> (std::min (160.0f * s, pw / 2.0f), 36.0f * s).withCentre ({ px0 + pw / 2.0f, py0 + ph / 2.0f });
    const float corner = 9.0f * s;
    if (u >= 2.2f && u < 2.8f)
    {
        // A half sine over the 0.6 seconds, so the glow rises from 0, peaks at 2.5 s and returns
        // to 0.
        const float A = std::sin (juce::MathConstants<float>::pi * (u - 2.2f) / 0.6f);
        for (int i = 0; i <= 8; ++i)
        {
            // Drawn from the outside in: the first outline lies 16 pixels out at scale 1 and is
            // fully transparent, and the last is under 2 pixels out at about 63 percent at the
            // peak.
            const float e = 16.0f * s * (float) (9 - i) / 9.0f;
            const float share = (float) i / 9.0f;
            g.setColour (colours::glow.withAlpha (juce::jlimit (0.0f, 1.0f, A * 0.8f * share * share)));
            g.drawRoundedRectangle (button.expanded (e), corner + e, 1.5f * s);
        }
    }
    g.setColour (colours::accent);
    g.fillRoundedRectangle (button, corner);
    g.setColour (juce::Colours::white);
    g.setFont (plainFont (18.0f * s));
    g.drawText ("I Heard It", button, juce::Justification::centred, false);

    if (u >= 3.5f && u < 4.5f)
    {
        const float p = std::min (1.0f, (u - 3.5f) / 0.15f);
        const float fade = u > 4.2f ? (4.5f - u) / 0.3f : 1.0f;
        // The disc grows quickly and then settles: halfway through its 0.15 seconds it already has
        // 75 percent of its size, 21 of 28 pixels at scale 1. In the last 0.3 seconds it shrinks
        // linearly to nothing.
        const float r = 28.0f * s * fade * (1.0f - (1.0f - p) * (1.0f - p));
        if (r > 1.0f)
        {
            g.setColour (colours::check);
            g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (ear));
            juce::Path tick;
            tick.startNewSubPath (ear.x - 0.45f * r, ear.y);
            tick.lineTo (ear.x - 0.1f * r, ear.y + 0.4f * r);
            tick.lineTo (ear.x + 0.5f * r, ear.y - 0.4f * r);
            g.setColour (juce::Colours::white);
            g.strokePath (tick, juce::PathStrokeType (std::max (2.0f * s, 1.5f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }
}

void HearingAssessmentSetup::paintRoomCheck (juce::Graphics& g, float s) const
{
    const int W = getWidth();
    const int m = px (24.0f, s);
    const int T = px (52.0f, s) + px (225.0f, s) + px (16.0f, s);
    drawText (g, "Check My Room", colours::title, 26.0f * s, { m, px (16.0f, s) + px (52.0f, s), W - 2 * m, px (30.0f, s) });
    drawText (g, "Stay quiet and watch the meter -- it shows how much background\nnoise your mic is picking up right now.", colours::body,
              19.0f * s, { m + px (16.0f, s), px (52.0f, s) + px (56.0f, s), W - 2 * m - px (32.0f, s), px (56.0f, s) }, 3);

    const juce::Rectangle<float> bar ((float) (2 * m), (float) (px (52.0f, s) + px (225.0f, s) - px (34.0f, s)), (float) (W - 2 * m - px (48.0f, s)),
                                      (float) px (26.0f, s));
    const float corner = 0.3f * bar.getHeight();
    const float span = roomTopDb - roomFloorDb;
    // The level and threshold are placed on the same floor-to-top scale and clamped, so a reading
    // outside the range fills or empties the bar without drawing past it.
    const float L = juce::jlimit (0.0f, 1.0f, (roomLevelDb - roomFloorDb) / span);
    const float K = juce::jlimit (0.0f, 1.0f, (roomThresholdDb - roomFloorDb) / span);
    // A level exactly on the threshold still counts as quiet. The verdict uses the smoothed level
    // before clamping, so the bar and the text change together.
    const bool tooLoud = roomLevelDb > roomThresholdDb;
    const auto verdict = tooLoud ? colours::tooLoud : colours::accent;

    g.setColour (colours::meterTrack);
    g.fillRoundedRectangle (bar, corner);
    if (L > 0.001f)
    {
        g.setColour (verdict);
        // A fill narrower than two corner radii would lose its rounded shape, so low levels are
        // drawn at least that wide; below 0.1 percent nothing is drawn.
        g.fillRoundedRectangle (bar.withWidth (std::max (L * bar.getWidth(), 2.0f * corner)), corner);
    }
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
    g.fillRect (juce::Rectangle<float> (bar.getX() + K * bar.getWidth() - 1.0f, bar.getY() - 4.0f, 2.0f, bar.getHeight() + 8.0f));
    g.setColour (colours::outline);
    g.drawRoundedRectangle (bar, corner, 1.0f);
    drawText (g, tooLoud ? "Too loud -- try to make your room quieter." : "Looks quiet -- you're good to continue.", verdict, 19.0f * s,
              { m, T + px (8.0f, s), W - 2 * m, px (28.0f, s) });
}
