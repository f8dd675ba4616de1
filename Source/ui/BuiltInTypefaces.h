#pragma once

#include <JuceHeader.h>

namespace olvex
{

/** The typefaces embedded in the program (Resources/CMakeLists.txt). */
enum class BuiltInTypeface
{
    openSansRegular,
    openSansBold,
    openSansExtraBold,
    openSansLight,
    robotoRegular,
    robotoBold,
    dseg7Regular,
    nimbusSansBold,
    nimbusSansRegular
};

/** The program's one face of a built-in typeface, made from its embedded file at the first use
    and shared by every font on it: a face holds its own copy of the file and the rasteriser's
    state, and each look and feel asks for seven. Any thread; let go when the framework shuts
    down (the fonts still holding it keep it). */
juce::Typeface::Ptr builtInTypeface (BuiltInTypeface);

} // namespace olvex
