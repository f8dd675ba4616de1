// Renders one of the plug-in's SVG icons into an icon file (.icns): the container holds the image
// as PNG at 16, 32, 64, 128, 256 and 512 pixels, each under its icon type.
// Usage: render_plugin_icon <out.icns> <in.svg> [<preview.png>]
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
// Rasterises one SVG at each size in a table and packs the PNGs into a chunked container. main
// parses the drawing once, png renders it per size, and each image goes into a memory stream
// behind its type and length. The outer header needs the total length, so it is written only after
// all entries are collected.
struct Entry
{
    // Written as exactly four raw bytes, so each type needs four characters.
    const char* type;
    int size;
};
constexpr Entry kEntries[] = { { "icp4", 16 }, { "icp5", 32 }, { "icp6", 64 }, { "ic07", 128 }, { "ic08", 256 }, { "ic09", 512 } };

void writeBigEndian32 (juce::OutputStream& out, juce::uint32 value)
{
    out.writeIntBigEndian ((int) value);
}

// The centred placement keeps the drawing's proportions, so one that is not square gets
// transparent margins.
juce::MemoryBlock png (const juce::Drawable& drawable, int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (image);
        drawable.drawWithin (g, { 0.0f, 0.0f, (float) size, (float) size }, juce::RectanglePlacement::centred, 1.0f);
    }
    juce::MemoryOutputStream data;
    juce::PNGImageFormat().writeImageToStream (image, data);
    return data.getMemoryBlock();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s <out.icns> <in.svg> [<preview.png>]\n", argv[0]);
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    auto svg = juce::XmlDocument::parse (juce::File (juce::String (argv[2])));
    auto drawable = svg != nullptr ? juce::Drawable::createFromSVG (*svg) : nullptr;
    if (drawable == nullptr)
    {
        std::fprintf (stderr, "%s: not a drawable SVG\n", argv[2]);
        return 1;
    }

    juce::MemoryOutputStream entries;
    for (auto& entry : kEntries)
    {
        const auto image = png (*drawable, entry.size);
        entries.write (entry.type, 4);
        // Lengths are big-endian and count their own 8-byte header of type and length: a PNG of
        // 1000 bytes is recorded as 1008.
        writeBigEndian32 (entries, (juce::uint32) (8 + image.getSize()));
        entries.write (image.getData(), image.getSize());
    }

    juce::MemoryOutputStream icns;
    icns.write ("icns", 4);
    // The same rule holds for the whole file: 8 plus the bytes of all the entries.
    writeBigEndian32 (icns, (juce::uint32) (8 + entries.getDataSize()));
    icns.write (entries.getData(), entries.getDataSize());

    const juce::File out { juce::String (argv[1]) };
    out.getParentDirectory().createDirectory();
    if (! out.replaceWithData (icns.getData(), icns.getDataSize()))
    {
        std::fprintf (stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc > 3)
    {
        const auto preview = png (*drawable, 256);
        juce::File (juce::String (argv[3])).replaceWithData (preview.getData(), preview.getSize());
    }
    return 0;
}
