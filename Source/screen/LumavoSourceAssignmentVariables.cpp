/*
 * Supplies the positions, colours and fonts of one source panel for a theme and a panel index.
 * Three constexpr tables give x offsets from the panel's left edge, and fill adds the panel's x so
 * that the record holds finished x coordinates. The y values are absolute except for the first
 * source line, which stays relative to the panel. Dark records take geometry and fonts from their
 * light counterpart and set two colours afterwards.
 */
#include "screen/LumavoSourceAssignmentVariables.h"

#include "screen/LumavoFonts.h"
#include "screen/LumavoStyleFactory.h"

#include <array>

namespace
{
using olvex::screen::LumavoTypeface;

/** One theme's column of the panel table; positions along x are relative to the panel's x. */
struct PanelStyle
{
    std::array<int, 4> x;
    int y, width, height;
    // Only the dx parts are relative. Moving a panel down means changing y, bandY, lineY and nameY
    // together, while firstLineY follows y by itself.
    int bandDx, bandY;
    int lineDx, lineY;
    int nameDx, nameY, nameWidth, nameHeight;
    juce::uint32 nameColour;
    // firstLineY counts from y: 293 + 49 puts the first line of the default theme at 342. spacing
    // is added to the source font's height to get the step to the next line.
    int spacing, firstLineY, lineWidth, lineHeight;
    juce::uint32 sourceColour;
    LumavoTypeface nameFont;
    float nameFontHeight;
    LumavoTypeface sourceFont;
    float sourceFontHeight;
};

// clang-format off
constexpr PanelStyle defaultStyle {
    { 12, 208, 405, 601 }, 293, 187, 94, 0, 293, 0, 327, 0, 293, 187, 33, 0xff8e9bc1, 7, 49, 187, 17, 0xff8e9bc1,
    LumavoTypeface::robotoBold, 19.8f, LumavoTypeface::robotoRegular, 17.5f };
// Band, line and name are all inset by 6, so for panel 2 with x 219 they start at 225.
constexpr PanelStyle neumorphicStyle {
    { 32, 219, 405, 593 }, 266, 187, 94, 6, 271, 6, 272, 6, 272, 165, 29, 0xffffffff, 7, 51, 174, 17, 0xff3d4a61,
    LumavoTypeface::robotoBold, 20.0f, LumavoTypeface::robotoRegular, 17.0f };
constexpr PanelStyle analogueStyle {
    { 16, 211, 406, 601 }, 306, 187, 67, 1, 307, 0, 330, 0, 306, 187, 28, 0xffffffff, 8, 38, 180, 19, 0xff353a3e,
    LumavoTypeface::helveticaBold, 19.0f, LumavoTypeface::helveticaRoman, 17.0f };
// clang-format on

void fill (LumavoSourceAssignmentVariables& v, const PanelStyle& s, int index)
{
    // An index outside 1..4 gives x 0: the panel keeps its theme's y and size but moves to the
    // left edge.
    const auto x = index >= 1 && index <= 4 ? s.x[(size_t) index - 1] : 0;
    v.panelArea = { x, s.y, s.width, s.height };
    v.nameBandPosition = { x + s.bandDx, s.bandY };
    v.underlinePosition = { x + s.lineDx, s.lineY };
    v.knobNameBounds = { x + s.nameDx, s.nameY, s.nameWidth, s.nameHeight };
    v.knobNameColour = juce::Colour (s.nameColour);
    v.sourceLineSpacing = s.spacing;
    v.firstSourceLineY = s.firstLineY;
    v.sourceLineWidth = s.lineWidth;
    v.sourceLineHeight = s.lineHeight;
    v.sourceColour = juce::Colour (s.sourceColour);
    v.knobNameFont = olvex::screen::makeLumavoFont (s.nameFont, s.nameFontHeight);
    v.sourceFont = olvex::screen::makeLumavoFont (s.sourceFont, s.sourceFontHeight);
}
} // namespace

LumavoDefaultThemeSourceAssignmentVariables::LumavoDefaultThemeSourceAssignmentVariables (int const& index)
{
    fill (*this, defaultStyle, index);
}

LumavoNeumorphicThemeSourceAssignmentVariables::LumavoNeumorphicThemeSourceAssignmentVariables (int const& index)
{
    fill (*this, neumorphicStyle, index);
}

LumavoNeumorphicDarkThemeSourceAssignmentVariables::LumavoNeumorphicDarkThemeSourceAssignmentVariables (int const& index)
    : LumavoNeumorphicThemeSourceAssignmentVariables (index)
{
    // Assigned after the base constructor's fill, which would otherwise overwrite it. Only
    // sourceColour ends up different from the light table.
    knobNameColour = juce::Colour (0xffffffff);
    sourceColour = juce::Colour (0xff7d88a9);
}

LumavoAnalogueThemeSourceAssignmentVariables::LumavoAnalogueThemeSourceAssignmentVariables (int const& index)
{
    fill (*this, analogueStyle, index);
}

LumavoAnalogueDarkThemeSourceAssignmentVariables::LumavoAnalogueDarkThemeSourceAssignmentVariables (int const& index)
    : LumavoAnalogueThemeSourceAssignmentVariables (index)
{
    knobNameColour = juce::Colour (0xffffffff);
    sourceColour = juce::Colour (0xffd8e3e8);
}

std::shared_ptr<LumavoSourceAssignmentVariables>
LumavoSourceAssignmentVariablesFactory::getSourceAssignmentVariablesForTheme (lumavoThemes theme, int const& panelIndex)
{
    return olvex::screen::makeStyleRecord<LumavoSourceAssignmentVariables, LumavoDefaultThemeSourceAssignmentVariables, LumavoNeumorphicThemeSourceAssignmentVariables,
                                          LumavoNeumorphicDarkThemeSourceAssignmentVariables, LumavoAnalogueThemeSourceAssignmentVariables,
                                          LumavoAnalogueDarkThemeSourceAssignmentVariables> (theme, panelIndex);
}
