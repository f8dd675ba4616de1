#pragma once

#include <JuceHeader.h>

/** The shell's colours: pages, dialogs, settings rows and their texts. */
namespace olvex::shellPalette
{
inline const juce::Colour pageBackground { 0xff272629 };   // pages and dialogs
inline const juce::Colour line { 0xff0e0e11 };             // bars and lines
inline const juce::Colour panel { 0xff1e1d1f };
inline const juce::Colour accent { 0xff23bcba };
inline const juce::Colour darkAccent { 0xff0c8279 };
inline const juce::Colour alertRed { 0xffdb363d };
inline const juce::Colour lightText { 0xffe4e0eb };
inline const juce::Colour greyText { 0xffa5a2a9 };
inline const juce::Colour captionText { 0xff74717a };      // captions and button texts
} // namespace olvex::shellPalette
