/*
 * Keeps the serial-to-name pairs of one device family in a value tree and mirrors them in an XML
 * names file. loadFromFile fills the tree, nameFor takes a name from it or builds a default one,
 * and remember changes the tree and then rewrites the whole file from it. loadFromFile therefore
 * has to run before the first remember, or the rewrite drops the names the file held.
 */
#include "profiles/DeviceNameStore.h"

#include "common/XmlFiles.h"
#include "diagnostics/OlvexLog.h"

#include <algorithm>

namespace olvex
{

namespace nameFamilies
{
    const DeviceNameFamily mic { "OlvexMicNames.names", "mics", "mic", "MicName", "MicSNandNameTree", " Mic", true };
    const DeviceNameFamily studio { "OlvexStudioNames.names", "Studios", "Studio", "StudioName", "StudioSNandNameTree", " Studio", false };
    const DeviceNameFamily mix { "OlvexMixNames.names", "mixs", "mix", "name", "MixSNandNameTree", " Mix", false };
    const DeviceNameFamily mixScreen { "OlvexMixScreenNames.names", "MixScreens", "MixScreen", "MixScreenName",
                                       "MixScreenSNandNameTree", " Mix Screen", false };
    const DeviceNameFamily headset { "OlvexHeadsetNames.names", "headsets", "headset", "HeadsetName", "HeadsetSNandNameTree",
                                     " Headset", true };
}

const juce::String DeviceNameStore::brand ("OLVEX");

namespace
{
const juce::Identifier serialAttribute ("SerialNumber");
} // namespace

// The family is kept by reference and must outlive the store, as the constants in nameFamilies do.
DeviceNameStore::DeviceNameStore (const DeviceNameFamily& f) : family (f), tree (juce::Identifier (f.storeType)) {}

juce::File DeviceNameStore::namesFolder()
{
    // Application Support maps to the user application data folder here (README, Folders).
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("OLVEX");
}

juce::File DeviceNameStore::getFile() const
{
    return namesFolder().getChildFile (family.fileName);
}

juce::String DeviceNameStore::defaultName() const
{
    return brand + family.suffix;
}

void DeviceNameStore::loadFromFile()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto file = getFile();
    const auto read = xml::readDocument (file);
    if (! read)
    {
        // The next name stored rewrites the file: what it held is kept beside it first, and the
        // file starts afresh so that the next start does not keep another copy.
        if (read.problem != xml::Problem::missing && read.problem != xml::Problem::empty)
        {
            const auto copy = xml::keepCopyAside (file, file.getParentDirectory());
            OlvexLog::write ("names", file.getFileName() + " " + xml::describe (read.problem) + "; "
                                          + (copy != juce::File() ? "kept as " + copy.getFileName() : juce::String ("no copy kept")));
            // The file is rewritten only when its content has been copied or when it is no regular
            // file; if copying a regular file fails, the original stays untouched.
            if ((copy != juce::File() || ! xml::isRegularFile (file)) && ! write())
                OlvexLog::write ("names", file.getFileName() + " not started afresh");
        }
        return;
    }

    for (const auto* child : read.element->getChildIterator())
    {
        const auto serial = child->getStringAttribute (serialAttribute);
        const auto name = child->getStringAttribute (family.nameAttribute);
        // In a family without the flag an empty name does enter the tree, where it replaces an
        // earlier name for that serial; storedName then reports it as no name.
        if (serial.isEmpty() || (family.readerSkipsEmptyEntries && name.isEmpty()))
            continue;
        tree.setProperty (juce::Identifier (serial), name, nullptr);
    }
}

juce::String DeviceNameStore::storedName (const juce::String& serial) const
{
    if (serial.isEmpty())
        return {};

    const auto stored = tree.getProperty (juce::Identifier (serial)).toString();
    if (stored.isEmpty() || stored == "undefined")
        return {};
    if (stored == defaultName() + " 1")
        return defaultName();
    return stored;
}

juce::String DeviceNameStore::nameFor (const juce::String& serial, const SerialNumberToNameMap& connected, bool countBranded) const
{
    if (const auto stored = storedName (serial); stored.isNotEmpty())
        return stored;
    if (! countBranded)
        return defaultName();

    // The count starts at 1 for the new device itself: with "OLVEX Mic" connected it is 2, giving
    // "OLVEX Mic 2". A connected name chosen by the user counts too if it contains the brand.
    const auto count = 1 + std::count_if (connected.begin(), connected.end(),
                                          [] (const auto& entry) { return entry.second.contains (brand); });
    return count >= 2 ? defaultName() + " " + juce::String ((int) count) : defaultName();
}

void DeviceNameStore::remember (const juce::String& serial, const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (serial.isEmpty())
        return;

    tree.setProperty (juce::Identifier (serial), name, nullptr);
    if (! write())
        OlvexLog::write ("names", juce::String (family.fileName) + ": the name of " + serial + " holds for this run only");
}

bool DeviceNameStore::write() const
{
    // The document is built from the tree alone, so anything else the old file contained is gone
    // after the write.
    juce::XmlElement root (family.rootTag);
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto serial = tree.getPropertyName (i);
        auto* child = root.createNewChildElement (family.childTag);
        child->setAttribute (serialAttribute, serial.toString());
        child->setAttribute (family.nameAttribute, tree.getProperty (serial).toString());
    }

    const auto file = getFile();
    // namesFolder only names the folder, so it is created here before the file is written into it.
    file.getParentDirectory().createDirectory();
    return xml::writeAtomically (root, file);   // the names in memory stay in effect either way
}

void DeviceNameStore::nameNewSerials (SerialNumberToNameMap& connected, const std::vector<juce::String>& serials, bool skipEmptySerial)
{
    for (const auto& serial : serials)
    {
        // A serial listed twice is named once, since the first pass has put it into the map.
        if (connected.count (serial) != 0 || (skipEmptySerial && serial.isEmpty()))
            continue;
        // With an empty map and no stored names, two new mics become "OLVEX Mic" and "OLVEX Mic
        // 2".
        connected[serial] = nameFor (serial, connected);
        remember (serial, connected[serial]);
    }
}

void keepOnlyListed (SerialNumberToNameMap& connected, std::initializer_list<const std::vector<juce::String>*> lists)
{
    for (auto it = connected.begin(); it != connected.end();)
    {
        const bool listed = std::any_of (lists.begin(), lists.end(), [&] (const auto* list) {
            return std::find (list->begin(), list->end(), it->first) != list->end();
        });
        // erase returns the following entry, so the loop header must not advance the iterator
        // itself. With no lists at all, every entry is removed.
        it = listed ? std::next (it) : connected.erase (it);
    }
}

} // namespace olvex
