#include "screen/LumavoFonts.h"

#include "ui/BuiltInTypefaces.h"

namespace olvex::screen
{

namespace
{
/** The seven-segment face with room above and below its digits. The tables size the display's
    number for a digital face whose digits are about half the font height; the embedded face's
    digits fill the whole height, so its outlines are set at that share and centred on the line. */
juce::Typeface::Ptr digitalFace (const juce::Typeface::Ptr& source)
{
    constexpr float share = 0.55f;
    constexpr float ascent = 0.775f; // centred: as much room above the digits as below
    auto face = new juce::CustomTypeface();
    face->setCharacteristics (source->getName(), source->getStyle(), ascent, ' ');
    for (juce::juce_wchar c = 32; c < 127; ++c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        source->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        if (glyphs.isEmpty() || offsets.size() < 2)
            continue;
        juce::Path outline;
        source->getOutlineForGlyph (glyphs[0], outline);
        outline.applyTransform (juce::AffineTransform::scale (share));
        face->addGlyph (c, outline, offsets[1] * share);
    }
    return face;
}

/** The digital face for the whole program, made at its first use from the built-in one. Let go
    when the framework shuts down. */
struct SharedDigitalFace : private juce::DeletedAtShutdown
{
    ~SharedDigitalFace() override { clearSingletonInstance(); }

    juce::CriticalSection lock;
    juce::Typeface::Ptr made;

    JUCE_DECLARE_SINGLETON (SharedDigitalFace, false)
};

JUCE_IMPLEMENT_SINGLETON (SharedDigitalFace)

juce::Typeface::Ptr faceOf (LumavoTypeface typeface)
{
    switch (typeface)
    {
        case LumavoTypeface::robotoBold: return builtInTypeface (BuiltInTypeface::robotoBold);
        case LumavoTypeface::robotoRegular: return builtInTypeface (BuiltInTypeface::robotoRegular);
        case LumavoTypeface::lightCaps: return builtInTypeface (BuiltInTypeface::openSansLight);
        case LumavoTypeface::helveticaBoldExtended:
        case LumavoTypeface::helveticaBold: return builtInTypeface (BuiltInTypeface::nimbusSansBold);
        case LumavoTypeface::helveticaRoman: return builtInTypeface (BuiltInTypeface::nimbusSansRegular);
        case LumavoTypeface::digital:
        {
            auto& shared = *SharedDigitalFace::getInstance();
            const juce::ScopedLock held (shared.lock);
            if (shared.made == nullptr)
                if (auto source = builtInTypeface (BuiltInTypeface::dseg7Regular))
                    shared.made = digitalFace (source);
            return shared.made;
        }
    }
    return builtInTypeface (BuiltInTypeface::robotoRegular);
}
} // namespace

std::shared_ptr<juce::Font> makeLumavoFont (LumavoTypeface typeface, float height)
{
    return std::make_shared<juce::Font> (juce::FontOptions (faceOf (typeface)).withHeight (height));
}

} // namespace olvex::screen
