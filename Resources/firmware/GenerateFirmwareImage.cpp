// Writes a deterministic stand-in firmware image: no device maker's image ships with this
// program. The bytes follow from the image name alone, so every build produces the same file
// and the simulated devices can check what they receive byte for byte.
//
//   olvex_firmware_generator <output file> <size in bytes> <name>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s <output> <size> <name>\n", argv[0]);
        return 2;
    }

    const long size = std::strtol (argv[2], nullptr, 10);
    if (size <= 0)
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

    std::FILE* out = std::fopen (argv[1], "wb");
    if (out == nullptr)
    {
        std::perror (argv[1]);
        return 1;
    }
    for (long i = 0; i < size; ++i)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        std::fputc ((int) (state & 0xFF), out);
    }
    return std::fclose (out) == 0 ? 0 : 1;
}
