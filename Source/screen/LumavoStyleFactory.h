#pragma once

#include "screen/LumavoThemes.h"

#include <memory>

namespace olvex::screen
{

/** The record of a theme's class, made with the given index (or nothing); empty for a theme
    outside 1..5. Every style factory maps themes to its classes so. */
template <class Base, class Default, class Neumorphic, class NeumorphicDark, class Analogue, class AnalogueDark, class... Index>
std::shared_ptr<Base> makeStyleRecord (lumavoThemes theme, const Index&... index)
{
    switch (theme)
    {
        case lumavoThemes::Default: return std::make_shared<Default> (index...);
        case lumavoThemes::Neumorphic: return std::make_shared<Neumorphic> (index...);
        case lumavoThemes::NeumorphicDark: return std::make_shared<NeumorphicDark> (index...);
        case lumavoThemes::Analogue: return std::make_shared<Analogue> (index...);
        case lumavoThemes::AnalogueDark: return std::make_shared<AnalogueDark> (index...);
    }
    return nullptr;
}

} // namespace olvex::screen
