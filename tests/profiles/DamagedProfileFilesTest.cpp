// The profiles' files damaged: the device names files, a device profile whose root closes early,
// and the list files (command ids, key mappings, last loaded profiles) through their one reader.
#include "ProfileTestSupport.h"

#include "diagnostics/OlvexLog.h"
#include "profiles/DeviceNameStore.h"
#include "profiles/ProfileFiles.h"
#include "support/DamageHarness.h"
#include "support/WriteFaultHarness.h"
#include "support/ScratchHome.h"

using namespace olvex;
using namespace olvex::test;

namespace
{
// The folder carries the serial without its final letter: the command id calls further down use
// "12345678A" for the same device.
juce::File defaultMicProfile() { return deviceFolder ("12345678").getChildFile ("Default Profile.olvexMic"); }

/** A Mic panel's first start writes its default profile. */
juce::File writeDefaultMicProfile()
{
    PanelParts parts;
    parts.makePanel (HardwareType::Mic);
    return defaultMicProfile();
}

/** Opens the profile as its row does; refused when the reader found it unreadable. */
damage::Verdict openProfile (const juce::File& file)
{
    // The verdict is taken before a panel exists, because opening a damaged profile replaces the
    // file by defaults and the verdict would then judge the replacement.
    const auto verdict = damage::xmlVerdict (file, ProfileFiles::readingLimits());
    PanelParts parts;
    auto panel = parts.makePanel (HardwareType::Mic);
    // A panel lists current profiles without reading them, so the matching row is loaded
    // explicitly. Rows carry the file name without its extension.
    for (auto& row : panel->getRows())
        if (row->getProfileName() == file.getFileNameWithoutExtension())
            panel->LoadProfileTreeFromFile (row.get());
    return verdict;
}
} // namespace

TEST (DamagedProfileFiles, ANamesFileThatCannotBeReadIsKeptAsideBeforeTheNextNameReplacesIt)
{
    OlvexLog::start();
    const DeviceNameFamily* families[] = { &nameFamilies::mic, &nameFamilies::studio, &nameFamilies::mix, &nameFamilies::mixScreen,
                                           &nameFamilies::headset };
    for (const auto* family : families)
    {
        SCOPED_TRACE (family->fileName);
        {
            // This store ends with the block, so the names it holds in memory play no part in what
            // follows.
            DeviceNameStore store (*family);
            store.remember ("A1", "Booth");
            store.remember ("B2", "Desk");
        }
        DeviceNameStore store (*family);
        const auto file = store.getFile();
        const auto whole = file.loadFileAsString();
        // For the Mic family the end tag </mics> has 7 characters, so losing 20 removes it and
        // part of the text before it. The rest is no longer well-formed XML.
        const auto cut = whole.substring (0, whole.length() - 20);
        file.replaceWithText (cut);

        store.loadFromFile();
        // Naming a device rewrites the file. The cut text would be lost here if the store had not
        // copied it first.
        store.remember ("C3", "Stage");

        // The damaged file counts as the first, so its first copy is " (2)" and a further one
        // would be " (3)".
        const auto copy = file.getSiblingFile (file.getFileNameWithoutExtension() + " (2).names");
        EXPECT_EQ (copy.loadFileAsString(), cut) << "kept byte for byte";
        EXPECT_TRUE (file.loadFileAsString().contains ("Stage"));

        // The next start finds a readable file and keeps no second copy.
        DeviceNameStore again (*family);
        again.loadFromFile();
        EXPECT_EQ (again.storedName ("C3"), "Stage");
        EXPECT_FALSE (file.getSiblingFile (file.getFileNameWithoutExtension() + " (3).names").exists());
    }
    OlvexLog::shutdown();
    EXPECT_TRUE (OlvexLog::logFileAt (0).loadFileAsString().contains ("OlvexMicNames.names not well-formed XML; kept as OlvexMicNames (2).names"));
}

TEST (DamagedProfileFiles, AProfileWhoseRootClosesEarlyIsKeptAsideNotOpenedAsDefaults)
{
    {
        // The panel ends with this block, so no live row still holds the profile when its file is
        // changed underneath.
        PanelParts parts;
        parts.makePanel (HardwareType::Mic);
    }
    const auto file = defaultMicProfile();
    const auto written = file.loadFileAsString();
    ASSERT_TRUE (written.contains ("<micTree"));

    // "<DSPData ...>" becomes "<DSPData .../>": the settings follow a root that has ended.
    const auto end = written.indexOf (written.indexOf ("<DSPData"), ">");
    // end is the index of the ">" itself, so the slash lands just before it and the second half
    // still begins with ">".
    const auto damaged = written.substring (0, end) + "/" + written.substring (end);
    file.replaceWithText (damaged);
    // A parser that stops where the root ends would take this text for a complete, empty profile,
    // so the reader has to notice what follows the root.
    EXPECT_EQ (openProfile (file), damage::Verdict::refused);
    EXPECT_EQ (file.getSiblingFile ("Pre-Update Backup").getChildFile ("Default Profile.olvexMic").loadFileAsString(), damaged);
}

OLVEX_DAMAGE_READER (DeviceNamesFile)
{
    damage::Reader r;
    r.writeSample = [] {
        DeviceNameStore store (nameFamilies::mic);
        store.remember ("A1", "Booth");
        store.remember ("B2", "Desk");
        return store.getFile();
    };
    // The start-up read, then a new device named.
    r.read = [] (const juce::File& file) {
        // The verdict comes first here too, since remember writes the file anew.
        const auto verdict = damage::xmlVerdict (file);
        DeviceNameStore store (nameFamilies::mic);
        store.loadFromFile();
        store.remember ("C3", "Stage");
        return verdict;
    };
    return r;
}

OLVEX_DAMAGE_READER (DeviceProfile)
{
    damage::Reader r;
    r.writeSample = writeDefaultMicProfile;
    r.read = openProfile;
    // Opening a damaged profile also makes a backup folder here, so the whole device folder is
    // watched and not just the one file.
    r.watchedFolder = deviceFolder ("12345678");
    r.truncations = 120;
    r.edits = 120;
    return r;
}

OLVEX_DAMAGE_READER (ListFile)
{
    damage::Reader r;
    r.writeSample = [] {
        // The list starts empty. Asking for the id of a name it does not hold adds that name, so
        // two lookups are enough to write the sample.
        ProfileCommandIDTestAccess::reset();
        ProfileCommandIDXmlManagement::getCommandIDForProfile ("12345678A", "Default Profile");
        ProfileCommandIDXmlManagement::getCommandIDForProfile ("12345678A", "Stream");
        return ProfileCommandIDXmlManagement::getFileForSavingAndLoadingProfileCommandIDs();
    };
    // Looking up an id reads the list and writes it back.
    r.read = [] (const juce::File& file) {
        const auto verdict = damage::xmlVerdict (file);
        ProfileCommandIDXmlManagement::getCommandIDForProfile ("12345678A", "Stream");
        return verdict;
    };
    return r;
}

OLVEX_WRITE_FAULT_STORE (DeviceNamesFile)
{
    writeFaults::Store s;
    s.writeSample = [] {
        DeviceNameStore store (nameFamilies::mic);
        // The last letter takes two bytes in UTF-8, so the sample holds text whose byte count
        // differs from its character count. CharPointer_UTF8 is needed because a plain char
        // pointer is taken as ASCII by juce::String.
        store.remember ("A1", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));
        store.remember ("B2", "Desk");
        return store.getFile();
    };
    s.save = [] {
        DeviceNameStore store (nameFamilies::mic);
        // The store is new, so the two sample names are loaded first and the save then has three
        // to write.
        store.loadFromFile();
        store.remember ("C3", "Stage");
        // remember gives this test no result to pass on, so the harness is told that the save said
        // nothing.
        return writeFaults::Said::nothing;
    };
    return s;
}

OLVEX_WRITE_FAULT_STORE (DeviceProfile)
{
    writeFaults::Store s;
    // A change saved as a row saves the profile it holds.
    auto held = std::make_shared<juce::ValueTree>();
    // Both lambdas are called after this function has returned. Each captures the shared pointer
    // by value, which keeps the tree alive, where a reference to a local would dangle.
    s.writeSample = [held] {
        const auto file = writeDefaultMicProfile();
        if (auto read = ProfileFiles::read (file); read.tree != nullptr)
            *held = read.tree->createCopy();
        return file;
    };
    s.save = [held] {
        // The change goes into a copy, so a repeated save starts from the same sample and not from
        // the last result.
        auto changed = held->createCopy();
        changed.setProperty ("changedByTheTest", 1, nullptr);
        return ProfileFiles::write (changed, defaultMicProfile()) ? writeFaults::Said::saved : writeFaults::Said::failed;
    };
    s.watchedFolder = deviceFolder ("12345678");
    return s;
}

OLVEX_WRITE_FAULT_STORE (ListFile)
{
    writeFaults::Store s;
    s.writeSample = [] {
        ProfileCommandIDTestAccess::reset();
        // Forty entries give the list some length, and the save below then adds a forty-first.
        for (int i = 0; i < 40; ++i)
            ProfileCommandIDXmlManagement::getCommandIDForProfile ("12345678A", "Profile " + juce::String (i));
        return ProfileCommandIDXmlManagement::getFileForSavingAndLoadingProfileCommandIDs();
    };
    s.save = [] {
        ProfileCommandIDXmlManagement::getCommandIDForProfile ("12345678A", "Stream");
        // The lookup returns an id and not whether the list was written, so there is no success or
        // failure to report.
        return writeFaults::Said::nothing;
    };
    return s;
}
