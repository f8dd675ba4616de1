// Builds the display themes' artwork as C++ data (olvex::screen::artwork, ScreenArtwork.h): our own SVG
// shapes at their natural sizes, the ring frames of themes 1 to 3 as SVG documents computed from the
// rings' geometry, the PNG images of themes 4 and 5 (backgrounds, knob faces, mute overlays) and the
// other backgrounds rendered from our SVG, and ten 800 x 480 JPEG thumbnails composed from each theme's
// artwork.
// Usage: generate_screen_artwork <output folder> [<preview folder>]
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace
{
// Collects the artwork in one sorted map, Documents, under names such as "default/volume/72", then
// writes the map out as C++ string literals in several source files with an index that looks them
// up. The theme builders assemble SVG text from helpers that return fragments of markup, and store
// it as it is through add or rasterised through addPng. addThumbnail reads finished pieces back
// out of the map by name, so it has to run after the builders. main writes nothing until all
// pictures have been made.
constexpr int kParts = 8; // generated source files, compiled side by side

using Documents = std::map<juce::String, juce::MemoryBlock>;

// Formats a coordinate as briefly as possible: 12.50 becomes "12.5", 3.00 becomes "3", and -0.001,
// which rounds to "-0.00", ends up as "0". The test for a point keeps a whole number written
// without one, such as 100, from losing its zeros.
juce::String num (double v, int decimals = 2)
{
    auto s = juce::String (v, decimals);
    if (s.containsChar ('.'))
        s = s.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return s == "-0" ? juce::String ("0") : s;
}

// Drops the alpha byte and pads to six digits, which matters for colours with a small red part:
// 0xff00b1ff is masked to b1ff and would be a malformed colour without the two zeros in front.
juce::String rgb (juce::uint32 argb) { return "#" + juce::String::toHexString ((int) (argb & 0xffffff)).paddedLeft ('0', 6); }

// Wraps markup in a complete document. The size is given by the viewBox alone, in pixels with at
// most two decimals. style, body and defs are inserted without escaping, so callers pass finished
// markup; a gradient that the body refers to by url(#id) belongs in defs.
juce::String svg (double w, double h, const juce::String& style, const juce::String& body, const juce::String& defs = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + num (w)
           + " " + num (h) + "\"><defs>" + defs + (style.isEmpty() ? juce::String() : "<style>" + style + "</style>") + "</defs>"
           + body + "</svg>\n";
}

// Stores the UTF-8 bytes without a terminating null, so the block's size is exactly the length of
// the text. A name that is already in the map is overwritten.
void add (Documents& docs, const juce::String& name, const juce::String& text)
{
    docs[name] = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

//==============================================================================
// Rings. Angles in degrees clockwise from the top, y pointing down.
struct Ring
{
    double cx, cy, r;

    // Sine on x and minus cosine on y put 0 degrees at the top and turn clockwise on a y axis that
    // points down: 90 is the rightmost point, 180 the lowest and 270 the leftmost. Angles beyond
    // 360 simply wrap round.
    juce::Point<double> at (double degrees) const
    {
        const auto a = juce::degreesToRadians (degrees);
        return { cx + r * std::sin (a), cy - r * std::cos (a) };
    }

    /** One cubic segment from a to b, clockwise: "C c1 c2 end". */
    juce::String cubic (double a, double b, int decimals) const
    {
        const auto ra = juce::degreesToRadians (a), rb = juce::degreesToRadians (b);
        // Length of the Bezier handles that makes a cubic follow a circular arc; for a quarter of
        // a circle it is 0.552 r. The value grows without limit as the span nears 360 degrees, so
        // long arcs must be split, as arc does with its steps of a few degrees.
        const auto k = 4.0 / 3.0 * std::tan ((rb - ra) / 4.0) * r;
        const auto p = at (a), q = at (b);
        // The clockwise tangent at angle a is (cos a, sin a). The first handle runs forward along
        // it from the start and the second runs back from the end, so neighbouring segments meet
        // without a kink.
        const juce::Point<double> c1 { p.x + k * std::cos (ra), p.y + k * std::sin (ra) };
        const juce::Point<double> c2 { q.x - k * std::cos (rb), q.y - k * std::sin (rb) };
        return "C" + num (c1.x, decimals) + "," + num (c1.y, decimals) + " " + num (c2.x, decimals) + "," + num (c2.y, decimals)
               + " " + num (q.x, decimals) + "," + num (q.y, decimals);
    }

    juce::String move (double a, int decimals) const
    {
        const auto p = at (a);
        return "M" + num (p.x, decimals) + "," + num (p.y, decimals);
    }

    /** An open arc of `steps` steps from `start`. */
    juce::String arc (double start, double step, int steps, int decimals = 1) const
    {
        // Each angle is computed from start instead of being added up, so rounding errors do not
        // grow and a segment begins exactly where the one before it ended. With no steps the
        // result is a lone move, which paints nothing.
        auto d = move (start, decimals);
        for (int i = 0; i < steps; ++i)
            d << cubic (start + step * i, start + step * (i + 1), decimals);
        return d;
    }
};

// Theme 1: 281 degrees from 219.5 in 100 steps of 2.81, radius 67.95.
constexpr double kDefaultStart = 219.5, kDefaultStep = 2.81, kDefaultRadius = 67.95;

juce::String defaultThemeFrame (bool volume, int k)
{
    const double stroke = volume ? 6.0 : 21.0;
    // The canvas is just wide enough for the ring and its stroke: 135.9 + 6 = 141.9 for the volume
    // and 135.9 + 21 = 156.9 for the meter. Both rings share one radius, so the thin one can lie
    // in the middle of the thick one.
    const double w = 2.0 * kDefaultRadius + stroke;
    const double c = w / 2.0;
    const Ring ring { c, c, kDefaultRadius };
    // The arc stops 39.5 degrees short of the bottom on both sides (219.5 on the left, 500.5 - 360
    // = 140.5 on the right), so the canvas ends below those tips and not below a full circle. For
    // the volume ring that is 70.95 + 52.43 + 3, about 126.4.
    const double h = c + kDefaultRadius * std::cos (juce::degreesToRadians (39.5)) + stroke / 2.0;
    const auto style = ".a{fill:none;stroke:" + juce::String (volume ? "#00ff6d" : "#505668")
                       + ";stroke-linecap:round;stroke-linejoin:round;stroke-width:" + num (stroke) + "px;}";
    juce::String body;
    if (volume && k == 1)
    {
        // The mark at the start. A zero-length stroke draws nothing in the framework's renderer,
        // so the line is a hundredth of a pixel long: the round caps make the dot.
        const auto p = ring.at (kDefaultStart);
        // x2 needs its second decimal: the start lies at x = 27.73, written as 27.7, and with one
        // decimal the shifted end would also be written as 27.7, leaving a line of no length.
        body << "<path class=\"a\" d=\"" << ring.move (kDefaultStart, 1) << "\"/><line class=\"a\" x1=\"" << num (p.x, 1)
             << "\" y1=\"" << num (p.y, 1) << "\" x2=\"" << num (p.x + 0.01, 2) << "\" y2=\"" << num (p.y, 1) << "\"/>";
    }
    else
    {
        // Meter frame k has k steps. Volume frames count the dot of frame 1 as zero steps, so
        // frame 2 has one step and frame 56 has 55; from frame 57 on the count equals k, which
        // lets frame 100 reach the end of the track.
        const int steps = ! volume ? k : (k <= 56 ? k - 1 : k);
        body << "<path class=\"a\" d=\"" << ring.arc (kDefaultStart, kDefaultStep, steps) << "\"/>";
    }
    return svg (w, std::round (h * 10.0) / 10.0, style, body);
}

// Themes 2 and 3: the full circle from the bottom in 100 steps of 3.6 degrees.
const Ring kNeumorphicVolume { 60.37, 60.37, 55.87 };
// The radius leaves room for half the stroke: 67.1 + 2 = 69.1 stays within the 69.3 to the edge.
// The volume ring above fills its canvas exactly, 55.87 + 4.5 = 60.37. A wider stroke would be cut
// off at the edges unless centre and canvas grow with it.
const Ring kNeumorphicMeter { 69.3, 69.3, 67.1 };

struct Stop
{
    double offset;
    juce::uint32 colour;
};

// Draws level k, from 0 to 100, as an arc from the bottom clockwise, so it climbs the left side
// first. The gradient is fitted to the part that is painted, so even a short arc shows the whole
// range of colours.
juce::String neumorphicVolumeFrame (bool light, int k)
{
    const auto& ring = kNeumorphicVolume;
    const double half = 4.5;
    const double end = 180.0 + 3.6 * k;
    const auto tip = ring.at (end);
    // The painted extent of the arc along x: the gradient spans it.
    const double minX = k >= 25 ? ring.cx - ring.r : tip.x;
    // The arc passes its leftmost point at k = 25 (270 degrees) and its rightmost at k = 75 (450
    // degrees). Up to the top at k = 50 nothing lies to the right of the starting point, which is
    // why cx is the lower limit here.
    const double maxX = k >= 75 ? ring.cx + ring.r : std::max (ring.cx, tip.x);
    // The stroke reaches half its width beyond the centre line. At k = 10 the tip is at x = 27.53,
    // so the gradient runs from 23.03 to 60.37 + 4.5 = 64.87.
    const double left = std::max (0.0, minX - half), right = maxX + half;
    const std::vector<Stop> stops = light ? std::vector<Stop> { { 0.00121069, 0xdd00ff }, { 0.4451, 0x8152ff }, { 0.8248, 0x3893ff }, { 1.0, 0x1cacff } }
                                          : std::vector<Stop> { { 0.0, 0xf15d47 }, { 0.43, 0xf04554 }, { 1.0, 0xee2964 } };
    juce::String defs;
    // userSpaceOnUse makes x1 and x2 canvas coordinates; equal y values keep the gradient
    // horizontal.
    defs << "<linearGradient id=\"g\" x1=\"" << num (left, 2) << "\" y1=\"0\" x2=\"" << num (right, 2)
         << "\" y2=\"0\" gradientUnits=\"userSpaceOnUse\">";
    // Eight decimals keep offsets such as 0.00121069 intact, where the default of two would turn
    // that one into 0.
    for (const auto& stop : stops)
        defs << "<stop offset=\"" << num (stop.offset, 8) << "\" stop-color=\"" << rgb (stop.colour) << "\"/>";
    defs << "</linearGradient>";
    const auto style = juce::String (".a{fill:none;stroke:url(#g);stroke-linecap:round;stroke-linejoin:round;stroke-width:9px;}");

    // The full circle is closed with Z so that its ends join as one outline. At k = 0 there is
    // only the move, and the frame is blank.
    auto d = k == 100 ? ring.arc (180.0, 3.6, 100) + "Z" : ring.arc (180.0, 3.6, k);
    // Frames 50 to 74 declare a canvas as wide as the painted ring; the others the whole square.
    const double size = (! light && k >= 75) ? 120.74 : 120.7;
    // At k = 60 the canvas is 93.21 + 4.5 = 97.71 wide instead of 120.7. It still starts at x = 0,
    // so the ring keeps its place when the frame is drawn at its natural size; stretching all
    // frames to one width would make these jump.
    const double width = (k >= 50 && k <= 74) ? right : size;
    return svg (width, size, style, "<path class=\"a\" d=\"" + d + "\"/>", defs);
}

// Draws each step as a path of its own. A step is about 4.2 px long (67.1 x 0.0628) and its round
// caps add 2 px at each end, so neighbours overlap and look like one continuous ring. There is no
// palette argument because both neumorphic themes use the same frames.
juce::String neumorphicMeterFrame (int k)
{
    const auto& ring = kNeumorphicMeter;
    juce::String body = "<g>";
    for (int i = 0; i < k; ++i)
        body << "<path class=\"a\" d=\"" << ring.move (180.0 + 3.6 * i, 1) << ring.cubic (180.0 + 3.6 * i, 180.0 + 3.6 * (i + 1), 1) << "\"/>";
    body << "</g>";
    return svg (138.6, 138.6, ".a{fill:none;stroke:#3e3e54;stroke-linecap:round;stroke-width:4px;}", body);
}

//==============================================================================
// Small shapes.
juce::String rect (double x, double y, double w, double h, double r, const juce::String& attributes)
{
    return "<rect x=\"" + num (x) + "\" y=\"" + num (y) + "\" width=\"" + num (w) + "\" height=\"" + num (h) + "\" rx=\"" + num (r)
           + "\" ry=\"" + num (r) + "\" " + attributes + "/>";
}

juce::String circle (double cx, double cy, double r, const juce::String& attributes)
{
    return "<circle cx=\"" + num (cx) + "\" cy=\"" + num (cy) + "\" r=\"" + num (r) + "\" " + attributes + "/>";
}

// Turns the top byte into a fill-opacity: 0xff adds no attribute, 0x99 gives 153 / 255 = 0.6 and
// 0x00 makes the shape's inside invisible. A colour written without its alpha byte therefore
// disappears, so solid fills need the leading ff.
juce::String fill (juce::uint32 argb)
{
    const auto alpha = (double) ((argb >> 24) & 0xff) / 255.0;
    return "fill=\"" + rgb (argb) + "\"" + (alpha < 1.0 ? " fill-opacity=\"" + num (alpha, 3) + "\"" : juce::String());
}

// SVG fills a shape black unless told otherwise, so the explicit none is what keeps curves and
// rings hollow. The alpha byte is ignored here: outlines come out opaque.
juce::String stroke (juce::uint32 argb, double width)
{
    return "fill=\"none\" stroke=\"" + rgb (argb) + "\" stroke-width=\"" + num (width) + "\"";
}

juce::String filled (juce::uint32 fillArgb, juce::uint32 strokeArgb, double width)
{
    return fill (fillArgb) + " stroke=\"" + rgb (strokeArgb) + "\" stroke-width=\"" + num (width) + "\"";
}

/** A plain plate: a rounded rectangle inset by half its outline. */
juce::String plate (double w, double h, double r, juce::uint32 fillArgb, juce::uint32 outline, double outlineWidth = 1.5)
{
    const double i = outlineWidth / 2.0;
    // The corner radius is capped at half the inner height, where the ends become half circles.
    // For a badge 32.28 high the cap is (32.28 - 1.5) / 2 = 15.39, so a radius of 8 passes
    // unchanged.
    return svg (w, h, {}, rect (i, i, w - 2 * i, h - 2 * i, std::min (r, (h - 2 * i) / 2.0), filled (fillArgb, outline, outlineWidth)));
}

/** A speaker outline centred at (cx, cy) of height s. */
juce::String speaker (double cx, double cy, double s, juce::uint32 colour)
{
    // The shape is laid out in tenths of its height. It reaches 4 units left of cx but only 1 unit
    // right, so at s = 30 it covers 12 px on one side and 3 px on the other, which leaves room for
    // a cross beside it.
    const double u = s / 10.0;
    juce::String d;
    d << "M" << num (cx - 4 * u) << "," << num (cy - 2 * u) << " L" << num (cx - 2 * u) << "," << num (cy - 2 * u) << " L"
      << num (cx + 1 * u) << "," << num (cy - 5 * u) << " L" << num (cx + 1 * u) << "," << num (cy + 5 * u) << " L" << num (cx - 2 * u)
      << "," << num (cy + 2 * u) << " L" << num (cx - 4 * u) << "," << num (cy + 2 * u) << " Z";
    // fill would read a missing alpha byte as transparent, so the colour is forced to be opaque.
    return "<path d=\"" + d + "\" " + fill (0xff000000 | colour) + "/>";
}

// Here s is half the width of the cross, unlike the full height that speaker takes. The round caps
// add another half of the line width at each tip.
juce::String cross (double cx, double cy, double s, juce::uint32 colour, double width)
{
    juce::String d;
    d << "M" << num (cx - s) << "," << num (cy - s) << " L" << num (cx + s) << "," << num (cy + s) << " M" << num (cx + s) << ","
      << num (cy - s) << " L" << num (cx - s) << "," << num (cy + s);
    return "<path d=\"" + d + "\" " + stroke (colour, width) + " stroke-linecap=\"round\"/>";
}

/** The five knob mute looks, each a symbol of what is muted with a red cross. */
void addMuteImages (Documents& docs, const juce::String& set, juce::uint32 ink)
{
    const juce::uint32 red = 0xffff3040;
    // The cross is placed relative to the canvas so that it suits all five shapes: on 50.87 x
    // 52.16 it is centred at (39.68, 12.52) with s = 6.10. It comes after the symbol in the markup
    // and so is painted over it.
    const auto badge = [&] (double w, double h, const juce::String& symbol) {
        return svg (w, h, {}, symbol + cross (w * 0.78, h * 0.24, std::min (w, h) * 0.12, red, 3.0));
    };
    add (docs, set + "/muteToAll", badge (50.87, 52.16, speaker (22, 28, 30, ink) + circle (25.4, 28, 22, stroke (red, 2.5))));
    add (docs, set + "/muteToSelf", badge (50.87, 50, "<path d=\"M10,32 C10,10 40,10 40,32\" " + stroke (ink, 3) + "/>" + rect (6, 30, 8, 14, 3, fill (ink)) + rect (36, 30, 8, 14, 3, fill (ink))));
    add (docs, set + "/muteToAudience", badge (50.87, 37.89, circle (14, 12, 6, fill (ink)) + circle (30, 12, 6, fill (ink)) + rect (5, 21, 18, 14, 6, fill (ink)) + rect (21, 21, 18, 14, 6, fill (ink))));
    add (docs, set + "/muteToChat", badge (45.06, 41.61, rect (3, 8, 32, 22, 8, filled (0x00000000, ink, 3)) + "<path d=\"M10,30 L8,39 L18,30\" " + fill (ink) + "/>"));
    add (docs, set + "/muteToVod", badge (55.95, 49.49, rect (4, 14, 34, 26, 4, filled (0x00000000, ink, 3)) + circle (21, 27, 6, fill (red))));
}

/** Headphones (the personal mix) and a broadcast mast (the audience mix), in a square of side s. */
juce::String personalIcon (double s, juce::uint32 ink)
{
    // All coordinates are on a grid of 23 units, so the icon scales as a whole, line width
    // included. The band is drawn before the two cups, which cover its ends.
    const double u = s / 23.0;
    juce::String d;
    d << "M" << num (4 * u) << "," << num (15 * u) << " C" << num (4 * u) << "," << num (3 * u) << " " << num (19 * u) << "," << num (3 * u)
      << " " << num (19 * u) << "," << num (15 * u);
    return svg (s, s, {}, "<path d=\"" + d + "\" " + stroke (ink, 2 * u) + "/>" + rect (2.5 * u, 13 * u, 4.5 * u, 7 * u, 1.5 * u, fill (ink)) + rect (16 * u, 13 * u, 4.5 * u, 7 * u, 1.5 * u, fill (ink)));
}

juce::String audienceIcon (double s, juce::uint32 ink)
{
    const double u = s / 23.0;
    juce::String arcs;
    // One path with two moves draws both waves; they mirror each other about x = 11.5, so 6 pairs
    // with 17 and 2 with 21. Change the two halves together.
    arcs << "<path d=\"M" << num (6 * u) << "," << num (6 * u) << " C" << num (2 * u) << "," << num (10 * u) << " " << num (2 * u) << ","
         << num (13 * u) << " " << num (6 * u) << "," << num (17 * u) << " M" << num (17 * u) << "," << num (6 * u) << " C" << num (21 * u)
         << "," << num (10 * u) << " " << num (21 * u) << "," << num (13 * u) << " " << num (17 * u) << "," << num (17 * u) << "\" "
         << stroke (ink, 2 * u) << " stroke-linecap=\"round\"/>";
    return svg (s, s, {}, circle (11.5 * u, 11.5 * u, 3 * u, fill (ink)) + arcs + rect (10.5 * u, 14 * u, 2 * u, 7 * u, 1 * u, fill (ink)));
}

juce::String dot (double w, double h, juce::uint32 fillArgb, juce::uint32 ring = 0)
{
    // A ring value of 0 means no ring. With one, the circle shrinks by 1 px so that its 2 px
    // outline stays inside the canvas.
    const double r = std::min (w, h) / 2.0;
    return svg (w, h, {}, circle (w / 2, h / 2, ring != 0 ? r - 1.0 : r, ring != 0 ? filled (fillArgb, ring, 2.0) : fill (fillArgb)));
}

// The colour doubles as a key: addThumbnail looks for exactly 0xff00b1ff and swaps it for the
// column's colour. Changing it here alone would leave the lines in the thumbnails uncoloured by
// column; the analogue underline follows the same rule.
juce::String underline() { return svg (187.35, 3, {}, rect (0, 0, 187.35, 3, 1.5, fill (0xff00b1ff))); }

//==============================================================================
// Theme 1: the original look, dark blue-grey.
void addDefaultTheme (Documents& docs)
{
    add (docs, "default/topBar", svg (800, 60.85, {}, rect (0, 0, 800, 60.85, 0, fill (0xff14161c)) + rect (0, 59.85, 800, 1, 0, fill (0xff2a2e3b))));
    add (docs, "default/columnPlate", plate (187.35, 276.24, 12, 0xff121318, 0xff22252f));
    // The 25 px track surrounds the whole sweep of the rings: 67.95 + 12.5 = 80.45, which just
    // fits half of the 161.01 canvas.
    const Ring track { 80.5, 80.45, kDefaultRadius };
    add (docs, "default/knobPlate", svg (161.01, 145.47, ".t{fill:none;stroke:#1c1f28;stroke-linecap:round;stroke-width:25px;}", "<path class=\"t\" d=\"" + track.arc (kDefaultStart, kDefaultStep, 100) + "\"/>"));
    const auto discDefs = juce::String ("<radialGradient id=\"d\" cx=\"51.5\" cy=\"40\" r=\"60\" gradientUnits=\"userSpaceOnUse\">"
                                        "<stop offset=\"0\" stop-color=\"#2c3140\"/><stop offset=\"1\" stop-color=\"#14161c\"/></radialGradient>");
    add (docs, "default/knobOverlay", svg (103.09, 103.09, {}, circle (51.545, 51.545, 50.5, "fill=\"url(#d)\" stroke=\"#363b4c\" stroke-width=\"1.5\""), discDefs));
    addMuteImages (docs, "default", 0xff8e9bc1);
    add (docs, "default/nameBand", svg (187.35, 36.39, {}, rect (0, 0, 187.35, 36.39, 0, fill (0xff181a21))));
    add (docs, "default/underline", underline());
    add (docs, "default/badgeA", plate (105.3, 32.28, 8, 0xff15171d, 0xff3a3f52));
    add (docs, "default/badgeB", plate (105.3, 32.28, 8, 0xff3a0c10, 0xffff0000));
    add (docs, "default/mixIndicatorFrame", plate (58.13, 31.87, 8, 0xff101116, 0xff4b5168));
    add (docs, "default/personalMix", personalIcon (22.94, 0xff8e9bc1));
    add (docs, "default/audienceMix", audienceIcon (22.94, 0xff8e9bc1));
    add (docs, "default/currentPageDot", dot (12.88, 12.88, 0xff00ff6d));
    add (docs, "default/otherPageDot", dot (9.04, 9.04, 0xff4b5168));
    // Numbering starts at 1 here, while the other themes also have a frame 0. Asking for level 0
    // of this theme finds no document, and an empty ring has to be shown by drawing none.
    for (int k = 1; k <= 100; ++k)
    {
        add (docs, "default/volume/" + juce::String (k), defaultThemeFrame (true, k));
        add (docs, "default/meter/" + juce::String (k), defaultThemeFrame (false, k));
    }
}

// Themes 2 and 3: soft raised shapes on a light or a dark ground.
struct NeumorphicPalette
{
    const char* set;
    bool light;
    juce::uint32 ground, raised, shadow, highlight, ink;
};

void addNeumorphicTheme (Documents& docs, const NeumorphicPalette& p)
{
    const juce::String set (p.set);
    add (docs, set + "/topBar", svg (800, 44.6, {}, rect (0, 0, 800, 44.6, 0, fill (p.raised)) + rect (0, 43.6, 800, 1, 0, fill (p.shadow))));
    const double kw = 120.74, kh = p.light ? 120.75 : 120.74;
    // Three discs make the raised look: the shadow shifted 2 px down and right, the highlight 2 px
    // up and left, and the face on top. The face is 1 px smaller and hides all but a crescent of
    // each, about 3.8 px at its widest (2.83 + 1).
    add (docs, set + "/knobPlate", svg (kw, kh, {}, circle (kw / 2 + 2, kh / 2 + 2, 56, fill (p.shadow)) + circle (kw / 2 - 2, kh / 2 - 2, 56, fill (p.highlight)) + circle (kw / 2, kh / 2, 55, fill (p.raised))));
    const double bw = p.light ? 163.9 : 163.85, bh = p.light ? 27.8 : 27.79;
    // The knob names are white in both themes: on the light ground the band is a deep slate they
    // read on, not the raised face.
    add (docs, set + "/nameBand", svg (bw, bh, {}, rect (0, 0, bw, bh, bh / 2, fill (p.light ? 0xff5a6880 : p.raised))));
    const double aw = p.light ? 110.4 : 110.36, ah = p.light ? 34.3 : 34.26;
    // In the neumorphic sets badgeA is the plate for a muted knob and badgeB the plain one. The
    // other themes have it the other way round, and addThumbnail allows for that.
    add (docs, set + "/badgeA", svg (aw, ah, {}, rect (0, 0, aw, ah, ah / 2, fill (0xffe8374a))));
    const double cw = p.light ? 111.4 : 111.36, chh = p.light ? 35.3 : 35.26;
    add (docs, set + "/badgeB", svg (cw, chh, {}, rect (0.5, 0.5, cw - 1, chh - 1, (chh - 1) / 2, filled (p.raised, p.shadow, 1))));
    const double fh = p.light ? 33.7 : 33.66;
    add (docs, set + "/mixIndicatorFrame", svg (59.6, fh, {}, rect (0, 0, 59.6, fh, fh / 2, fill (0xff000000))));
    const double is = p.light ? 21.2 : 21.21;
    add (docs, set + "/personalMix", personalIcon (is, p.ink));
    add (docs, set + "/audienceMix", audienceIcon (is, p.ink));
    const double cd = p.light ? 10.4 : 10.41, od = p.light ? 6.2 : 6.17;
    add (docs, set + "/currentPageDot", dot (cd, cd, p.light ? 0xff8152ff : 0xfff04554));
    add (docs, set + "/otherPageDot", dot (od, od, p.ink));
    // The arcs differ between light and dark, so each set has all 101 of its own. The meter frames
    // are the same for both, and main adds them once under "neumorphic".
    for (int k = 0; k <= 100; ++k)
        add (docs, set + "/volume/" + juce::String (k), neumorphicVolumeFrame (p.light, k));
}

//==============================================================================
// Themes 4 and 5: instrument faces. The knob faces and mute overlays are PNG images rendered here
// from SVG; a face's pointer turns through 270 degrees, from -135 at level 0 to +135 at 100.
constexpr double kFaceW = 148, kFaceH = 192, kFaceCx = 74, kFaceCy = 92;

struct AnaloguePalette
{
    const char* set;
    bool light;
    juce::uint32 body, bodyEdge, disc, discEdge, ink, ground;
};

juce::String faceBody (const AnaloguePalette& p, bool withTicks)
{
    juce::String s;
    s << rect (1, 1, kFaceW - 2, kFaceH - 2, 14, filled (p.body, p.bodyEdge, 2));
    if (withTicks)
        for (int i = 0; i <= 10; ++i)
        {
            // Eleven ticks stand 27 degrees apart, so tick i marks level 10 i on the 2.7 degrees
            // per level that analogueFace uses. Ticks 0, 5 and 10 are 8 px long and the others 5
            // px. Changing the sweep means changing both methods and the meter.
            const Ring outer { kFaceCx, kFaceCy, 60 }, inner { kFaceCx, kFaceCy, i % 5 == 0 ? 52.0 : 55.0 };
            const auto a = outer.at (-135.0 + 27.0 * i), b = inner.at (-135.0 + 27.0 * i);
            s << "<line x1=\"" << num (a.x) << "\" y1=\"" << num (a.y) << "\" x2=\"" << num (b.x) << "\" y2=\"" << num (b.y) << "\" "
              << stroke (p.ink, 2) << " stroke-linecap=\"round\"/>";
        }
    s << circle (kFaceCx, kFaceCy, 46, filled (p.disc, p.discEdge, 3));
    s << circle (kFaceCx, kFaceCy, 38, stroke (p.discEdge, 1));
    s << rect (24, 160, 100, 18, 9, fill (p.ground));
    return s;
}

juce::String analogueFace (const AnaloguePalette& p, int level)
{
    const Ring from { kFaceCx, kFaceCy, 14 }, to { kFaceCx, kFaceCy, 40 };
    // Level 50 gives 0 degrees, a pointer straight up from (74, 78) to (74, 52). Its outer radius
    // of 40 keeps it on the disc of radius 46.
    const double angle = -135.0 + 2.7 * level;
    const auto a = from.at (angle), b = to.at (angle);
    juce::String pointer;
    pointer << "<line x1=\"" << num (a.x) << "\" y1=\"" << num (a.y) << "\" x2=\"" << num (b.x) << "\" y2=\"" << num (b.y) << "\" "
            << stroke (0xffff6a1c, 4) << " stroke-linecap=\"round\"/>";
    return svg (kFaceW, kFaceH, {}, faceBody (p, true) + pointer);
}

/** The meter of themes 4 and 5: 27 lamps around the face, lit up to the level. */
juce::String analogueMeter (int level)
{
    juce::String s;
    // Rounds to the nearest lamp, halves upwards: level 1 lights none, level 2 the first, level 50
    // gives 13.5 and so 14, and level 100 all 27.
    const int lit = (int) std::lround (level * 27 / 100.0);
    for (int i = 0; i < lit; ++i)
    {
        const Ring at { kFaceCx, kFaceCy, 66 };
        // There are 26 gaps between 27 lamps, so dividing by 26 puts the first at -135 degrees and
        // the last at +135, in line with the ends of the pointer's sweep.
        const auto c = at.at (-135.0 + 270.0 * i / 26.0);
        // 18 lamps have the first colour, five the second and four the third. Through the rounding
        // above, the second colour first shows at level 69 and the third at level 88.
        const juce::uint32 colour = i < 18 ? 0xff3ddc84 : (i < 23 ? 0xffffc21c : 0xffff3b30);
        s << circle (c.x, c.y, 2.6, fill (colour));
    }
    return svg (kFaceW, kFaceH, {}, s);
}

juce::String analogueMuteOverlay (const AnaloguePalette& p)
{
    // A complete face of its own, without ticks or pointer, so no level can be read while it
    // covers the knob. The order counts: the dimming disc has to follow the body and precede the
    // symbols, or it would darken them as well.
    return svg (kFaceW, kFaceH, {}, faceBody (p, false) + circle (kFaceCx, kFaceCy, 46, fill (0x99000000)) + speaker (kFaceCx - 4, kFaceCy, 34, 0xffff1c1c) + cross (kFaceCx + 16, kFaceCy, 7, 0xffff1c1c, 3.5) + circle (kFaceCx, kFaceCy, 62, stroke (0xffff1c1c, 3)));
}

bool renderPng (const juce::String& document, int w, int h, juce::MemoryBlock& out, bool opaque = false)
{
    auto xml = juce::XmlDocument::parse (document);
    auto drawable = xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
    if (drawable == nullptr)
        return false;
    // RGB has no alpha channel and suits pictures that cover the whole canvas, such as the
    // backgrounds. The ARGB image starts out transparent, which the faces need at their rounded
    // corners and the meters between their lamps.
    juce::Image image (opaque ? juce::Image::RGB : juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (image);
        // Draws at the document's natural size without fitting it to the image, so w and h must
        // match the viewBox; otherwise the picture is cropped or leaves an empty margin.
        drawable->draw (g, 1.0f);
    }
    juce::MemoryOutputStream stream (out, false);
    return juce::PNGImageFormat().writeImageToStream (image, stream);
}

// Renders first and stores only on success, so a failure leaves no entry under the name. The
// message names the artwork, since there is no file to point to.
bool addPng (Documents& docs, const juce::String& name, const juce::String& document, int w, int h, bool opaque = false)
{
    juce::MemoryBlock png;
    if (! renderPng (document, w, h, png, opaque))
    {
        std::fprintf (stderr, "%s: not a drawable SVG\n", name.toRawUTF8());
        return false;
    }
    docs[name] = std::move (png);
    return true;
}

bool addAnalogueTheme (Documents& docs, const AnaloguePalette& p)
{
    const juce::String set (p.set);
    bool ok = true;
    // Once ok is false the && skips the remaining renders, so only the first failure is reported.
    for (int k = 0; k <= 100; ++k)
        ok = ok && addPng (docs, set + "/volume/" + juce::String (k), analogueFace (p, k), (int) kFaceW, (int) kFaceH);
    ok = ok && addPng (docs, set + "/muteOverlay", analogueMuteOverlay (p), (int) kFaceW, (int) kFaceH);
    add (docs, set + "/badgeA", svg (108.5, 30.5, {}, rect (0.75, 0.75, 107, 29, 4, filled (p.light ? 0xffdfe4e8 : 0xff2b2f34, p.bodyEdge, 1.5))));
    return ok;
}

// Adds the pieces that both analogue themes use. They share the prefix "analogue" with the light
// palette's own set, so a name used here must not also be used by addAnalogueTheme, or the later
// one would replace the earlier.
void addAnalogueShared (Documents& docs)
{
    add (docs, "analogue/underline", svg (187.35, 3, {}, rect (0, 0, 187.35, 3, 0, fill (0xff00b1ff))));
    add (docs, "analogue/badgeB", svg (108.5, 30.5, {}, rect (0.75, 0.75, 107, 29, 4, filled (0xff3a0d0d, 0xffff1c1c, 1.5))));
    add (docs, "analogue/personalMix", personalIcon (22.94, 0xffff6a1c));
    add (docs, "analogue/audienceMix", audienceIcon (22.94, 0xffff6a1c));
    // A lamp that glows: opaque at the centre, 80 percent at 35 percent of the radius and fully
    // faded at the edge, so the square canvas does not show.
    const auto lamp = [] (juce::uint32 core) {
        const auto defs = "<radialGradient id=\"l\" cx=\"15.35\" cy=\"15.25\" r=\"15\" gradientUnits=\"userSpaceOnUse\"><stop offset=\"0\" stop-color=\""
                          + rgb (core) + "\"/><stop offset=\"0.35\" stop-color=\"" + rgb (core)
                          + "\" stop-opacity=\"0.8\"/><stop offset=\"1\" stop-color=\"" + rgb (core) + "\" stop-opacity=\"0\"/></radialGradient>";
        return svg (30.7, 30.5, {}, circle (15.35, 15.25, 15, "fill=\"url(#l)\""), defs);
    };
    add (docs, "analogue/currentPageDot", lamp (0xffff6a1c));
    add (docs, "analogue/otherPageDot", svg (30.7, 30.5, {}, circle (15.35, 15.25, 4, fill (0xff5b6066))));
}

//==============================================================================
// Backgrounds, 800 x 480 PNG.
juce::String background (juce::uint32 top, juce::uint32 bottom, const juce::String& extra)
{
    const auto defs = "<linearGradient id=\"b\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"480\" gradientUnits=\"userSpaceOnUse\"><stop offset=\"0\" stop-color=\""
                      + rgb (top) + "\"/><stop offset=\"1\" stop-color=\"" + rgb (bottom) + "\"/></linearGradient>";
    return svg (800, 480, {}, rect (0, 0, 800, 480, 0, "fill=\"url(#b)\"") + extra, defs);
}

juce::String analogueBackground (const AnaloguePalette& p, bool mixScreen)
{
    juce::String extra;
    // A dark band for the white level numbers, four instrument bays with dark name plates, and on
    // a Mix Screen the recesses of the indicators.
    const juce::uint32 band = p.light ? 0xff2a2d31 : 0xff101113;
    extra << rect (0, 0, 800, 92, 0, fill (band));
    // The columns are 195 px apart and the name plates begin at 16, 211, 406 and 601, the same
    // values as panelX in the analogue layouts in main. Move them together, or the underlines
    // leave their plates.
    for (int i = 0; i < 4; ++i)
        extra << rect (14 + 195 * i, 100, 182, 276, 10, filled (0x00000000, p.bodyEdge, 1)) << rect (16 + 195 * i, 306, 187, 24, 3, fill (band));
    extra << rect (0, 92, 800, 1, 0, fill (p.bodyEdge));
    if (mixScreen)
        extra << rect (366, 45, 66, 37, 8, fill (p.light ? 0xff3a3e43 : 0xff1e2023)) << rect (300, 402, 200, 32, 16, fill (p.ground)) << rect (0, 424, 800, 1, 0, fill (p.bodyEdge));
    return background (p.light ? 0xffd9dde1 : 0xff2b2e33, p.light ? 0xffb9bfc5 : 0xff15171a, extra);
}

//==============================================================================
// Thumbnails: each theme's artwork composed into a picture of the display.
struct Layout
{
    const char* set;
    int knobX[4], knobY;
    // These four are offsets from the knob's corner (knobX[i], knobY), whereas the panel, badge
    // and mix fields are positions on the 800 x 480 picture.
    juce::Point<int> plate, overlay, meter, volume;
    float plateOpacity;
    int panelX[4], bandY, lineY, badgeX[4], badgeY;
    juce::Point<int> mixFrame, mixIcon;
    float mixFrameOpacity;
    // At most one of these is set; with both false the layout is that of the default theme. They
    // decide which set the shared pieces come from, the order of drawing and which badge means
    // muted.
    bool analogue, neumorphic;
};

// Returns null for a name that is not in the map as well as for data that cannot be read.
// createFromImageData recognises both PNG and SVG, so callers need not know which form a piece
// has.
std::unique_ptr<juce::Drawable> parse (const Documents& docs, const juce::String& name)
{
    const auto it = docs.find (name);
    if (it == docs.end())
        return nullptr;
    return juce::Drawable::createFromImageData (it->second.getData(), it->second.getSize());
}

// Skipping null is what lets addThumbnail treat all themes alike: the analogue sets have no
// topBar, knobPlate or nameBand, the neumorphic ones no knobOverlay, and those calls do nothing. A
// misspelt name vanishes just as quietly.
void drawAt (juce::Graphics& g, const std::unique_ptr<juce::Drawable>& d, juce::Point<int> at, float opacity = 1.0f)
{
    if (d != nullptr)
        d->draw (g, opacity, juce::AffineTransform::translation (at.toFloat()));
}

bool addThumbnail (Documents& docs, const Layout& l, const juce::String& backgroundName, bool mixScreen, const juce::String& name)
{
    juce::Image image (juce::Image::RGB, 800, 480, true);
    juce::Graphics g (image);
    const juce::String set (l.set);
    // neumorphicDark has no meter frames or mix icons of its own under this name scheme's shared
    // prefix, and takes the meters from "neumorphic"; analogueDark takes its meters, underline and
    // icons from "analogue".
    const juce::String shared = l.analogue ? "analogue" : (l.neumorphic ? "neumorphic" : set);
    drawAt (g, parse (docs, backgroundName), {});
    drawAt (g, parse (docs, set + "/topBar"), {});
    const int volumes[] = { 72, 45, 88, 30 };
    const juce::uint32 colours[] = { 0xffffaa00, 0xff00b1ff, 0xffec00ff, 0xffff0000 };
    for (int i = 0; i < 4; ++i)
    {
        const juce::Point<int> knob { l.knobX[i], l.knobY };
        if (! l.analogue && ! l.neumorphic)
            drawAt (g, parse (docs, "default/columnPlate"), knob);
        drawAt (g, parse (docs, set + "/knobPlate"), knob + l.plate, l.plateOpacity);
        drawAt (g, parse (docs, set + "/knobOverlay"), knob + l.overlay);
        const auto volume = parse (docs, set + "/volume/" + juce::String (volumes[i]));
        // The meter is shown 12 below the volume: 72 goes with meter 60 and 30 with 18. A sample
        // volume below 13 would ask the default theme for a frame it does not have, and the meter
        // would be missing.
        const auto meter = parse (docs, shared + "/meter/" + juce::String (volumes[i] - 12));
        // The analogue volume picture is a whole opaque face and would hide lamps drawn before it.
        // In the other themes the volume is a thin arc that has to lie on top of the broad meter.
        if (l.analogue)
        {
            drawAt (g, volume, knob + l.volume);
            drawAt (g, meter, knob + l.meter);
        }
        else
        {
            drawAt (g, meter, knob + l.meter);
            drawAt (g, volume, knob + l.volume);
        }
        const auto band = parse (docs, set + "/nameBand");
        drawAt (g, band, { l.panelX[i] + (l.neumorphic ? 6 : 0), l.bandY });
        auto line = parse (docs, (l.neumorphic ? juce::String ("default") : shared) + "/underline");
        if (l.neumorphic && band != nullptr)
        {
            // The pill has the size of the light name band, 163.9 x 27.8, and the same 6 px shift.
            // The neumorphic themes show the column's colour as this outline in place of a line
            // under the name.
            const auto r = juce::Rectangle<float> (163.9f, 27.8f).withPosition ((float) l.panelX[i] + 6.0f, (float) l.lineY);
            g.setColour (juce::Colour (colours[i]));
            g.drawRoundedRectangle (r, r.getHeight() / 2.0f, 3.0f);
        }
        else if (line != nullptr)
        {
            line->replaceColour (juce::Colour (0xff00b1ff), juce::Colour (colours[i]));
            drawAt (g, line, { l.panelX[i], l.lineY });
        }
        if (mixScreen)
        {
            // The second knob muted: the muted plate; the neumorphic themes show the plain pill otherwise.
            const bool muted = i == 1;
            juce::String plateName;
            if (l.neumorphic)
                plateName = set + (muted ? "/badgeA" : "/badgeB");
            else if (l.analogue)
                plateName = muted ? juce::String ("analogue/badgeB") : set + "/badgeA";
            else
                plateName = set + (muted ? "/badgeB" : "/badgeA");
            drawAt (g, parse (docs, plateName), { l.badgeX[i], l.badgeY });
        }
    }
    if (mixScreen)
    {
        drawAt (g, parse (docs, set + "/mixIndicatorFrame"), l.mixFrame, l.mixFrameOpacity);
        drawAt (g, parse (docs, shared + "/personalMix"), l.mixIcon);
    }
    juce::MemoryBlock jpeg;
    juce::MemoryOutputStream stream (jpeg, false);
    juce::JPEGImageFormat format;
    format.setQuality (0.8f);
    if (! format.writeImageToStream (image, stream))
        return false;
    docs[name] = std::move (jpeg);
    return true;
}

//==============================================================================
juce::String literal (const juce::MemoryBlock& data)
{
    juce::String out;
    // A byte takes one character or four, so this is a guess that saves most reallocations and not
    // a limit.
    out.preallocateBytes (data.getSize() * 3);
    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    int column = 0;
    out << "\"";
    for (size_t i = 0; i < data.getSize(); ++i)
    {
        const auto b = bytes[i];
        // The quote and the backslash would end or change the literal. The question mark is
        // escaped as well, because two of them in a row can begin a trigraph.
        if (b >= 0x20 && b < 0x7f && b != '"' && b != '\\' && b != '?')
        {
            out << (juce::juce_wchar) b;
            ++column;
        }
        else
        {
            char escaped[8];
            // Always three octal digits, the most an escape can take, so a digit that follows is
            // not swallowed: byte 7 before the character 1 is written as \0071 and reads back as
            // two bytes.
            std::snprintf (escaped, sizeof (escaped), "\\%03o", b);
            out << escaped;
            column += 4;
        }
        // Adjacent literals are joined by the compiler, so breaking the line adds no bytes. The
        // second condition avoids an empty literal after the last byte.
        if (column >= 110 && i + 1 < data.getSize())
        {
            out << "\"\n    \"";
            column = 0;
        }
    }
    out << "\"";
    return out;
}

bool write (const juce::File& file, const juce::String& text)
{
    // Unchanged output keeps its time stamp, so nothing recompiles.
    if (file.existsAsFile() && file.loadFileAsString() == text)
        return true;
    // The fixed "\n" matters for the comparison above: with translated line endings the text read
    // back would never equal the new text, and each run would rewrite the file.
    return file.replaceWithText (text, false, false, "\n");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <output folder> [<preview folder>]\n", argv[0]);
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    Documents docs;

    addDefaultTheme (docs);
    addNeumorphicTheme (docs, { "neumorphic", true, 0xffe3e8ee, 0xffe6ebf1, 0xffbcc4d0, 0xffffffff, 0xff3d4a61 });
    addNeumorphicTheme (docs, { "neumorphicDark", false, 0xff201e27, 0xff24222c, 0xff121117, 0xff302d3a, 0xff7d88a9 });
    for (int k = 0; k <= 100; ++k)
        add (docs, "neumorphic/meter/" + juce::String (k), neumorphicMeterFrame (k));
    addMuteImages (docs, "neumorphic", 0xff3d4a61);

    const AnaloguePalette light { "analogue", true, 0xffe4e7ea, 0xff9aa1a8, 0xff2f3236, 0xff5b6066, 0xff4a4f55, 0xffc3c8cd };
    const AnaloguePalette dark { "analogueDark", false, 0xff2a2d31, 0xff4a4f55, 0xff141517, 0xff3a3e43, 0xff9aa1a8, 0xff1a1c1f };
    bool ok = addAnalogueTheme (docs, light) && addAnalogueTheme (docs, dark);
    addAnalogueShared (docs);
    for (int k = 0; k <= 100 && ok; ++k)
        ok = addPng (docs, "analogue/meter/" + juce::String (k), analogueMeter (k), (int) kFaceW, (int) kFaceH);

    ok = ok && addPng (docs, "default/background", background (0xff161821, 0xff0a0a0d, rect (0, 392, 800, 1, 0, fill (0xff22252f))), 800, 480, true);
    ok = ok && addPng (docs, "neumorphic/background", background (0xffe6ebf1, 0xffd9dfe7, {}), 800, 480, true);
    ok = ok && addPng (docs, "neumorphicDark/background", background (0xff25232d, 0xff1a1920, {}), 800, 480, true);
    for (const auto* p : { &light, &dark })
        for (bool mixScreen : { true, false })
            ok = ok && addPng (docs, juce::String (p->set) + (mixScreen ? "/backgroundMixScreen" : "/backgroundMix"), analogueBackground (*p, mixScreen), 800, 480, true);
    // Has to come before the thumbnails: parse and drawAt pass over missing pieces in silence, so
    // an incomplete map would still yield pictures, only with parts absent.
    if (! ok)
        return 1;

    // One row per theme in the order of the theme numbers. The offsets make the pieces concentric
    // despite their different canvases: in the first row the centres are 12 + 80.5, 41 + 51.5, 14
    // + 78.45 and 22 + 70.95, all within half a pixel of 92.5. A new canvas size therefore needs a
    // new offset.
    const Layout layouts[] = {
        { "default", { 12, 208, 405, 601 }, 111, { 12, 12 }, { 41, 41 }, { 14, 14 }, { 22, 22 }, 1.0f, { 12, 208, 405, 601 }, 293, 327, { 51, 249, 446, 641 }, 433, { 370, 69 }, { 375, 73 }, 1.0f, false, false },
        { "neumorphic", { 52, 238, 424, 612 }, 117, { 9, 9 }, { 0, 0 }, { 0, 0 }, { 8, 9 }, 0.5f, { 32, 219, 405, 593 }, 271, 272, { 64, 251, 436, 623 }, 426, { 370, 52 }, { 376, 58 }, 0.1f, false, true },
        { "neumorphicDark", { 52, 238, 424, 612 }, 117, { 9, 9 }, { 0, 0 }, { 0, 0 }, { 8, 9 }, 0.5f, { 32, 219, 405, 593 }, 271, 272, { 64, 251, 436, 623 }, 426, { 370, 52 }, { 376, 58 }, 0.2f, false, true },
        { "analogue", { 33, 229, 425, 620 }, 108, { 0, 0 }, { 0, 0 }, { 0, 1 }, { 0, 0 }, 0.0f, { 16, 211, 406, 601 }, 307, 330, { 51, 249, 444, 640 }, 432, { 0, 0 }, { 376, 54 }, 0.0f, true, false },
        { "analogueDark", { 33, 229, 425, 620 }, 108, { 0, 0 }, { 0, 0 }, { 0, 1 }, { 0, 0 }, 0.0f, { 16, 211, 406, 601 }, 307, 330, { 51, 249, 444, 640 }, 432, { 0, 0 }, { 376, 54 }, 0.0f, true, false },
    };
    for (int theme = 1; theme <= 5; ++theme)
    {
        const auto& l = layouts[theme - 1];
        for (bool mixScreen : { true, false })
        {
            const juce::String set (l.set);
            const auto bg = l.analogue ? set + (mixScreen ? "/backgroundMixScreen" : "/backgroundMix") : set + "/background";
            if (! addThumbnail (docs, l, bg, mixScreen, "thumbnail/" + juce::String (mixScreen ? "mixScreen/" : "mix/") + juce::String (theme)))
                return 1;
        }
    }

    // The data, spread over the parts by size; the index names each document.
    const juce::File outputs { juce::String (argv[1]) };
    outputs.createDirectory();
    std::vector<juce::String> parts (kParts);
    std::vector<size_t> partSizes (kParts, 0);
    juce::String index = "// Generated by generate_screen_artwork.\n#include \"ScreenArtwork.h\"\n\n#include <algorithm>\n#include <cstring>\n\n"
                         "namespace olvex::screen::artwork\n{\n";
    juce::String table;
    int n = 0;
    // The map hands out the names in sorted order, and the generated find depends on it: it does a
    // binary search with strcmp over the table in the order written here. Names should stay plain
    // ASCII so that both orders agree. The order is by character, so "10" comes before "2".
    for (const auto& [name, data] : docs)
    {
        // Each document goes to the part that is smallest so far, the first one on a tie, which
        // keeps the files similar in size. The choice depends only on the data, so the same
        // artwork gives the same files.
        const auto part = (int) (std::min_element (partSizes.begin(), partSizes.end()) - partSizes.begin());
        partSizes[(size_t) part] += data.getSize();
        const auto symbol = "d" + juce::String (n++);
        // The extern declaration gives the const array external linkage; without it the index, a
        // separate source file, could not refer to it.
        parts[(size_t) part] << "extern const char " << symbol << "[];\nconst char " << symbol << "[] = " << literal (data) << ";\n";
        index << "extern const char " << symbol << "[];\n";
        // The size leaves out the null that the compiler adds to the literal, so a reader gets
        // exactly the original bytes.
        table << "    { \"" << name << "\", " << symbol << ", " << (int) data.getSize() << "u },\n";
    }
    // The text below uses Document and count() before it defines the latter, so ScreenArtwork.h
    // has to declare both. An unknown name gives an empty Document, and an index out of range a
    // null name.
    index << "\nnamespace\n{\nstruct Entry\n{\n    const char* name;\n    const char* data;\n    std::size_t size;\n};\n"
          << "const Entry entries[] = {\n"
          << table << "};\n} // namespace\n\n"
          << "Document find (const char* name) noexcept\n{\n"
          << "    const auto* end = entries + count();\n"
          << "    const auto* it = std::lower_bound (entries, end, name, [] (const Entry& e, const char* n) { return std::strcmp (e.name, n) < 0; });\n"
          << "    if (it == end || std::strcmp (it->name, name) != 0)\n        return {};\n    return { it->data, it->size };\n}\n\n"
          << "std::size_t count() noexcept { return sizeof (entries) / sizeof (entries[0]); }\n\n"
          << "const char* nameAt (std::size_t i) noexcept { return i < count() ? entries[i].name : nullptr; }\n\n"
          << "} // namespace olvex::screen::artwork\n";
    // The symbols are numbered afresh in each run, so the index and the data files only fit
    // together when they come from the same one. The first write that fails stops the rest.
    bool written = write (outputs.getChildFile ("ScreenArtworkIndex.cpp"), index);
    for (int i = 0; i < kParts; ++i)
        written = written
                  && write (outputs.getChildFile ("ScreenArtworkData" + juce::String (i) + ".cpp"),
                            "// Generated by generate_screen_artwork.\nnamespace olvex::screen::artwork\n{\n" + parts[(size_t) i]
                                + "} // namespace olvex::screen::artwork\n");
    if (! written)
    {
        std::fprintf (stderr, "cannot write into %s\n", argv[1]);
        return 1;
    }

    // Optionally the pictures as files, to look at.
    if (argc > 2)
    {
        const juce::File preview { juce::String (argv[2]) };
        for (const auto& [name, data] : docs)
            if (name.startsWith ("thumbnail/") || ! name.containsChar ('/') || name.endsWith ("background") || name.endsWith ("MixScreen"))
            {
                // Slashes become underscores so that all pictures land in one folder:
                // "thumbnail/mix/3" is saved as thumbnail_mix_3.jpg. The ending follows from how
                // the data was made, JPEG for thumbnails and PNG for the rest.
                auto file = preview.getChildFile (name.replaceCharacter ('/', '_') + (name.startsWith ("thumbnail/") ? ".jpg" : ".png"));
                file.getParentDirectory().createDirectory();
                file.replaceWithData (data.getData(), data.getSize());
            }
    }
    return 0;
}
