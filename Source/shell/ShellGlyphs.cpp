/*
 * Turns a glyph name into a drawable made from the SVG data compiled into the application. svgOf()
 * picks the data, and createShellGlyph() parses it anew on each call, so a caller can recolour its
 * drawable without changing another's.
 */
#include "shell/ShellGlyphs.h"

#include <BinaryData.h>

namespace olvex
{

namespace
{
    // Points into the compiled-in data and owns nothing.
    struct Svg
    {
        const char* data;
        int size;
    };

    Svg svgOf (ShellGlyph glyph)
    {
        using namespace BinaryData;
        // There is no default case, so compilers that check enum switches can warn about a glyph
        // added without its artwork.
        switch (glyph)
        {
            case ShellGlyph::mic:            return { DeviceMic_svg, DeviceMic_svgSize };
            case ShellGlyph::mix:            return { DeviceMix_svg, DeviceMix_svgSize };
            case ShellGlyph::mixScreen:      return { DeviceMixScreen_svg, DeviceMixScreen_svgSize };
            case ShellGlyph::studio:         return { DeviceStudio_svg, DeviceStudio_svgSize };
            case ShellGlyph::headset:        return { DeviceHeadset_svg, DeviceHeadset_svgSize };
            case ShellGlyph::micChain:       return { PageMicChain_svg, PageMicChain_svgSize };
            case ShellGlyph::micChainActive: return { PageMicChainActive_svg, PageMicChainActive_svgSize };
            case ShellGlyph::headphones:     return { PageHeadphones_svg, PageHeadphones_svgSize };
            case ShellGlyph::lighting:       return { PageLighting_svg, PageLighting_svgSize };
            case ShellGlyph::settings:       return { PageSettings_svg, PageSettings_svgSize };
            case ShellGlyph::fader:          return { PageFader_svg, PageFader_svgSize };
            case ShellGlyph::faderActive:    return { PageFaderActive_svg, PageFaderActive_svgSize };
            case ShellGlyph::themes:         return { PageThemes_svg, PageThemes_svgSize };
            case ShellGlyph::headsetMic:     return { PageHeadsetMic_svg, PageHeadsetMic_svgSize };
            case ShellGlyph::website:        return { ToolbarWebsite_svg, ToolbarWebsite_svgSize };
            case ShellGlyph::community:      return { ToolbarCommunity_svg, ToolbarCommunity_svgSize };
            case ShellGlyph::profiles:       return { ToolbarProfiles_svg, ToolbarProfiles_svgSize };
            case ShellGlyph::editPencil:     return { EditPencil_svg, EditPencil_svgSize };
        }
        jassertfalse;
        // Reached only by a value that is not one of the enumerators; a release build then shows
        // the microphone instead of reading nothing.
        return { DeviceMic_svg, DeviceMic_svgSize };
    }
}

std::unique_ptr<juce::Drawable> createShellGlyph (ShellGlyph glyph)
{
    const auto svg = svgOf (glyph);
    auto drawable = juce::Drawable::createFromImageData (svg.data, (size_t) svg.size);
    jassert (drawable != nullptr);
    // Data that cannot be parsed stops a debug build above. A release build gets an empty
    // composite, which draws nothing but can be dereferenced, and this is what keeps the result
    // from being null.
    return drawable != nullptr ? std::move (drawable) : std::make_unique<juce::DrawableComposite>();
}

} // namespace olvex
