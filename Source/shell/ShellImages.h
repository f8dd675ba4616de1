#pragma once

#include <JuceHeader.h>

/** The built-in images of the window and the menu-bar item, drawn on first use. */
namespace ShellImages
{
    /** The window icon, 792 by 306: the "OLVEX" word mark. */
    juce::Image windowIcon();
    /** The menu-bar icon, 2048 by 2048, monochrome on transparent (a template image). */
    juce::Image menuBarIcon();
}
