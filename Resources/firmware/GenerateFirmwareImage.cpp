// Writes a deterministic stand-in firmware image: no device maker's image ships with this
// program. The bytes follow from the image name alone, so every build produces the same file,
// and the image ends in a digest of the rest, so a simulated device can check what it
// reassembled without a copy of the image.
//
//   olvex_firmware_generator <output file> <size in bytes> <name>

#include "../../Source/common/FirmwareImageTrailer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s <output> <size> <name>\n", argv[0]);
        return 2;
    }

    const long size = std::strtol (argv[2], nullptr, 10);
    if (size <= (long) olvex::firmware_image::trailerBytes)
    {
        std::fprintf (stderr, "bad size: %s\n", argv[2]);
        return 2;
    }

    // FNV-1a of the name seeds a xorshift generator.
    uint32_t state = 2166136261u;
    for (const char c : std::string (argv[3]))
        state = (state ^ (uint8_t) c) * 16777619u;
    if (state == 0)
        state = 1;

    std::vector<uint8_t> image ((size_t) size);
    for (auto& byte : image)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = (uint8_t) (state & 0xFF);
    }
    olvex::firmware_image::writeTrailer (image.data(), image.size());

    std::FILE* out = std::fopen (argv[1], "wb");
    if (out == nullptr)
    {
        std::perror (argv[1]);
        return 1;
    }
    const bool written = std::fwrite (image.data(), 1, image.size(), out) == image.size();
    return std::fclose (out) == 0 && written ? 0 : 1;
}
