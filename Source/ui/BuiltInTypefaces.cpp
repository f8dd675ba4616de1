/*
 * Makes each embedded typeface at its first request and hands the same object to later callers.
 * The faces sit in a singleton that JUCE deletes at shutdown, guarded by one lock.
 */
#include "ui/BuiltInTypefaces.h"

#include <BinaryData.h>

#include <array>

namespace olvex
{

namespace
{
struct SharedFaces : private juce::DeletedAtShutdown
{
    // Clears the singleton's pointer, so that it does not go on pointing at the deleted object.
    ~SharedFaces() override { clearSingletonInstance(); }

    juce::CriticalSection lock;
    // The size comes from the last enumerator: nimbusSansRegular is 8, which gives 9 slots. A
    // typeface added after it needs this bound moved, or its index falls outside the array.
    std::array<juce::Typeface::Ptr, (size_t) BuiltInTypeface::nimbusSansRegular + 1> made;

    JUCE_DECLARE_SINGLETON (SharedFaces, false)
};

JUCE_IMPLEMENT_SINGLETON (SharedFaces)

struct FontFile
{
    const char* bytes;
    int size;
};

FontFile fileOf (BuiltInTypeface typeface)
{
    switch (typeface)
    {
        case BuiltInTypeface::openSansRegular: return { BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize };
        case BuiltInTypeface::openSansBold: return { BinaryData::OpenSansBold_ttf, BinaryData::OpenSansBold_ttfSize };
        case BuiltInTypeface::openSansExtraBold: return { BinaryData::OpenSansExtraBold_ttf, BinaryData::OpenSansExtraBold_ttfSize };
        case BuiltInTypeface::openSansLight: return { BinaryData::OpenSansLight_ttf, BinaryData::OpenSansLight_ttfSize };
        case BuiltInTypeface::robotoRegular: return { BinaryData::RobotoRegular_ttf, BinaryData::RobotoRegular_ttfSize };
        case BuiltInTypeface::robotoBold: return { BinaryData::RobotoBold_ttf, BinaryData::RobotoBold_ttfSize };
        case BuiltInTypeface::dseg7Regular: return { BinaryData::DSEG7ClassicRegular_ttf, BinaryData::DSEG7ClassicRegular_ttfSize };
        case BuiltInTypeface::nimbusSansBold: return { BinaryData::NimbusSansBold_otf, BinaryData::NimbusSansBold_otfSize };
        case BuiltInTypeface::nimbusSansRegular: return { BinaryData::NimbusSansRegular_otf, BinaryData::NimbusSansRegular_otfSize };
    }
    // Reached only by a value outside the enumerators; it falls back to Open Sans Regular.
    return { BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize };
}
} // namespace

juce::Typeface::Ptr builtInTypeface (BuiltInTypeface typeface)
{
    auto& faces = *SharedFaces::getInstance();
    // Held across the check and the creation, so two threads asking at once cannot both make the
    // face.
    const juce::ScopedLock held (faces.lock);
    auto& made = faces.made[(size_t) typeface];
    if (made == nullptr)
    {
        const auto file = fileOf (typeface);
        made = juce::Typeface::createSystemTypefaceFor (file.bytes, (size_t) file.size);
    }
    return made;
}

} // namespace olvex
