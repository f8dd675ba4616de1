// The mixer page on the controller: strips bound to the four knobs and paged through them, encoder
// turns, knob and button presses, the LEDs and the device screen.
#include "MixerComponent.h"
#include "MixerComponentParts.h"

#include <algorithm>

namespace
{
using K = olvexMixerKnobTypes;
using olvex::mixerPage::activeMixLedAddress;
using olvex::mixerPage::knobLedAddress;
using olvex::mixerPage::pageDownLedAddress;
using olvex::mixerPage::pageUpLedAddress;
} // namespace

//==============================================================================
// Hardware: knob pages

int MixerComponent::knobsPerPage (int lockedCount) noexcept
{
    // A stored profile may lock more strips than the page allows; a page keeps one knob for the rest.
    return 4 - std::min (lockedCount, maxLockedStrips);
}

// The knob must be 0 to 3, as it indexes the array unchecked. A binding of -1 means no strip, and
// an index past the end, left over after strips were removed, is refused as well.
bool MixerComponent::validBinding (int knob) const noexcept
{
    const int b = knobBindings[(size_t) knob];
    return b >= 0 && b < (int) strips.size();
}

// Returns null for an unbound knob, so callers test the result. The strip stays owned by the
// strips list.
MixerKnobAppUIBase* MixerComponent::boundStrip (int knob) const
{
    return validBinding (knob) ? strips[(size_t) knobBindings[(size_t) knob]].get() : nullptr;
}

// Works out the paging from the strip and lock counts. Ten strips with none locked give 4 knobs a
// page, 2 full pages, a remainder of 2 and so 3 pages.
void MixerComponent::calculateFaderPageData()
{
    const int locked = std::min (getLockedMixerCount(), maxLockedStrips);
    knobsOnPage = knobsPerPage (locked);
    const int unlocked = std::max (0, (int) strips.size() - locked);
    fullPages = unlocked / knobsOnPage;
    remainder = unlocked % knobsOnPage;
    pageCount = fullPages + (remainder > 0 ? 1 : 0);
    // Fewer strips can leave the current page past the end: going from ten unlocked strips to
    // eight turns page 3 into page 2. The lower bound of 1 keeps the page number valid when there
    // are no unlocked strips at all.
    while (currentPage > std::max (pageCount, 1))
    {
        --currentPage;
        changePage();
    }
    if (pageInfoListener != nullptr)
        pageInfoListener->setFaderPageInfo (pageCount, currentPage);
}

// Shows the page already stored in currentPage, so the caller sets that first. Drawing is paused
// during the rebinding, which keeps half-changed knobs off the device screen. The button LEDs are
// left to the caller.
void MixerComponent::changePage()
{
    if (renderer != nullptr)
        renderer->pauseDrawing();
    if (pageInfoListener != nullptr)
        pageInfoListener->setFaderPageInfo (pageCount, currentPage);
    setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage();
    if (renderer != nullptr)
        renderer->resumeDrawing();
    resized();
}

// Connects the strip to the screen elements of one knob. Without a renderer every listener becomes
// null, which leaves the strip in the same state as unbindStrip does. The knobBindings entry is
// the caller's task.
void MixerComponent::bindStripToKnob (MixScreenMixerKnobAppUI& strip, int knob)
{
    auto* r = renderer;
    strip.setScreenMuteIndicator (r != nullptr ? r->getMixScreenMuteStateAndTypeListenerForKnob (knob) : nullptr);
    auto* pane = r != nullptr ? r->getTitleSourceColourPaneListenerForKnob (knob) : nullptr;
    strip.setTitleSourceColourPane (pane);
    if (pane != nullptr)
    {
        pane->setNewKnobName (strip.getFader()->mixerName);
        pane->setMainColourHighlight (strip.getColourBar().getColour());
    }
    auto* meter = r != nullptr ? r->getPeakMeterListenerForKnob (knob) : nullptr;
    strip.getMainSlider().setPeakMeterListener (meter);
    strip.getAudienceSlider().setPeakMeterListener (meter);
    strip.setScreenMuteType (r != nullptr ? r->getMuteTypeListener (knob) : nullptr);
    strip.setScreenKnob (r != nullptr ? r->getVolumeAndMuteListenerForKnob (knob) : nullptr);
    // The full refresh comes last, when the other listeners of this knob are already attached.
    if (strip.getScreenKnob() != nullptr)
        strip.updateScreen();
}

// Clears every listener that bindStripToKnob sets, so a strip off the current page no longer
// writes to a knob that now shows another strip. A listener added there must be cleared here too.
void MixerComponent::unbindStrip (MixScreenMixerKnobAppUI& strip)
{
    strip.setScreenMuteIndicator (nullptr);
    strip.setTitleSourceColourPane (nullptr);
    strip.getMainSlider().setPeakMeterListener (nullptr);
    strip.getAudienceSlider().setPeakMeterListener (nullptr);
    strip.setScreenMuteType (nullptr);
    strip.setScreenKnob (nullptr);
}

// Releases both sides of the link. The entry is reset even when its index is no longer valid, so a
// stale index cannot later point at a new strip.
void MixerComponent::unbindKnob (int knob)
{
    if (validBinding (knob))
        if (auto* ms = dynamic_cast<MixScreenMixerKnobAppUI*> (boundStrip (knob)))
            unbindStrip (*ms);
    knobBindings[(size_t) knob] = -1;
}

// Relies on the locked strips standing at the front of the list: strip i takes knob i, and the
// first unlocked strip ends the loop.
void MixerComponent::setLockedFaderListenersAndOnScreenIndexes()
{
    if (! isMixScreen())
        return;
    for (int i = 0; i < (int) strips.size() && i < maxLockedStrips; ++i)
    {
        auto* ms = screenStrip (strips[(size_t) i]);
        if (ms == nullptr || ! ms->isLocked())
            break;
        bindStripToKnob (*ms, i);
        knobBindings[(size_t) i] = i;
    }
}

// Binds the knobs to the right of the locked ones for the current page and detaches every unlocked
// strip that is not on it. It recomputes the page figures itself, so it does not depend on
// calculateFaderPageData having run just before.
void MixerComponent::setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage()
{
    if (! isMixScreen())
        return;
    const int count = (int) strips.size();
    const int locked = std::min (getLockedMixerCount(), maxLockedStrips);
    const int perPage = knobsPerPage (locked);
    const int rem = std::max (0, count - locked) % perPage;
    const int pages = std::max (0, count - locked) / perPage + (rem > 0 ? 1 : 0);
    auto bindAt = [this] (int index, int knob) {
        if (auto* ms = screenStrip (strips[(size_t) index]))
            bindStripToKnob (*ms, knob);
        knobBindings[(size_t) knob] = index;
    };
    // Only the strip's listeners are cleared here; the knobBindings entries are reset in the loop
    // below.
    auto unbindAt = [this] (int index) {
        if (auto* ms = screenStrip (strips[(size_t) index]))
            unbindStrip (*ms);
    };

    // All unlocked knobs are released first, so a knob that gets no strip on this page stays at
    // -1. This must precede the binding, as it would otherwise undo it.
    for (int k = locked; k < 4; ++k)
        unbindKnob (k);

    if (currentPage == pages && rem > 0 && count > 4)
    {
        // The last page is always full: it shows the last strips, overlapping the page before it.
        int knob = 3;
        // Runs backwards from the last strip. With ten unlocked strips, page 3 puts strips 9, 8, 7
        // and 6 on knobs 3 to 0, then detaches 5 and 4, which belonged to page 2 only.
        for (int index = count - 1; index >= count - (rem + perPage) && index >= locked; --index)
        {
            if (knob >= locked)
            {
                bindAt (index, knob);
                --knob;
            }
            else
                unbindAt (index);
        }
        // The strips before the last two pages are detached as well, which are 0 to 3 in the case
        // of ten.
        for (int index = locked; index < count - (rem + perPage); ++index)
            unbindAt (index);
    }
    else if (currentPage == pages && rem > 0)
    {
        // With four strips or fewer there is no earlier page to overlap, so each strip takes the
        // knob of its own index.
        for (int index = locked; index < count; ++index)
            bindAt (index, index);
    }
    else
    {
        // With one locked strip and three knobs a page, page 2 starts at 1 + 3 * 1 = 4 and shows
        // strips 4 to 6 on knobs 1 to 3.
        const int start = locked + perPage * (currentPage - 1);
        int knob = locked;
        for (int index = locked; index < count; ++index)
        {
            if (index >= start && index < start + perPage && knob < 4)
                bindAt (index, knob++);
            else
                unbindAt (index);
        }
    }
}

// Needed after the strips, their locks or the renderer change. The page figures come first because
// they may lower currentPage, which the unlocked binding then uses.
void MixerComponent::rebindAll()
{
    if (isMixScreen())
    {
        calculateFaderPageData();
        setLockedFaderListenersAndOnScreenIndexes();
        setUnlockedFaderListenersAndOnScreenFaderIndexesForCurrentFaderPage();
        if (renderer != nullptr)
            renderer->setNumberOfKnobs (std::min ((int) strips.size(), 4));
        return;
    }
    // Other pages have no paging: the first four strips sit on the four knobs in list order, and
    // knobBindings is not used for them here.
    for (int k = 0; k < 4 && k < (int) strips.size(); ++k)
    {
        auto& strip = *strips[(size_t) k];
        strip.getMainSlider().setPeakMeterListener (renderer != nullptr ? renderer->getPeakMeterListenerForKnob (k) : nullptr);
        strip.setScreenKnob (renderer != nullptr ? renderer->getVolumeAndMuteListenerForKnob (k) : nullptr);
        if (strip.getScreenKnob() != nullptr)
            strip.updateScreen();
    }
    if (renderer != nullptr)
        renderer->setNumberOfKnobs (4);
}

//==============================================================================
// Hardware: device, buttons, encoders, LEDs

void MixerComponent::setMixerControlInterface (std::shared_ptr<MixParameterInterface> d, std::shared_ptr<MixerScreenDimmer> givenDimmer)
{
    // The listener built for the old device is dropped before that device is replaced, and a new
    // one is made only if there is a device.
    JUCE_ASSERT_MESSAGE_THREAD
    hardwareListener.reset();
    device = std::move (d);
    if (device != nullptr)
        hardwareListener = std::make_shared<MixerHardwareListenerBroadcaster> (device, hardwareType, this);
    // A dimmer passed in wins, then the present one is kept, and otherwise a new one is made. The
    // pointer is therefore set from here on, which the lines below rely on.
    dimmer = givenDimmer != nullptr ? std::move (givenDimmer) : (dimmer != nullptr ? dimmer : std::make_shared<MixerScreenDimmer>());
    dimmer->setMixParameterInterface (device);
    if (renderer != nullptr)
    {
        renderer->setMixerControlInterface (device, dimmer);
        renderer->setNumberOfKnobs (isMixScreen() ? std::min ((int) strips.size(), 4) : 4);
    }
    if (isMixScreen() && device != nullptr)
    {
        writeLed (MixerScreenDimmer::dimmedAddress, 0);
        const unsigned brightness = dimmer->getLEDbrightness();
        // A dimmed screen gets a quarter of the LED brightness, so 200 becomes 50.
        writeLed (MixerScreenDimmer::ledBrightnessAddress, dimmer->isDimmed() ? brightness >> 2 : brightness);
    }
    // The strips are bound before the LEDs are written, as the LED colours and page arrows are
    // read from the bindings and the page count.
    rebindAll();
    updateButtonLeds();
}

// Does nothing without a device. The dimmer is told of a change only when the value differs from
// the one on the device, so repeating the same state does not count as screen activity.
void MixerComponent::writeLed (unsigned address, juce::uint32 value)
{
    if (device == nullptr)
        return;
    if (device->getParameter (address) != value && dimmer != nullptr)
        dimmer->screenChanged();
    device->setParameter (address, value);
}

void MixerComponent::updateButtonLeds()
{
    for (int k = 0; k < 4; ++k)
        if (auto* ms = dynamic_cast<MixScreenMixerKnobAppUI*> (boundStrip (k)))
        {
            const auto& f = *ms->getFader();
            // The mask drops the alpha byte, so the colour 0xff336699 is sent as 0x336699. A muted
            // strip shows the mute colour instead.
            writeLed (knobLedAddress (k), f.buttonMuteState ? mutedKnobLed : (juce::uint32) (f.faderColourBarColour & 0xffffffu));
        }
    if (mixerData->activeFader == 0)
        writeLed (activeMixLedAddress, personalMixLed);
    else if (mixerData->activeFader == 1)
        writeLed (activeMixLedAddress, audienceMixLed);
    // With a single page both arrows are dark. Otherwise each one is lit only if there is a page
    // in its direction, so page 1 of 3 lights page up alone.
    if (pageCount <= 1)
    {
        writeLed (pageDownLedAddress, 0);
        writeLed (pageUpLedAddress, 0);
    }
    else if (currentPage >= 1 && currentPage <= pageCount)
    {
        writeLed (pageDownLedAddress, currentPage > 1 ? pageLedOn : 0);
        writeLed (pageUpLedAddress, currentPage < pageCount ? pageLedOn : 0);
    }
}

// Receives the full state of the buttons, not single events, so the stored flags are what detect a
// press or release. Bits 0 to 3 are the knobs, 4 to 7 the mute buttons, 8 the mix button, 9 page
// down and 10 page up. Bits beyond the vector count as released.
void MixerComponent::handleButtonStateChange (std::vector<bool>& bits)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto bit = [&bits] (int i) { return i < (int) bits.size() && bits[(size_t) i]; };
    // Outside the Mix Screen the strips are indexed directly by knob below, which needs at least
    // four of them.
    if (! isMixScreen() && strips.size() < 4)
        return;

    // A knob press only starts the hold timer. Whether it is a mute or a long press is settled on
    // release or when the timer expires.
    for (int k = 0; k < 4; ++k)
        if (bit (k) && ! knobPressed[(size_t) k])
        {
            knobPressed[(size_t) k] = true;
            holdTimers[(size_t) k]->startTimer (holdTimeMs);
        }
    for (int k = 0; k < 4; ++k)
        if (! bit (k))
        {
            if (knobPressed[(size_t) k] && ! longPress[(size_t) k])
            {
                // Stopping the timer keeps this short press from also switching the listening
                // device.
                holdTimers[(size_t) k]->stopTimer();
                if (auto* strip = isMixScreen() ? boundStrip (k) : strips[(size_t) k].get())
                    strip->toggleMuteActiveSliderSource (MuteButtonType::KnobPress);
                if (dimmer != nullptr)
                    dimmer->screenChanged();
            }
            // After a long press the release does nothing but clear both flags, since the timer
            // has already acted.
            longPress[(size_t) k] = false;
            knobPressed[(size_t) k] = false;
        }
    if (! isMixScreen())
        return;

    for (int k = 0; k < 4; ++k)
    {
        // Mute buttons act on the press itself. The flag is set even when no strip is bound, so a
        // strip that arrives while the button is still down is not muted by it.
        auto& held = muteButtonHeld[(size_t) k];
        if (bit (4 + k) && ! held)
        {
            if (auto* strip = boundStrip (k))
            {
                strip->toggleMuteActiveSliderSource (MuteButtonType::MuteButton);
                if (dimmer != nullptr)
                    dimmer->screenChanged();
            }
            held = true;
        }
        else if (! bit (4 + k))
            held = false;
    }

    // One press moves one page, however many state reports arrive while the button is down.
    if (bit (9) && ! pageDownHeld)
    {
        pageDownHeld = true;
        if (currentPage != 1)
        {
            --currentPage;
            changePage();
        }
    }
    if (bit (10) && ! pageUpHeld)
    {
        pageUpHeld = true;
        if (currentPage != pageCount)
        {
            ++currentPage;
            changePage();
        }
    }
    if (bit (8) && ! mixButtonHeld)
    {
        mixButtonHeld = true;
        toggleActiveMix();
    }
    // The flags are cleared on release, which arms the buttons for the next press.
    if (! bit (8))
        mixButtonHeld = false;
    if (! bit (9))
        pageDownHeld = false;
    if (! bit (10))
        pageUpHeld = false;
    // Mutes, the page and the active mix may all have changed above, so the LEDs are written once
    // at the end.
    updateButtonLeds();
}

// Marks the press as long before acting, so that the release in handleButtonStateChange does not
// mute the strip too.
void MixerComponent::pressAndHoldTimerExpired (PressAndHoldTimer* timer)
{
    for (size_t k = 0; k < holdTimers.size(); ++k)
        if (holdTimers[k].get() == timer)
        {
            longPress[k] = true;
            listeningPanel->toggleListeningDevice();
        }
}

// The four references are only read. Outside the Mix Screen a turn is ignored while that knob is
// pressed; on the Mix Screen it applies in either case, to the strip bound on the current page.
void MixerComponent::updateFaderValuesFromEncoderDelta (int& d0, int& d1, int& d2, int& d3)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::array<int, 4> deltas { d0, d1, d2, d3 };
    if (! isMixScreen())
    {
        if (strips.size() < 4)
            return;
        for (int k = 0; k < 4; ++k)
            if (! knobPressed[(size_t) k] && deltas[(size_t) k] != 0)
                strips[(size_t) k]->applyDeltaToActiveMixer (deltas[(size_t) k]);
        return;
    }
    for (int k = 0; k < 4; ++k)
        if (deltas[(size_t) k] != 0)
            if (auto* strip = boundStrip (k))
                strip->applyDeltaToActiveMixer (deltas[(size_t) k]);
}

// Here knobs count from 1, while the bindings count from 0, so knob 1 reads binding 0.
void MixerComponent::updateCurrentSourceListOnDevice (int knob)
{
    if (knob < 1 || knob > 4 || strips.size() < 4)
        return;
    if (auto* strip = boundStrip (knob - 1))
        strip->updateScreen();
}

// Stops the page's periodic work before the device screen goes dark. The default-device thread is
// stopped on a worker, so this method does not wait for it to finish.
void MixerComponent::shutDownScreen()
{
    centralTiming->stopThread (threadStopTimeoutMs);
    sourceListTimer->stopTimer();
    stopDefaultDeviceThread();
    if (isMixScreen())
        for (auto& s : strips)
            if (auto* ms = screenStrip (s))
            {
                const auto type = ms->getKnobType();
                if (type == K::Mic || type == K::ListeningDevice || type == K::Hardware || type == K::Hardware2)
                    ms->stopTimer();
            }
    if (device != nullptr)
        device->shutDownScreen();
}

// Counterpart of shutDownScreen. If the default-device thread is still stopping from an earlier
// shutdown, its start is postponed until that has finished.
void MixerComponent::startUpScreen()
{
    centralTiming->startThread();
    sourceListTimer->restartTimer();
    startDefaultDeviceTimerIfNecessary();
    if (isMixScreen())
    {
        for (auto& s : strips)
            if (auto* ms = screenStrip (s))
            {
                const auto type = ms->getKnobType();
                if (type == K::Mic || type == K::Hardware || type == K::Hardware2)
                {
                    ms->startTimer (MixScreenMixerKnobAppUI::capturePollMs);
                    ms->getSourceList().rerouteRoutedHardware();
                }
            }
    }
    listeningPanel->rerouteActivePLDDeviceWhenAvailable();
    if (! isMixScreen())
        for (auto& s : strips)
            if (auto* mix = dynamic_cast<MixMixerKnobAppUI*> (s.get()))
                mix->refreshAssignedSourceMeters();
}

// The argument is the wanted mute state, not a toggle. Only the first Mic strip is considered, and
// the mute button's mode is checked before the knob's. True means that a Mic strip was found, even
// if neither mode mutes to all.
bool MixerComponent::studioEncoderQuickPress (bool pressed)
{
    if (mixingDeviceType != HardwareType::Studio)
        return false;
    for (auto& s : strips)
        if (auto* ms = screenStrip (s); ms != nullptr && ms->getKnobType() == K::Mic)
        {
            const auto& f = *ms->getFader();
            if (f.muteMode == MuteModes::MuteToAll)
            {
                ms->muteStateChanged (pressed, MuteButtonType::MuteButton);
                ms->getButtonMuteButton().setMuted (pressed);
            }
            else if (f.knobMuteMode == MuteModes::MuteToAll)
            {
                ms->muteStateChanged (pressed, MuteButtonType::KnobPress);
                ms->getKnobMuteButton().setMuted (pressed);
            }
            return true;
        }
    return false;
}

