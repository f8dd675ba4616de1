/*
 * Paints the program's buttons, menus, combo boxes, sliders, tooltips, tabs and window title bars
 * in place of JUCE's own drawing. The constructor makes the fonts once, and the drawing methods
 * take resized copies of them through sized(). Colours come partly from the component or the
 * current colour scheme and partly from the fixed palette below, which does not follow a change of
 * scheme.
 */
#include "ui/CustomLookAndFeel.h"

#include "ui/BuiltInTypefaces.h"

#include <cmath>

namespace
{
constexpr juce::uint32 nearBlack = 0xff0e0e11;
constexpr juce::uint32 darkGrey = 0xff272629;
constexpr juce::uint32 panelGrey = 0xff1e1d1f;
constexpr juce::uint32 raisedGrey = 0xff3a383d;
constexpr juce::uint32 accent = 0xff23bcba;
constexpr juce::uint32 darkAccent = 0xff0c8279;
constexpr juce::uint32 mutedGrey = 0xff74717a;

/** A font on the program's face of a built-in typeface. */
std::shared_ptr<juce::Font> makeFont (olvex::BuiltInTypeface typeface)
{
    // The height of 14 is a starting value that sized() replaces; getPopupMenuFont returns it as
    // it is. Fallback lets characters missing from the embedded face come from another font.
    auto options = juce::FontOptions (olvex::builtInTypeface (typeface))
                       .withHeight (14.0f)
                       .withKerningFactor (0.0f)
                       .withHorizontalScale (1.0f)
                       .withFallbackEnabled (true)
                       .withUnderline (false);
    return std::shared_ptr<juce::Font> (new juce::Font (options));
}

float truncated (float v) { return (float) (int) v; }
} // namespace

CustomLookAndFeel::CustomLookAndFeel()
{
    using olvex::BuiltInTypeface;
    regularFont = makeFont (BuiltInTypeface::openSansRegular);
    italicFont = makeFont (BuiltInTypeface::openSansRegular);
    // Adds the italic flag to the flags already set instead of replacing them.
    italicFont->setStyleFlags (italicFont->getStyleFlags() | juce::Font::italic);
    boldFont = makeFont (BuiltInTypeface::openSansBold);
    extraBoldFont = makeFont (BuiltInTypeface::openSansExtraBold);
    extraBoldFont2 = makeFont (BuiltInTypeface::openSansExtraBold);
    lightCapsFont = makeFont (BuiltInTypeface::openSansLight);
    robotoBoldFont = makeFont (BuiltInTypeface::robotoBold);
    robotoRegularFont = makeFont (BuiltInTypeface::robotoRegular);

    // Setting a scheme also resets the component colours derived from it, so colours set one by
    // one have to come after this call.
    setColourScheme (getOlvexLightScheme());

    // The font's own typeface: a name lookup would find only installed system fonts here, not the
    // ones loaded from memory.
    setDefaultSansSerifTypeface (boldFont->getTypefacePtr());
}

CustomLookAndFeel::~CustomLookAndFeel() = default;

juce::LookAndFeel_V4::ColourScheme CustomLookAndFeel::getOlvexLightScheme()
{
    // The order is fixed by JUCE: window, widget and menu background, outline, default text,
    // default fill, highlighted text, highlighted fill, menu text. Menu text is light in both
    // schemes because drawPopupMenuBackground paints dark grey under either.
    return { 0xfff0f0f0, 0xffdcdcdc, 0xffdcdcdc, 0xffbbbaba, 0xff2e2d31,
             0xffbbbaba, 0xff2e2d31, 0xfff0f0f0, 0xffdcdcdc };
}

juce::LookAndFeel_V4::ColourScheme CustomLookAndFeel::getOlvexDarkScheme()
{
    return { 0xff272629, 0xff272629, 0xff282934, 0xff0e0e11, 0xffdcdcdc,
             0xff272629, 0xffdcdcdc, 0xff54515a, 0xffdcdcdc };
}

juce::Font CustomLookAndFeel::sized (const std::shared_ptr<juce::Font>& font, float height)
{
    // Returns a resized copy; the shared font keeps its own height.
    return font->withHeight (height);
}

//==============================================================================
void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Inset by half a pixel so that the one-pixel outline falls inside the component: a button 100
    // wide is drawn from 0.5 to 99.5. The lower bound of 0 keeps an empty button from giving a
    // negative size.
    const auto b = juce::Rectangle<float> (0.5f, 0.5f,
                                           juce::jmax ((float) button.getWidth() - 1.0f, 0.0f),
                                           juce::jmax ((float) button.getHeight() - 1.0f, 0.0f));
    constexpr float corner = 6.0f;

    // Keyboard focus shows as stronger saturation, 1.3 against 0.9, and a disabled button is drawn
    // at half alpha.
    auto base = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                    .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // Pressed is tested first, so a button both pressed and hovered gets the stronger contrast.
    if (shouldDrawButtonAsDown)
        base = base.contrasting (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        base = base.contrasting (0.05f);

    const auto outline = button.findColour (juce::ComboBox::outlineColourId);
    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();

    g.setColour (base);

    if (left || right || top || bottom)
    {
        juce::Path path;
        // The flags round the corners in the order top left, top right, bottom left, bottom right.
        // A corner is square when either edge meeting there touches a neighbour: connected on the
        // right only, both right corners are square and both left ones round.
        path.addRoundedRectangle (b.getX(), b.getY(), b.getWidth(), b.getHeight(), corner, corner,
                                  ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
        g.fillPath (path);
        g.setColour (outline);
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
    else
    {
        g.fillRoundedRectangle (b, corner);
        g.setColour (outline);
        g.drawRoundedRectangle (b, corner, 1.0f);
    }
}

juce::Font CustomLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A button 20 high gets a font of 18.
    return sized (boldFont, (float) buttonHeight * 0.9f);
}

void CustomLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = button.getWidth(), h = button.getHeight();
    // At height 16 the font is 12 and the box 13.2, so the text starts at 13 + 10 = 23. From
    // height 20 up the font stays at 15 and the box at 16.5.
    const auto fontSize = juce::jmin (15.0f, (float) h * 0.75f);
    const auto tick = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) h - tick) * 0.5f, tick, tick, button.getToggleState(),
                 button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (sized (boldFont, fontSize));

    // Has to follow setColour, which would replace the opacity. The box is already painted, so
    // only the text is dimmed.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    const auto tickW = juce::roundToInt (tick);
    // The lower bound of 0 covers a button narrower than its box and margins. Longer text may
    // wrap, up to 10 lines.
    g.drawFittedText (button.getButtonText(), { tickW + 10, 0, juce::jmax (w - tickW - 12, 0), h },
                      juce::Justification::centredLeft, 10);
}

void CustomLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w,
                                     float h, bool ticked, bool, bool, bool)
{
    const juce::Rectangle<float> box (x, y, w, h);

    // A ticked box is a filled box; there is no tick mark.
    if (ticked)
    {
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        g.fillRoundedRectangle (box, 4.0f);
    }

    // Drawn in both states and over the fill, so a ticked box keeps the same border as an empty
    // one.
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
}

void CustomLookAndFeel::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    const auto w = button.getWidth(), h = button.getHeight();
    const bool on = button.getToggleState();

    g.setColour (button.findColour (on ? juce::DrawableButton::backgroundOnColourId
                                       : juce::DrawableButton::backgroundColourId));
    // The corner radius is a quarter of the shorter side: 10 for a button of 80 by 40.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 0.25f * (float) juce::jmin (w, h));

    // The other styles get the background only.
    if (button.getStyle() != juce::DrawableButton::ImageAboveTextLabel)
        return;

    // A quarter of the height, at most 16: height 40 gives 10, and 64 or more gives 16. A button 1
    // high rounds to 0 and gets no text.
    const auto textH = juce::jmin (16, juce::roundToInt (0.25f * (float) h));

    if (textH > 0)
    {
        // Changes only the height; the typeface is whatever the graphics context already holds.
        g.setFont ((float) textH);
        g.setColour (button.findColour (on ? juce::DrawableButton::textColourOnId : juce::DrawableButton::textColourId)
                         .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.4f));
        g.drawFittedText (button.getButtonText(), 2, h - textH - 1, w - 4, textH, juce::Justification::centred, 1);
    }
}

//==============================================================================
void CustomLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                      juce::TextLayout& textLayout)
{
    const auto w = alert.getWidth(), h = alert.getHeight();

    g.setColour (juce::Colour (darkGrey));
    g.drawRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 4.0f, 2.0f);

    const juce::Rectangle<int> b (1, 1, juce::jmax (w - 2, 0), juce::jmax (h - 2, 0));
    // The clip stays in force for the text too, so a long message cannot paint over the one-pixel
    // border.
    g.reduceClipRegion (b);
    g.fillRoundedRectangle (b.toFloat(), 4.0f);

    // No icon, whatever the alert's type.
    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The text starts 30 pixels down, and its area is shortened by the button row and 20 more.
    textLayout.draw (g, juce::Rectangle<int> (1, 30, b.getWidth(), b.getHeight() - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}

// The alert window measures its text with these fonts, so changing the size of 25 also changes the
// size of the box.
juce::Font CustomLookAndFeel::getAlertWindowTitleFont()   { return sized (boldFont, 25.0f); }
juce::Font CustomLookAndFeel::getAlertWindowMessageFont() { return sized (boldFont, 25.0f); }
juce::Font CustomLookAndFeel::getAlertWindowFont()        { return sized (boldFont, 25.0f); }

// The empty body leaves text editors without the base class's outline, focused or not.
void CustomLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

//==============================================================================
void CustomLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (juce::Colour (darkGrey));
}

juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    // Keeps the height of 14 from makeFont. drawPopupMenuItem sets 18 for its text and uses this
    // font's ascent only for the submenu arrow.
    return *boldFont;
}

void CustomLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Leaves a one-pixel line in the middle: an item 9 high loses 4 pixels from the top, the
        // next row is filled, and 4 remain below.
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x4c));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    // The caller's colour replaces the normal text colour only; a highlighted item uses the
    // highlight colour instead.
    const auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    // An inactive item is never highlighted, even under the mouse; it keeps the plain background
    // and half-alpha text.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    // The side margin is a twentieth of the width and at most 5: an item 60 wide gets 3, one of
    // 100 or more gets 5.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    // Always 18 pixels, however small the item.
    auto font = getPopupMenuFont().withHeight (18.0f);
    g.setFont (font);

    // The icon column is taken from each item, with or without an icon or tick, so that plain and
    // ticked items line up. The limit to the remaining width guards very narrow items.
    const auto iconArea = r.removeFromLeft (juce::jmin (18, r.getWidth())).toFloat();

    // An icon takes precedence: a ticked item that has one shows no tick. The icon also moves the
    // text a further 11 pixels right.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
        r.removeFromLeft (juce::jmin (11, r.getWidth()));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        // The tick fits into the middle three fifths of the column: 18 wide, less 3.6 on either
        // side, leaves 10.8. Its proportions are kept.
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5.0f, 0.0f), true));
    }

    if (hasSubMenu)
    {
        const auto q = 0.6f * getPopupMenuFont().getAscent();
        // The arrow's strip is cut from the right before the text is drawn, so the text ends short
        // of it. With q at 10 the strip is 10 wide and the arrow's point lies 6 from its left
        // edge.
        const auto x = (float) r.removeFromRight (juce::jmin (r.getWidth(), (int) q)).getX();
        const auto c = (float) r.getCentreY();

        juce::Path arrow;
        arrow.startNewSubPath (x, c - q * 0.5f);
        arrow.lineTo (x + q * 0.6f, c);
        arrow.lineTo (x, c + q * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (juce::jmin (3, r.getWidth()));
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto small = font;
        small.setHeight (small.getHeight() * 0.75f);
        small.setHorizontalScale (0.95f);
        g.setFont (small);
        g.drawText (shortcutKeyText, r, juce::Justification::centred, true);
    }
}

//==============================================================================
void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (0, 0, width, height);

    g.setColour (juce::Colour (darkGrey));
    // The arrow's field is a square as wide as the box is high: in a box of 100 by 24 it starts at
    // 76.
    g.fillRect (width - height, 0, height, height);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    const auto s = (float) height / 3.0f;
    const auto x0 = (float) (width - height);
    juce::Path arrow;
    // A triangle pointing down in the middle third of the square. For the box of 100 by 24, s is 8
    // and the corners are (84, 8), (92, 8) and (88, 16).
    arrow.addTriangle (x0 + s, s, x0 + 2.0f * s, s, x0 + 1.5f * s, 2.0f * s);
    // The alpha bytes are about 90 percent for an enabled box and 20 percent for a disabled one.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha ((juce::uint8) (box.isEnabled() ? 0xe6 : 0x33)));
    g.fillPath (arrow);
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return sized (boldFont, (float) box.getHeight() * 0.7f);
}

juce::Label* CustomLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    // The combo box takes ownership of the returned label.
    auto* label = new juce::Label (juce::String(), juce::String());
    // A minimum scale of 1 stops the label from squeezing long text; what does not fit is cut
    // short.
    label->setMinimumHorizontalScale (1.0f);
    return label;
}

void CustomLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto w = box.getWidth(), h = box.getHeight();
    // Leaves room for the arrow square, at least 30: a box of 100 by 24 has 70 left and gives the
    // label 66. A very narrow box still gets a label 1 wide.
    const auto textW = w - juce::jmax (30, h);
    label.setBounds (1, 1, juce::jmax (textW, 5) - 4, h - 2);
    // Set again on each layout, because the font's height follows the height of the box.
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
namespace
{
// Names the styles that run left to right; drawing treats every other style as vertical.
bool isHorizontalStyle (juce::Slider::SliderStyle style)
{
    using S = juce::Slider;
    return style == S::LinearHorizontal || style == S::LinearBar || style == S::TwoValueHorizontal
           || style == S::ThreeValueHorizontal;
}
} // namespace

void CustomLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos,
                                          const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The track is half as thick as the slider is across: a horizontal one 20 high gets a track of
    // 10.
    const auto thickness = (float) (isHorizontalStyle (style) ? height : width);
    drawLinearSliderTrack (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider, 0.5f * thickness);
}

// Paints, from back to front, the whole track, the filled part, the round thumb and the range
// pointers. `tw` is the track's thickness. `fillStart` moves the origin of the fill for
// single-value sliders, on the same axis as sliderPos: with 60 and a slider at 30, the stretch
// between 30 and 60 is filled. Bars and sliders with two or three values ignore it.
void CustomLookAndFeel::drawLinearSliderTrack (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                               juce::Slider& slider, float tw, std::optional<float> fillStart)
{
    using S = juce::Slider;
    const bool horizontal = isHorizontalStyle (style);
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    // A bar is a plain fill with no track or thumb. The vertical one grows from the bottom: at y 0
    // and height 100, a position of 30 fills from 30 down to 100.
    if (style == S::LinearBar || style == S::LinearBarVertical)
    {
        g.setColour (slider.findColour (S::trackColourId));
        if (horizontal)
            g.fillRect (juce::Rectangle<float> (fx, fy + 0.5f, sliderPos - fx, fh - 1.0f));
        else
            g.fillRect (juce::Rectangle<float> (fx + 0.5f, sliderPos, fw - 1.0f, fy + fh - sliderPos));
        return;
    }

    const bool twoValue = style == S::TwoValueHorizontal || style == S::TwoValueVertical;
    const bool threeValue = style == S::ThreeValueHorizontal || style == S::ThreeValueVertical;

    // A position on the slider's axis, which runs through the middle of the track rectangle.
    auto along = [&] (float pos) {
        return horizontal ? juce::Point<float> (pos, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, pos);
    };

    // A vertical track runs from bottom to top, because y grows downwards while the value grows
    // upwards.
    const auto start = horizontal ? juce::Point<float> (fx, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, fy + fh);
    const auto end = horizontal ? juce::Point<float> (fx + fw, start.y) : juce::Point<float> (start.x, fy);
    // The rounded caps reach half the thickness beyond both ends of the line: 5 pixels for a track
    // of 10.
    const juce::PathStrokeType stroke (tw, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path background;
    background.startNewSubPath (start);
    background.lineTo (end);
    g.setColour (slider.findColour (S::backgroundColourId));
    g.strokePath (background, stroke);

    juce::Point<float> fillFrom, fillTo;
    if (twoValue || threeValue)
    {
        fillFrom = along (minSliderPos);
        // With three values the fill ends at the current value, where the round thumb goes; with
        // two it spans the whole range from minimum to maximum.
        fillTo = threeValue ? along (sliderPos) : along (maxSliderPos);
    }
    else
    {
        fillFrom = fillStart ? along (*fillStart) : start;
        fillTo = along (sliderPos);
    }

    juce::Path value;
    value.startNewSubPath (fillFrom);
    value.lineTo (fillTo);
    g.setColour (slider.findColour (S::trackColourId));
    g.strokePath (value, stroke);

    const auto thumbColour = slider.findColour (S::thumbColourId);
    if (! twoValue)
    {
        // The result of getSliderThumbRadius is used as the diameter here: 12 gives a thumb 12
        // across, centred on the end of the fill.
        const auto d = (float) getSliderThumbRadius (slider);
        g.setColour (thumbColour);
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (fillTo));
    }

    if (twoValue || threeValue)
    {
        const auto sr = juce::jmin (tw, 0.4f * (horizontal ? fh : fw));
        const auto size = 2.0f * tw;
        if (horizontal)
        {
            // The minimum's pointer lies above the axis and the maximum's below it, so the two
            // stay apart even when the values meet. The bounds keep them from leaving the top of
            // the component and the bottom of the track rectangle.
            drawPointer (g, minSliderPos - sr, juce::jmax (0.0f, fy + fh * 0.5f - size), size, thumbColour, 2);
            drawPointer (g, maxSliderPos - tw, juce::jmin (fy + fh - size, fy + fh * 0.5f), size, thumbColour, 4);
        }
        else
        {
            // The same arrangement turned sideways: minimum left of the axis, maximum right of it.
            drawPointer (g, juce::jmax (0.0f, fx + fw * 0.5f - size), minSliderPos - tw, size, thumbColour, 1);
            drawPointer (g, juce::jmin (fx + fw - size, fx + fw * 0.5f), maxSliderPos - sr, size, thumbColour, 3);
        }
    }
}

int CustomLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    using S = juce::Slider;
    const auto style = slider.getSliderStyle();
    // Measured on the whole slider component, not on the track rectangle that the drawing methods
    // are given.
    const auto w = (float) slider.getWidth(), h = (float) slider.getHeight();

    // Plain linear sliders get three quarters of their cross dimension with no upper limit: 20
    // high gives 15. The other styles get half of it, at most 12, so the same height gives 10.
    if (style == S::LinearHorizontal)
        return (int) (0.75f * h);
    if (style == S::LinearVertical)
        return (int) (0.75f * w);
    if (style == S::LinearBar || style == S::TwoValueHorizontal || style == S::ThreeValueHorizontal)
        return juce::jmin (12, (int) (0.5f * h));
    return juce::jmin (12, (int) (0.5f * w));
}

//==============================================================================
void CustomLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float) width, h = (float) height;

    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // Inset by half a pixel so that the border is not cut off at the component's edge.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 5.0f, 1.0f);

    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, sized (boldFont, 13.0f), findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    // Breaks the text into lines of similar length, none wider than 400, instead of leaving one
    // short last line.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    layout.draw (g, { 0.0f, 0.0f, w, h });
}

//==============================================================================
void CustomLookAndFeel::fillResizableWindowBackground (juce::Graphics& g, int, int, const juce::BorderSize<int>&,
                                                       juce::ResizableWindow&)
{
    // Uses the scheme's widget background, not its window background; in the light scheme the two
    // differ.
    g.fillAll (getCurrentColourScheme().getUIColour (ColourScheme::widgetBackground));
}

void CustomLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                    int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                                    bool drawTitleTextOnLeft)
{
    if (w * h == 0)
        return;

    g.setColour (juce::Colour (nearBlack));
    g.fillAll();

    const auto font = sized (boldFont, (float) h * 0.75f);
    g.setFont (font);

    // Two pixels are added before the cast drops the fraction, so the text is not cut for want of
    // a part of a pixel.
    auto textW = (int) (juce::GlyphArrangementCompat::getStringWidth (font, window.getName()) + 2.0f);
    int iconW = 0, iconH = 0;

    if (icon != nullptr && icon->getHeight() > 0)
    {
        iconH = (int) font.getHeight();
        // The icon takes the font's height and keeps its proportions, with a gap of 4: 64 by 32 at
        // a font height of 24 gives 48 + 4 = 52. The height check above guards this division.
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    }

    textW = juce::jmin (titleSpaceW, textW + iconW);
    // Icon and title are placed as one block, centred on the whole bar but not left of the title
    // space. In a bar of 400, a block of 100 starts at 150. If the title space runs from 80 to
    // 230, the block would end at 250, so the next step moves it back to 130.
    auto textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - textW) / 2);

    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (icon != nullptr && icon->getHeight() > 0)
    {
        g.setOpacity (window.isActiveWindow() ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
        // The text takes what the icon leaves of the block.
        textX += iconW;
        textW -= iconW;
    }

    // The application's own name is never written in its title bar.
    if (window.getName() == "OLVEX")
        return;

    g.setColour (getCurrentColourScheme().getUIColour (ColourScheme::defaultText));
    g.drawText (window.getName(), textX, 0, textW, h, juce::Justification::centredLeft, true);
}

// The glyphs can be drawn in any units, since paintButton scales each to its target square. The
// caller owns the returned button, and an unknown type gives null.
juce::Button* CustomLookAndFeel::createDocumentWindowButton (int buttonType)
{
    constexpr float thickness = 0.15f;
    juce::Path shape;

    if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, thickness);
        shape.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, thickness);
        // The same shape serves both states, so toggling changes nothing on this button or the
        // minimise button.
        return new OLVEX_DocumentWindowButton ("close", shape, shape);
    }

    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, thickness);
        return new OLVEX_DocumentWindowButton ("minimise", shape, shape);
    }

    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        shape.addLineSegment ({ 0.5f, 0.0f, 0.5f, 1.0f }, thickness);
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, thickness);

        juce::Path fullScreen;
        fullScreen.startNewSubPath (45.0f, 100.0f);
        fullScreen.lineTo (0.0f, 100.0f);
        fullScreen.lineTo (0.0f, 0.0f);
        fullScreen.lineTo (100.0f, 0.0f);
        fullScreen.lineTo (100.0f, 45.0f);
        fullScreen.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        // paintButton fills its shapes, so the open line is replaced by the outline of its own
        // stroke, 30 units wide.
        juce::PathStrokeType (30.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath (fullScreen, fullScreen);

        return new OLVEX_DocumentWindowButton ("maximise", shape, fullScreen);
    }

    return nullptr;
}

CustomLookAndFeel::OLVEX_DocumentWindowButton::OLVEX_DocumentWindowButton (const juce::String& name,
                                                                          const juce::Path& normal,
                                                                          const juce::Path& toggled)
    : juce::Button (name), normalShape (normal), toggledShape (toggled)
{
}

CustomLookAndFeel::OLVEX_DocumentWindowButton::~OLVEX_DocumentWindowButton() = default;

void CustomLookAndFeel::OLVEX_DocumentWindowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                                bool shouldDrawButtonAsDown)
{
    const auto w = getWidth(), h = getHeight();

    g.fillAll (juce::Colour (nearBlack));

    // The literal is darkAccent at 60 percent alpha, for a disabled or pressed button; a change to
    // one colour has to be made in both.
    auto glyph = juce::Colour ((! isEnabled() || shouldDrawButtonAsDown) ? 0x990c8279 : darkAccent);

    // Hovering inverts the button: the glyph's colour fills the background and the glyph turns
    // near black.
    if (shouldDrawButtonAsHighlighted)
    {
        g.fillAll (glyph);
        glyph = juce::Colour (nearBlack);
    }

    const auto& shape = getToggleState() ? toggledShape : normalShape;
    const auto fh = (float) h;
    const auto side = juce::jmax (fh - 0.6f * fh, 0.0f);
    // A centred square of four tenths of the height. A button of 45 by 30 gets a side of 12 at x 7
    // + 9 = 16 and y 9, where the 7 is 15 / 2 in whole numbers.
    const juce::Rectangle<float> target ((float) ((w - h) / 2) + 0.3f * fh, 0.3f * fh, side, side);

    g.setColour (glyph);
    g.fillPath (shape, shape.getTransformToScaleToFit (target, true));
}

//==============================================================================
int CustomLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    // Measures with the extra bold face at 0.6 of the depth, as drawTabButton draws it; the two
    // must change together or labels may no longer fit. At depth 30 the font is 18, and a text
    // width of 61.7 gives 61 + 28 = 89.
    const auto font = sized (extraBoldFont, 0.6f * (float) tabDepth);
    return (int) truncated (juce::GlyphArrangementCompat::getStringWidth (font, button.getButtonText().trim())) + 28;
}

juce::Font CustomLookAndFeel::getTabButtonFont (juce::TabBarButton&, float height)
{
    // Returns the bold face; drawTabButton does not use this method and sets extra bold itself.
    return sized (boldFont, 0.6f * height);
}

void CustomLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool)
{
    using Bar = juce::TabbedButtonBar;
    const auto area = button.getActiveArea();
    const auto o = button.getTabbedButtonBar().getOrientation();
    const bool front = button.getToggleState();

    g.setColour (juce::Colour (front ? raisedGrey : isMouseOver ? darkGrey : panelGrey));
    g.fillRect (area);

    g.setColour (juce::Colour (nearBlack));
    auto r = area;
    // Each orientation leaves out one edge, the one facing the content: tabs at the top get no
    // bottom line, tabs at the left no right line.
    if (o != Bar::TabsAtBottom) g.fillRect (r.removeFromTop (1));
    if (o != Bar::TabsAtTop)    g.fillRect (r.removeFromBottom (1));
    if (o != Bar::TabsAtRight)  g.fillRect (r.removeFromLeft (1));
    if (o != Bar::TabsAtLeft)   g.fillRect (r.removeFromRight (1));

    const auto t = button.getTextArea().toFloat();
    const bool vertical = o == Bar::TabsAtLeft || o == Bar::TabsAtRight;
    // Length runs along the text and depth across it, so for side tabs the width and height change
    // places.
    const auto length = vertical ? t.getHeight() : t.getWidth();
    const auto depth = vertical ? t.getWidth() : t.getHeight();

    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (button.getButtonText().trim(), sized (extraBoldFont, 0.6f * depth),
              juce::Colour (front ? accent : mutedGrey));

    juce::TextLayout layout;
    layout.createLayout (s, length);

    juce::AffineTransform transform;
    // The layout is made unrotated at the origin and then turned into place. On the left it starts
    // at the bottom and reads upwards: its far end (length, 0) lands at the top of the text area.
    // On the right it starts at the top and reads downwards.
    if (o == Bar::TabsAtLeft)
        transform = juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi).translated (t.getX(), t.getBottom());
    else if (o == Bar::TabsAtRight)
        transform = juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi).translated (t.getRight(), t.getY());
    else
        transform = juce::AffineTransform::translation (t.getX(), t.getY());

    // Undoes the transform on return, so that whatever is painted next is not rotated.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (transform);
    layout.draw (g, { 0.0f, 0.0f, length, depth });
}
