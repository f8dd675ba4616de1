/*
 * Builds the records that give each theme's positions, sizes and colours for the mix and page
 * indicators. The default and the two light themes copy a whole table column through fill(). A
 * dark theme derives from its light one, whose constructor runs first, and then overrides only
 * what differs, so an edit to a light column reaches the dark theme as well.
 */
#include "screen/LumavoBackgroundLayerVariables.h"

#include "screen/LumavoStyleFactory.h"

namespace
{
/** One theme's column of the indicator table. */
struct LayerStyle
{
    // In the order x, y, width, height. The frame and icon positions below are absolute, not
    // relative to this area, so moving the indicator means changing all of them.
    std::array<int, 4> mixIndicatorArea;
    int mixFrameX, mixFrameY;
    float mixFrameOpacity;
    int personalIconX, personalIconY, audienceIconX, audienceIconY;
    // A dotHalfPitch of 8 puts neighbouring page dots 16 apart.
    int pageY, pageHeight, outlineThickness, dotHalfPitch, otherDotHalfSize, currentDotHalfSize;
    juce::uint32 outline, fill;
};

// clang-format off
constexpr LayerStyle defaultStyle    { { 370, 69, 59, 33 }, 370, 69, 1.0f, 375, 73, 401, 73, 399, 23, 2, 8, 5, 7, 0xff6d7591, 0xff0a0a0b };
// Values are matched to LayerStyle by order alone, so a field added or moved there must be added
// or moved in each column. Here 392, 24, 3, 8 are the pill's y, height, outline thickness and half
// pitch.
constexpr LayerStyle neumorphicStyle { { 370, 52, 59, 33 }, 370, 52, 0.1f, 376, 58, 401, 58, 392, 24, 3, 8, 4, 6, 0xffe1e6ec, 0xffd0d5e2 };
// Opacity 0 hides the mix frame, so its position 0, 0 has no visible effect. Both dot half sizes
// are 16, so the current page stands out by its image alone.
constexpr LayerStyle analogueStyle   { { 371, 49, 56, 29 }, 0, 0, 0.0f, 376, 54, 400, 54, 407, 22, 2, 8, 16, 16, 0xff949ca3, 0xff64676b };
// clang-format on

void fill (LumavoBackgroundLayerVariables& v, const LayerStyle& s)
{
    // Sets each field of the record; a field new to the class needs a line here or it keeps its
    // default in all themes.
    v.mixIndicatorArea = { s.mixIndicatorArea[0], s.mixIndicatorArea[1], s.mixIndicatorArea[2], s.mixIndicatorArea[3] };
    v.mixFramePosition = { s.mixFrameX, s.mixFrameY };
    v.mixFrameOpacity = s.mixFrameOpacity;
    v.mixIconPositions = { juce::Point<int> { s.personalIconX, s.personalIconY }, juce::Point<int> { s.audienceIconX, s.audienceIconY } };
    v.pageIndicatorY = s.pageY;
    v.pageIndicatorHeight = s.pageHeight;
    v.pageIndicatorOutlineThickness = s.outlineThickness;
    v.pageDotHalfPitch = s.dotHalfPitch;
    v.otherPageDotHalfSize = s.otherDotHalfSize;
    v.currentPageDotHalfSize = s.currentDotHalfSize;
    v.pageIndicatorOutlineColour = juce::Colour (s.outline);
    v.pageIndicatorFillColour = juce::Colour (s.fill);
}
} // namespace

LumavoDefaultThemeBackgroundLayerVariables::LumavoDefaultThemeBackgroundLayerVariables() { fill (*this, defaultStyle); }

LumavoNeumorphicThemeBackgroundLayerVariables::LumavoNeumorphicThemeBackgroundLayerVariables() { fill (*this, neumorphicStyle); }

LumavoNeumorphicDarkThemeBackgroundLayerVariables::LumavoNeumorphicDarkThemeBackgroundLayerVariables()
{
    // The base has already set the opacity to 0.1; the geometry stays as it was.
    mixFrameOpacity = 0.2f;
    pageIndicatorOutlineColour = juce::Colour (0xff2e2e3d);
    pageIndicatorFillColour = juce::Colour (0xff25232e);
}

LumavoAnalogueThemeBackgroundLayerVariables::LumavoAnalogueThemeBackgroundLayerVariables() { fill (*this, analogueStyle); }

LumavoAnalogueDarkThemeBackgroundLayerVariables::LumavoAnalogueDarkThemeBackgroundLayerVariables()
{
    pageIndicatorOutlineColour = juce::Colour (0xff868e96);
    pageIndicatorFillColour = juce::Colour (0xff202327);
}

std::shared_ptr<LumavoBackgroundLayerVariables> LumavBackgroundLayerVariablesFactory::getBackgroundLayerVariablesForTheme (lumavoThemes theme)
{
    // The first type is the base that is returned, the five after it are the theme records to
    // choose from.
    return olvex::screen::makeStyleRecord<LumavoBackgroundLayerVariables, LumavoDefaultThemeBackgroundLayerVariables,
                                          LumavoNeumorphicThemeBackgroundLayerVariables, LumavoNeumorphicDarkThemeBackgroundLayerVariables,
                                          LumavoAnalogueThemeBackgroundLayerVariables, LumavoAnalogueDarkThemeBackgroundLayerVariables> (theme);
}
