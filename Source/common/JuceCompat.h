#pragma once

// Framework calls that arrived after the JUCE release we build against. Each is the smallest
// equivalent with the same name and meaning, so callers read as they would on the newer release.

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_MAJOR_VERSION < 8

namespace juce
{

/** Describes a font to create: typeface or family and style, height and tracking. */
class FontOptions
{
public:
    FontOptions() = default;
    explicit FontOptions (float fontHeight) : height (fontHeight) {}
    FontOptions (float fontHeight, int styleFlags) : height (fontHeight), flags (styleFlags) {}
    FontOptions (const String& familyName, float fontHeight, int styleFlags)
        : name (familyName), height (fontHeight), flags (styleFlags) {}
    FontOptions (const String& familyName, const String& styleName, float fontHeight)
        : name (familyName), style (styleName), height (fontHeight) {}
    explicit FontOptions (Typeface::Ptr face)
        : name (face != nullptr ? face->getName() : String()),
          style (face != nullptr ? face->getStyle() : String()),
          typeface (std::move (face)) {}

    [[nodiscard]] FontOptions withName (const String& x) const          { auto c = *this; c.name = x; return c; }
    [[nodiscard]] FontOptions withStyle (const String& x) const         { auto c = *this; c.style = x; return c; }
    [[nodiscard]] FontOptions withTypeface (Typeface::Ptr x) const
    {
        auto c = *this;
        c.name = x != nullptr ? x->getName() : String();
        c.style = x != nullptr ? x->getStyle() : String();
        c.typeface = std::move (x);
        return c;
    }
    [[nodiscard]] FontOptions withHeight (float x) const                { auto c = *this; c.height = x; c.pointHeight = -1.0f; return c; }
    [[nodiscard]] FontOptions withPointHeight (float x) const           { auto c = *this; c.pointHeight = x; c.height = -1.0f; return c; }
    [[nodiscard]] FontOptions withKerningFactor (float x) const         { auto c = *this; c.tracking = x; return c; }
    [[nodiscard]] FontOptions withHorizontalScale (float x) const       { auto c = *this; c.horizontalScale = x; return c; }
    [[nodiscard]] FontOptions withUnderline (bool x = true) const       { auto c = *this; c.underline = x; return c; }
    [[nodiscard]] FontOptions withFallbackEnabled (bool x = true) const { auto c = *this; c.fallbacks = x; return c; }

    String getName() const             { return name; }
    String getStyle() const            { return style; }
    Typeface::Ptr getTypeface() const  { return typeface; }
    float getHeight() const            { return height; }
    float getPointHeight() const       { return pointHeight; }
    float getKerningFactor() const     { return tracking; }
    float getHorizontalScale() const   { return horizontalScale; }
    bool getUnderline() const          { return underline; }
    bool getFallbackEnabled() const    { return fallbacks; }
    int getStyleFlags() const          { return flags; }

    /** JUCE 7 has no Font constructor taking options; this builds the equivalent font. Options
        without a name mean the default sans-serif face, as in the newer framework. */
    Font createFont() const
    {
        const auto family = name.isNotEmpty() ? name : Font::getDefaultSansSerifFontName();
        Font f = typeface != nullptr ? Font (typeface) : Font (family, height > 0.0f ? height : 14.0f, flags);
        if (typeface == nullptr && style.isNotEmpty())
            f.setTypefaceStyle (style);
        if (height > 0.0f)
            f.setHeight (height);
        else if (pointHeight > 0.0f)
            f.setHeight (pointHeight * 4.0f / 3.0f);
        f.setExtraKerningFactor (tracking);
        f.setHorizontalScale (horizontalScale);
        f.setUnderline (underline);
        return f;
    }

    operator Font() const { return createFont(); }

private:
    String name, style;
    Typeface::Ptr typeface;
    float height = 14.0f, pointHeight = -1.0f, tracking = 0.0f, horizontalScale = 1.0f;
    int flags = Font::plain;
    bool underline = false, fallbacks = true;
};

/** Listener for one slider, with a typed callback (the newer framework's SliderListener<Slider>). */
template <typename SliderType = Slider>
struct SliderListener : public Slider::Listener
{
    virtual void sliderValueChanged (SliderType* slider) = 0;
    virtual void sliderDragStarted (SliderType*) {}
    virtual void sliderDragEnded (SliderType*) {}

private:
    void sliderValueChanged (Slider* s) override { sliderValueChanged (static_cast<SliderType*> (s)); }
    void sliderDragStarted (Slider* s) override  { sliderDragStarted (static_cast<SliderType*> (s)); }
    void sliderDragEnded (Slider* s) override    { sliderDragEnded (static_cast<SliderType*> (s)); }
};

template <>
struct SliderListener<Slider> : public Slider::Listener {};

namespace GlyphArrangementCompat
{
    /** Width of a single line of text in a font, as the newer GlyphArrangement::getStringWidth. */
    inline float getStringWidth (const Font& font, const String& text)
    {
        GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    }

    /** Glyph bounds of a single line of text in a font, as the newer GlyphArrangement::getStringBounds. */
    inline Rectangle<float> getStringBounds (const Font& font, const String& text)
    {
        GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, true);
    }
}

namespace TextLayoutCompat
{
    /** Bounds of a single line of text in a font, as the newer TextLayout::getStringBounds. */
    inline Rectangle<float> getStringBounds (const Font& font, const String& text)
    {
        GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, true);
    }

    inline float getStringWidth (const Font& font, const String& text)
    {
        return getStringBounds (font, text).getWidth();
    }
}

} // namespace juce

#endif
