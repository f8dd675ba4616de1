#pragma once

#include <JuceHeader.h>
#include <functional>
#include <memory>

/** Base of the round icon buttons: an embedded SVG icon, recoloured once, covering the button;
    only the inscribed circle takes clicks. */
class OlvexRoundIconButton : public juce::Component
{
public:
    ~OlvexRoundIconButton() override;

    bool hitTest (int x, int y) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    std::unique_ptr<juce::Drawable> icon;

protected:
    OlvexRoundIconButton (const char* svgData, int svgSize, juce::Colour from, juce::Colour to);

    virtual void clicked() = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexRoundIconButton)
};

/** A round button that calls `onClick`. */
class OlvexRoundClickButton : public OlvexRoundIconButton
{
public:
    std::function<void()> onClick;

protected:
    using OlvexRoundIconButton::OlvexRoundIconButton;
    void clicked() override;
};
