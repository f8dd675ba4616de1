#include "screen/KnobImageCache.h"

namespace
{
bool isJpeg (const juce::MemoryOutputStream& s)
{
    const auto* b = static_cast<const juce::uint8*> (s.getData());
    const auto n = s.getDataSize();
    return n >= 4 && b[0] == 0xff && b[1] == 0xd8 && b[n - 2] == 0xff && b[n - 1] == 0xd9;
}
} // namespace

KnobImageCache::KnobImageCache()
{
    for (auto& table : tables)
    {
        table.assign ((size_t) levels, std::vector<std::shared_ptr<juce::MemoryOutputStream>> ((size_t) levels));
        table[0][0] = std::make_shared<juce::MemoryOutputStream>();
        for (int v = 1; v < levels; ++v)
            for (int m = 0; m < v; ++m)
                table[(size_t) v][(size_t) m] = std::make_shared<juce::MemoryOutputStream>();
    }
}

int KnobImageCache::tableOf (MuteModes mode)
{
    for (size_t i = 0; i < muteModes.size(); ++i)
        if (muteModes[i] == mode)
            return (int) i + 1;
    return -1;
}

const juce::MemoryOutputStream* KnobImageCache::find (bool muted, MuteModes mode, int volume, int meter) const
{
    const auto table = muted ? tableOf (mode) : 0;
    if (table < 0)
        return nullptr;
    const auto v = juce::jlimit (0, levels - 1, volume);
    const auto m = v == 0 ? 0 : juce::jlimit (0, v - 1, meter);
    return tables[(size_t) table][(size_t) v][(size_t) m].get();
}

void KnobImageCache::forEachStoredState (const std::function<void (const State&)>& fn)
{
    for (int t = 0; t < tableCount; ++t)
        for (int v = 1; v < levels; ++v)
            for (int m = 0; m < v; ++m)
                fn ({ t, v, m });
}

bool KnobImageCache::load (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;
    const auto total = in.getTotalLength();
    bool ok = true;
    forEachStoredState ([&] (const State& s) {
        if (! ok)
            return;
        juce::uint8 word[4];
        if (in.read (word, 4) != 4)
        {
            ok = false;
            return;
        }
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (word);
        if (length <= 0 || length > total - in.getPosition())
        {
            ok = false;
            return;
        }
        auto& out = slot (s);
        out.reset();
        ok = out.writeFromInputStream (in, length) == length && isJpeg (out);
    });
    return ok && in.getPosition() == total;
}

bool KnobImageCache::save (const juce::File& file, const std::function<bool()>& cancelled) const
{
    if (! file.getParentDirectory().createDirectory())
        return false;
    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile(), 1 << 20);
        if (! out.openedOk())
            return false;
        bool ok = true;
        int written = 0;
        forEachStoredState ([&] (const State& s) {
            if (! ok || ((++written & 255) == 0 && cancelled != nullptr && cancelled()))
            {
                ok = false;
                return;
            }
            const auto& data = *tables[(size_t) s.table][(size_t) s.volume][(size_t) s.meter];
            ok = out.writeInt ((int) data.getDataSize()) && out.write (data.getData(), data.getDataSize());
        });
        out.flush();
        if (! ok || out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

size_t KnobImageCache::dataSize() const
{
    size_t n = 0;
    for (auto& table : tables)
        for (auto& row : table)
            for (auto& s : row)
                if (s != nullptr)
                    n += s->getDataSize();
    return n;
}

void KnobImageCache::encode (const juce::Image& image, juce::MemoryOutputStream& out)
{
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (jpegQuality);
    out.reset();
    jpeg.writeImageToStream (image, out);
}
