#pragma once

#include <JuceHeader.h>

#include <memory>

namespace olvex
{

/** Opens a shell dialog without waiting: the window (no native title bar, fixed size, on the
    dialog background) owns the content and is centred around `centreAround`. */
juce::DialogWindow* launchShellDialog (std::unique_ptr<juce::Component> content, const juce::String& title,
                                       juce::Component* centreAround, bool escapeKeyCloses);

/** A text button that shows no colour of its own: its background in both states, one text colour. */
void setFlatButtonColours (juce::TextButton& button, juce::Colour background, juce::Colour text);

} // namespace olvex
