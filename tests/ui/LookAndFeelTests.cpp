/*
 * Checks the program's look and feel in three groups: which typeface and height its fonts have,
 * which colours its schemes hand out, and what its drawing methods put on controls. Fonts are
 * compared by typeface pointer, since names alone cannot separate two weights of one family.
 * Drawing is read back from images, either by rendering a whole control under SharedLookAndFeel or
 * by calling a drawing method straight on a look and feel. A SharedLookAndFeel has to outlive the
 * controls that draw with it, so it is declared first.
 */
#include "UiTestHelpers.h"

#include "support/ComponentImages.h"
#include "ui/BuiltInTypefaces.h"

using olvex::test::pixelIs;
using olvex::test::SharedLookAndFeel;

namespace
{
// Gives an identity to compare, not ownership: the reference-counted pointer is dropped on return,
// so the result is valid only while something else keeps the typeface alive.
juce::Typeface* faceOf (const juce::Font& f) { return f.getTypefacePtr().get(); }
} // namespace

TEST (CustomLookAndFeelFonts, EveryFontIsBuiltInAtHeight14OnTheProgramsFaceOfItsFile)
{
    CustomLookAndFeel lnf;
    const std::shared_ptr<juce::Font> fonts[] = { lnf.regularFont,   lnf.italicFont,    lnf.boldFont,
                                                  lnf.extraBoldFont, lnf.extraBoldFont2, lnf.lightCapsFont,
                                                  lnf.robotoRegularFont, lnf.robotoBoldFont };
    for (auto& f : fonts)
    {
        ASSERT_NE (f, nullptr);
        EXPECT_FLOAT_EQ (f->getHeight(), 14.0f);
        EXPECT_FALSE (f->isUnderlined());
    }

    EXPECT_EQ (lnf.robotoRegularFont->getTypefaceName(), "Roboto");
    EXPECT_EQ (lnf.robotoBoldFont->getTypefaceName(), "Roboto");
    EXPECT_NE (faceOf (*lnf.robotoBoldFont), faceOf (*lnf.robotoRegularFont));

    // The two extra-bold fonts are separate objects on the program's one face of their file.
    EXPECT_NE (lnf.extraBoldFont.get(), lnf.extraBoldFont2.get());
    EXPECT_EQ (faceOf (*lnf.extraBoldFont), faceOf (*lnf.extraBoldFont2));
    EXPECT_EQ (lnf.extraBoldFont->getTypefaceName(), lnf.extraBoldFont2->getTypefaceName());

    // Every other look and feel (a page's slider look, say) draws on the same faces: each face
    // holds its own copy of its file, and the program makes dozens of looks.
    CustomLookAndFeel other;
    for (auto member : { &CustomLookAndFeel::regularFont, &CustomLookAndFeel::boldFont, &CustomLookAndFeel::extraBoldFont,
                         &CustomLookAndFeel::lightCapsFont, &CustomLookAndFeel::robotoRegularFont, &CustomLookAndFeel::robotoBoldFont })
    {
        EXPECT_EQ (faceOf (*(lnf.*member)), faceOf (*(other.*member)));
        EXPECT_NE ((lnf.*member).get(), (other.*member).get()) << "each look keeps fonts of its own to set heights on";
    }
    EXPECT_EQ (faceOf (*lnf.boldFont), olvex::builtInTypeface (olvex::BuiltInTypeface::openSansBold).get());

    // Faces differ in weight: the same text is wider in bold than in regular.
    const auto width = [] (const juce::Font& f) { return juce::GlyphArrangementCompat::getStringWidth (f, "MUSIC 1000Hz"); };
    EXPECT_LT (width (*lnf.regularFont), width (*lnf.boldFont));
    EXPECT_LE (width (*lnf.boldFont), width (*lnf.extraBoldFont));
    EXPECT_LT (width (*lnf.lightCapsFont), width (*lnf.boldFont));
}

TEST (CustomLookAndFeelFonts, ItalicIsTheRegularFamilyWithItalicRequested)
{
    CustomLookAndFeel lnf;
    EXPECT_TRUE (lnf.italicFont->isItalic());
    EXPECT_FALSE (lnf.regularFont->isItalic());
    EXPECT_EQ (lnf.italicFont->getTypefaceName(), lnf.regularFont->getTypefaceName());
    EXPECT_NE (lnf.italicFont.get(), lnf.regularFont.get());
}

TEST (CustomLookAndFeelFonts, InstancesHoldIndependentFonts)
{
    CustomLookAndFeel a, b;
    EXPECT_NE (a.boldFont.get(), b.boldFont.get());

    // Copies of a juce::Font share their state until one is changed, so setHeight has to detach
    // this copy; a.boldFont and b.boldFont stay at 14.
    auto copy = *a.boldFont;
    copy.setHeight (40.0f);
    EXPECT_FLOAT_EQ (a.boldFont->getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (b.boldFont->getHeight(), 14.0f);
    // Copying and resizing keeps the built-in face (no reload, no system lookup).
    EXPECT_EQ (faceOf (copy), faceOf (*a.boldFont));
}

TEST (CustomLookAndFeelFonts, PlainDefaultFontDrawsInTheBoldFace)
{
    SharedLookAndFeel shared;
    for (float height : { 9.0f, 14.0f, 31.0f })
    {
        // A font made from a height alone names no typeface, so JUCE asks the default look and
        // feel for one. The heights vary to show that the choice does not depend on size.
        juce::Font plain (height);
        EXPECT_EQ (faceOf (plain), faceOf (*shared.lnf.boldFont)) << height;
    }

    // A label with a default font renders exactly as the bold font does.
    juce::Label withDefault ({}, "Default 123"), withBold ({}, "Default 123");
    withDefault.setFont (juce::Font (18.0f));
    withBold.setFont (shared.lnf.boldFont->withHeight (18.0f));
    const auto a = olvex::test::renderComponent (withDefault, 160, 30);
    const auto b = olvex::test::renderComponent (withBold, 160, 30);
    // Compares all 4800 pixels, adding 1 for each that differs, because an equal face pointer
    // would not show equal size or placement.
    int differing = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 160; ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y);
    EXPECT_EQ (differing, 0);
}

TEST (CustomLookAndFeelFonts, ControlFontsUseTheTabledFaceAndHeight)
{
    CustomLookAndFeel lnf;
    juce::TextButton button ("b");
    juce::ComboBox box;
    // The box needs a height before its font is asked for: 21 is 0.7 of 30. In the same way the
    // tab's 12 is 0.6 of its depth of 20, and the button's 27 is 0.9 of the 30 passed in.
    box.setSize (100, 30);
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.addTab ("Tab", juce::Colours::grey, -1);
    auto& tab = *bar.getTabButton (0);

    struct Case { const char* name; juce::Font font; float height; juce::Font* face; };
    const Case cases[] = {
        { "text button", lnf.getTextButtonFont (button, 30), 27.0f, lnf.boldFont.get() },
        { "alert title", lnf.getAlertWindowTitleFont(), 25.0f, lnf.boldFont.get() },
        { "alert message", lnf.getAlertWindowMessageFont(), 25.0f, lnf.boldFont.get() },
        { "alert", lnf.getAlertWindowFont(), 25.0f, lnf.boldFont.get() },
        { "popup menu", lnf.getPopupMenuFont(), 14.0f, lnf.boldFont.get() },
        { "combo box", lnf.getComboBoxFont (box), 21.0f, lnf.boldFont.get() },
        { "tab", lnf.getTabButtonFont (tab, 20.0f), 12.0f, lnf.boldFont.get() },
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height) << c.name;
        EXPECT_EQ (faceOf (c.font), faceOf (*c.face)) << c.name;
    }
}

TEST (CustomLookAndFeelColours, SchemesAndDerivedColours)
{
    SharedLookAndFeel shared;
    // Starts with the light scheme, while the shared look has the dark one, so a button with a
    // look of its own must differ from a button using the default.
    CustomLookAndFeel panelOwned;

    juce::TextButton onShared, onPanel;
    onPanel.setLookAndFeel (&panelOwned);

    // widgetBackground feeds the framework's button colour.
    EXPECT_EQ (onShared.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff272629));
    EXPECT_EQ (onPanel.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffdcdcdc));
    // Detached while both objects exist, as JUCE expects no component to be using a look and feel
    // when that is destroyed.
    onPanel.setLookAndFeel (nullptr);

    using UI = juce::LookAndFeel_V4::ColourScheme;
    const auto light = panelOwned.getCurrentColourScheme();
    // Both tables follow the order of the UIColour enum, so a value's position is its meaning.
    // Index 1 is widgetBackground: 0xffdcdcdc here and 0xff272629 in the dark table, the two
    // button colours checked above.
    const juce::uint32 lightExpected[] = { 0xfff0f0f0, 0xffdcdcdc, 0xffdcdcdc, 0xffbbbaba, 0xff2e2d31,
                                          0xffbbbaba, 0xff2e2d31, 0xfff0f0f0, 0xffdcdcdc };
    const auto dark = shared.lnf.getCurrentColourScheme();
    const juce::uint32 darkExpected[] = { 0xff272629, 0xff272629, 0xff282934, 0xff0e0e11, 0xffdcdcdc,
                                         0xff272629, 0xffdcdcdc, 0xff54515a, 0xffdcdcdc };
    for (int i = 0; i < UI::numColours; ++i)
    {
        EXPECT_EQ (light.getUIColour ((UI::UIColour) i), juce::Colour (lightExpected[i])) << i;
        EXPECT_EQ (dark.getUIColour ((UI::UIColour) i), juce::Colour (darkExpected[i])) << i;
    }
}

//==============================================================================
TEST (CustomLookAndFeelDrawing, ButtonConnectedOnLeftHasSquareLeftCorners)
{
    SharedLookAndFeel shared;
    juce::TextButton button;
    // Fill and outline get one grey so that only the shape decides a corner's alpha. The limits of
    // 100 and 40 leave room for antialiased edges.
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff808080));
    button.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff808080));
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    const auto image = olvex::test::renderComponent (button, 60, 24);

    EXPECT_GT (image.getPixelAt (0, 0).getAlpha(), 100) << "top-left square";
    EXPECT_GT (image.getPixelAt (0, 23).getAlpha(), 100) << "bottom-left square";
    EXPECT_LT (image.getPixelAt (59, 0).getAlpha(), 40) << "top-right rounded";
    EXPECT_LT (image.getPixelAt (59, 23).getAlpha(), 40) << "bottom-right rounded";
}

TEST (CustomLookAndFeelDrawing, TickedBoxIsFilledUntickedShowsOutlineOnly)
{
    SharedLookAndFeel shared;
    juce::ToggleButton toggle ("Option");
    toggle.setColour (juce::ToggleButton::tickColourId, juce::Colour (0xff23bcba));
    toggle.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0xffff0000));

    // Height 20: font 15, box 16.5 wide at x = 4, y = 1.75.
    const auto off = olvex::test::renderComponent (toggle, 120, 20);
    // The box runs from x = 4 to 20.5, so (12, 10) is its middle and has to stay transparent,
    // while x = 4 falls on the outline. The outline is antialiased and therefore tested by ranges,
    // not by an exact red.
    EXPECT_EQ (off.getPixelAt (12, 10).getAlpha(), 0);
    const auto outline = off.getPixelAt (4, 10);
    EXPECT_GT (outline.getAlpha(), 60);
    EXPECT_GT (outline.getRed(), 200);
    EXPECT_LT (outline.getGreen(), 40);

    toggle.setToggleState (true, juce::dontSendNotification);
    const auto on = olvex::test::renderComponent (toggle, 120, 20);
    EXPECT_TRUE (pixelIs (on, 12, 10, juce::Colour (0xff23bcba)));
}

TEST (CustomLookAndFeelDrawing, ComboBoxArrowZoneAndLabelWidth)
{
    SharedLookAndFeel shared;
    for (int h : { 20, 40 })
    {
        juce::ComboBox box;
        box.addItem ("First", 1);
        box.setSelectedId (1);
        box.setSize (200, h);
        auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        // The arrow zone takes at least 30 pixels: height 20 gives a label of 200 - 30 - 4 = 166,
        // and height 40 gives 200 - 40 - 4 = 156.
        EXPECT_EQ (label->getWidth(), 200 - std::max (30, h) - 4) << h;
        EXPECT_EQ (label->getMinimumHorizontalScale(), 1.0f);
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 0.7f * (float) h);

        const auto image = olvex::test::renderComponent (box, 200, h);
        // Samples near the lower left corner of the rightmost h by h square, away from the arrow:
        // (182, 17) at height 20 and (162, 37) at height 40.
        EXPECT_TRUE (pixelIs (image, 200 - h + 2, h - 3, juce::Colour (0xff272629))) << h;
    }
}

TEST (CustomLookAndFeelDrawing, SliderThumbSizesAndTrackWidth)
{
    SharedLookAndFeel shared;
    struct Case { juce::Slider::SliderStyle style; int w, h, expected; };
    // The two plain linear styles get three quarters of the size across the track, 30 for 40. The
    // other styles fit the smaller of 12 and half that size: 40 gives 12, 10 gives 5 and 16 gives
    // 8.
    const Case cases[] = {
        { juce::Slider::LinearHorizontal, 200, 40, 30 },
        { juce::Slider::TwoValueHorizontal, 200, 40, 12 },
        { juce::Slider::ThreeValueHorizontal, 200, 10, 5 },
        { juce::Slider::LinearBar, 200, 40, 12 },
        { juce::Slider::LinearVertical, 40, 200, 30 },
        { juce::Slider::TwoValueVertical, 16, 200, 8 },
        { juce::Slider::RotaryVerticalDrag, 60, 60, 12 },
    };
    for (const auto& c : cases)
    {
        juce::Slider slider (c.style, juce::Slider::NoTextBox);
        slider.setSize (c.w, c.h);
        EXPECT_EQ (shared.lnf.getSliderThumbRadius (slider), c.expected) << (int) c.style;
    }

    // A horizontal slider 40 high: track 20 thick, drawn in the background colour.
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xffff0000));
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff00ff00));
    slider.setRange (0.0, 1.0);
    // At 0 the thumb stays at the left end, so x = 200 shows bare track. A track 20 thick centred
    // in 40 covers y = 10 to 29, which puts 11 inside and 8 outside.
    slider.setValue (0.0);
    const auto image = olvex::test::renderComponent (slider, 300, 40);
    EXPECT_TRUE (pixelIs (image, 200, 20, juce::Colour (0xffff0000)));
    EXPECT_TRUE (pixelIs (image, 200, 11, juce::Colour (0xffff0000)));
    EXPECT_EQ (image.getPixelAt (200, 8).getAlpha(), 0);
}

TEST (CustomLookAndFeelDrawing, BarSliderShowsOnlyTheBar)
{
    CustomLookAndFeel lnf;
    juce::Slider slider (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    slider.setColour (juce::Slider::trackColourId, juce::Colour (0xff00ff00));
    slider.setSize (200, 20);
    juce::Image image (juce::Image::ARGB, 200, 20, true);
    {
        // The inner scope ends the Graphics before pixels are read, so that pending drawing has
        // reached the image.
        juce::Graphics g (image);
        // Called directly to fix the position at 80 without involving the slider's range: the bar
        // covers x = 0 to 80, so 40 is filled and 160 is empty.
        lnf.drawLinearSlider (g, 0, 0, 200, 20, 80.0f, 0.0f, 200.0f, juce::Slider::LinearBar, slider);
    }
    EXPECT_TRUE (pixelIs (image, 40, 10, juce::Colour (0xff00ff00)));
    EXPECT_EQ (image.getPixelAt (160, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (199, 10).getAlpha(), 0) << "no outline";
    EXPECT_EQ (image.getPixelAt (100, 0).getAlpha(), 0) << "no outline";
}

TEST (CustomLookAndFeelDrawing, TwoValueFillRunsOnTheAxisOfATrackAwayFromTheOrigin)
{
    CustomLookAndFeel lnf;
    const juce::Colour fill (0xff00ff00);
    struct Case
    {
        juce::Slider::SliderStyle style;
        juce::Rectangle<int> track;
        // onAxis is the midpoint between the thumbs on the real axis: y = 100 + 20 / 2 = 110 for
        // the horizontal track. atOrigin is the same point with the track's offset left out, where
        // a fill that ignored getY() or getX() would land.
        juce::Point<int> onAxis, atOrigin;
    };
    // Thumbs at 50 and 150 along the axis; the axis runs through the middle of the track.
    const Case cases[] = {
        { juce::Slider::TwoValueHorizontal, { 0, 100, 200, 20 }, { 100, 110 }, { 100, 10 } },
        { juce::Slider::TwoValueVertical, { 100, 0, 20, 200 }, { 110, 100 }, { 10, 100 } },
    };
    for (const auto& c : cases)
    {
        juce::Slider slider (c.style, juce::Slider::NoTextBox);
        slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xffff0000));
        slider.setColour (juce::Slider::trackColourId, fill);
        juce::Image image (juce::Image::ARGB, 240, 240, true);
        {
            juce::Graphics g (image);
            // Positions are pixels and y grows downwards, so on a vertical slider the lower value
            // has the larger position, 150, and the upper one 50.
            const auto [minPos, maxPos] = c.style == juce::Slider::TwoValueHorizontal ? std::pair (50.0f, 150.0f)
                                                                                      : std::pair (150.0f, 50.0f);
            lnf.drawLinearSlider (g, c.track.getX(), c.track.getY(), c.track.getWidth(), c.track.getHeight(), 100.0f,
                                  minPos, maxPos, c.style, slider);
        }
        EXPECT_TRUE (pixelIs (image, c.onAxis.x, c.onAxis.y, fill)) << (int) c.style;
        EXPECT_EQ (image.getPixelAt (c.atOrigin.x, c.atOrigin.y).getAlpha(), 0) << (int) c.style;
    }
}

TEST (CustomLookAndFeelDrawing, AlertShowsNoIcon)
{
    SharedLookAndFeel shared;
    juce::AlertWindow alert ("Question", "Is this the question?", juce::MessageBoxIconType::QuestionIcon);
    alert.addButton ("OK", 1);
    const auto w = alert.getWidth(), h = alert.getHeight();
    ASSERT_GT (w, 60);
    const auto image = olvex::test::renderComponent (alert, w, h);

    // Above the text (which starts 30 pixels down) the box is plain body colour.
    for (int y = 4; y < 26; y += 3)
        for (int x = 4; x < 40; x += 3)
            ASSERT_TRUE (pixelIs (image, x, y, juce::Colour (0xff272629)));
}

TEST (CustomLookAndFeelDrawing, FrontTabTextIsTealEvenWhenDisabled)
{
    SharedLookAndFeel shared;
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.addTab ("DEVICE", juce::Colours::grey, -1);
    bar.addTab ("MIXER", juce::Colours::grey, -1);
    bar.setCurrentTabIndex (0, false);
    bar.setEnabled (false);
    const auto image = olvex::test::renderComponent (bar, 300, 30);

    // Read after the render, since the tabs are laid out only once the bar has a size. They are
    // children of the bar, so their bounds are also image coordinates.
    const auto front = bar.getTabButton (0)->getBounds();
    const auto other = bar.getTabButton (1)->getBounds();
    EXPECT_GT (olvex::test::countPixels (image, juce::Colour (0xff23bcba), front), 10);
    EXPECT_EQ (olvex::test::countPixels (image, juce::Colour (0xff23bcba), other), 0);
    EXPECT_GT (olvex::test::countPixels (image, juce::Colour (0xff74717a), other), 10);
    EXPECT_TRUE (pixelIs (image, front.getX() + 3, 15, juce::Colour (0xff3a383d)));
    EXPECT_TRUE (pixelIs (image, other.getX() + 3, 15, juce::Colour (0xff1e1d1f)));

    // The best width is measured in the extra bold face, not in the bold one that getTabButtonFont
    // returns. The cast cuts the fraction off the text width before the 28 is added.
    const auto font = shared.lnf.extraBoldFont->withHeight (0.6f * 30.0f);
    EXPECT_EQ (shared.lnf.getTabButtonBestWidth (*bar.getTabButton (1), 30),
               (int) juce::GlyphArrangementCompat::getStringWidth (font, "MIXER") + 28);
}

TEST (CustomLookAndFeelDrawing, ResizableWindowFillsWithSchemeWidgetBackground)
{
    SharedLookAndFeel shared;
    CustomLookAndFeel light;
    juce::ResizableWindow window ("w", juce::Colours::red, false);
    // Used for both fills; each is opaque, so the second replaces the first. The window's own red
    // must show in neither.
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g (image);
        shared.lnf.fillResizableWindowBackground (g, 10, 10, {}, window);
    }
    EXPECT_TRUE (pixelIs (image, 5, 5, juce::Colour (0xff272629)));
    {
        juce::Graphics g (image);
        light.fillResizableWindowBackground (g, 10, 10, {}, window);
    }
    EXPECT_TRUE (pixelIs (image, 5, 5, juce::Colour (0xffdcdcdc)));
}
