// The main component's page switching and the memory of the last selection.

#include "shell/MainComponent.h"

#include "common/SettingsFile.h"
#include "ui/CustomLookAndFeel.h"
#include "diagnostics/OlvexLog.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "shell/ProfileDrawerTab.h"
#include "shell/SystemSettingsContainerComponent.h"
#include "shell/WelcomeLandingComponent.h"
#include "shell/olvex_SidePanel.h"

namespace
{
// Switches the main window between its device pages, the mixer pages, the settings page and the
// welcome page, and stores the last selection. A request from the button bar hides the other page
// families, shows the wanted page with the device's serial, then re-evaluates the welcome page
// and, once start-up is complete, saves the selection. The welcome page is derived from the
// visibility flags of the others, so it has to be updated after they have changed. Containers and
// pages that were not built are null, and page lookups then fall through to the next candidate.
bool isOn (juce::Button& button) { return button.getToggleState(); }
} // namespace

// ---- Families -------------------------------------------------------------------------------------

void MainComponent::hideFamily (Family family)
{
    // Pages that were not built are null pointers, so each hide goes through this check.
    const auto hide = [] (juce::Component* page) {
        if (page != nullptr)
            page->setVisible (false);
    };
    switch (family)
    {
        case Family::mix:
            for (auto& page : mixPages)
                hide (page.get());
            break;
        case Family::mic:
            hide (micContainer.get());
            hide (headphonePages.micHeadphones.get());
            for (auto& page : micPages)
                hide (page.get());
            break;
        case Family::studio:
            hide (studioContainer.get());
            hide (headphonePages.studioHeadphones.get());
            for (auto& page : studioPages)
                hide (page.get());
            break;
        case Family::headset:
            hide (headphonePages.headset.get());
            hide (headphonePages.headsetHeadphones.get());
            // The label shown for a dongle without a headset counts as part of the headset family,
            // so leaving that family clears it too.
            hide (dongleWithoutHeadsetLabel.get());
            for (auto& page : headsetPages)
                hide (page.get());
            break;
    }
}

void MainComponent::hideFamilies (std::initializer_list<Family> families)
{
    for (auto family : families)
        hideFamily (family);
}

// Shows the page whose name equals the id exactly and hides the others. An id that matches no page
// therefore leaves the whole list hidden. Only the matching page receives the serial, so hidden
// pages keep the one they had.
void MainComponent::showPageOf (std::vector<std::shared_ptr<MicComponentBase>>& pages, const juce::String& pageId,
                                const juce::String& serial)
{
    for (auto& page : pages)
    {
        if (page == nullptr)
            continue;
        if (page->getName() == pageId)
        {
            page->setVisible (true);
            page->setActiveDeviceSerialNumber (serial);
            // Calls the page's focus handler directly, as if it had been clicked. This does not
            // move the keyboard focus itself.
            page->focusGained (juce::Component::focusChangedByMouseClick);
        }
        else
        {
            page->setVisible (false);
        }
    }
}

// The Mix counterpart of the overload above: the same exact name match, but without the focus
// call.
void MainComponent::showPageOf (std::vector<std::shared_ptr<MIXComponentBase>>& pages, const juce::String& pageId, juce::String serial)
{
    for (auto& page : pages)
    {
        if (page == nullptr)
            continue;
        page->setVisible (page->getName() == pageId);
        // isVisible() reads the component's own flag, just set from the name match, so this picks
        // the matching page even while a parent is hidden.
        if (page->isVisible())
            page->setActiveDeviceSerialNumber (serial);
    }
}

// Leaves the welcome page out of the count, since updateWelcomePage() uses the answer to decide
// about that very page; counting it would make it hide itself on the next update.
bool MainComponent::anyPageShown() const
{
    for (auto* child : pageHolder.getChildren())
        if (child->isVisible() && child != welcomeLanding.get())
            return true;
    return dongleWithoutHeadsetLabel->isVisible();
}

void MainComponent::updateWelcomePage()
{
    // Without a registry the count is 0, which is treated like having no device connected.
    // Example: one device and a visible page hides the welcome page; one device and no visible
    // page shows it; open settings hide it in both cases.
    const auto count = deviceConnectionManagement != nullptr ? deviceConnectionManagement->getConnectedDeviceCount() : 0;
    // Besides with no device, the welcome page stands in for a page whose subsystem is not built.
    welcomeLanding->setVisible ((count == 0 || ! anyPageShown()) && ! systemSettingsContainer->isVisible());
    repaint();
}

// ---- The bar's requests -----------------------------------------------------------------------------

void MainComponent::HardwareControlButtonPressed (const juce::String& pageId, const juce::String& serial, HardwareType type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    switch (type)
    {
        case HardwareType::Mic:
            MicControlSelectionMade (pageId, serial);
            break;
        case HardwareType::Mix:
        case HardwareType::MixScreen:
            // The mix family is not in this list because showPageOf() sets the visibility of every
            // mix page itself.
            hideFamilies ({ Family::mic, Family::studio, Family::headset });
            showPageOf (mixPages, pageId, serial);
            break;
        case HardwareType::Studio:
            hideFamilies ({ Family::mix, Family::mic, Family::headset });
            // An empty id means no page is chosen, so the whole family goes. Otherwise the id is
            // offered to the audio and lighting container, then to the headphone container, and
            // only when both decline to the plain pages.
            if (pageId.isEmpty())
                hideFamily (Family::studio);
            else if (! showDevicePage (studioContainer.get(), MicDevicePageContainer::studioPageIds, pageId, serial)
                     && ! showHeadphonePage (headphonePages.studioHeadphones.get(), pageId, serial))
            {
                // Neither container took the id, and showPageOf() touches only the plain pages, so
                // a container left visible from the previous selection has to be hidden here.
                if (studioContainer != nullptr)
                    studioContainer->setVisible (false);
                if (auto* headphones = headphonePages.studioHeadphones.get())
                    headphones->setVisible (false);
                showPageOf (studioPages, pageId, serial);
            }
            break;
        case HardwareType::Headset:
            hideFamilies ({ Family::mix, Family::mic, Family::studio });
            // The headset family is not hidden above, so the dongle label must be cleared
            // separately before a headset page shows.
            dongleWithoutHeadsetLabel->setVisible (false);
            if (pageId.isEmpty())
            {
                hideFamily (Family::headset);
            }
            else if (! showHeadsetPage (pageId, serial))
            {
                // As for the Studio: the plain pages take over, so both headset containers have to
                // give way.
                for (auto* page : std::initializer_list<juce::Component*> { headphonePages.headset.get(), headphonePages.headsetHeadphones.get() })
                    if (page != nullptr)
                        page->setVisible (false);
                showPageOf (headsetPages, pageId, serial);
            }
            if (pageId == "headset settings" && deviceSettings.headset != nullptr)
                deviceSettings.headset->setVisible (true);
            break;
        case HardwareType::Dongle:
            hideFamilies ({ Family::mic, Family::studio, Family::headset });
            systemSettingsContainer->setVisible (false);
            // Hiding the headset family above also cleared the label, so it is switched on again
            // here, for every id except that of the settings page.
            if (pageId != "headset settings")
                dongleWithoutHeadsetLabel->setVisible (true);
            else if (deviceSettings.headset != nullptr)
                deviceSettings.headset->setVisible (true);
            break;
        case HardwareType::None:
            break;
    }
    updateWelcomePage();
    // Selections made while starting up are not saved, so they cannot overwrite the stored last
    // selection.
    if (startUpComplete)
        saveCurrentDeviceAndPage();
}

// Tries the same chain as the Studio case: device container, headphone container, plain pages. It
// neither updates the welcome page nor saves; HardwareControlButtonPressed() does both after it
// returns.
void MainComponent::MicControlSelectionMade (juce::String pageId, juce::String serial)
{
    hideFamilies ({ Family::mix, Family::studio, Family::headset });
    if (pageId.isEmpty())
        hideFamily (Family::mic);
    else if (! showDevicePage (micContainer.get(), MicDevicePageContainer::micPageIds, pageId, serial)
             && ! showHeadphonePage (headphonePages.micHeadphones.get(), pageId, serial))
    {
        if (micContainer != nullptr)
            micContainer->setVisible (false);
        if (auto* headphones = headphonePages.micHeadphones.get())
            headphones->setVisible (false);
        showPageOf (micPages, pageId, serial);
    }
}

// Returns false, with nothing changed, when the container is null or the id is neither its audio
// nor its lighting page; the caller then tries the next candidate. On true, the container is the
// only one of its family's pages and containers handled here that remains visible.
bool MainComponent::showDevicePage (MicDevicePageContainer* container, MicDevicePageContainer::PageIds ids, const juce::String& pageId,
                                    const juce::String& serial)
{
    const auto audio = pageId == ids.audio;
    if (container == nullptr || ! (audio || pageId == ids.lighting))
        return false;
    if (audio)
        container->showAudioPage (serial);
    else
        container->showLightingPage (serial);
    // The container's identity tells the family. It is not null at this point, so a Studio
    // container never compares equal to a missing Mic container.
    const auto mic = container == micContainer.get();
    for (auto& page : mic ? micPages : studioPages)
        if (page != nullptr)
            page->setVisible (false);
    if (auto* headphones = mic ? headphonePages.micHeadphones.get() : headphonePages.studioHeadphones.get())
        headphones->setVisible (false);
    container->setVisible (true);
    return true;
}

// The mirror image of showDevicePage(): once the container accepts the id, the plain pages and the
// audio and lighting container of the same family are hidden, so that two pages do not overlap.
bool MainComponent::showHeadphonePage (MicHeadphonePageContainer* container, const juce::String& pageId, const juce::String& serial)
{
    // The container knows its own id; the page shows also without its device.
    if (container == nullptr || ! container->makeMicComponentVisible (pageId, serial))
        return false;
    const auto mic = container == headphonePages.micHeadphones.get();
    for (auto& page : mic ? micPages : studioPages)
        if (page != nullptr)
            page->setVisible (false);
    if (auto* audio = mic ? micContainer.get() : studioContainer.get())
        audio->setVisible (false);
    container->setVisible (true);
    return true;
}

// Returns false when the id belongs to neither container, when the matching one is null, or when
// it declines the serial. No page is hidden in those cases; the caller does that before falling
// back to the plain headset pages.
bool MainComponent::showHeadsetPage (const juce::String& pageId, const juce::String& serial)
{
    auto* audio = headphonePages.headset.get();
    auto* headphones = headphonePages.headsetHeadphones.get();
    juce::Component* shown = nullptr;
    if (pageId == HeadsetPageContainer::pageId && audio != nullptr && audio->makeHeadsetAudioComponentVisible (serial))
        shown = audio;
    else if (pageId == HeadsetHeadphonePageContainer::pageId && headphones != nullptr && headphones->makeHeadsetComponentVisible (serial))
        shown = headphones;
    if (shown == nullptr)
        return false;
    for (auto& page : headsetPages)
        if (page != nullptr)
            page->setVisible (false);
    // Shows the accepted container and hides its sibling in one pass.
    for (auto* page : std::initializer_list<juce::Component*> { audio, headphones })
        if (page != nullptr)
            page->setVisible (page == shown);
    return true;
}

// Everything is hidden first, the settings page included, and then the requested page is opened.
// An id that matches neither button leaves all of it hidden, which brings up the welcome page.
void MainComponent::standAloneControlButtonPressed (const juce::String& controlId, bool fromClick)
{
    JUCE_ASSERT_MESSAGE_THREAD
    hideFamilies ({ Family::mix, Family::mic, Family::studio, Family::headset });
    systemSettingsContainer->setVisible (false);
    if (controlId == StandAloneMixerButton::buttonName)
    {
        standAloneMixerButtonPressed (fromClick);
    }
    else if (controlId == StandAloneSettingsButton::buttonName)
    {
        systemSettingsContainer->setVisible (true); // shows the stored settings again
        resized();
    }
    updateWelcomePage();
    if (startUpComplete)
        saveCurrentDeviceAndPage();
}

void MainComponent::standAloneMixerButtonPressed (bool fromClick)
{
    // A connected Mix Screen mixes on the mixing page, whatever clocks the mixer; else the mixer
    // page of the clock source's kind shows. A Mix alone has no mixer page: the bar opens the
    // first page that is not a mixer's. With nothing mixing after the first check, a click offers
    // to enable mixing.
    const auto source = mixing.clockSource != nullptr ? mixing.clockSource->getActiveMixerClockSourceDevice() : IMixerClockSourceControl::ClockSourceDevice {};
    const bool mixScreen = mixing.clockSource != nullptr && mixing.clockSource->isMixScreenPresent();
    if (mixerContainer != nullptr && source.type != HardwareType::None && source.type != HardwareType::Mix && mixScreen)
    {
        hideFamilies ({ Family::mic, Family::studio, Family::headset });
        // A Mic as clock source passes an empty serial to the mixing page; other kinds pass the
        // serial of the clock source.
        showPageOf (mixPages, mixerContainer->getName(), source.type == HardwareType::Mic ? juce::String() : source.serialNumber);
        updateWelcomePage();
        resized();
        return;
    }
    // With a Mix Screen present no host is used, even if the branch above was not taken; the flow
    // then ends at the bar's first page that is not a mixer's.
    auto* host = mixScreen ? nullptr : hostFor (source.type);
    if (host != nullptr)
    {
        // One page at a time: a host that stopped mixing, shown when its kind mixed, would stay over
        // this one (and take its clicks) after the clock source moved while the Mixer page was up.
        for (auto* other : { micMixerContainer.get(), studioMixerContainer.get(), headsetMixerContainer.get() })
            if (other != nullptr && other != host)
                other->setVisible (false);
        if (mixerContainer != nullptr)
            mixerContainer->setVisible (false);
        // A dongle's own serial is not what the host is given: it is first translated to that of
        // its headset.
        host->setActiveDeviceSerialNumber (source.type == HardwareType::Dongle ? headsetOfDongle (source.serialNumber) : source.serialNumber);
        host->setVisible (true);
        // setVisible() notifies only when the flag changes, so a host that was already visible
        // would not hear of a new serial's showing without this direct call.
        host->visibilityChanged();
    }
    else if (source.type == HardwareType::None && fromClick && mixing.management != nullptr && mixing.management->isMixingFirstHardwareCheckDone()
             && ! mixScreen)
        showEnableMixingDialog();
    else
        mainButtonBar->openFirstAvailableNonMixerControl();
    resized();
}

// Opens an ordinary page behind the dialog first, then builds a new window and content each time.
void MainComponent::showEnableMixingDialog()
{
    mainButtonBar->openFirstAvailableNonMixerControl();
    // The window only points at its content, so the old window must go before the next line
    // destroys the old content.
    enableMixingDialogWindow.reset();
    enableMixingDialogContent = parts.createEnableMixerDialog (lookAndFeel.get(), *this);
    enableMixingDialogContent->setLookAndFeel (lookAndFeel.get());
    auto window = std::make_unique<OLVEXDocumentWindow> ("OLVEX Mixing Suite", juce::Colour (0xff272629), juce::DocumentWindow::closeButton);
    window->setResizable (false, false);
    window->setOpaque (true);
    window->setContentNonOwned (enableMixingDialogContent.get(), false);
    // The window's callback may run after the main component is gone; the weak reference is null
    // then and the callback does nothing.
    juce::WeakReference<MainComponent> self (this);
    window->onCloseCallback = [self] {
        if (self != nullptr)
            self->mainButtonBar->openFirstAvailableControl();
    };
    // The height is a fifth of the main component's, but at least 175, and the width three times
    // that. A height of 1000 gives 600 by 200; a height of 700 would give 140 and is raised to 525
    // by 175.
    const int h = std::max (175, getHeight() / 5);
    window->setSize (3 * h, h);
    const auto screen = getScreenBounds();
    // Centres the window over the main component. With the component at x = 100 and 1200 wide, a
    // 600 wide window starts at 100 + (1200 - 600) / 2 = 400.
    window->setTopLeftPosition (screen.getX() + (screen.getWidth() - 3 * h) / 2, screen.getY() + (screen.getHeight() - h) / 2);
    // The body fills the whole window, as laid out for it.
    enableMixingDialogContent->setBounds (0, 0, window->getWidth(), window->getHeight());
    window->setVisible (true);
    window->addToDesktop (window->getDesktopWindowStyleFlags() | juce::ComponentPeer::windowHasDropShadow);
    enableMixingDialogWindow = std::move (window);
}

// The dialog is only taken off the desktop; the window and its content still exist when this
// returns. Mixing is enabled before the mixer is opened because standAloneMixerButtonPressed()
// reads the clock source afresh.
void MainComponent::enableMicOrStudioMixing()
{
    if (enableMixingDialogWindow != nullptr)
        enableMixingDialogWindow->removeFromDesktop();
    if (mixing.mixerState != nullptr)
        mixing.mixerState->enableMixingForMicOrStudioOrDongleOrHeadset();
    // Passing true treats this as a click, so the dialog is offered again if there is still no
    // clock source and the other conditions hold.
    standAloneMixerButtonPressed (true);
}

void MainComponent::standAloneSettingsButtonClosed()
{
    JUCE_ASSERT_MESSAGE_THREAD
    systemSettingsContainer->setVisible (false);
    updateWelcomePage();
    resized();
    if (startUpComplete)
        saveCurrentDeviceAndPage();
}

void MainComponent::activeHardwareDeviceRemoved()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Nothing mixes without the mixer and driver management: another device's page opens.
    if (! mainButtonBar->openFirstAvailableControl())
        hideFamilies ({ Family::mix, Family::mic, Family::studio, Family::headset });
    updateWelcomePage();
}

// Points the pages of the given kind at the serial selected in the bar, not at the one passed in.
// Which page is visible does not change, apart from the welcome page.
void MainComponent::UIDeviceSelectionChanged (const juce::String&, HardwareType type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto selected = mainButtonBar->getSelectedSerialNumber();
    switch (type)
    {
        case HardwareType::Mic:
        {
            // The bar's example Mic is not a real device, so its pages get an empty serial instead
            // of the placeholder.
            const auto serial = selected == MainButtonBar::exampleMicSerialNumber ? juce::String() : selected;
            for (auto& page : micPages) page->setActiveDeviceSerialNumber (serial);
            break;
        }
        case HardwareType::Mix:
        case HardwareType::MixScreen:
            MixerButtonPressed();
            break;
        case HardwareType::Studio:
            for (auto& page : studioPages) page->setActiveDeviceSerialNumber (selected);
            break;
        case HardwareType::Headset:
        case HardwareType::Dongle:
            for (auto& page : headsetPages) page->setActiveDeviceSerialNumber (selected);
            break;
        case HardwareType::None:
            break;
    }
    updateWelcomePage();
}

// Passes the bar's selected serial to all mix pages, hidden ones included, without changing which
// one shows.
void MainComponent::MixerButtonPressed()
{
    auto serial = mainButtonBar->getSelectedSerialNumber();
    for (auto& page : mixPages)
        page->setActiveDeviceSerialNumber (serial);
}

// A profile with a hardware type leads to that device's last or default page. Type None stands for
// the mixer, which is opened only while its button is visible in the bar.
void MainComponent::requestPageNavigationForProfileClick (const juce::String& serial, HardwareType type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (mainButtonBar == nullptr)
        return;
    if (type != HardwareType::None)
    {
        mainButtonBar->selectLastOrDefaultPageForHW (type, serial);
        return;
    }
    auto& mixer = mainButtonBar->getStandAloneMixer();
    if (mixer.isVisible())
    {
        // The button is toggled before the bar is told, since saveCurrentDeviceAndPage() reads the
        // toggle states to find out what is open.
        mixer.getButton().setToggleState (true, juce::sendNotification);
        mainButtonBar->standAloneControlButtonPressed (&mixer, false);
    }
}

// ---- Selection memory -----------------------------------------------------------------------------

void MainComponent::saveCurrentDeviceAndPage()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto serial = mainButtonBar->getSelectedSerialNumber();

    juce::String control;
    // The two stand-alone buttons take precedence over a device's page buttons. If none is on, or
    // the serial has no entry in the bar, the control is stored empty.
    if (isOn (mainButtonBar->getStandAloneMixer().getButton()))
        control = StandAloneMixerButton::buttonName;
    else if (isOn (mainButtonBar->getStandAloneSettings().getButton()))
        control = StandAloneSettingsButton::buttonName;
    else if (auto* entry = mainButtonBar->findControl (serial))
        for (auto& page : entry->getPageButtons())
            if (isOn (*page))
            {
                control = page->getName();
                break;
            }

    // Takes a handler and the getter of its serial-to-name map; a missing handler counts as not
    // listing the serial.
    const auto listed = [&serial] (const auto& handler, auto getMap) {
        return handler != nullptr && ((*handler).*getMap)().count (serial) != 0;
    };
    // The first handler that knows the serial decides the word. A serial known to none of them is
    // stored with an empty type.
    juce::String word;
    if (listed (micNameHandler, &IMicNameHandler::getMicSerialNumberToNameMap))
        word = "mic";
    else if (listed (mixNameHandler, &IMixNameHandler::getMixSerialNumberToNameMap))
        word = "mix";
    // An empty selection is not the Mix Screen, even while none is connected.
    else if (mixScreenNameHandler != nullptr && serial.isNotEmpty() && serial == mixScreenNameHandler->getCurrentSerialNumber())
        word = "mixScreen";
    else if (listed (studioNameHandler, &IMicStudioNameHandler::getMicStudioSerialNumberToNameMap))
        word = "studio";
    else if (listed (headsetNameHandler, &IHeadsetNameHandler::getHeadsetSerialNumberToNameMap))
        word = "headset";

    SettingsFile settings;
    settings->setValue ("lastActiveSN", serial);
    settings->setValue ("lastActiveControl", control);
    settings->setValue ("lastActiveDeviceType", word);
    // A failed save is only logged; the page switch that led here stands.
    if (! settings.save())
        OlvexLog::write ("app", "the last active device was not saved");
}
