/*
 * Draws small pictures from path geometry worked out in code. A function gathers its shapes into
 * one juce::Path, turns lines into outlines where they must share a fill, and hands the path to
 * filled() or stroked(), which wrap it in a new drawable owned by the caller. Each picture has a
 * single visible colour, so one colour replacement recolours all of it. Several functions also add
 * tiny corner squares, because a drawable is fitted by the bounds of what it draws.
 */
#include "MixerPageIcons.h"

namespace olvex::icons
{
namespace
{
std::unique_ptr<juce::Drawable> filled (juce::Path path, juce::Colour colour)
{
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (std::move (path));
    drawable->setFill (colour);
    return drawable;
}

std::unique_ptr<juce::Drawable> stroked (juce::Path path, juce::Colour colour, float thickness)
{
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (std::move (path));
    // A DrawablePath fills with opaque black by default, which would turn the open chevron into a
    // solid triangle. Transparent black is not equal to juce::Colours::black, so recolouring black
    // leaves the inside empty.
    drawable->setFill (juce::Colours::transparentBlack);
    drawable->setStrokeFill (colour);
    drawable->setStrokeType (juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return drawable;
}

/** A disc of the view box 24 x 24 with `cut` taken out of it (even-odd filling). */
juce::Path discWithCut (const juce::Path& cut)
{
    juce::Path path;
    path.addEllipse (1.0f, 1.0f, 22.0f, 22.0f);
    path.addPath (cut);
    // A point inside both the disc and the cut is enclosed twice and stays empty. The cut must
    // therefore lie within the disc: any part outside it would be enclosed once and filled.
    path.setUsingNonZeroWinding (false);
    return path;
}
/** Keeps the 24 x 24 view box whatever the shape covers. */
void keepViewBox (juce::Path& path)
{
    // The squares end at 0 and 24, so the bounds become the full box. Without them the plus, which
    // covers only 4 to 20, would be scaled up.
    path.addRectangle (0.0f, 0.0f, 0.01f, 0.01f);
    path.addRectangle (23.99f, 23.99f, 0.01f, 0.01f);
}

/** The shape, with a diagonal bar when on, as one black drawable. */
std::unique_ptr<juce::Drawable> withBar (juce::Path shape, bool on)
{
    if (on)
    {
        juce::Path bar;
        bar.startNewSubPath (3.0f, 3.0f);
        bar.lineTo (21.0f, 21.0f);
        juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (bar, bar);
        shape.addPath (bar);
    }
    keepViewBox (shape);
    return filled (std::move (shape), juce::Colours::black);
}
} // namespace

std::unique_ptr<juce::Drawable> plus()
{
    juce::Path path;
    path.addRoundedRectangle (10.5f, 4.0f, 3.0f, 16.0f, 1.5f);
    path.addRoundedRectangle (4.0f, 10.5f, 16.0f, 3.0f, 1.5f);
    keepViewBox (path);
    return filled (std::move (path), juce::Colours::white);
}

std::unique_ptr<juce::Drawable> routedTick()
{
    juce::Path tick;
    tick.startNewSubPath (6.5f, 12.5f);
    tick.lineTo (10.0f, 16.0f);
    tick.lineTo (17.5f, 8.0f);
    juce::Path cut;
    juce::PathStrokeType (2.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded).createStrokedPath (cut, tick);
    return filled (discWithCut (cut), juce::Colours::black);
}

std::unique_ptr<juce::Drawable> prohibition()
{
    juce::Path path;
    path.addEllipse (2.5f, 2.5f, 19.0f, 19.0f);
    // The bar's ends lie 6.2 across and 6.2 down from the centre, about 8.8 away. The ring's
    // stroke covers 8.2 to 10.8, so the bar runs into it and its round caps do not stick out.
    path.startNewSubPath (5.8f, 18.2f);
    path.lineTo (18.2f, 5.8f);
    return stroked (std::move (path), juce::Colours::black, 2.6f);
}

std::unique_ptr<juce::Drawable> chevronDown()
{
    juce::Path path;
    path.startNewSubPath (6.0f, 9.0f);
    path.lineTo (12.0f, 15.0f);
    path.lineTo (18.0f, 9.0f);
    return stroked (std::move (path), juce::Colours::white, 2.4f);
}

std::unique_ptr<juce::Drawable> warningDisc()
{
    juce::Path cut;
    cut.addRoundedRectangle (10.75f, 5.0f, 2.5f, 9.5f, 1.25f);
    cut.addEllipse (10.5f, 16.0f, 3.0f, 3.0f);
    return filled (discWithCut (cut), juce::Colour (0xffed383e));
}

std::unique_ptr<juce::Drawable> personalMix (bool on)
{
    juce::Path band;
    band.addCentredArc (12.0f, 13.0f, 8.0f, 8.0f, 0.0f, -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
    juce::Path shape;
    // JUCE measures arc angles clockwise from twelve o'clock, so the band runs from the left over
    // the top to the right. It is stroked before the side pieces are added, because
    // createStrokedPath replaces what its destination holds.
    juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (shape, band);
    shape.addRoundedRectangle (3.0f, 12.5f, 4.0f, 7.5f, 1.5f);
    shape.addRoundedRectangle (17.0f, 12.5f, 4.0f, 7.5f, 1.5f);
    return withBar (std::move (shape), on);
}

std::unique_ptr<juce::Drawable> audienceMix (bool on)
{
    juce::Path shape;
    shape.startNewSubPath (3.0f, 9.0f);
    shape.lineTo (7.0f, 9.0f);
    shape.lineTo (12.0f, 4.5f);
    shape.lineTo (12.0f, 19.5f);
    shape.lineTo (7.0f, 15.0f);
    shape.lineTo (3.0f, 15.0f);
    shape.closeSubPath();
    juce::Path waves;
    // The angles centre on about 1.57, a quarter turn from the top, so the waves face right.
    // Passing true starts a new sub-path for each arc; otherwise a line would join them.
    waves.addCentredArc (12.5f, 12.0f, 4.5f, 4.5f, 0.0f, 0.9f, 2.25f, true);
    waves.addCentredArc (12.5f, 12.0f, 8.5f, 8.5f, 0.0f, 0.9f, 2.25f, true);
    juce::Path stroked;
    juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroked, waves);
    shape.addPath (stroked);
    return withBar (std::move (shape), on);
}

std::unique_ptr<juce::Drawable> disconnectedMarker()
{
    juce::Path shape;
    shape.addRoundedRectangle (10.0f, 2.0f, 4.0f, 14.0f, 2.0f);
    shape.addEllipse (10.0f, 18.0f, 4.0f, 4.0f);
    keepViewBox (shape);
    return filled (std::move (shape), juce::Colour (0xffdb363d));
}
std::unique_ptr<juce::Drawable> grip()
{
    juce::Path path;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
            path.addEllipse (7.0f + 7.0f * (float) column, 4.0f + 7.0f * (float) row, 3.5f, 3.5f);
    keepViewBox (path);
    return filled (std::move (path), juce::Colour (0xff141415));
}

std::unique_ptr<juce::Drawable> lock (bool closed)
{
    juce::Path path;
    path.addRoundedRectangle (5.0f, 11.0f, 14.0f, 10.0f, 2.0f);
    juce::Path shackle;
    shackle.startNewSubPath (8.0f, 11.0f);
    shackle.lineTo (8.0f, 7.5f);
    shackle.addCentredArc (12.0f, 7.5f, 4.0f, 4.0f, 0.0f, -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi);
    // When open, the right leg stops at 8.5 instead of meeting the body at 11. The shift then puts
    // the left foot at (12.5, 9.5), where its round cap ends at 10.6, just above the body.
    shackle.lineTo (16.0f, closed ? 11.0f : 8.5f);
    if (! closed)
        shackle.applyTransform (juce::AffineTransform::translation (4.5f, -1.5f));
    juce::Path stroke;
    juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroke, shackle);
    path.addPath (stroke);
    keepViewBox (path);
    return filled (std::move (path), juce::Colours::white);
}

std::unique_ptr<juce::Drawable> chain (bool joined)
{
    juce::Path links;
    // Joined, the links span 2 to 13 and 11 to 22 and overlap by 2. Apart, each moves 2 outwards,
    // giving 0 to 11 and 13 to 24.
    const float gap = joined ? 0.0f : 2.0f;
    links.addRoundedRectangle (2.0f - gap, 8.0f, 11.0f, 8.0f, 4.0f);
    links.addRoundedRectangle (11.0f + gap, 8.0f, 11.0f, 8.0f, 4.0f);
    juce::Path path;
    juce::PathStrokeType (2.0f).createStrokedPath (path, links);
    if (joined)
    {
        juce::Path bar;
        bar.addRoundedRectangle (8.0f, 11.0f, 8.0f, 2.0f, 1.0f);
        path.addPath (bar);
    }
    keepViewBox (path);
    return filled (std::move (path), juce::Colours::white);
}

std::unique_ptr<juce::Drawable> mixController()
{
    constexpr float w = 27.88f, h = 25.96f;
    juce::Path outlines;
    outlines.addRoundedRectangle (0.7f, 0.7f, w - 1.4f, h - 1.4f, 3.2f);
    outlines.addRoundedRectangle (3.4f, 3.4f, w - 6.8f, 8.6f, 1.2f);
    outlines.startNewSubPath (3.0f, 14.6f);
    outlines.lineTo (w - 3.0f, 14.6f);
    juce::Path path;
    juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (path, outlines);
    // Spreads four knobs between margins of 3: (27.88 - 6 - 3.8) / 3 is about 6.03, so the last
    // knob starts at 21.08 and ends at 24.88.
    constexpr float knob = 3.8f, pitch = (w - 6.0f - knob) / 3.0f;
    for (int i = 0; i < 4; ++i)
        path.addEllipse (3.0f + (float) i * pitch, 19.6f - knob / 2.0f, knob, knob);
    // The picture's own box, whatever its strokes cover.
    path.addRectangle (0.0f, 0.0f, 0.01f, 0.01f);
    path.addRectangle (w - 0.01f, h - 0.01f, 0.01f, 0.01f);
    return filled (std::move (path), juce::Colours::white);
}
} // namespace olvex::icons
