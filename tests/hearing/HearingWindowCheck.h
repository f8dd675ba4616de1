// What the hearing test dialog's and the setup wizard's window show with the program's look and feel.
#pragma once

#include "hearing/HearingDialogWindow.h"
#include "support/ComponentImages.h"

#include <gtest/gtest.h>

namespace hearing_test
{

/** The window's own colour is the dialogs' background; on screen its title bar is the look and
    feel's and the content covers the rest to every edge. Saves what it shows as `snapshot`. */
inline void expectHearingWindowLook (juce::DialogWindow& window, juce::Component& content, const juce::String& snapshot)
{
    const juce::Colour background (0xff272629), titleBar (0xff0e0e11);
    EXPECT_EQ (window.getBackgroundColour(), background);
    EXPECT_TRUE (window.isOpaque());

    const int w = window.getWidth(), h = window.getHeight(), bar = olvex::hearing::HearingDialogWindow::titleBarHeight;
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, bar, w, h - bar)) << "the content reaches every edge";
    const auto image = olvex::test::renderComponent (window, w, h);
    olvex::test::saveSnapshot (image, snapshot);
    for (auto p : { juce::Point<int> (0, 0), { 2, bar / 2 }, { w - 1, 0 }, { 0, bar - 1 } })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), titleBar) << "title bar at " << p.toString();
    // Below the content's accent line, down both sides and along the bottom.
    for (auto p : { juce::Point<int> (0, bar + 8), { w - 1, bar + 8 }, { 0, h - 1 }, { w - 1, h - 1 }, { w / 2, h - 1 } })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), background) << "edge at " << p.toString();
}

} // namespace hearing_test
