/*
 * Builds the record that places and colours one mute badge for a theme and a knob index. fill
 * copies one of three constexpr tables into the record and picks the badge's and the label's x by
 * index. The dark records run the light constructor first and then replace colours only, so a
 * geometry change in a light table moves the dark badge as well. LumavoMixScreenMuteIndicator
 * fetches a record when it is built and again in handleThemeChange.
 */
#include "screen/LumavoMuteIndicatorVariables.h"

#include "screen/LumavoFonts.h"
#include "screen/LumavoStyleFactory.h"

#include <array>

namespace
{
using olvex::screen::LumavoTypeface;

/** One theme's column of the badge table. */
struct BadgeStyle
{
    int width, height;
    // Badge and label x are both absolute: in the default table the knob 1 badge spans 51 to 158,
    // and its label, 84 wide from 61, ends at 145.
    std::array<int, 4> badgeX;
    int badgeY;
    std::array<int, 4> labelX;
    int labelY, labelWidth, labelHeight;
    int otherIndexLabelX; // the label's x for an index outside 1..4
    LumavoTypeface font;
    float fontHeight;
    float mutedImageOpacity;
    // Alpha comes first. A pill of 0x00000000 is fully transparent; the badge's paint reads the
    // pill colour only in the two neumorphic themes.
    juce::uint32 colourA, colourB, pill;
};

// clang-format off
constexpr BadgeStyle defaultStyle {
    107, 33, { 51, 249, 446, 641 }, 433, { 61, 259, 456, 651 }, 435, 84, 27, 10,
    LumavoTypeface::robotoBold, 17.5f, 1.0f, 0xff8e9bc1, 0xffff0000, 0x00000000 };
constexpr BadgeStyle neumorphicStyle {
    113, 36, { 64, 251, 436, 623 }, 426, { 76, 263, 448, 635 }, 430, 84, 27, 12,
    LumavoTypeface::robotoBold, 17.5f, 0.2f, 0xffffffff, 0xff3d4a61, 0xffc5ced5 };
// The label has the same position and size as the badge here, so a change to one set of numbers
// needs the same change in the other.
constexpr BadgeStyle analogueStyle {
    106, 33, { 51, 249, 444, 640 }, 432, { 51, 249, 444, 640 }, 432, 106, 33, 0,
    LumavoTypeface::helveticaBoldExtended, 14.0f, 1.0f, 0xff353a3e, 0xffff1c1c, 0x00000000 };
// clang-format on

void fill (LumavoMuteIndicatorVariables& v, const BadgeStyle& s, int index)
{
    // An unknown index uses column 0 only to keep the subscript valid; neither x is taken from it.
    // With index 7 the default theme gives badge x 0 and label x 10.
    const bool known = index >= 1 && index <= 4;
    const auto column = (size_t) (known ? index - 1 : 0);
    v.badgeSize = { s.width, s.height };
    v.badgePosition = { known ? s.badgeX[column] : 0, s.badgeY };
    v.labelFontHeight = s.fontHeight;
    v.labelBounds = { known ? s.labelX[column] : s.otherIndexLabelX, s.labelY, s.labelWidth, s.labelHeight };
    v.mutedImageOpacity = s.mutedImageOpacity;
    v.labelColourA = juce::Colour (s.colourA);
    v.labelColourB = juce::Colour (s.colourB);
    v.pillColour = juce::Colour (s.pill);
    v.labelFont = olvex::screen::makeLumavoFont (s.font, s.fontHeight);
}
} // namespace

LumavoDefaultThemeMuteIndicatorVariables::LumavoDefaultThemeMuteIndicatorVariables (int const& index)
{
    fill (*this, defaultStyle, index);
}

LumavoNeumorphicThemeMuteIndicatorVariables::LumavoNeumorphicThemeMuteIndicatorVariables (int const& index)
{
    fill (*this, neumorphicStyle, index);
}

LumavoNeumorphicDarkThemeMuteIndicatorVariables::LumavoNeumorphicDarkThemeMuteIndicatorVariables (int const& index)
    : LumavoNeumorphicThemeMuteIndicatorVariables (index)
{
    labelColourA = juce::Colour (0xffffffff);
    // The light theme's slate word was lost on this near-black pill, which the indicator fills
    // from this table (no artwork under it): the dark theme's own ink reads on it.
    labelColourB = juce::Colour (0xff7d88a9);
    pillColour = juce::Colour (0xff18151c);
}

LumavoAnalogueThemeMuteIndicatorVariables::LumavoAnalogueThemeMuteIndicatorVariables (int const& index)
{
    fill (*this, analogueStyle, index);
}

LumavoAnalogueDarkThemeMuteIndicatorVariables::LumavoAnalogueDarkThemeMuteIndicatorVariables (int const& index)
    : LumavoAnalogueThemeMuteIndicatorVariables (index)
{
    // Only the unmuted word differs from the light table, as labelColourB gets the same 0xffff1c1c
    // again.
    labelColourA = juce::Colour (0xffd8e3e8);
    labelColourB = juce::Colour (0xffff1c1c);
}

std::shared_ptr<LumavoMuteIndicatorVariables> LumavoMuteIndicatorVariableFactory::getMuteIndicatorVariablesForTheme (lumavoThemes theme,
                                                                                                                     int const& knobIndex)
{
    return olvex::screen::makeStyleRecord<LumavoMuteIndicatorVariables, LumavoDefaultThemeMuteIndicatorVariables, LumavoNeumorphicThemeMuteIndicatorVariables,
                                          LumavoNeumorphicDarkThemeMuteIndicatorVariables, LumavoAnalogueThemeMuteIndicatorVariables,
                                          LumavoAnalogueDarkThemeMuteIndicatorVariables> (theme, knobIndex);
}
