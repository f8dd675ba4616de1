#pragma once

// Plain C++ on purpose: the build's image generator includes it before anything else exists.

#include <cstddef>
#include <cstdint>

namespace olvex::firmware_image
{
/** Every generated image ends in the FNV-1a 64 digest of the bytes before it, little-endian, so
    a receiver can tell a reassembled image from a damaged one without a copy of it. */
constexpr std::size_t trailerBytes = 8;

inline std::uint64_t digest (const std::uint8_t* bytes, std::size_t n)
{
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

inline void writeTrailer (std::uint8_t* image, std::size_t size)
{
    const auto h = digest (image, size - trailerBytes);
    for (std::size_t i = 0; i < trailerBytes; ++i)
        image[size - trailerBytes + i] = (std::uint8_t) (h >> (8 * i));
}

/** Whether the image is long enough and ends in the digest of what comes before. */
inline bool trailerMatches (const std::uint8_t* image, std::size_t size)
{
    if (image == nullptr || size <= trailerBytes)
        return false;
    const auto h = digest (image, size - trailerBytes);
    for (std::size_t i = 0; i < trailerBytes; ++i)
        if (image[size - trailerBytes + i] != (std::uint8_t) (h >> (8 * i)))
            return false;
    return true;
}
} // namespace olvex::firmware_image
