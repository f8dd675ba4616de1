/*
 * Opens the shell's dialogs with one common look and gives text buttons a single flat colour.
 */
#include "shell/ShellDialogs.h"

#include "shell/ShellPalette.h"

namespace olvex
{

juce::DialogWindow* launchShellDialog (std::unique_ptr<juce::Component> content, const juce::String& title,
                                       juce::Component* centreAround, bool escapeKeyCloses)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.dialogBackgroundColour = shellPalette::pageBackground;
    // The options take a raw pointer and delete the content with the window, so ownership is
    // released here.
    options.content.setOwned (content.release());
    options.componentToCentreAround = centreAround;
    options.escapeKeyTriggersCloseButton = escapeKeyCloses;
    options.useNativeTitleBar = false;
    options.resizable = false;
    // The window deletes itself when dismissed; a caller that keeps the pointer must allow for
    // that.
    return options.launchAsync();
}

void setFlatButtonColours (juce::TextButton& button, juce::Colour background, juce::Colour text)
{
    button.setColour (juce::TextButton::buttonColourId, background);
    // Both toggle states get the same colours, so toggling does not show.
    button.setColour (juce::TextButton::buttonOnColourId, background);
    button.setColour (juce::TextButton::textColourOffId, text);
    button.setColour (juce::TextButton::textColourOnId, text);
}

} // namespace olvex
