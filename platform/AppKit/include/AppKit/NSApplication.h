// The shared application object for this platform: hiding, unhiding and activating the
// application's windows. Linux has no application-wide hide (juce::Process::hide does nothing
// there), so hiding takes the windows off the desktop (no native window, so none of the
// framework's per-window repaint timer) and pauses the framework's mouse polling while their
// components stay visible in the framework's sense, and unhiding puts the same windows back where
// and as they were.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class NSApplication
{
public:
    /** [NSApplication sharedApplication]. Message thread only, like AppKit. */
    static NSApplication& sharedApplication();

    /** -hide: takes every shown, unminimised top-level window (tray icons left alone) off the
        desktop and remembers it with its place and state. A minimised window stays minimised. */
    void hide();

    /** -unhide: puts the windows hide() took away back on the desktop where and as they were, if
        they still exist and are still visible. */
    void unhide();

    /** -activateIgnoringOtherApps: gives the front-most shown, unminimised window the keyboard
        focus and raises it. Nothing while hidden; a minimised window is not restored. */
    void activateIgnoringOtherApps (bool flag);

    bool isHidden() const { return hidden; }

private:
    NSApplication() = default;

    struct HiddenWindow
    {
        juce::Component::SafePointer<juce::Component> window;
        int styleFlags;
        juce::Rectangle<int> bounds;
        juce::String state; // a resizable window's own state string (full screen, place)
    };

    bool hidden = false;
    std::vector<HiddenWindow> hiddenWindows;
    std::vector<juce::Component::SafePointer<juce::TooltipWindow>> pausedTooltips;
};
