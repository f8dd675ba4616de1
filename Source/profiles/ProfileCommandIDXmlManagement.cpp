/*
 * Keeps a table from serial number and profile name to a command id, stored as XML. A call reads
 * the file anew and finds the pair; a new pair is appended and the whole list written back. The
 * static counter is reloaded from the file at each lookup, and supplies the starting value itself
 * when the file yields no list.
 */
#include "profiles/ProfileCommandIDXmlManagement.h"

#include "common/XmlFiles.h"
#include "diagnostics/OlvexLog.h"
#include "profiles/ProfileFiles.h"

int ProfileCommandIDXmlManagement::offsetForDeviceProfileCommandIDs = ProfileCommandIDXmlManagement::firstCommandID;

namespace
{
const juce::Identifier rootTag ("ProfileCommandID");
const juce::Identifier entryTag ("profileCommandInfo");
const juce::Identifier highestAttribute ("CommandIDGlobalHighestValue");
const juce::Identifier serialAttribute ("SerialNumber");
const juce::Identifier nameAttribute ("profileName");
const juce::Identifier idAttribute ("commandID");

// The returned entry belongs to root, so it is valid only as long as the caller keeps the root.
juce::XmlElement* findEntry (juce::XmlElement& root, const juce::String& serial, const juce::String& name)
{
    for (auto* entry : root.getChildIterator())
        if (entry->getStringAttribute (serialAttribute) == serial && entry->getStringAttribute (nameAttribute) == name)
            return entry;
    return nullptr;
}
} // namespace

juce::File ProfileCommandIDXmlManagement::getFileForSavingAndLoadingProfileCommandIDs()
{
    auto file = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                    .getChildFile ("OLVEX")
                    .getChildFile ("keyMappings")
                    .getChildFile ("profileCommandIds.xml");
    // A file just created has no content. readListKeepingDamagedAside() does not count that as
    // damage, so no copy is put aside on a first run.
    if (! file.existsAsFile())
        file.create();
    return file;
}

int ProfileCommandIDXmlManagement::getCommandIDForProfile (juce::String serialNumber, juce::String profileName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto file = getFileForSavingAndLoadingProfileCommandIDs();

    auto root = olvex::ProfileFiles::readListKeepingDamagedAside (file);
    if (root == nullptr)
    {
        // The new list starts from the counter: 170 at first, or the value this run has reached.
        // If the file is lost when the counter stands at 175, the next id is 175 and not 170
        // again.
        root = std::make_unique<juce::XmlElement> (rootTag);
        root->setAttribute (highestAttribute, offsetForDeviceProfileCommandIDs);
    }

    // The attribute holds the next free id, not the last one used. With 172 stored, a new entry
    // gets 172 and 173 is written back.
    offsetForDeviceProfileCommandIDs = root->getIntAttribute (highestAttribute);

    if (auto* entry = findEntry (*root, serialNumber, profileName))
        return entry->getIntAttribute (idAttribute, -1);

    auto* entry = root->createNewChildElement (entryTag);
    entry->setAttribute (serialAttribute, serialNumber);
    entry->setAttribute (nameAttribute, profileName);
    entry->setAttribute (idAttribute, offsetForDeviceProfileCommandIDs);
    const int id = offsetForDeviceProfileCommandIDs++;
    root->setAttribute (highestAttribute, offsetForDeviceProfileCommandIDs);

    // A failed write still hands out the id: it stays unique for this run.
    if (! olvex::xml::writeAtomically (*root, file))
        OlvexLog::write ("profiles", "command id " + juce::String (id) + " of profile \"" + profileName + "\" holds for this run only");
    return id;
}

bool ProfileCommandIDXmlManagement::renameProfile (const juce::String& serialNumber, const juce::String& oldName,
                                                   const juce::String& newName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto file = getFileForSavingAndLoadingProfileCommandIDs();
    auto root = olvex::ProfileFiles::readListKeepingDamagedAside (file);
    // Without a list there is nothing to rename, so unlike the lookup this starts no new one.
    if (root == nullptr)
        return false;

    auto* entry = findEntry (*root, serialNumber, oldName);
    if (entry == nullptr)
        return false;

    entry->setAttribute (nameAttribute, newName);
    return olvex::xml::writeAtomically (*root, file);
}
