#pragma once

#include <JuceHeader.h>
#include "shell/SettingsToggleComponent.h"

#include <memory>
#include <vector>

class CustomLookAndFeel;

/** A titled block of settings rows and link rows. It forwards what its rows report to the page
    that owns it; the page decides what each id means. The plain style (application and screen
    settings) paints the page background and a line under each link; the inset style (device
    pages) indents and paints nothing of its own. */
class SettingsToggleComponentGroup : public juce::Component, public SettingsToggleComponent::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sliderToggled (bool isOn, SystemToggles id, juce::Slider* slider) = 0;
        virtual void settingsButtonClicked (SystemSettingsButtonType type) = 0;
    };

    /** The look and feel argument is not used: rows take the group's look and feel when added. */
    SettingsToggleComponentGroup (CustomLookAndFeel* lookAndFeel, const juce::String& title, Listener* listener, bool insetStyle);
    ~SettingsToggleComponentGroup() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Appends a row reporting to this group; it stays invisible until makeItemsVisible. */
    void addToggleItem (const juce::String& label, SystemToggles id, bool initialState, bool lockAfterChange);
    /** Appends a row the page built itself (a slider row, say); the group owns it. */
    void addToggleItem (std::unique_ptr<SettingsToggleComponent> row);

    /** Appends a link in the accent colour. The group keeps it; the page may change its text,
        tooltip or click handler. A link with an empty address opens nothing by itself. */
    juce::HyperlinkButton* addLinkItem (const juce::String& text, const juce::URL& url);

    /** Makes every row and link visible and a child. Call once after adding the items. */
    void makeItemsVisible();

    /** The first row with that id, or null. */
    SettingsToggleComponent* findToggleItem (SystemToggles id) const;

    /** Shows a stored state on the first row with that id (see SettingsToggleComponent::showState);
        false when there is no such row. */
    bool showToggleState (SystemToggles id, bool isOn);

    void sliderToggled (bool isOn, SystemToggles id, juce::Slider* slider) override;
    void buttonClicked (SystemSettingsButtonType type);

    /** When set, links are laid out above the rows and no lines are drawn under them. */
    bool linksFirst = false;

    const std::vector<std::unique_ptr<SettingsToggleComponent>>& getToggleItems() const noexcept { return toggleItems; }
    const std::vector<std::unique_ptr<juce::HyperlinkButton>>& getLinkItems() const noexcept { return linkItems; }
    const std::vector<float>& getLinkLineYs() const noexcept { return linkLineYs; }
    int getNumVisibleToggleItems() const;
    /** The height the title, the visible rows and the links take at that width. */
    int getContentHeight (int width) const;
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    bool isInsetStyle() const noexcept { return insetStyle; }

private:
    float layOutLink (juce::HyperlinkButton& link, float lineY, float u, float f);

    struct Slots
    {
        int rowHeight = 0;
        std::vector<int> rowYs;
        std::vector<float> linkYs;
        int bottom = 0;
    };
    Slots slotsFor (int width) const;

    std::vector<std::unique_ptr<juce::HyperlinkButton>> linkItems;
    std::vector<float> linkLineYs;
    std::vector<std::unique_ptr<SettingsToggleComponent>> toggleItems;
    juce::Label titleLabel;
    Listener* const listener;
    const bool insetStyle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsToggleComponentGroup)
};
