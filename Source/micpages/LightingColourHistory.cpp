/*
 * Keeps the recent LED colours as a small binary record on disk and as a list in memory. The
 * record type turns whatever bytes it gets into a usable record and replaces the file whole. The
 * history reads the file once, on creation, and answers from memory afterwards. addColour changes
 * the list, copies it into the record, writes the file and then calls the listeners, so a listener
 * asking for the colours gets the new list.
 */
#include "micpages/LightingColourHistory.h"

#include "common/XmlFiles.h"
#include "diagnostics/OlvexLog.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr std::array<juce::uint32, LightingSettingsFile::colourCount> defaultColours {
    0xff5db99d,
    0xff6ac87a,
    0xff5497d5,
    0xff905eb1,
    0xffd53964,
    0xffe9c545,
    0xffd7823b,
    0xffd35745,
    0xff98a5a6,
    0xff667c89,
};

// Entry 0 starts at byte 8 and entry 9 at 44, ending exactly at 48. The index is not checked, so
// callers keep it within 0 to 9.
constexpr size_t colourOffset (int index) { return 8 + 4 * (size_t) index; }

// Writes the lowest byte first whatever the machine's own order: 0xff5db99d becomes 9d b9 5d ff.
void putWord (juce::uint8* p, juce::uint32 word)
{
    for (int b = 0; b < 4; ++b)
        p[b] = (juce::uint8) (word >> (8 * b));
}
} // namespace

LightingSettingsFile::LightingSettingsFile()
{
    putWord (data.data(), currentVersion);
    data[5] = 1; // reserved bytes 0, 1, 0 and the padding byte 0
    for (int i = 0; i < colourCount; ++i)
        setColourWord (i, defaultColours[(size_t) i]);
}

LightingSettingsFile LightingSettingsFile::fromBytes (const void* bytes, size_t size)
{
    LightingSettingsFile record;
    // Clears the defaults the constructor put in, so that a short record does not end in default
    // colours.
    record.data.fill (0);
    std::memcpy (record.data.data(), bytes, juce::jmin (size, recordBytes));
    // Missing bytes count as 0, so a lone byte 4 passes as version 4 with every colour word 0.
    if (record.version() != currentVersion)
        return {};
    return record;
}

LightingSettingsFile LightingSettingsFile::read (const juce::File& file, bool* damaged)
{
    if (damaged != nullptr)
        *damaged = false;

    // One byte more than a record, to tell a longer file from a whole one.
    const auto bytes = olvex::xml::readRegularFile (file, (juce::int64) recordBytes + 1, true);
    if (bytes.problem == olvex::xml::Problem::missing)
        return {};

    const auto got = bytes.problem == olvex::xml::Problem::none ? bytes.data.getSize() : (size_t) 0;
    // The stand-by pointer keeps memcpy from being given null. With no bytes copied the version is
    // 0, so the default record results.
    auto record = fromBytes (got > 0 ? bytes.data.getData() : static_cast<const void*> (""), juce::jmin (got, recordBytes));
    // A longer file yields 49 bytes and so differs from 48. The size is compared first, so the
    // version word is read only from a full record.
    if (damaged != nullptr && bytes.problem == olvex::xml::Problem::none)
        *damaged = got != recordBytes || juce::ByteOrder::littleEndianInt (bytes.data.getData()) != currentVersion;
    return record;
}

juce::Result LightingSettingsFile::write (const juce::File& file) const
{
    // Creating a folder that already exists counts as success.
    if (const auto folder = file.getParentDirectory().createDirectory(); folder.failed())
        return folder;

    // A reader sees the old record or the new one, never part of it.
    if (! olvex::xml::writeAtomically (data.data(), data.size(), file))
        return juce::Result::fail ("cannot replace " + file.getFullPathName());
    return juce::Result::ok();
}

juce::File LightingSettingsFile::defaultFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (fileName);
}

juce::uint32 LightingSettingsFile::version() const
{
    return juce::ByteOrder::littleEndianInt (data.data());
}

juce::uint32 LightingSettingsFile::colourWord (int index) const
{
    return juce::ByteOrder::littleEndianInt (data.data() + colourOffset (index));
}

void LightingSettingsFile::setColourWord (int index, juce::uint32 argb)
{
    putWord (data.data() + colourOffset (index), argb);
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<LightingColourHistory>& LightingColourHistory::holder()
{
    static std::unique_ptr<LightingColourHistory> instance;
    return instance;
}

LightingColourHistory& LightingColourHistory::getInstance()
{
    auto& instance = holder();
    if (instance == nullptr)
        instance.reset (new LightingColourHistory (LightingSettingsFile::defaultFile()));
    return *instance;
}

// Members are initialised in declaration order, so file and fileDamaged must stay declared before
// record: read uses the one and sets the other, and a later default initialiser would reset the
// flag.
LightingColourHistory::LightingColourHistory (juce::File f)
    : file (std::move (f)), record (LightingSettingsFile::read (file, &fileDamaged))
{
    for (int i = 0; i < LightingSettingsFile::colourCount; ++i)
        colours.push_back (juce::Colour (record.colourWord (i)));
}

std::vector<juce::Colour> LightingColourHistory::getColours() const
{
    return colours;
}

void LightingColourHistory::addColour (juce::Colour colour)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (std::find (colours.begin(), colours.end(), colour) != colours.end())
        return;

    // Dropping the last entry before inserting keeps the list at ten, as many as the record holds.
    if (! colours.empty())
        colours.pop_back();
    colours.insert (colours.begin(), colour);

    for (int i = 0; i < LightingSettingsFile::colourCount; ++i)
        record.setColourWord (i, i < (int) colours.size() ? colours[(size_t) i].getARGB() : 0u);

    bool mayOverwrite = true;
    if (fileDamaged)
    {
        const auto copy = olvex::xml::keepCopyAside (file, file.getParentDirectory());
        OlvexLog::write ("lighting", file.getFileName() + " held no whole colour record; "
                                         + (copy != juce::File() ? "kept as " + copy.getFileName() : juce::String ("left in place")));
        // Overwriting is allowed once a copy exists, or when no regular file is left to lose.
        mayOverwrite = copy != juce::File() || ! olvex::xml::isRegularFile (file);
        // After a failed copy the flag stays set, so the next new colour tries again.
        fileDamaged = ! mayOverwrite;
    }

    if (! mayOverwrite)
        OlvexLog::write ("lighting", "colour history not saved: the damaged file could not be kept");
    else if (const auto written = record.write (file); written.failed())
        OlvexLog::write ("lighting", "colour history not saved: " + OlvexLog::escapeForLine (written.getErrorMessage()));

    // Told even when saving failed, since the list in memory has changed.
    listeners.call ([] (Listener& l) { l.colourHistoryChanged(); });
}

void LightingColourHistory::addListener (Listener* listener)
{
    listeners.add (listener); // the list ignores a second add
}

void LightingColourHistory::removeListener (Listener* listener)
{
    listeners.remove (listener);
}
