#include "screen/LumavoFonts.h"

#include <BinaryData.h>

#include <array>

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

/** One face of each typeface for the whole program, made at its first use: every renderer's
    fonts draw from it (a face holds its own copy of the font file, and each renderer has over a
    dozen fonts). Let go when the framework shuts down. */
struct SharedFaces : private juce::DeletedAtShutdown
{
    ~SharedFaces() override { clearSingletonInstance(); }

    juce::CriticalSection lock;
    std::array<juce::Typeface::Ptr, (size_t) LumavoTypeface::helveticaRoman + 1> made;

    JUCE_DECLARE_SINGLETON (SharedFaces, false)
};

JUCE_IMPLEMENT_SINGLETON (SharedFaces)
} // namespace

std::shared_ptr<juce::Font> makeLumavoFont (LumavoTypeface typeface, float height)
{
    struct Data
    {
        const char* bytes;
        int size;
    };
    const auto data = [typeface]() -> Data {
        switch (typeface)
        {
            case LumavoTypeface::robotoBold: return { BinaryData::RobotoBold_ttf, BinaryData::RobotoBold_ttfSize };
            case LumavoTypeface::robotoRegular: return { BinaryData::RobotoRegular_ttf, BinaryData::RobotoRegular_ttfSize };
            case LumavoTypeface::lightCaps: return { BinaryData::OpenSansLight_ttf, BinaryData::OpenSansLight_ttfSize };
            case LumavoTypeface::digital: return { BinaryData::DSEG7ClassicRegular_ttf, BinaryData::DSEG7ClassicRegular_ttfSize };
            case LumavoTypeface::helveticaBoldExtended: return { BinaryData::NimbusSansBold_otf, BinaryData::NimbusSansBold_otfSize };
            case LumavoTypeface::helveticaBold: return { BinaryData::NimbusSansBold_otf, BinaryData::NimbusSansBold_otfSize };
            case LumavoTypeface::helveticaRoman: return { BinaryData::NimbusSansRegular_otf, BinaryData::NimbusSansRegular_otfSize };
        }
        return { BinaryData::RobotoRegular_ttf, BinaryData::RobotoRegular_ttfSize };
    }();
    juce::Typeface::Ptr face;
    {
        auto& faces = *SharedFaces::getInstance();
        const juce::ScopedLock held (faces.lock);
        auto& made = faces.made[(size_t) typeface];
        if (made == nullptr)
        {
            made = juce::Typeface::createSystemTypefaceFor (data.bytes, (size_t) data.size);
            if (typeface == LumavoTypeface::digital && made != nullptr)
                made = digitalFace (made);
        }
        face = made;
    }
    return std::make_shared<juce::Font> (juce::FontOptions (face).withHeight (height));
}

} // namespace olvex::screen
