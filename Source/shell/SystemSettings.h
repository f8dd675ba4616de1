#pragma once

#include <JuceHeader.h>

class SystemSettingsViewedComponent;

/** The scrolling frame of the application settings page: a viewport over the page, which it
    owns. The page is as wide as the viewport leaves room for and as tall as its content. */
class SystemSettings : public juce::Component
{
public:
    explicit SystemSettings (std::unique_ptr<SystemSettingsViewedComponent> page);
    ~SystemSettings() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Viewport& getViewport() noexcept { return viewport; }
    SystemSettingsViewedComponent& getViewedComponent() noexcept { return *viewedComponent; }

private:
    juce::Viewport viewport;
    std::unique_ptr<SystemSettingsViewedComponent> viewedComponent;

    JUCE_DECLARE_NON_COPYABLE (SystemSettings)
};
