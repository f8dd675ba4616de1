#pragma once

#include <cstddef>

/** The display themes' artwork, generated at build time (Resources/screen/GenerateScreenArtwork.cpp):
    SVG documents and PNG and JPEG images under names of the form "<set>/<role>", frames as
    "<set>/volume/<level>" and "<set>/meter/<level>", thumbnails as "thumbnail/<mix|mixScreen>/<theme>".
    The sets are "default", "neumorphic", "neumorphicDark", "analogue" and "analogueDark". */
namespace olvex::screen::artwork
{

struct Document
{
    const char* data = nullptr;
    std::size_t size = 0;

    bool empty() const noexcept { return data == nullptr; }
};

/** The document of that name; empty when there is none. */
Document find (const char* name) noexcept;

/** How many documents there are, and the i-th name in sorted order. */
std::size_t count() noexcept;
const char* nameAt (std::size_t index) noexcept;

} // namespace olvex::screen::artwork
