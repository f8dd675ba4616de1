#pragma once

#include "screen/OnDeviceImageProvider.h"

#include <cmath>
#include <set>

namespace olvex::test
{

/** The built-in artwork, but with the named documents damaged, and every name asked for kept. */
class RecordingArtwork : public olvex::screen::ThemeArtworkSource
{
public:
    explicit RecordingArtwork (std::set<juce::String> damagedNames = {}) : damaged (std::move (damagedNames)) {}

    olvex::screen::artwork::Document find (const juce::String& name) const override
    {
        asked.insert (name);
        if (damaged.count (name) != 0)
            return { garbage, sizeof (garbage) - 1 };
        return ThemeArtworkSource::find (name);
    }

    bool wasAsked (const juce::String& name) const { return asked.count (name) != 0; }

private:
    static constexpr char garbage[] = "<svg viewBox=\"0 0 10";
    std::set<juce::String> damaged;
    mutable std::set<juce::String> asked;
};

/** A drawable rendered at `scale` pixels per display pixel onto a transparent image of its natural
    bounds (at least `minimum`). */
inline juce::Image renderDrawable (const juce::Drawable& d, float scale, juce::Rectangle<float> minimum = {})
{
    const auto natural = OnDeviceImageProvider::naturalBounds (d).getUnion (minimum);
    juce::Image image (juce::Image::ARGB, (int) std::ceil (natural.getRight() * scale), (int) std::ceil (natural.getBottom() * scale), true);
    juce::Graphics g (image);
    d.draw (g, 1.0f, juce::AffineTransform::scale (scale));
    return image;
}

/** Whether the pixel at display point p (scaled) is painted at least `alpha` strong. */
inline bool paintedAt (const juce::Image& image, juce::Point<double> p, float scale, int alpha = 128)
{
    const int x = (int) std::floor (p.x * scale), y = (int) std::floor (p.y * scale);
    return image.getBounds().contains (x, y) && image.getPixelAt (x, y).getAlpha() >= alpha;
}

inline int paintedCount (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}

/** A point of a ring at an angle in degrees clockwise from the top (y down). */
inline juce::Point<double> onRing (juce::Point<double> centre, double radius, double degrees)
{
    const auto a = degrees * juce::MathConstants<double>::pi / 180.0;
    return { centre.x + radius * std::sin (a), centre.y - radius * std::cos (a) };
}

inline bool sameColour (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

} // namespace olvex::test
