/*
 * Checks how a source list takes display names from an XML file, tells its listeners about them
 * and writes renames back. The helpers write and parse that file directly, so stored content is
 * checked apart from the list's own reading. The watcher asks the list for the name inside the
 * callback, which shows that a name is in place before anyone is told. All of it works on the one
 * path the list itself gives, and several tests expect no names to be stored there when they
 * start.
 */
#include "mixer/SourceNameList.h"

#include "diagnostics/OlvexLog.h"

#include <gtest/gtest.h>

namespace
{
/** Records each notification with the display name the list gives at that moment. */
struct NameWatcher : SourceNameList::Listener
{
    explicit NameWatcher (const SourceNameList& l) : list (l) {}

    void audioSourceDisplayNameChanged (const juce::String& internalName) override
    {
        heard.add (internalName + "=" + list.getDisplayName (internalName));
    }

    // A reference, so the list must outlive the watcher's callbacks.
    const SourceNameList& list;
    juce::StringArray heard;
};

juce::File mapFile()
{
    return SourceNameList::getSourceNameMapFile();
}

void writeMapFile (const juce::String& text)
{
    // Writing needs the folder, which may not exist before the first save.
    mapFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (mapFile().replaceWithText (text));
}

// Gives null when the file is missing or doesn't parse.
std::unique_ptr<juce::XmlElement> storedNames()
{
    return juce::parseXML (mapFile());
}
} // namespace

TEST (SourceNameList, TheFileLivesInTheApplicationDataFolder)
{
    EXPECT_EQ (mapFile(), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("OLVEX/SourceNameMap.xml"));
}

TEST (SourceNameList, OnePairPerExactName)
{
    SourceNameList list;
    list.addSourceToList ("Music");
    list.addSourceToList ("Music");
    // Names differ by case, so this makes a second pair, while the repeated "Music" above adds
    // none.
    list.addSourceToList ("music");

    ASSERT_EQ (list.getPairs().size(), 2u);
    EXPECT_EQ (list.getPairs()[0].internalName, "Music");
    EXPECT_EQ (list.getPairs()[1].internalName, "music");
    EXPECT_EQ (list.getDisplayName ("music"), "music");
    // Asking for an unknown name gives the name itself back.
    EXPECT_EQ (list.getDisplayName ("Never Met"), "Never Met");
}

TEST (SourceNameList, StoredNamesAreReadFromAnyElementOfTheRoot)
{
    // Tag names don't matter, only the attributes. Of the two entries for "Music" the first wins,
    // and an entry without a display name counts as stored with an empty one.
    writeMapFile (R"(<?xml version="1.0"?>
        <Names>
          <app internalName="Music" displayName="Tunes"/>
          <other internalName="Chat"/>
          <source2 internalName="Music" displayName="Later"/>
        </Names>)");

    SourceNameList list;
    NameWatcher watcher (list);
    list.addListener (&watcher);

    list.addSourceToList ("Music");
    list.addSourceToList ("Chat");
    list.addSourceToList ("Game");

    EXPECT_EQ (list.getDisplayName ("Music"), "Tunes");
    EXPECT_EQ (list.getDisplayName ("Chat"), "");
    // "Game" has no entry, so it shows its own name and the watcher hears nothing of it.
    EXPECT_EQ (list.getDisplayName ("Game"), "Game");
    // Listeners hear of stored names at once, and find them when they ask.
    EXPECT_EQ (watcher.heard, juce::StringArray ({ "Music=Tunes", "Chat=" }));
}

TEST (SourceNameList, MissingEmptyOrUnparsableFilesGiveNoStoredNames)
{
    // In order: no file, an empty file, XML cut off inside a tag, and a folder where the file
    // should be.
    const std::function<void()> setups[] = {
        [] {},
        [] { writeMapFile (""); },
        [] { writeMapFile ("<SourceNames><source0 internalName=\"Music\" displayName=\"Tunes\""); },
        [] { mapFile().createDirectory(); },
    };

    for (const auto& setup : setups)
    {
        // Clears the path before each setup, whether a file or a folder stands there, so no pass
        // sees what an earlier one left.
        mapFile().deleteRecursively();
        setup();

        SourceNameList list;
        NameWatcher watcher (list);
        list.addListener (&watcher);
        list.addSourceToList ("Music");

        EXPECT_EQ (list.getDisplayName ("Music"), "Music");
        EXPECT_TRUE (watcher.heard.isEmpty());
    }
}

TEST (SourceNameList, RenamesAreStoredAndChangedInPlace)
{
    SourceNameList list;
    NameWatcher watcher (list);
    list.addListener (&watcher);

    // The source was never added; renaming it adds it, and with nothing stored there is just the
    // one notification.
    list.setDisplayName ("Music", "Tunes");
    EXPECT_EQ (watcher.heard, juce::StringArray ({ "Music=Tunes" }));

    const auto text = mapFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));

    auto stored = storedNames();
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getTagName(), "SourceNames");
    ASSERT_EQ (stored->getNumChildElements(), 1);
    // The tag is "source" plus the position of the entry, counted from zero.
    EXPECT_EQ (stored->getChildElement (0)->getTagName(), "source0");
    EXPECT_EQ (stored->getChildElement (0)->getAttributeName (0), "internalName");
    EXPECT_EQ (stored->getChildElement (0)->getAttributeName (1), "displayName");

    // Chat becomes the second entry. Renaming Music again then rewrites the first one in place, so
    // the file ends with two entries, not four.
    list.setDisplayName ("Chat", "Voice");
    list.setDisplayName ("Music", "Songs");
    list.setDisplayName ("Chat", "Chat"); // a reset stores the internal name

    stored = storedNames();
    ASSERT_EQ (stored->getNumChildElements(), 2);
    EXPECT_EQ (stored->getChildElement (0)->getStringAttribute ("displayName"), "Songs");
    EXPECT_EQ (stored->getChildElement (1)->getTagName(), "source1");
    EXPECT_EQ (stored->getChildElement (1)->getStringAttribute ("displayName"), "Chat");

    // A new list has only the file to go by, so this shows that the last rename was saved.
    SourceNameList nextRun;
    nextRun.addSourceToList ("Music");
    EXPECT_EQ (nextRun.getDisplayName ("Music"), "Songs");
}

TEST (SourceNameList, RenamingASourceNeverMetFirstTellsItsStoredName)
{
    writeMapFile (R"(<SourceNames><source0 internalName="Music" displayName="Tunes"/></SourceNames>)");

    SourceNameList list;
    NameWatcher watcher (list);
    list.addListener (&watcher);
    list.setDisplayName ("Music", "Songs");

    // The rename first adds the source, which reports the stored "Tunes", and only then sets
    // "Songs". The stored entry is changed, not doubled.
    EXPECT_EQ (watcher.heard, juce::StringArray ({ "Music=Tunes", "Music=Songs" }));
    EXPECT_EQ (storedNames()->getNumChildElements(), 1);
}

TEST (SourceNameList, EachRegistrationHearsAndRemovalTakesOneAway)
{
    SourceNameList list;
    NameWatcher twice (list), once (list);
    list.addListener (&twice);
    list.addListener (&once);
    list.addListener (&twice);

    // Calls the notification directly. The names are unknown to the list, so each is heard as
    // itself.
    list.displayNameChanged ("A");
    list.removeListener (&twice);
    list.displayNameChanged ("B");
    list.removeListener (&twice);
    list.removeListener (&twice); // no registration left: nothing
    list.displayNameChanged ("C");

    // Registered twice, it hears A twice; after one removal it hears B once, and after the next it
    // no longer hears C. The other watcher hears each name once throughout.
    EXPECT_EQ (twice.heard, juce::StringArray ({ "A=A", "A=A", "B=B" }));
    EXPECT_EQ (once.heard, juce::StringArray ({ "A=A", "B=B", "C=C" }));
}

TEST (SourceNameList, AnUnreadableFileIsKeptAsideAndReportedNotOverwritten)
{
    // Started before the damaged file is met, so that the report ends up in the log read at the
    // end.
    OlvexLog::start();
    const juce::String damaged = "<SourceNames><source0 internalName=\"Music\" displayName=\"Tu";
    writeMapFile (damaged);

    SourceNameList list;
    // Saving needs the existing file, which doesn't parse. It is moved aside first, so the new
    // file holds only Chat and the old text survives unchanged.
    list.setDisplayName ("Chat", "Voice");

    const auto aside = mapFile().getSiblingFile ("SourceNameMap.unreadable.xml");
    EXPECT_EQ (aside.loadFileAsString(), damaged);
    const auto stored = storedNames();
    ASSERT_NE (stored, nullptr);
    ASSERT_EQ (stored->getNumChildElements(), 1);
    EXPECT_EQ (stored->getChildElement (0)->getStringAttribute ("internalName"), "Chat");
    EXPECT_EQ (list.getDisplayName ("Chat"), "Voice");

    // A second damaged file does not replace the first one kept aside.
    writeMapFile ("garbage");
    // The list is in use already and meets the new damage when it saves. This file needs a name of
    // its own, hence two matches for the pattern while the first copy keeps its text.
    list.setDisplayName ("Chat", "Talk");
    EXPECT_EQ (aside.loadFileAsString(), damaged);
    EXPECT_EQ (mapFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "SourceNameMap.unreadable*").size(), 2);

    // The log is shut down before its file is read.
    OlvexLog::shutdown();
    EXPECT_TRUE (OlvexLog::logFileAt (0).loadFileAsString().contains ("kept as SourceNameMap.unreadable.xml"));
}
