/*
 * Builds the application settings page, puts it into its scrolling frame and sets a title band
 * above it. Each time the component becomes visible it has the page read the stored settings
 * again, so changes made elsewhere show up.
 */
#include "shell/SystemSettingsContainerComponent.h"

#include "shell/ShellPalette.h"
#include "shell/SystemSettings.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/DialogFonts.h"

SystemSettingsContainerComponent::SystemSettingsContainerComponent (
    CustomLookAndFeel* lookAndFeel, std::shared_ptr<IDefaultDeviceResetThreadManager> resetThreadManager,
    IMixerClockSourceControl* clockSource, IMicAndStudioMixerStateControl* mixerState,
    std::shared_ptr<juce::ApplicationCommandManager> commandManager, SystemSettingsViewedComponent::KeyMappingEditorFactory& editors)
{
    setLookAndFeel (lookAndFeel);

    auto page = std::make_unique<SystemSettingsViewedComponent> (lookAndFeel);
    page->setDefaultDeviceResetThreadManager (std::move (resetThreadManager));
    // The mixer interfaces must be in place before initializeComponents(), which asks them for the
    // clock source and the mixing state while it builds the rows.
    page->setMixerInterfaces (clockSource, mixerState);
    page->initializeComponents (std::move (commandManager), editors);
    systemSettings = std::make_unique<SystemSettings> (std::move (page));
    addAndMakeVisible (*systemSettings);

    titleLabel.setFont (dialogBoldFont (*this, 16.0f));
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (titleLabel);
}

SystemSettingsContainerComponent::~SystemSettingsContainerComponent()
{
    // The look and feel is not owned here and JUCE expects no component to refer to it when it is
    // destroyed, so it is detached first.
    setLookAndFeel (nullptr);
}

SystemSettingsViewedComponent& SystemSettingsContainerComponent::getSettingsPage() noexcept
{
    return systemSettings->getViewedComponent();
}

void SystemSettingsContainerComponent::visibilityChanged()
{
    if (isVisible())
        getSettingsPage().refreshOnShow();
}

void SystemSettingsContainerComponent::paint (juce::Graphics& g)
{
    g.fillAll (olvex::shellPalette::pageBackground);
}

void SystemSettingsContainerComponent::resized()
{
    // At width 780 the unit is 30.5, so the band is 30 high and the title starts 30 from the left.
    // The frame gets what remains below.
    const int band = (int) SettingsToggleComponent::unitFor (getWidth());
    // The title sits in the band above the page, level with the page's own indent.
    titleLabel.setBounds (band, 0, getWidth() - band, band);
    systemSettings->setBounds (getLocalBounds().withTrimmedTop (band));
}
