/*
 * Turns a theme and a knob index into one filled record that says where a knob's parts sit and how
 * its volume label looks. Three constexpr tables hold the numbers; a theme's constructor hands its
 * table to fill, which picks the x for the knob and copies the rest. The neumorphic dark record
 * starts from the light one and replaces a single colour, while the analogue dark one keeps the
 * analogue values as they are.
 */
#include "screen/LumavoKnobUIVariables.h"

#include "screen/LumavoFonts.h"
#include "screen/LumavoStyleFactory.h"

namespace
{
using olvex::screen::LumavoTypeface;

struct Offset
{
    int x, y;
};

/** One theme's column of the knob table. */
struct KnobStyle
{
    // The tables below are initialised by position, so a field added or moved here must be added
    // or moved in each table too; two swapped ints would still compile.
    std::array<int, 4> x; // knobs 1, 2, 3; the fourth for every other index
    int y, width, height;
    std::array<int, 4> volumeLabel;
    juce::uint32 volumeLabelColour;
    Offset plate, overlay;
    float plateOpacity;
    std::array<Offset, 4> mute; // 42, 44, 43 and 46, 45
    Offset meterFrame, volumeFrame;
    LumavoTypeface font;
    float fontHeight;
    int justification;
};

// clang-format off
constexpr KnobStyle defaultStyle {
    { 12, 208, 405, 601 }, 111, 187, 180, { 52, 74, 80, 37 }, 0xff00ff6d, { 12, 12 }, { 41, 41 }, 1.0f,
    { { { 66, 68 }, { 68, 68 }, { 68, 73 }, { 72, 70 } } }, { 14, 14 }, { 22, 22 }, LumavoTypeface::lightCaps, 49.0f, 36 };
constexpr KnobStyle neumorphicStyle {
    { 52, 238, 424, 612 }, 117, 140, 141, { 25, 52, 86, 37 }, 0xff3d4a61, { 9, 9 }, { 0, 0 }, 0.5f,
    { { { 42, 45 }, { 44, 44 }, { 44, 51 }, { 48, 48 } } }, { 0, 0 }, { 8, 9 }, LumavoTypeface::robotoBold, 49.0f, 36 };
// Label offsets may be negative: for knob 1, -23 and -84 from the area's corner at 33, 108 put the
// label at 10, 24, which is outside knobArea.
constexpr KnobStyle analogueStyle {
    { 33, 229, 425, 620 }, 108, 146, 190, { -23, -84, 130, 60 }, 0xffffffff, { 0, 0 }, { 0, 0 }, 0.0f,
    { { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 } } }, { 0, 1 }, { 0, 0 }, LumavoTypeface::digital, 91.0f, 34 };
// clang-format on

juce::Point<int> point (Offset o) { return { o.x, o.y }; }

// An index outside 1..3 takes the fourth column, so the default theme gives x 208 for knob 2 and
// 601 for knob 4, but 601 also for 0 or 9.
void fill (LumavoKnobUIVariables& v, const KnobStyle& s, int index)
{
    const auto column = index >= 1 && index <= 3 ? index - 1 : 3;
    v.knobArea = { s.x[(size_t) column], s.y, s.width, s.height };
    v.volumeLabelBounds = { s.volumeLabel[0], s.volumeLabel[1], s.volumeLabel[2], s.volumeLabel[3] };
    v.volumeLabelColour = juce::Colour (s.volumeLabelColour);
    v.plateOffset = point (s.plate);
    v.overlayOffset = point (s.overlay);
    v.plateOpacity = s.plateOpacity;
    for (size_t i = 0; i < 4; ++i)
        v.muteImageOffsets[i] = point (s.mute[i]);
    v.meterFrameOffset = point (s.meterFrame);
    v.volumeFrameOffset = point (s.volumeFrame);
    v.volumeLabelFont = olvex::screen::makeLumavoFont (s.font, s.fontHeight);
    v.volumeLabelJustification = s.justification;
}
} // namespace

LumavoDefaultThemeKnobUIVariables::LumavoDefaultThemeKnobUIVariables (int const& index)
{
    fill (*this, defaultStyle, index);
}

LumavoNeumorphicThemeKnobUIVariables::LumavoNeumorphicThemeKnobUIVariables (int const& index)
{
    fill (*this, neumorphicStyle, index);
}

LumavoNeumorphicDarkThemeKnobUIVariables::LumavoNeumorphicDarkThemeKnobUIVariables (int const& index)
    : LumavoNeumorphicThemeKnobUIVariables (index)
{
    // Has to come after the base constructor, whose fill first sets the light table's 0xff3d4a61.
    volumeLabelColour = juce::Colour (0xffffffff);
}

LumavoAnalogueThemeKnobUIVariables::LumavoAnalogueThemeKnobUIVariables (int const& index)
{
    fill (*this, analogueStyle, index);
}

LumavoAnalogueDarkThemeKnobUIVariables::LumavoAnalogueDarkThemeKnobUIVariables (int const& index)
    : LumavoAnalogueThemeKnobUIVariables (index)
{
}

std::shared_ptr<LumavoKnobUIVariables> LumavoKnobUIVariableFactory::getKnobUIVariablesForTheme (lumavoThemes theme, int const& knobIndex)
{
    return olvex::screen::makeStyleRecord<LumavoKnobUIVariables, LumavoDefaultThemeKnobUIVariables, LumavoNeumorphicThemeKnobUIVariables,
                                          LumavoNeumorphicDarkThemeKnobUIVariables, LumavoAnalogueThemeKnobUIVariables,
                                          LumavoAnalogueDarkThemeKnobUIVariables> (theme, knobIndex);
}
