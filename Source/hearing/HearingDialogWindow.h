#pragma once

#include <JuceHeader.h>

#include <memory>

namespace olvex::hearing
{

/** The window of the hearing test dialog and of its setup wizard: the framework's dialog window
    with a title bar of titleBarHeight and no frame beside or below the content, so that the window
    is its content's size plus the title bar, the sizes the dialog and the wizard lay themselves out
    for, however often they size it. Message thread. */
class HearingDialogWindow final : public juce::DialogWindow
{
public:
    static constexpr int titleBarHeight = 30;

    /** Opens the window as the framework's asynchronous launch does: the content owned, Escape
        closing it, no native title bar, not resizable, modal; the window deletes itself and its
        content when it is dismissed. */
    static HearingDialogWindow* launchAsync (const juce::String& title, juce::Colour background, std::unique_ptr<juce::Component> content);

    juce::BorderSize<int> getBorderThickness() override { return {}; }
    void closeButtonPressed() override { setVisible (false); }

private:
    HearingDialogWindow (const juce::String& title, juce::Colour background, std::unique_ptr<juce::Component> content);

    JUCE_DECLARE_NON_COPYABLE (HearingDialogWindow)
};

} // namespace olvex::hearing
