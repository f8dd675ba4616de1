// The shared application object for this platform: hiding, unhiding and activating the
// application's windows. Linux has no application-wide hide (juce::Process::hide does nothing
// there), so hiding unmaps the native windows while their components stay visible in the
// framework's sense, and unhiding maps the same windows again.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class NSApplication
{
public:
    /** [NSApplication sharedApplication]. Message thread only, like AppKit. */
    static NSApplication& sharedApplication();

    /** -hide: unmaps every shown, unminimised top-level window (tray icons left alone) and
        remembers them. A minimised window stays minimised. */
    void hide();

    /** -unhide: maps the windows hide() took away, if they still exist and are still visible. */
    void unhide();

    /** -activateIgnoringOtherApps: gives the front-most shown, unminimised window the keyboard
        focus and raises it. Nothing while hidden; a minimised window is not restored. */
    void activateIgnoringOtherApps (bool flag);

    bool isHidden() const { return hidden; }

private:
    NSApplication() = default;

    bool hidden = false;
    std::vector<juce::Component::SafePointer<juce::Component>> hiddenWindows;
};
