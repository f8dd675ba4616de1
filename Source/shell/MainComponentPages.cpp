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
bool isOn (juce::Button& button) { return button.getToggleState(); }
} // namespace

// ---- Families -------------------------------------------------------------------------------------

void MainComponent::hideFamily (Family family)
{
    // The headphone containers join these lists' pages when their pages are built.
    switch (family)
    {
        case Family::mix:
            for (auto& page : mixPages) if (page != nullptr) page->setVisible (false);
            break;
        case Family::mic:
            if (micContainer != nullptr)
                micContainer->setVisible (false);
            for (auto& page : micPages) if (page != nullptr) page->setVisible (false);
            break;
        case Family::studio:
            if (studioContainer != nullptr)
                studioContainer->setVisible (false);
            for (auto& page : studioPages) if (page != nullptr) page->setVisible (false);
            break;
        case Family::headset:
            dongleWithoutHeadsetLabel->setVisible (false);
            for (auto& page : headsetPages) if (page != nullptr) page->setVisible (false);
            break;
    }
}

void MainComponent::hideFamilies (std::initializer_list<Family> families)
{
    for (auto family : families)
        hideFamily (family);
}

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
            page->focusGained (juce::Component::focusChangedByMouseClick);
        }
        else
        {
            page->setVisible (false);
        }
    }
}

void MainComponent::showPageOf (std::vector<std::shared_ptr<MIXComponentBase>>& pages, const juce::String& pageId, juce::String serial)
{
    for (auto& page : pages)
    {
        if (page == nullptr)
            continue;
        page->setVisible (page->getName() == pageId);
        if (page->isVisible())
            page->setActiveDeviceSerialNumber (serial);
    }
}

bool MainComponent::anyPageShown() const
{
    for (auto* child : pageArea->getChildren())
        if (child->isVisible() && child != welcomeLanding.get() && child != profileDrawerTab.get()
            && (profilesContainer == nullptr || child != static_cast<juce::Component*> (&profilesContainer->getPanel())))
            return true;
    return dongleWithoutHeadsetLabel->isVisible();
}

void MainComponent::updateWelcomePage()
{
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
            hideFamilies ({ Family::mic, Family::studio, Family::headset });
            showPageOf (mixPages, pageId, serial);
            break;
        case HardwareType::Studio:
            hideFamilies ({ Family::mix, Family::mic, Family::headset });
            if (pageId.isEmpty())
                hideFamily (Family::studio);
            else if (! showDevicePage (studioContainer.get(), MicDevicePageContainer::studioPageIds, pageId, serial))
            {
                if (studioContainer != nullptr)
                    studioContainer->setVisible (false);
                showPageOf (studioPages, pageId, serial);
            }
            break;
        case HardwareType::Headset:
            hideFamilies ({ Family::mix, Family::mic, Family::studio });
            dongleWithoutHeadsetLabel->setVisible (false);
            if (pageId.isEmpty())
                hideFamily (Family::headset);
            else
                showPageOf (headsetPages, pageId, serial); // no audio or headphone container holds the headset yet
            break;
        case HardwareType::Dongle:
            hideFamilies ({ Family::mic, Family::studio, Family::headset });
            systemSettingsContainer->setVisible (false);
            if (pageId != "headset settings")
                dongleWithoutHeadsetLabel->setVisible (true);
            else if (deviceSettings.headset != nullptr)
                deviceSettings.headset->setVisible (true);
            break;
        case HardwareType::None:
            break;
    }
    updateWelcomePage();
    if (startUpComplete)
        saveCurrentDeviceAndPage();
}

void MainComponent::MicControlSelectionMade (juce::String pageId, juce::String serial)
{
    hideFamilies ({ Family::mix, Family::studio, Family::headset });
    if (pageId.isEmpty())
        hideFamily (Family::mic);
    else if (! showDevicePage (micContainer.get(), MicDevicePageContainer::micPageIds, pageId, serial))
    {
        if (micContainer != nullptr)
            micContainer->setVisible (false);
        showPageOf (micPages, pageId, serial);
    }
}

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
    for (auto& page : container == micContainer.get() ? micPages : studioPages)
        if (page != nullptr)
            page->setVisible (false);
    container->setVisible (true);
    return true;
}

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
    // A connected Mix Screen mixes on the mixing page, whatever clocks the mixer. The Mic, Studio
    // and Headset mixer pages are not built yet: without a Mix Screen the bar opens the first page
    // that is not the mixer's; with nothing mixing after the first check, a click offers to enable
    // mixing.
    const auto clock = mixing.clockSource != nullptr ? mixing.clockSource->getActiveMixerClockSourceDevice() : IMixerClockSourceControl::ClockSourceDevice {};
    if (mixerContainer != nullptr && clock.type != HardwareType::None && clock.type != HardwareType::Mix && mixing.clockSource->isMixScreenPresent())
    {
        hideFamilies ({ Family::mic, Family::studio, Family::headset });
        showPageOf (mixPages, mixerContainer->getName(), clock.type == HardwareType::Mic ? juce::String() : clock.serialNumber);
        updateWelcomePage();
        resized();
        return;
    }
    const bool nothingMixes = clock.type == HardwareType::None;
    if (nothingMixes && fromClick && mixing.management != nullptr && mixing.management->isMixingFirstHardwareCheckDone()
        && ! mixing.clockSource->isMixScreenPresent())
        showEnableMixingDialog();
    else
        mainButtonBar->openFirstAvailableNonMixerControl();
    resized();
}

void MainComponent::showEnableMixingDialog()
{
    mainButtonBar->openFirstAvailableNonMixerControl();
    enableMixingDialogWindow.reset();
    enableMixingDialogContent = std::make_unique<EnableMixingDialogContent> (*this);
    enableMixingDialogContent->setLookAndFeel (lookAndFeel.get());
    auto window = std::make_unique<OLVEXDocumentWindow> ("OLVEX Mixing Suite", juce::Colour (0xff272629), juce::DocumentWindow::closeButton);
    window->setResizable (false, false);
    window->setOpaque (true);
    window->setContentNonOwned (enableMixingDialogContent.get(), false);
    juce::WeakReference<MainComponent> self (this);
    window->onCloseCallback = [self] {
        if (self != nullptr)
            self->mainButtonBar->openFirstAvailableControl();
    };
    const int h = std::max (175, getHeight() / 5);
    window->setSize (3 * h, h);
    window->setCentrePosition (getScreenBounds().getCentre());
    window->setVisible (true);
    window->addToDesktop (window->getDesktopWindowStyleFlags() | juce::ComponentPeer::windowHasDropShadow);
    enableMixingDialogWindow = std::move (window);
}

void MainComponent::enableMicOrStudioMixing()
{
    if (enableMixingDialogWindow != nullptr)
        enableMixingDialogWindow->removeFromDesktop();
    if (mixing.mixerState != nullptr)
        mixing.mixerState->enableMixingForMicOrStudioOrDongleOrHeadset();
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

void MainComponent::UIDeviceSelectionChanged (const juce::String&, HardwareType type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto selected = mainButtonBar->getSelectedSerialNumber();
    switch (type)
    {
        case HardwareType::Mic:
        {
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

void MainComponent::MixerButtonPressed()
{
    auto serial = mainButtonBar->getSelectedSerialNumber();
    for (auto& page : mixPages)
        page->setActiveDeviceSerialNumber (serial);
}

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

    const auto listed = [&serial] (const auto& handler, auto getMap) {
        return handler != nullptr && ((*handler).*getMap)().count (serial) != 0;
    };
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
    settings.save();
}
