#pragma once

#include <JuceHeader.h>
#include "shell/SystemSettingsViewedComponent.h"

#include <memory>

class SystemSettings;

/** The application settings page as the main component holds and shows it: the title band and
    the scrolling frame with the page. Building it builds the page with its beta warning and its
    rows; showing it shows the stored settings again. */
class SystemSettingsContainerComponent : public juce::Component
{
public:
    SystemSettingsContainerComponent (CustomLookAndFeel* lookAndFeel,
                                      std::shared_ptr<IDefaultDeviceResetThreadManager> defaultDeviceResetThreadManager,
                                      IMixerClockSourceControl* mixerClockSourceControl,
                                      IMicAndStudioMixerStateControl* mixerStateControl,
                                      std::shared_ptr<juce::ApplicationCommandManager> commandManager,
                                      SystemSettingsViewedComponent::KeyMappingEditorFactory& editors
                                          = SystemSettingsViewedComponent::defaultKeyMappingEditorFactory());
    ~SystemSettingsContainerComponent() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    SystemSettingsViewedComponent& getSettingsPage() noexcept;
    SystemSettings& getSystemSettings() noexcept { return *systemSettings; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }

private:
    std::unique_ptr<SystemSettings> systemSettings;
    juce::Label titleLabel { "devicesettingslabel", "APPLICATION SETTINGS" };

    JUCE_DECLARE_NON_COPYABLE (SystemSettingsContainerComponent)
};
