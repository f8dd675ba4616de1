#include "screen/LumavoFonts.h"

#include <BinaryData.h>

namespace olvex::screen
{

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
    auto face = juce::Typeface::createSystemTypefaceFor (data.bytes, (size_t) data.size);
    return std::make_shared<juce::Font> (juce::FontOptions (face).withHeight (height));
}

} // namespace olvex::screen
