/*
 * Builds each icon as a path on a 24 by 24 grid, y pointing down, and returns it as one filled
 * drawable owned by the caller. Line icons pass through stroked(), which turns the lines into a
 * shape to fill; the reload glyph goes straight to filled(). The colour is fixed when the drawable
 * is made.
 */
#include "profiles/ProfileIcons.h"

namespace olvex::ProfileIcons
{

namespace
{
    constexpr float lineWidth = 1.8f;

    // The path is taken by value because two more points are added to it.
    std::unique_ptr<juce::Drawable> filled (juce::Path path, juce::Colour colour)
    {
        // Two lone points span the 24 x 24 box, so icons of different extents scale alike.
        path.startNewSubPath (0.0f, 0.0f);
        // The points enclose no area, so they paint nothing, yet they count in the path's bounds:
        // a glyph reaching from 4 to 20 still reports 0 to 24.
        path.startNewSubPath (24.0f, 24.0f);
        auto drawable = std::make_unique<juce::DrawablePath>();
        drawable->setPath (path);
        drawable->setFill (colour);
        return drawable;
    }

    std::unique_ptr<juce::Drawable> stroked (const juce::Path& outline, juce::Colour colour, float width = lineWidth)
    {
        juce::Path result;
        // The stroke spreads half its width to each side: an edge at x = 2.5 covers 1.6 to 3.4.
        // Outlines need that margin to stay inside the box.
        juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (result, outline);
        return filled (result, colour);
    }

    // One open stroke through the points, in order.
    void polyline (juce::Path& p, std::initializer_list<juce::Point<float>> points)
    {
        // The first point is read before the loop, so the list must not be empty.
        p.startNewSubPath (*points.begin());
        for (auto it = points.begin() + 1; it != points.end(); ++it)
            p.lineTo (*it);
    }
}

std::unique_ptr<juce::Drawable> camera (juce::Colour colour)
{
    juce::Path p;
    p.addRoundedRectangle (2.5f, 7.0f, 19.0f, 13.0f, 2.5f);
    // The hump is left open below, where the body's top edge at y = 7 closes it.
    polyline (p, { { 8.0f, 7.0f }, { 9.5f, 4.0f }, { 14.5f, 4.0f }, { 16.0f, 7.0f } });
    p.addEllipse (8.0f, 9.5f, 8.0f, 8.0f);
    return stroked (p, colour);
}

std::unique_ptr<juce::Drawable> documentCopy (juce::Colour colour)
{
    juce::Path p;
    p.addRoundedRectangle (8.0f, 7.0f, 12.0f, 15.0f, 1.5f);
    // The rear sheet is drawn only where it shows. Strokes do not hide each other, so its line
    // stops at (15, 4), short of the front sheet's top at y = 7.
    polyline (p, { { 5.0f, 17.0f }, { 4.0f, 17.0f }, { 4.0f, 2.5f }, { 15.0f, 2.5f }, { 15.0f, 4.0f } });
    return stroked (p, colour);
}

std::unique_ptr<juce::Drawable> trashCan (juce::Colour colour)
{
    juce::Path p;
    polyline (p, { { 3.0f, 6.0f }, { 21.0f, 6.0f } });
    polyline (p, { { 9.0f, 6.0f }, { 9.5f, 3.0f }, { 14.5f, 3.0f }, { 15.0f, 6.0f } });
    // The sides end on the lid line at y = 6, so the body needs no top edge of its own.
    polyline (p, { { 5.5f, 6.0f }, { 6.8f, 21.0f }, { 17.2f, 21.0f }, { 18.5f, 6.0f } });
    polyline (p, { { 10.0f, 10.0f }, { 10.0f, 17.0f } });
    polyline (p, { { 14.0f, 10.0f }, { 14.0f, 17.0f } });
    return stroked (p, colour);
}

std::unique_ptr<juce::Drawable> makeReloadGlyph (juce::Colour colour)
{
    juce::Path p;
    p.addTriangle (20.0f, 6.0f, 20.0f, 18.0f, 12.0f, 12.0f);
    p.addTriangle (12.0f, 6.0f, 12.0f, 18.0f, 4.0f, 12.0f);
    return filled (p, colour);
}

std::unique_ptr<juce::Drawable> chevronRight (juce::Colour colour)
{
    juce::Path p;
    polyline (p, { { 9.0f, 6.0f }, { 15.0f, 12.0f }, { 9.0f, 18.0f } });
    return stroked (p, colour, 2.2f);
}

std::unique_ptr<juce::Drawable> chevronDown (juce::Colour colour)
{
    juce::Path p;
    // chevronRight() with x and y swapped: (9, 6) becomes (6, 9).
    polyline (p, { { 6.0f, 9.0f }, { 12.0f, 15.0f }, { 18.0f, 9.0f } });
    return stroked (p, colour, 2.2f);
}

std::unique_ptr<juce::Drawable> plusInCircle (juce::Colour colour)
{
    juce::Path p;
    p.addEllipse (2.5f, 2.5f, 19.0f, 19.0f);
    polyline (p, { { 12.0f, 7.5f }, { 12.0f, 16.5f } });
    polyline (p, { { 7.5f, 12.0f }, { 16.5f, 12.0f } });
    return stroked (p, colour);
}

std::unique_ptr<juce::Drawable> deviceIcon (HardwareType type, juce::Colour colour)
{
    juce::Path p;
    // A new hardware type needs a case here; without one the path stays empty and the icon is
    // blank.
    switch (type)
    {
        case HardwareType::Mic:   // a capsule on a stand
            p.addRoundedRectangle (8.5f, 2.0f, 7.0f, 12.0f, 3.5f);
            p.startNewSubPath (5.5f, 10.0f);
            // The curve does not reach its control points: its lowest point is y = 16. With the
            // stroke's half width of 0.9 it meets the rounded end of the stand, which starts at
            // 17.
            p.cubicTo (5.5f, 18.0f, 18.5f, 18.0f, 18.5f, 10.0f);
            polyline (p, { { 12.0f, 17.0f }, { 12.0f, 21.5f } });
            polyline (p, { { 8.0f, 21.5f }, { 16.0f, 21.5f } });
            break;

        case HardwareType::Studio:   // an interface box with two knobs and a meter
            p.addRoundedRectangle (2.0f, 6.0f, 20.0f, 12.0f, 2.0f);
            p.addEllipse (5.0f, 9.0f, 6.0f, 6.0f);
            p.addEllipse (13.0f, 9.0f, 6.0f, 6.0f);
            break;

        case HardwareType::Headset:   // headphones
            p.startNewSubPath (4.0f, 15.0f);
            p.lineTo (4.0f, 12.0f);
            // The top of the band lies at y = 4.125, not at the control points' 1.5.
            p.cubicTo (4.0f, 1.5f, 20.0f, 1.5f, 20.0f, 12.0f);
            p.lineTo (20.0f, 15.0f);
            p.addRoundedRectangle (2.5f, 13.0f, 5.0f, 8.0f, 1.5f);
            p.addRoundedRectangle (16.5f, 13.0f, 5.0f, 8.0f, 1.5f);
            break;

        case HardwareType::Mix:
        case HardwareType::MixScreen:   // a knob: a circle with a pointer line
            p.addEllipse (3.0f, 3.0f, 18.0f, 18.0f);
            polyline (p, { { 12.0f, 12.0f }, { 12.0f, 5.5f } });
            break;

        case HardwareType::Dongle:
        case HardwareType::None:   // sliders
            // Three tracks, each crossed by a handle 5 wide and centred on it: 3.5 to 8.5 has its
            // middle at 6.
            for (float x : { 6.0f, 12.0f, 18.0f })
                polyline (p, { { x, 3.0f }, { x, 21.0f } });
            polyline (p, { { 3.5f, 15.0f }, { 8.5f, 15.0f } });
            polyline (p, { { 9.5f, 8.0f }, { 14.5f, 8.0f } });
            polyline (p, { { 15.5f, 13.0f }, { 20.5f, 13.0f } });
            break;
    }
    return stroked (p, colour);
}

} // namespace olvex::ProfileIcons
