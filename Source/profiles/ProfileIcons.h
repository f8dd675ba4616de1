#pragma once

#include <JuceHeader.h>
#include "common/HardwareType.h"

#include <memory>

/** The vector icons of the profile panels and rows, drawn in code on a 24 x 24 box. */
namespace olvex::ProfileIcons
{
std::unique_ptr<juce::Drawable> camera (juce::Colour colour);
std::unique_ptr<juce::Drawable> documentCopy (juce::Colour colour);
std::unique_ptr<juce::Drawable> trashCan (juce::Colour colour);

/** Two filled triangles pointing left: (20, 6)-(20, 18)-(12, 12) and (12, 6)-(12, 18)-(4, 12). */
std::unique_ptr<juce::Drawable> makeReloadGlyph (juce::Colour colour);

std::unique_ptr<juce::Drawable> chevronRight (juce::Colour colour);
std::unique_ptr<juce::Drawable> chevronDown (juce::Colour colour);
std::unique_ptr<juce::Drawable> plusInCircle (juce::Colour colour);

/** Mic, Studio, headphones (Headset), a knob (Mix and Mix Screen) or sliders (anything else). */
std::unique_ptr<juce::Drawable> deviceIcon (HardwareType type, juce::Colour colour);
} // namespace olvex::ProfileIcons
