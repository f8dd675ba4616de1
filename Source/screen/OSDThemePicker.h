#pragma once

#include "screen/ThemeThumbnailComponent.h"

#include <functional>
#include <map>
#include <memory>

class CustomLookAndFeel;

/** The upper part of the display settings page: a picture per display theme under three captions,
    the theme in use framed. A click on another picture stores it as the user setting "theme" and,
    after the mouse handler has returned, tells the page (several clicks before that: one call with
    the last theme). Message thread only. */
class OSDThemePicker : public juce::Component, public ThemeThumbnailComponent::Listener, public juce::AsyncUpdater
{
public:
    /** The display settings page. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void setNewTheme (lumavoThemes const&) {}
    };

    /** `sizeUnit` is the page's: min (page width, page height) / 26 + 0.5 at the time of the call. */
    OSDThemePicker (Listener* listener, std::function<float()> sizeUnit, CustomLookAndFeel* lookAndFeel);
    ~OSDThemePicker() override;

    void themeThumbnailSelected (lumavoThemes const& theme) override;
    void saveCurrentThemeToAppProps();
    void handleAsyncUpdate() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The thumbnails' device family; a change swaps their pictures. */
    void setThumbnailHardwareType (HardwareType type);

    /** The theme in use; -1 until the stored setting or a click gives one. */
    int getCurrentTheme() const noexcept { return currentTheme; }
    ThemeThumbnailComponent* getThumbnail (lumavoThemes theme) const;

private:
    std::map<lumavoThemes, std::unique_ptr<ThemeThumbnailComponent>> thumbnails;
    int currentTheme = -1;
    Listener* const listener;
    const std::function<float()> sizeUnit;
    CustomLookAndFeel* const lookAndFeel;
    juce::Label originalThemeLabel { "originalThemeLabel", "Original Theme" };
    juce::Label neumorphicThemeLabel { "neumorphicThemeLabel", "Neumorphic Theme" };
    juce::Label analogueThemeLabel { "analogueThemeLabel", "Analogue Theme" };

    JUCE_DECLARE_NON_COPYABLE (OSDThemePicker)
};
