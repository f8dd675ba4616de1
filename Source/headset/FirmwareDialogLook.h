#pragma once

#include <JuceHeader.h>

#include <memory>

/** What the firmware dialogs share: their colours and the window they are shown in. */
namespace olvex::firmware
{
constexpr juce::uint32 backgroundColour = 0xff272629;
constexpr juce::uint32 accentColour = 0xff23bcba;
constexpr juce::uint32 errorColour = 0xffdb363d;
constexpr juce::uint32 successColour = 0xff6cc16d;
constexpr juce::uint32 greyColour = 0xffa5a2a9;

/** The fixed parts of the two-button layout: margins, title, gaps and buttons. */
constexpr int fixedLayoutHeight = 20 + 36 + 8 + 8 + 8 + 8 + 40 + 20;

/** Content width for a display: 45 percent of its width, within 560..760. */
int contentWidthFor (juce::Rectangle<int> displayArea);

/** Height of text laid out in the font, wrapped at the width, rounded. */
int wrappedTextHeight (const juce::String& text, const juce::Font& font, int width);

/** Opens a dialog window without waiting: the window owns the content, has the dialog
    background, a non-native title bar, no resizer, and is kept on top. The title-bar close
    button is shown only when closeButton is set. Returns the window. */
juce::DialogWindow* launchWindow (std::unique_ptr<juce::Component> content, const juce::String& title,
                                  bool escapeKeyCloses, bool closeButton);

/** Ends the modal state of the component's top-level window, which closes and deletes it. */
void closeWindowOf (juce::Component& content, int result);
} // namespace olvex::firmware
