#pragma once

#include "micpages/LightingOptionPage.h"

#include <JuceHeader.h>
#include <functional>
#include <memory>

/** An entry of the lighting style list: the style's name, drawn boxed and bold while selected,
    and the option page it owns. A press calls onClick. */
class LightingStyleButton : public juce::Component
{
public:
    LightingStyleButton (const juce::String& name, std::unique_ptr<LightingOptionPage> page);
    ~LightingStyleButton() override;

    const juce::String& getStyleName() const { return styleName; }
    LightingOptionPage& getPage() { return *page; }
    bool isSelected() const { return selected; }
    void setSelected (bool shouldBeSelected);

    std::function<void()> onClick;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    static constexpr juce::uint32 selectedBoxColour = 0xff3a383d;
    static constexpr juce::uint32 selectedTextColour = 0xffe4e0eb;
    static constexpr juce::uint32 textColour = 0xff7b797f;

private:
    juce::String styleName;
    std::unique_ptr<LightingOptionPage> page;
    bool selected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LightingStyleButton)
};
