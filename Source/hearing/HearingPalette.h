#pragma once

#include <JuceHeader.h>

/** The colours the hearing assessment's windows share: its test dialog and its setup wizard. */
namespace olvex::hearing::palette
{
inline const juce::Colour background { 0xff272629 };
inline const juce::Colour accent { 0xff23bcba }; // also the left ear
inline const juce::Colour accentOn { 0xff0c8279 };
inline const juce::Colour rightEar { 0xffffca14 };
inline const juce::Colour title { 0xffe4e0eb };
inline const juce::Colour body { 0xffa5a2a9 };
inline const juce::Colour secondary { 0xff74717a };
inline const juce::Colour outline { 0x4c74717a };
inline const juce::Colour panelFace { 0xff1e1d1f };
inline const juce::Colour plainButton { 0xff1c1a1f };
inline const juce::Colour check { 0xff6cc16d };
} // namespace olvex::hearing::palette
