/*
 * Measures and opens the firmware dialogs. A window opened by launchWindow runs modally without
 * blocking the caller and deletes itself, with its content, once closeWindowOf or the user ends
 * the modal state.
 */
#include "headset/FirmwareDialogLook.h"

namespace olvex::firmware
{
int contentWidthFor (juce::Rectangle<int> displayArea)
{
    // A display 1440 wide gives 648; 1000 gives 560 and 1920 gives 760, the two limits.
    return juce::jlimit (560, 760, juce::roundToInt (displayArea.getWidth() * 0.45));
}

int wrappedTextHeight (const juce::String& text, const juce::Font& font, int width)
{
    juce::AttributedString s;
    s.append (text, font, juce::Colours::white);
    s.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (s, (float) juce::jmax (1, width));
    return juce::roundToInt (layout.getHeight());
}

juce::DialogWindow* launchWindow (std::unique_ptr<juce::Component> content, const juce::String& title,
                                  bool escapeKeyCloses, bool closeButton)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.dialogBackgroundColour = juce::Colour (backgroundColour);
    // The window takes ownership here, so the caller's pointer is given up.
    options.content.setOwned (content.release());
    options.escapeKeyTriggersCloseButton = escapeKeyCloses;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    auto* window = options.create();
    if (! closeButton)
        window->setTitleBarButtonsRequired (0, false);
    // Before the window shows: where the window system cannot change it in place, the window
    // is made anew, and a modal window that disappears is dismissed.
    window->setAlwaysOnTop (true);
    // The last argument deletes the window on dismissal; callers must not delete it or keep a
    // plain pointer to it.
    window->enterModalState (true, nullptr, true);
    return window;
}

void closeWindowOf (juce::Component& content, int result)
{
    // Does nothing when the content is not inside a dialog window.
    if (auto* window = dynamic_cast<juce::DialogWindow*> (content.getTopLevelComponent()))
        window->exitModalState (result);
}
} // namespace olvex::firmware
