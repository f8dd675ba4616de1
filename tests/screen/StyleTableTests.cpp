// The style records of every kind, theme and index, against the display's tables.
#include "screen/LumavoBackgroundLayerVariables.h"
#include "screen/LumavoKnobUIVariables.h"
#include "screen/LumavoMuteIndicatorVariables.h"
#include "screen/LumavoSourceAssignmentVariables.h"
#include "screen/LumavoUIComponentVariables.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;
using P = juce::Point<int>;

// Lets the tables hold plain theme numbers, and lets the last test ask for numbers that name no
// theme.
lumavoThemes th (int n) { return (lumavoThemes) n; }

/** A font as the tables name it: face, style and height. */
struct ExpectedFont
{
    const char* face;
    const char* style;
    float height;
};

// The assertion returns from this helper only, which keeps a null font from being read; the
// calling test then goes on with its next check.
void expectFont (const std::shared_ptr<juce::Font>& font, const ExpectedFont& expected, const std::string& where)
{
    ASSERT_NE (font, nullptr) << where;
    EXPECT_EQ (font->getTypefaceName(), juce::String (expected.face)) << where;
    EXPECT_EQ (font->getTypefaceStyle(), juce::String (expected.style)) << where;
    EXPECT_FLOAT_EQ (font->getHeight(), expected.height) << where;
}

// The embedded stand-ins of the tables' typefaces (README, Typefaces).
constexpr ExpectedFont robotoBold (float h) { return { "Roboto", "Bold", h }; }
constexpr ExpectedFont robotoRegular (float h) { return { "Roboto", "Regular", h }; }
constexpr ExpectedFont lightCaps (float h) { return { "Open Sans", "Light", h }; }
constexpr ExpectedFont digital (float h) { return { "DSEG7 Classic", "Regular", h }; }
constexpr ExpectedFont helveticaBold (float h) { return { "Nimbus Sans", "Bold", h }; }
constexpr ExpectedFont helveticaRoman (float h) { return { "Nimbus Sans", "Regular", h }; }

// Names the row and index in a failure message, since the loops run the same checks for many
// records.
std::string at (int theme, int index) { return "theme " + std::to_string (theme) + " index " + std::to_string (index); }

//==============================================================================
struct KnobRow
{
    // One theme's expected knob record. Only x depends on the index; the other fields are checked
    // with the same values for every index.
    int theme;
    int x[4]; // indexes 1..4; every other index takes the fourth
    R labelBounds;
    juce::uint32 labelColour;
    P plate, overlay;
    float plateOpacity;
    // The mute offsets are compared with muteImageOffsets 0 to 3 in this order, the third field
    // standing for two images at once.
    P mute42, mute44, mute43and46, mute45, meter, volume;
    ExpectedFont font;
    int justification;
    int y, w, h;
};

// Rows 2 and 3 differ only in the label colour, and rows 4 and 5 hold the same values, so a change
// to one theme of a pair usually belongs in both rows.
const KnobRow knobRows[] = {
    { 1, { 12, 208, 405, 601 }, { 52, 74, 80, 37 }, 0xff00ff6d, { 12, 12 }, { 41, 41 }, 1.0f, { 66, 68 }, { 68, 68 }, { 68, 73 }, { 72, 70 }, { 14, 14 }, { 22, 22 }, lightCaps (49), 36, 111, 187, 180 },
    { 2, { 52, 238, 424, 612 }, { 25, 52, 86, 37 }, 0xff3d4a61, { 9, 9 }, { 0, 0 }, 0.5f, { 42, 45 }, { 44, 44 }, { 44, 51 }, { 48, 48 }, { 0, 0 }, { 8, 9 }, robotoBold (49), 36, 117, 140, 141 },
    { 3, { 52, 238, 424, 612 }, { 25, 52, 86, 37 }, 0xffffffff, { 9, 9 }, { 0, 0 }, 0.5f, { 42, 45 }, { 44, 44 }, { 44, 51 }, { 48, 48 }, { 0, 0 }, { 8, 9 }, robotoBold (49), 36, 117, 140, 141 },
    { 4, { 33, 229, 425, 620 }, { -23, -84, 130, 60 }, 0xffffffff, { 0, 0 }, { 0, 0 }, 0.0f, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 1 }, { 0, 0 }, digital (91), 34, 108, 146, 190 },
    { 5, { 33, 229, 425, 620 }, { -23, -84, 130, 60 }, 0xffffffff, { 0, 0 }, { 0, 0 }, 0.0f, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 1 }, { 0, 0 }, digital (91), 34, 108, 146, 190 },
};

TEST (StyleTables, KnobRecordsHoldEveryFieldOfTheirThemeAndIndex)
{
    // Indexes 0, 5 and -1 name no knob. They are asked for as well because the factory must still
    // return a full record for them.
    for (const auto& row : knobRows)
        for (int index : { 1, 2, 3, 4, 0, 5, -1 })
        {
            const auto where = at (row.theme, index);
            const auto v = LumavoKnobUIVariableFactory::getKnobUIVariablesForTheme (th (row.theme), index);
            // A failed assertion ends the whole test, so later rows are not checked, but no null
            // record is read.
            ASSERT_NE (v, nullptr) << where;
            // Index 2 takes x[1], while 4, 0, 5 and -1 all take x[3]. In theme 1 that is 208 for
            // index 2 and 601 for index -1.
            const int x = row.x[index >= 1 && index <= 3 ? index - 1 : 3];
            EXPECT_EQ (v->knobArea, R (x, row.y, row.w, row.h)) << where;
            EXPECT_EQ (v->volumeLabelBounds, row.labelBounds) << where;
            EXPECT_EQ (v->volumeLabelColour, juce::Colour (row.labelColour)) << where;
            EXPECT_EQ (v->plateOffset, row.plate) << where;
            EXPECT_EQ (v->overlayOffset, row.overlay) << where;
            EXPECT_FLOAT_EQ (v->plateOpacity, row.plateOpacity) << where;
            EXPECT_EQ (v->muteImageOffsets[0], row.mute42) << where;
            EXPECT_EQ (v->muteImageOffsets[1], row.mute44) << where;
            EXPECT_EQ (v->muteImageOffsets[2], row.mute43and46) << where;
            EXPECT_EQ (v->muteImageOffsets[3], row.mute45) << where;
            EXPECT_EQ (v->meterFrameOffset, row.meter) << where;
            EXPECT_EQ (v->volumeFrameOffset, row.volume) << where;
            expectFont (v->volumeLabelFont, row.font, where);
            EXPECT_EQ (v->volumeLabelJustification, row.justification) << where;
        }
}

// Compares the two records with each other and not with the table, so it still catches a
// difference if the expected rows are edited. Fonts are compared by face and height because the
// records hold separate font objects.
TEST (StyleTables, ThemeFivesKnobRecordEqualsThemeFours)
{
    for (int index = 1; index <= 4; ++index)
    {
        const auto a = LumavoKnobUIVariableFactory::getKnobUIVariablesForTheme (lumavoThemes::Analogue, index);
        const auto b = LumavoKnobUIVariableFactory::getKnobUIVariablesForTheme (lumavoThemes::AnalogueDark, index);
        EXPECT_EQ (a->knobArea, b->knobArea);
        EXPECT_EQ (a->volumeLabelBounds, b->volumeLabelBounds);
        EXPECT_EQ (a->volumeLabelColour, b->volumeLabelColour);
        EXPECT_EQ (a->plateOffset, b->plateOffset);
        EXPECT_EQ (a->overlayOffset, b->overlayOffset);
        EXPECT_EQ (a->plateOpacity, b->plateOpacity);
        EXPECT_EQ (a->muteImageOffsets, b->muteImageOffsets);
        EXPECT_EQ (a->meterFrameOffset, b->meterFrameOffset);
        EXPECT_EQ (a->volumeFrameOffset, b->volumeFrameOffset);
        EXPECT_EQ (a->volumeLabelFont->getTypefaceName(), b->volumeLabelFont->getTypefaceName());
        EXPECT_EQ (a->volumeLabelFont->getHeight(), b->volumeLabelFont->getHeight());
        EXPECT_EQ (a->volumeLabelJustification, b->volumeLabelJustification);
        // Each record has fonts of its own.
        EXPECT_NE (a->volumeLabelFont, b->volumeLabelFont);
    }
    // Theme 5 must also give a record of the analogue type, not just equal values. The returned
    // pointer holds the record until the end of this expression, so the raw pointer taken from it
    // is valid for the cast.
    EXPECT_NE (dynamic_cast<LumavoAnalogueThemeKnobUIVariables*> (
                   LumavoKnobUIVariableFactory::getKnobUIVariablesForTheme (lumavoThemes::AnalogueDark, 1).get()),
               nullptr);
}

TEST (StyleTables, TheAnalogueKnobNumberFitsItsLabel)
{
    // The seven-segment stand-in at the tables' height 91 must leave room as the face the tables
    // were sized for does: the widest level, "100", within the 130 x 60 label.
    const auto v = LumavoKnobUIVariableFactory::getKnobUIVariablesForTheme (lumavoThemes::Analogue, 1);
    juce::GlyphArrangement glyphs;
    // The text is laid out with its baseline at y 0, so the digits lie mostly above it at negative
    // y. Only the size of the box is used below, not its position.
    glyphs.addLineOfText (*v->volumeLabelFont, "100", 0.0f, 0.0f);
    juce::Path ink;
    glyphs.createPath (ink);
    // The bounds of the glyph outlines measure the painted shape itself, without the spacing that
    // a font's advance widths and line height would add.
    const auto box = ink.getBounds();
    EXPECT_LE (box.getWidth(), (float) v->volumeLabelBounds.getWidth());
    EXPECT_LE (box.getHeight(), (float) v->volumeLabelBounds.getHeight());
    // A lower limit is needed too: an empty outline or a much too small face would pass both
    // checks above.
    EXPECT_GT (box.getHeight(), 40.0f);
}

//==============================================================================
struct BadgeRow
{
    // One theme's expected mute badge record. The two x arrays are indexed by knob, and
    // otherLabelX is the label's x for an index that names no knob.
    int theme;
    P size;
    int badgeX[4];
    int badgeY;
    int labelX[4];
    int otherLabelX;
    int labelY, labelW, labelH;
    ExpectedFont font;
    float mutedOpacity;
    // Compared with labelColourA, labelColourB and pillColour in that order. A pill of 0 is fully
    // transparent.
    juce::uint32 a, b, pill;
};

// In each row the label's x lies otherLabelX to the right of the badge's x: 61 - 51 = 10 in theme
// 1, 76 - 64 = 12 in theme 2 and 0 in themes 4 and 5. Keep this true when moving a badge.
const BadgeRow badgeRows[] = {
    { 1, { 107, 33 }, { 51, 249, 446, 641 }, 433, { 61, 259, 456, 651 }, 10, 435, 84, 27, robotoBold (17.5f), 1.0f, 0xff8e9bc1, 0xffff0000, 0 },
    { 2, { 113, 36 }, { 64, 251, 436, 623 }, 426, { 76, 263, 448, 635 }, 12, 430, 84, 27, robotoBold (17.5f), 0.2f, 0xffffffff, 0xff3d4a61, 0xffc5ced5 },
    { 3, { 113, 36 }, { 64, 251, 436, 623 }, 426, { 76, 263, 448, 635 }, 12, 430, 84, 27, robotoBold (17.5f), 0.2f, 0xffffffff, 0xff7d88a9, 0xff18151c },
    { 4, { 106, 33 }, { 51, 249, 444, 640 }, 432, { 51, 249, 444, 640 }, 0, 432, 106, 33, helveticaBold (14.0f), 1.0f, 0xff353a3e, 0xffff1c1c, 0 },
    { 5, { 106, 33 }, { 51, 249, 444, 640 }, 432, { 51, 249, 444, 640 }, 0, 432, 106, 33, helveticaBold (14.0f), 1.0f, 0xffd8e3e8, 0xffff1c1c, 0 },
};

TEST (StyleTables, MuteBadgeRecordsHoldEveryFieldOfTheirThemeAndIndex)
{
    for (const auto& row : badgeRows)
        for (int index : { 1, 2, 3, 4, 0, 5 })
        {
            const auto where = at (row.theme, index);
            const auto v = LumavoMuteIndicatorVariableFactory::getMuteIndicatorVariablesForTheme (th (row.theme), index);
            ASSERT_NE (v, nullptr) << where;
            // Unlike the knob records, an unknown index does not fall back to the fourth column
            // here.
            const bool known = index >= 1 && index <= 4;
            EXPECT_EQ (v->badgeSize, row.size) << where;
            EXPECT_EQ (v->badgePosition, P (known ? row.badgeX[index - 1] : 0, row.badgeY)) << where;
            // For index 0 or 5 the badge goes to x 0 and the label keeps its inset from it, so
            // theme 2 gives a label x of 12.
            EXPECT_EQ (v->labelBounds, R (known ? row.labelX[index - 1] : row.otherLabelX, row.labelY, row.labelW, row.labelH)) << where;
            // The record holds the font height a second time beside the font itself, and both must
            // agree with the one height in the row.
            EXPECT_FLOAT_EQ (v->labelFontHeight, row.font.height) << where;
            expectFont (v->labelFont, row.font, where);
            EXPECT_FLOAT_EQ (v->mutedImageOpacity, row.mutedOpacity) << where;
            EXPECT_EQ (v->labelColourA, juce::Colour (row.a)) << where;
            EXPECT_EQ (v->labelColourB, juce::Colour (row.b)) << where;
            EXPECT_EQ (v->pillColour, juce::Colour (row.pill)) << where;
            // In the analogue themes the word fills the whole badge.
            if (row.theme >= 4 && known)
            {
                // For index 3 of theme 4 both sides are (444, 432, 106, 33). This ties the
                // record's own fields together, so moving a badge without its label fails here as
                // well.
                EXPECT_EQ (v->labelBounds, R (v->badgePosition.x, v->badgePosition.y, v->badgeSize.x, v->badgeSize.y)) << where;
            }
        }
}

//==============================================================================
struct PanelRow
{
    // One theme's expected source panel record. The horizontal places are given relative to the
    // panel's x, and the y values of the panel, band, line and name are display positions.
    int theme;
    int x[4];
    int y, h;
    int bandDx, bandY, lineDx, lineY;
    R name; // x relative to the panel's
    juce::uint32 nameColour;
    // firstY is not a display position like the y values above: the panel test finds theme 1's
    // first source at 293 + 49 = 342.
    int spacing, firstY, lineWidth, lineHeight;
    juce::uint32 sourceColour;
    ExpectedFont nameFont, sourceFont;
};

// Rows 2 and 3 differ only in the source colour, and so do rows 4 and 5.
const PanelRow panelRows[] = {
    { 1, { 12, 208, 405, 601 }, 293, 94, 0, 293, 0, 327, { 0, 293, 187, 33 }, 0xff8e9bc1, 7, 49, 187, 17, 0xff8e9bc1, robotoBold (19.8f), robotoRegular (17.5f) },
    { 2, { 32, 219, 405, 593 }, 266, 94, 6, 271, 6, 272, { 6, 272, 165, 29 }, 0xffffffff, 7, 51, 174, 17, 0xff3d4a61, robotoBold (20), robotoRegular (17) },
    { 3, { 32, 219, 405, 593 }, 266, 94, 6, 271, 6, 272, { 6, 272, 165, 29 }, 0xffffffff, 7, 51, 174, 17, 0xff7d88a9, robotoBold (20), robotoRegular (17) },
    { 4, { 16, 211, 406, 601 }, 306, 67, 1, 307, 0, 330, { 0, 306, 187, 28 }, 0xffffffff, 8, 38, 180, 19, 0xff353a3e, helveticaBold (19), helveticaRoman (17) },
    { 5, { 16, 211, 406, 601 }, 306, 67, 1, 307, 0, 330, { 0, 306, 187, 28 }, 0xffffffff, 8, 38, 180, 19, 0xffd8e3e8, helveticaBold (19), helveticaRoman (17) },
};

TEST (StyleTables, SourcePanelRecordsHoldEveryFieldOfTheirThemeAndIndex)
{
    for (const auto& row : panelRows)
        for (int index : { 1, 2, 3, 4, 0, 7 })
        {
            const auto where = at (row.theme, index);
            const auto v = LumavoSourceAssignmentVariablesFactory::getSourceAssignmentVariablesForTheme (th (row.theme), index);
            ASSERT_NE (v, nullptr) << where;
            // An index outside 1 to 4 puts the panel at x 0, where the knob records would use the
            // fourth column.
            const int x = index >= 1 && index <= 4 ? row.x[index - 1] : 0;
            EXPECT_EQ (v->panelArea, R (x, row.y, 187, row.h)) << where;
            // In theme 2 panel 3 starts at 405, so its band is expected at 405 + 6 = 411; for
            // index 7 only the offset 6 remains.
            EXPECT_EQ (v->nameBandPosition, P (x + row.bandDx, row.bandY)) << where;
            EXPECT_EQ (v->underlinePosition, P (x + row.lineDx, row.lineY)) << where;
            // Only the x is moved, since the name's y in the row is already a display position.
            EXPECT_EQ (v->knobNameBounds, row.name.translated (x, 0)) << where;
            EXPECT_EQ (v->knobNameColour, juce::Colour (row.nameColour)) << where;
            EXPECT_EQ (v->sourceLineSpacing, row.spacing) << where;
            EXPECT_EQ (v->firstSourceLineY, row.firstY) << where;
            EXPECT_EQ (v->sourceLineWidth, row.lineWidth) << where;
            EXPECT_EQ (v->sourceLineHeight, row.lineHeight) << where;
            EXPECT_EQ (v->sourceColour, juce::Colour (row.sourceColour)) << where;
            expectFont (v->knobNameFont, row.nameFont, where);
            expectFont (v->sourceFont, row.sourceFont, where);
        }
}

//==============================================================================
struct LayerRow
{
    // One theme's expected background layer record. It has no index, because the layer is shared
    // by all the knobs.
    int theme;
    R mixArea;
    P frame;
    float frameOpacity;
    P personal, audience;
    int pageY, pageH, outline, pitch, otherHalf, currentHalf;
    juce::uint32 outlineColour, fillColour;
};

// Themes 1 to 3 give the current page's dot a larger half size than the others, 7 against 5 in
// theme 1, while themes 4 and 5 use 16 for both. The last two rows differ only in their colours.
const LayerRow layerRows[] = {
    { 1, { 370, 69, 59, 33 }, { 370, 69 }, 1.0f, { 375, 73 }, { 401, 73 }, 399, 23, 2, 8, 5, 7, 0xff6d7591, 0xff0a0a0b },
    { 2, { 370, 52, 59, 33 }, { 370, 52 }, 0.1f, { 376, 58 }, { 401, 58 }, 392, 24, 3, 8, 4, 6, 0xffe1e6ec, 0xffd0d5e2 },
    { 3, { 370, 52, 59, 33 }, { 370, 52 }, 0.2f, { 376, 58 }, { 401, 58 }, 392, 24, 3, 8, 4, 6, 0xff2e2e3d, 0xff25232e },
    { 4, { 371, 49, 56, 29 }, { 0, 0 }, 0.0f, { 376, 54 }, { 400, 54 }, 407, 22, 2, 8, 16, 16, 0xff949ca3, 0xff64676b },
    { 5, { 371, 49, 56, 29 }, { 0, 0 }, 0.0f, { 376, 54 }, { 400, 54 }, 407, 22, 2, 8, 16, 16, 0xff868e96, 0xff202327 },
};

TEST (StyleTables, BackgroundLayerRecordsHoldEveryFieldOfTheirTheme)
{
    for (const auto& row : layerRows)
    {
        // The 0 only fills the message, as these records are not asked for by index.
        const auto where = at (row.theme, 0);
        const auto v = LumavBackgroundLayerVariablesFactory::getBackgroundLayerVariablesForTheme (th (row.theme));
        ASSERT_NE (v, nullptr) << where;
        EXPECT_EQ (v->mixIndicatorArea, row.mixArea) << where;
        EXPECT_EQ (v->mixFramePosition, row.frame) << where;
        EXPECT_FLOAT_EQ (v->mixFrameOpacity, row.frameOpacity) << where;
        // The order of the icon positions is part of what is checked: 0 is personal and 1 is
        // audience.
        EXPECT_EQ (v->mixIconPositions[0], row.personal) << where;
        EXPECT_EQ (v->mixIconPositions[1], row.audience) << where;
        EXPECT_EQ (v->pageIndicatorY, row.pageY) << where;
        EXPECT_EQ (v->pageIndicatorHeight, row.pageH) << where;
        EXPECT_EQ (v->pageIndicatorOutlineThickness, row.outline) << where;
        EXPECT_EQ (v->pageDotHalfPitch, row.pitch) << where;
        EXPECT_EQ (v->otherPageDotHalfSize, row.otherHalf) << where;
        EXPECT_EQ (v->currentPageDotHalfSize, row.currentHalf) << where;
        EXPECT_EQ (v->pageIndicatorOutlineColour, juce::Colour (row.outlineColour)) << where;
        EXPECT_EQ (v->pageIndicatorFillColour, juce::Colour (row.fillColour)) << where;
    }
}

// Checks the areas and the outer column plates through the factory. Themes 2 to 5 leave these
// plates at the origin, and only theme 1 gives them places.
TEST (StyleTables, RendererRecordsOfEachThemeFamily)
{
    struct Row
    {
        int theme;
        R panels, badges;
        P column1, column4;
    };
    const Row rows[] = {
        { 1, { 12, 293, 788, 94 }, { 51, 433, 700, 47 }, { 12, 111 }, { 601, 111 } },
        { 2, { 12, 267, 788, 120 }, { 64, 426, 670, 36 }, { 0, 0 }, { 0, 0 } },
        { 3, { 12, 267, 788, 120 }, { 64, 426, 670, 36 }, { 0, 0 }, { 0, 0 } },
        { 4, { 12, 293, 788, 94 }, { 50, 432, 700, 30 }, { 0, 0 }, { 0, 0 } },
        { 5, { 12, 293, 788, 94 }, { 50, 432, 700, 30 }, { 0, 0 }, { 0, 0 } },
    };
    for (const auto& row : rows)
    {
        const auto v = LumavoUIComponentVariablesFactory::getUIComponentVariablesForTheme (th (row.theme));
        ASSERT_NE (v, nullptr) << row.theme;
        EXPECT_EQ (v->sourcePanelsArea, row.panels) << row.theme;
        EXPECT_EQ (v->muteIndicatorsArea, row.badges) << row.theme;
        EXPECT_EQ (v->columnPlatePositions[0], row.column1) << row.theme;
        EXPECT_EQ (v->columnPlatePositions[3], row.column4) << row.theme;
    }
    // The two middle plates are read from theme 1's record built directly, not through the
    // factory. With the outer two they match the x and y of theme 1's knob areas: 12, 208, 405 and
    // 601 at y 111.
    EXPECT_EQ (LumavoDefaultThemeUIComponentVariables().columnPlatePositions[1], P (208, 111));
    EXPECT_EQ (LumavoDefaultThemeUIComponentVariables().columnPlatePositions[2], P (405, 111));
}

TEST (StyleTables, ThemesOutsideOneToFiveGiveEmptyRecordsFromEveryFactory)
{
    // The nearest number on each side of the valid range, and a negative one.
    for (int theme : { 0, 6, -1 })
    {
        // An unknown theme gives null, whereas an unknown index still gives a record. Code that
        // passes on a stored theme number must therefore check for null or put the number through
        // themeToLoad first.
        EXPECT_EQ (LumavoKnobUIVariableFactory::getKnobUIVariablesForTheme (th (theme), 1), nullptr);
        EXPECT_EQ (LumavoMuteIndicatorVariableFactory::getMuteIndicatorVariablesForTheme (th (theme), 1), nullptr);
        EXPECT_EQ (LumavoSourceAssignmentVariablesFactory::getSourceAssignmentVariablesForTheme (th (theme), 1), nullptr);
        EXPECT_EQ (LumavBackgroundLayerVariablesFactory::getBackgroundLayerVariablesForTheme (th (theme)), nullptr);
        EXPECT_EQ (LumavoUIComponentVariablesFactory::getUIComponentVariablesForTheme (th (theme)), nullptr);
    }
    // A damaged stored theme loads theme 1 instead.
    EXPECT_EQ (olvex::screen::themeToLoad (0), lumavoThemes::Default);
    EXPECT_EQ (olvex::screen::themeToLoad (6), lumavoThemes::Default);
    // A valid number comes back as its own theme, so the fallback does not replace a good choice.
    EXPECT_EQ (olvex::screen::themeToLoad (3), lumavoThemes::NeumorphicDark);
}
} // namespace
