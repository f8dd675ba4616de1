#pragma once

#include "support/ComponentImages.h"
#include "support/ManualClock.h"
#include "ui/Tutorial.h"
#include "ui/TutorialScene.h"
#include "ui/UiTestHelpers.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace olvex::test
{
/** The first direct child of that type. */
template <typename Child>
Child* childOfType (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
        if (auto* typed = dynamic_cast<Child*> (c))
            return typed;
    return nullptr;
}

/** A slider's text box. */
inline juce::Label& textBoxOf (juce::Slider& slider)
{
    auto* label = childOfType<juce::Label> (slider);
    if (label == nullptr)
        throw std::runtime_error ("slider has no text box");
    return *label;
}

/** Renders the panel at w x h and saves it under build/snapshots as name.png. */
inline juce::Image snapshot (juce::Component& panel, int w, int h, const juce::String& name)
{
    auto image = renderComponent (panel, w, h);
    saveSnapshot (image, name);
    return image;
}

/** Number of pixels of that colour in one column (x) between y0 and y1. */
inline int columnCount (const juce::Image& image, int x, int y0, int y1, juce::Colour colour, int tolerance = 8)
{
    return countPixels (image, colour, { x, y0, 1, y1 - y0 }, tolerance);
}

/** The topmost row in column x, from y0 down, whose pixel is that colour; -1 when none. */
inline int firstRowOf (const juce::Image& image, int x, int y0, juce::Colour colour, int tolerance = 8)
{
    for (int y = y0; y < image.getHeight(); ++y)
        if (sameColour (image.getPixelAt (x, y), colour, tolerance))
            return y;
    return -1;
}

/** A page with a tutorial, as the audio pages build it, hosting one panel; help() reports
    whether the panel's help button started that scene from help. */
struct HelpHost
{
    explicit HelpHost (juce::Component& panel)
    {
        page.setSize (1000, 600);
        page.addAndMakeVisible (panel);
        tutorial->setHost (&page);
        tutorial->setAlwaysOnTop (true);
        page.addChildComponent (*tutorial);
    }

    ::testing::AssertionResult startedFromHelp (juce::Component& helpButton, const juce::String& scene)
    {
        helpButton.mouseDown (mouseAt (helpButton, { 7, 7 }));
        if (! tutorial->isStartedFromHelp())
            return ::testing::AssertionFailure() << "the opened-from-help flag is not set";
        auto* current = tutorial->getCurrentScene();
        if (current == nullptr || current->getName() != scene)
            return ::testing::AssertionFailure() << "scene " << (current ? current->getName() : juce::String ("none"));
        return ::testing::AssertionSuccess();
    }

    juce::Component page;
    std::shared_ptr<Tutorial> tutorial = std::make_shared<Tutorial>();
};

/** Types text into a slider's text box as a user does (double-click, type, Return), and waits
    for the editor to close (the Return arrives as a posted message). Headless windows have no
    keyboard focus, which the label would take as the editor losing it, so another component is
    modal meanwhile. */
inline void typeInto (juce::Slider& slider, const juce::String& text)
{
    auto& box = textBoxOf (slider);
    juce::Component blocker;
    blocker.enterModalState (false);
    static_cast<juce::Component&> (box).mouseDoubleClick (mouseAt (box, { 3, 3 }));
    if (auto* editor = box.getCurrentTextEditor())
    {
        editor->setText (text, false);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return box.getCurrentTextEditor() == nullptr; }, 2000))
            << "the editor did not close";
    }
    else
    {
        ADD_FAILURE() << "no editor";
    }
    blocker.exitModalState (0);
}
} // namespace olvex::test
