/*
 * Runs a device's foldable entry: a device icon with a column of page buttons below it. Derived
 * constructors build the icon first and then the page buttons, whose order sets both their
 * position and the default page. A click on the icon folds or unfolds the entry and may trigger a
 * page button; the page button's click then comes back through buttonClicked(), which records the
 * page id and tells the listener. While the mixing page is shown, unfolding starts a timer
 * instead, which folds the entry once the pointer has left the bar.
 */
#include "shell/HardwareControlBase.h"

#include "shell/PointerPosition.h"

using olvex::ShellGlyph;

namespace
{
const juce::String bluetoothNotice ("Headset in Bluetooth mode. Please switch headset to wireless mode.");
const juce::String notConnectedNotice ("Headset Not Connected");
} // namespace

// Creates no buttons, so a derived constructor must call buildDeviceButton() before anything lays
// out, renames or toggles the entry, as those use the icon without a null check. The listener may
// be null; otherwise it is not owned and must outlive the entry.
HardwareControlBase::HardwareControlBase (HardwareType type, const juce::String& serial, const juce::String& displayName,
                                          Listener* l)
    : serialNumber (serial), hwDisplayName (displayName), hardwareType (type), listener (l)
{
}

HardwareControlBase::~HardwareControlBase() = default;

void HardwareControlBase::buildDeviceButton (const juce::String& name, ShellGlyph glyph, bool disconnectedStyle,
                                             bool deviceIconOn)
{
    auto image = olvex::createShellGlyph (glyph);
    deviceButton = std::make_unique<HardwareIconButton> (name, image, image, image, true, disconnectedStyle);
    addAndMakeVisible (*deviceButton);
    // The name doubles as the fallback, so a name with no translation is shown unchanged.
    deviceButton->setTooltip (juce::translate (hwDisplayName, hwDisplayName));
    deviceButton->addListener (this);
    if (deviceIconOn)
        deviceButton->setToggleState (true, juce::dontSendNotification);
    // The width is read at each hit test, so the clickable disc follows later resizing of the
    // entry.
    deviceButton->setHitTestFunction ([this] (int x, int y) { return HardwareIconButton::isInOwnerDisc (getWidth(), x, y); });
}

HardwareIconButton& HardwareControlBase::addPageButton (const juce::String& pageId, const juce::String& tooltip,
                                                        ShellGlyph glyph, ShellGlyph activeGlyph, bool disconnectedStyle)
{
    auto active = olvex::createShellGlyph (activeGlyph);
    auto plain = olvex::createShellGlyph (glyph);
    auto button = std::make_shared<HardwareIconButton> (pageId, active, plain, plain, false, disconnectedStyle);
    // Added hidden: page buttons become visible only when the entry unfolds.
    addChildComponent (*button);
    button->setTooltip (tooltip);
    button->addListener (this);
    // The test captures the entry, so code that keeps a shared pointer from getPageButtons() must
    // not use the button after the entry is gone.
    button->setHitTestFunction ([this] (int x, int y) { return HardwareIconButton::isInOwnerDisc (getWidth(), x, y); });
    pageButtons.push_back (button);
    return *button;
}

HardwareIconButton& HardwareControlBase::addPageButton (const juce::String& pageId, const juce::String& tooltip,
                                                        ShellGlyph glyph, bool disconnectedStyle)
{
    return addPageButton (pageId, tooltip, glyph, glyph, disconnectedStyle);
}

void HardwareControlBase::setHWDisplayName (const juce::String& name)
{
    hwDisplayName = name;
    deviceButton->setTooltip (juce::translate (name, name));
}

int HardwareControlBase::getNumVisiblePageButtons() const
{
    int n = 0;
    for (auto& b : pageButtons)
        n += b->isVisible() ? 1 : 0;
    return n;
}

// Returns the first match, so page ids must be unique within an entry.
HardwareIconButton* HardwareControlBase::findPageButton (const juce::String& pageId) const
{
    for (auto& b : pageButtons)
        if (b->getName() == pageId)
            return b.get();
    return nullptr;
}

// Leaves selectedPageId alone, so unfolding the entry later still returns to the last chosen page.
void HardwareControlBase::togglePageButtonsOff()
{
    for (auto& b : pageButtons)
        b->setToggleState (false, juce::dontSendNotification);
}

void HardwareControlBase::paint (juce::Graphics& g)
{
    if (! showingControls)
        return;

    // All sizes are in fifths of the width. At a width of 100 the capsule is 80 wide with a corner
    // radius of 40, which makes its ends half circles.
    const auto a = (float) getWidth() / 5.0f;
    g.fillAll (juce::Colour (0xff0e0e11));
    g.setColour (juce::Colour (0xff272629));
    // A capsule behind the icon and its page buttons.
    g.fillRoundedRectangle (0.5f * a, 0.0f, 4.0f * a, (float) getHeight() - 0.25f * a, 2.0f * a);
}

void HardwareControlBase::resized()
{
    const auto a = (float) getWidth() / 5.0f;
    deviceButton->setBounds ((int) (0.5f * a), 0, (int) (4.0f * a), (int) (4.0f * a));

    if (! showingControls)
        return;

    // k is the top of the next button in units of a. At a width of 100 the icon covers 0 to 80,
    // the first visible page button starts at 90 and the next at 170, each 70 high; a hidden
    // button takes no slot.
    auto k = 4.5f;
    for (auto& b : pageButtons)
    {
        if (! b->isVisible())
            continue;
        b->setBounds ((int) (0.75f * a), (int) (k * a), (int) (3.5f * a), (int) (3.5f * a));
        k += 4.0f;
    }
}

// The icon's branch flips the fold state and returns; any other button is treated as a page
// choice. The listener hears of an icon click after the page buttons have changed visibility, so
// it can measure the entry in its new state.
void HardwareControlBase::buttonClicked (juce::Button* b)
{
    if (b == deviceButton.get())
    {
        // Read before the listener is called, because the listener is free to change the icon's
        // state through this entry.
        const bool iconWasOn = deviceButton->getToggleState();
        showingControls = ! showingControls;
        for (auto& p : pageButtons)
            p->setVisible (showingControls);

        if (listener != nullptr)
            listener->HardwareButtonPressed (this);

        if (showingControls)
        {
            if (listener != nullptr && listener->isMixerPageActive())
            {
                // Over the mixing page the pages only fold out for a look; no page is chosen.
                mouseAwaySince = 0;
                // Each tick checks whether to go on: the watch ends by itself when the entry is
                // folded or its icon becomes selected, and a page choice stops it directly.
                startTimer (foldOutWatchMs);
            }
            else if (! pageButtons.empty())
            {
                // Reopens the last chosen page; if none was chosen, or the id names no button
                // here, the first page button added is used.
                auto* target = findPageButton (selectedPageId);
                if (target == nullptr)
                    target = pageButtons.front().get();
                // triggerClick() is asynchronous, so the page request reaches buttonClicked() only
                // after this call has finished and the entry is laid out.
                target->triggerClick();
                target->repaint();
            }
        }
        else if (iconWasOn)
        {
            // Folding the selected device keeps it selected.
            deviceButton->setToggleState (true, juce::dontSendNotification);
            deviceButton->setMarkedActive (false);
        }
        else
        {
            // The page buttons are already hidden here; what this adds is stopping the fold-out
            // watch and clearing the icon's state.
            toggleThisControlOff();
        }

        resized();
        return;
    }

    // Makes the page buttons exclusive by hand: the clicked one goes on and the rest go off,
    // without notifications that would re-enter this method.
    for (auto& p : pageButtons)
        p->setToggleState (p.get() == b, juce::dontSendNotification);
    // Only a button from this entry's own list yields a page id; for any other the id is empty,
    // and the listener still gets the call.
    selectedPageId = findPageButton (b->getName()) == b ? b->getName() : juce::String();
    stopTimer();

    if (listener != nullptr)
        listener->HardwareControlButtonPressed (this, selectedPageId);
}

// Ticks every 150 ms. If the pointer is first seen away at 1000 ms, that time is stored; ticks at
// 1150, 1300 and 1450 are too early, and the one at 1600 reaches the 600 ms limit and folds the
// entry. A return to the bar in between resets the count.
void HardwareControlBase::timerCallback()
{
    if (! showingControls || deviceButton->getToggleState())
    {
        stopTimer();
        return;
    }

    // The whole bar counts, not just this entry, so moving to a neighbouring entry does not fold
    // this one. Without a parent the pointer counts as away.
    if (auto* parent = getParentComponent())
    {
        const auto pointer = parent->getLocalPoint (nullptr, olvex::PointerPosition::get().getScreenPosition()).roundToInt();
        if (parent->getLocalBounds().contains (pointer))
        {
            mouseAwaySince = 0;
            return;
        }
    }

    const auto now = olvex::Clock::get().millisecondCounter();
    // Zero means the pointer has not been seen away since the last reset, so the first such tick
    // only records the time.
    if (mouseAwaySince == 0)
    {
        mouseAwaySince = now;
        return;
    }
    if (now - mouseAwaySince < foldBackAfterMs)
        return;

    stopTimer();
    deviceButton->setToggleState (false, juce::dontSendNotification);
    deviceButton->setMarkedActive (false);
    showingControls = false;
    for (auto& p : pageButtons)
        p->setVisible (false);
    // Folding here happens without a click and without telling the listener, so the parent is
    // asked directly to lay out its entries again.
    if (auto* parent = getParentComponent())
        parent->resized();
}

// Does not call HardwareButtonPressed(). A matching page is announced later through its
// asynchronous click; with an id that matches nothing the entry just unfolds and the stored page
// id stays as it was.
void HardwareControlBase::toggleThisControlOn (const juce::String& pageId)
{
    stopTimer();
    showingControls = true;
    deviceButton->setToggleState (true, juce::dontSendNotification);
    deviceButton->setMarkedActive (false);
    deviceButton->repaint();

    for (auto& p : pageButtons)
    {
        p->setVisible (true);
        if (p->getName() == pageId)
        {
            p->triggerClick();
            p->repaint();
        }
    }
    resized();
}

// Keeps selectedPageId and the page buttons' toggle states, so a later icon click can go back to
// the same page.
void HardwareControlBase::toggleThisControlOff()
{
    stopTimer();
    deviceButton->setToggleState (false, juce::dontSendNotification);
    deviceButton->setMarkedActive (false);
    showingControls = false;
    for (auto& p : pageButtons)
        p->setVisible (false);
}

//==============================================================================
MicFamilyControls::MicFamilyControls (HardwareType type, const juce::String& serial, const juce::String& name,
                                      Listener* l, PageIds ids)
    : HardwareControlBase (type, serial, name, l), pageIds (std::move (ids))
{
}

// The builders of this family read pageIds, which the base constructor has filled before a derived
// constructor calls them.
void MicFamilyControls::buildMicAudioButton()
{
    addPageButton (pageIds.audio, juce::translate ("Mic Chain"), ShellGlyph::micChain, ShellGlyph::micChainActive);
}
void MicFamilyControls::buildMicHeadphoneButton()
{
    addPageButton (pageIds.headphones, juce::translate ("Headphones"), ShellGlyph::headphones);
}
void MicFamilyControls::BuildLightingButton() { addPageButton (pageIds.lighting, juce::translate ("Lighting"), ShellGlyph::lighting); }
void MicFamilyControls::BuildSettingsButton() { addPageButton (pageIds.settings, juce::translate ("Settings"), ShellGlyph::settings); }

MicrophoneControls::MicrophoneControls (const juce::String& serial, const juce::String& name, Listener* l)
    : MicFamilyControls (HardwareType::Mic, serial, name, l, { "micAudioComponent", "micHeadphones", "lighting", "mic settings" })
{
    // The icon comes first, then the pages from top to bottom. Audio is added first, so it is the
    // page opened when the entry unfolds with no page chosen yet.
    buildMicrophoneButton();
    buildMicAudioButton();
    buildMicHeadphoneButton();
    BuildLightingButton();
    BuildSettingsButton();
}

void MicrophoneControls::buildMicrophoneButton() { buildDeviceButton ("microphone", ShellGlyph::mic, false, true); }

MicStudioControls::MicStudioControls (const juce::String& serial, const juce::String& name, Listener* l)
    : MicFamilyControls (HardwareType::Studio, serial, name, l,
                         { "StudioAudioComponent", "studioHeadphones", "StudioLighting", "StudioSettings" })
{
    buildMicStudioButton();
    buildMicAudioButton();
    buildMicHeadphoneButton();
    BuildLightingButton();
    BuildSettingsButton();
}

void MicStudioControls::buildMicStudioButton() { buildDeviceButton ("Studio", ShellGlyph::studio, false, true); }

//==============================================================================
MixFamilyControls::MixFamilyControls (HardwareType type, const juce::String& serial, const juce::String& name,
                                      Listener* l, Names n)
    : HardwareControlBase (type, serial, name, l), names (std::move (n))
{
}

void MixFamilyControls::buildMixerButton() { buildDeviceButton (names.deviceButton, names.deviceGlyph, false, true); }
void MixFamilyControls::buildMixerThemesAndLightingButton()
{
    addPageButton ("mixerThemesLighting", juce::translate ("Mixer Themes And Lighting"), ShellGlyph::themes);
}
void MixFamilyControls::buildMixerSettingsButton()
{
    addPageButton (names.settingsPage, juce::translate (" Settings"), ShellGlyph::settings);
}

// The assignments page is added first and so serves as the default.
MixMixControls::MixMixControls (const juce::String& serial, const juce::String& name, Listener* l)
    : MixFamilyControls (HardwareType::Mix, serial, name, l, { "mixmixer", ShellGlyph::mix, "OLVEXMixsettings" })
{
    buildMixerButton();
    buildMixerAssignmentsButton();
    buildMixerThemesAndLightingButton();
    buildMixerSettingsButton();
}

void MixMixControls::buildMixerAssignmentsButton()
{
    addPageButton ("mixerAssignments", juce::translate ("OLVEX Mix assignments"), ShellGlyph::fader, ShellGlyph::faderActive);
}

MixScreenMixControls::MixScreenMixControls (const juce::String& serial, const juce::String& name, Listener* l)
    : MixFamilyControls (HardwareType::MixScreen, serial, name, l,
                         { "mixScreenmixer", ShellGlyph::mixScreen, "OLVEXMixScreensettings" })
{
    // With no assignments page, themes and lighting comes first and becomes the default.
    buildMixerButton();
    buildMixerThemesAndLightingButton();
    buildMixerSettingsButton();
}

//==============================================================================
HeadsetFamilyControls::HeadsetFamilyControls (HardwareType type, const juce::String& serial, const juce::String& name,
                                              Listener* l, Headset h)
    : HardwareControlBase (type, serial, name, l), headset (h)
{
    buildHeadsetButton();
    buildHeadsetAudioButton();
    buildHeadsetHeadphoneButton();
    BuildSettingsButton();
}

// Without a linked headset the icon starts deselected, and the notice replaces the device name as
// its tooltip.
void HeadsetFamilyControls::buildHeadsetButton()
{
    const bool present = headset == Headset::present;
    buildDeviceButton ("headset", ShellGlyph::headset, ! present, present);
    if (present)
        return;
    getDeviceButton().setTooltip (notConnectedNotice);
    getDeviceButton().setDisconnectedTint (true);
    getDeviceButton().setBadge (HardwareIconBadge::notLinked);
}

// The page id depends on the link state, so looking up the linked id on an unlinked entry finds
// nothing.
void HeadsetFamilyControls::buildHeadsetAudioButton()
{
    if (headset == Headset::present)
        addPageButton ("headsetAudioComponent", juce::translate ("Headset Mic Chain"), ShellGlyph::headsetMic);
    else
        addPageButton ("Headset Mic (Disconnected)", juce::translate (notConnectedNotice), ShellGlyph::headsetMic, true);
}

void HeadsetFamilyControls::buildHeadsetHeadphoneButton()
{
    if (headset == Headset::present)
        addPageButton ("headsetHeadphones", juce::translate ("Headset Headphones"), ShellGlyph::headphones);
    else
        addPageButton ("Headset Headphones (disconnected)", juce::translate (notConnectedNotice), ShellGlyph::headphones, true);
}

void HeadsetFamilyControls::BuildSettingsButton()
{
    // The id is the same in both states and must equal DisconnectedDongleControl::settingsPageId,
    // which is compared with it to let this button through.
    addPageButton ("headset settings", juce::translate ("Settings"), ShellGlyph::settings, headset == Headset::notLinked);
}

HeadsetControls::HeadsetControls (const juce::String& serial, const juce::String& name, Listener* l)
    : HeadsetFamilyControls (HardwareType::Headset, serial, name, l, Headset::present)
{
}

//==============================================================================
DisconnectedDongleControl::DisconnectedDongleControl (const juce::String& serial, const juce::String& name, Listener* l)
    : HeadsetFamilyControls (HardwareType::Dongle, serial, name, l, Headset::notLinked)
{
}

DisconnectedDongleControl::~DisconnectedDongleControl() = default;

// Clicks on the other page buttons end here: no page is stored and the listener is not told. This
// includes the click the base class triggers on the first page button when the entry unfolds with
// no page chosen.
void DisconnectedDongleControl::buttonClicked (juce::Button* b)
{
    if (b == &getDeviceButton() || b->getName() == settingsPageId)
        HardwareControlBase::buttonClicked (b);
}

void DisconnectedDongleControl::setNoticeTooltips (const juce::String& text)
{
    getDeviceButton().setTooltip (text);
    // The settings button keeps its own tooltip because it still works without a headset.
    for (auto& b : getPageButtons())
        if (b->getName() != settingsPageId)
            b->setTooltip (text);
}

// Repeating the current mode changes nothing and does not restart the delay. Each real change
// takes a new generation number: on gives 1, off gives 2 and schedules a call carrying 2, and on
// again within 4 s gives 3, so the pending call sees the mismatch and leaves the Bluetooth badge
// in place.
void DisconnectedDongleControl::setBluetoothMode (bool on)
{
    if (on == bluetoothMode)
        return;
    bluetoothMode = on;
    const auto generation = ++modeGeneration;

    if (on)
    {
        getDeviceButton().setDisconnectedTint (true);
        getDeviceButton().setBadge (HardwareIconBadge::bluetooth);
        setNoticeTooltips (bluetoothNotice);
        return;
    }

    // The headset may only be passing through on its way to another mode: wait before showing
    // it unlinked again. The handle cancels the call when the entry goes first.
    pendingModeLeave = olvex::Clock::get().callAfter (bluetoothModeLeaveDelayMs, [this, generation]
    {
        if (modeGeneration != generation || bluetoothMode)
            return;
        getDeviceButton().setBadge (HardwareIconBadge::notLinked);
        setNoticeTooltips (notConnectedNotice);
    });
}
