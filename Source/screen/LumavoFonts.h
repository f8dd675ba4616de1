#pragma once

#include <JuceHeader.h>

#include <memory>

namespace olvex::screen
{

/** The display's typefaces, each embedded in the program (README, Typefaces). */
enum class LumavoTypeface
{
    robotoBold,
    robotoRegular,
    lightCaps,             // the knob number of theme 1
    digital,               // the knob number of themes 4 and 5: seven segments
    helveticaBoldExtended, // the badge words of themes 4 and 5
    helveticaBold,         // the knob names of themes 4 and 5
    helveticaRoman         // the source lines of themes 4 and 5
};

/** A new font at that height on the program's one face of that typeface, made from the embedded
    data at its first use. */
std::shared_ptr<juce::Font> makeLumavoFont (LumavoTypeface typeface, float height);

} // namespace olvex::screen
