#pragma once

#include <JuceHeader.h>
#include <functional>
#include <memory>

/** A small labelled icon with a tooltip; the owner fills the members after construction. */
class TabIconComponent : public juce::Component, public juce::SettableTooltipClient
{
public:
    TabIconComponent();
    ~TabIconComponent() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    std::function<void()> onClick;
    juce::String labelText;
    juce::String serialNumber;
    std::unique_ptr<juce::Drawable> icon;
    bool highlighted = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabIconComponent)
};
