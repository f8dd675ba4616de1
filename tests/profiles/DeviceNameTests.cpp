/*
 * Feeds lists of connected serials to the name handlers of the Mic, Studio, Mix, Mix Screen and
 * Headset families and checks the names that come out. A handler gives a new serial its stored
 * name or a numbered brand name, tells its listeners and stores the name in the family's XML file.
 * NameRecorder stands in for the listeners, while the file helpers write and read the names folder
 * directly. A stored file has to be loaded before the first list, because that list already hands
 * out names. The tests count on a names folder that starts without files.
 */
#include "profiles/HeadsetNameHandler.h"
#include "profiles/MicStudioNameHandler.h"
#include "profiles/MicrophoneNameHandler.h"
#include "profiles/MixNameHandler.h"
#include "profiles/MixScreenNameHandler.h"

#include <gtest/gtest.h>

namespace
{

/** Records what a handler tells its listeners, one line per call. */
struct NameRecorder : IMicListChangedListener, IMicNameChangeActionListener, IMicStudioListChangedListener,
                      IMixListChangedListener, IMixScreenListChangedListener, IMixScreenNameChangeActionListener,
                      IHeadsetListChangedListener, IHeadsetNameChangeActionListener
{
    // Entries follow the map's own order, which the expected strings take to be by serial. An
    // empty serial comes first and shows as "=name".
    static juce::String text (const SerialNumberToNameMap& map)
    {
        juce::StringArray entries;
        for (const auto& [serial, name] : map)
            entries.add (serial + "=" + name);
        return entries.joinIntoString (",");
    }

    void setNewMicrophoneSerialNumberToNameMap (const SerialNumberToNameMap& m) override { lists.add (text (m)); }
    void setNewMicStudioSerialNumberToNameMap (const SerialNumberToNameMap& m) override { lists.add (text (m)); }
    void setNewMixSerialNumberToNameMap (const SerialNumberToNameMap& m) override { lists.add (text (m)); }
    void setNewHeadsetSerialNumberToNameMap (const SerialNumberToNameMap& m) override { lists.add (text (m)); }
    // A Mix Screen is reported as a single serial and name and not as a map, so a disconnected one
    // is recorded as a bare "=".
    void setNewMixScreenSerialNumberAndName (const juce::String& s, const juce::String& n) override { lists.add (s + "=" + n); }
    void MicNameChangedActionCallback (const juce::String& s, const juce::String& n) override { renames.add (s + "=" + n); }
    void MixScreenNameChangedActionCallback (const juce::String& s, const juce::String& n) override { renames.add (s + "=" + n); }
    void HeadsetNameChangedActionCallback (const juce::String& s, const juce::String& n) override { renames.add (s + "=" + n); }

    // With no call recorded the index is -1, for which StringArray returns an empty string. An
    // empty result can therefore mean an empty list or no call at all.
    juce::String lastList() const { return lists[lists.size() - 1]; }

    // Kept apart so that a rename which also sent a list, or a list which also sent a rename,
    // would show.
    juce::StringArray lists, renames;
};

juce::File namesFile (const char* name)
{
    return olvex::DeviceNameStore::namesFolder().getChildFile (name);
}

void writeNamesFile (const char* name, const juce::String& xml)
{
    const auto file = namesFile (name);
    file.getParentDirectory().createDirectory();
    // A failed ASSERT returns from this helper only. The calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE (file.replaceWithText (xml));
}

/** The file's entries as "serial=name", in file order. */
juce::String fileEntries (const char* name, const char* attribute)
{
    // A file that is missing or not well formed gives an empty text, the same as one without
    // entries.
    juce::StringArray entries;
    if (auto xml = juce::parseXML (namesFile (name)))
        for (auto* child : xml->getChildIterator())
            entries.add (child->getStringAttribute ("SerialNumber") + "=" + child->getStringAttribute (attribute));
    return entries.joinIntoString (",");
}

struct MicNames : ::testing::Test
{
    // The body runs after both members are built, so the recorder can be registered although it is
    // declared after the handler.
    MicNames() { handler.AddMicListChangeListener (&recorder); handler.addMicNameChangeListener (&recorder); }

    // The vector is the whole set of connected serials: leaving one out disconnects it.
    void list (std::vector<juce::String> serials) { handler.setNewConnectedMicrophoneList (std::move (serials)); }

    MicrophoneNameHandler handler;
    NameRecorder recorder;
};

} // namespace

TEST_F (MicNames, NewMicsAreNumberedByTheBrandedNamesConnectedAtThatMoment)
{
    list ({ "A" });
    EXPECT_EQ (recorder.lastList(), "A=OLVEX Mic");
    list ({ "A", "B" });
    list ({ "A", "B", "C" });
    // The number is the count of connected branded names plus one, and the first goes without: C
    // finds two and becomes 3.
    EXPECT_EQ (recorder.lastList(), "A=OLVEX Mic,B=OLVEX Mic 2,C=OLVEX Mic 3");

    // A user's name without the brand does not count.
    handler.sendMicNameChangeAction ("A", "Desk");
    handler.sendMicNameChangeAction ("B", "Stream");
    list ({ "A", "B", "C", "D" });
    // Only C's "OLVEX Mic 3" still carries the brand, so D gets 1 + 1 = 2.
    EXPECT_EQ (handler.getMicSerialNumberToNameMap().at ("D"), "OLVEX Mic 2");
}

TEST_F (MicNames, NamingComesBeforeRemovalInOneUpdate)
{
    list ({ "A", "B" });   // OLVEX Mic, OLVEX Mic 2

    // C is named while A is still in the map: "OLVEX Mic" and "OLVEX Mic 2" make two, so C becomes
    // 3. With removal first it would have become 2.
    list ({ "B", "C" });   // A leaves as C arrives: both branded names still count
    EXPECT_EQ (recorder.lastList(), "B=OLVEX Mic 2,C=OLVEX Mic 3");

    list ({ "B" });
    list ({ "B", "E" });   // a later update sees one branded name
    // The number comes from the count alone: B is the one branded name, so E becomes 2 although B
    // is called that already.
    EXPECT_EQ (handler.getMicSerialNumberToNameMap().at ("E"), "OLVEX Mic 2");
}

TEST_F (MicNames, StoredNamesComeBackAndTheFileKeepsEveryDeviceEverNamed)
{
    // One entry for each reading rule: a final " 1" after the brand is dropped, "undefined" and an
    // empty name count as no name, the element's tag does not matter, and an entry without a
    // serial is skipped.
    writeNamesFile ("OlvexMicNames.names",
                    "<mics><mic SerialNumber=\"A\" MicName=\"OLVEX Mic 1\"/><mic SerialNumber=\"B\" MicName=\"undefined\"/>"
                    "<other SerialNumber=\"C\" MicName=\"Podcast\"/><mic SerialNumber=\"\" MicName=\"x\"/>"
                    "<mic SerialNumber=\"D\" MicName=\"\"/></mics>");
    handler.loadNamesFile();

    list ({ "A", "B", "C", "D" });
    // C's "Podcast" has no brand and is not counted. B therefore finds one branded name and
    // becomes 2, and D finds A and B and becomes 3.
    EXPECT_EQ (recorder.lastList(), "A=OLVEX Mic,B=OLVEX Mic 2,C=Podcast,D=OLVEX Mic 3");

    // A device that left and comes back keeps the name the user gave it meanwhile.
    handler.sendMicNameChangeAction ("A", "Desk");
    // An empty list clears the map, so the name A has on its return can only come from what was
    // stored.
    list ({});
    EXPECT_EQ (recorder.lastList(), "");
    list ({ "A" });
    EXPECT_EQ (recorder.lastList(), "A=Desk");

    const auto written = namesFile ("OlvexMicNames.names").loadFileAsString();
    EXPECT_TRUE (written.startsWith ("<?xml")) << written;
    EXPECT_TRUE (written.contains ("\r\n"));
    EXPECT_TRUE (written.contains ("<mics>") && written.contains ("<mic SerialNumber=")) << written;
    // Only A is connected by now, yet B, C and D keep their entries: disconnecting a device takes
    // nothing out of the file.
    EXPECT_EQ (fileEntries ("OlvexMicNames.names", "MicName"), "A=Desk,B=OLVEX Mic 2,C=Podcast,D=OLVEX Mic 3");
}

TEST_F (MicNames, RenamesReachTheRenameListenersOnlyAndAnUnlistedSerialStaysUntilTheNextList)
{
    list ({ "A" });
    const int listCalls = recorder.lists.size();

    // Z is not connected. The rename still puts it into the map and the file, and it reaches the
    // rename listener without a list call.
    handler.sendMicNameChangeAction ("Z", "Spare");
    EXPECT_EQ (recorder.renames.joinIntoString (";"), "Z=Spare");
    EXPECT_EQ (recorder.lists.size(), listCalls);
    EXPECT_EQ (handler.getMicSerialNumberToNameMap().count ("Z"), 1u);
    EXPECT_EQ (fileEntries ("OlvexMicNames.names", "MicName"), "A=OLVEX Mic,Z=Spare");

    // The next list is the full set again, so Z drops out of the map here.
    list ({ "A" });
    EXPECT_EQ (recorder.lastList(), "A=OLVEX Mic");
}

TEST (DeviceNames, AnEmptySerialIsNeverStored)
{
    // The Mic and Headset handlers skip it; the Studio and Mix handlers name it, in memory only.
    MicrophoneNameHandler mic;
    mic.setNewConnectedMicrophoneList ({ "", "A" });
    // A has no number, which shows that the skipped empty serial was not counted either.
    EXPECT_EQ (NameRecorder::text (mic.getMicSerialNumberToNameMap()), "A=OLVEX Mic");

    MicStudioNameHandler studio;
    studio.setNewConnectedMicStudioList ({ "", "S" });
    // Here the empty serial takes the first name and counts, so S becomes 2. The file below holds
    // S alone.
    EXPECT_EQ (NameRecorder::text (studio.getMicStudioSerialNumberToNameMap()), "=OLVEX Studio,S=OLVEX Studio 2");
    EXPECT_EQ (fileEntries ("OlvexStudioNames.names", "StudioName"), "S=OLVEX Studio 2");

    MixNameHandler mix;
    NameRecorder recorder;
    mix.AddMixListChangeListener (&recorder);
    mix.setNewConnectedMixList ({ "" });
    // The rename sends no list, so the last one still shows the name given at connection. As no
    // other serial was ever named, no file comes into being.
    mix.sendMixNameChangeAction ("", "Nameless");
    EXPECT_EQ (recorder.lastList(), "=OLVEX Mix");
    EXPECT_FALSE (namesFile ("OlvexMixNames.names").exists());
}

TEST (DeviceNames, TheStartUpReadOfEachFamily)
{
    struct Case
    {
        const char* file;
        const char* content;
        // Each call builds its own handler, so a case sees only what its file holds.
        std::function<juce::String()> load;   // loads a fresh handler, lists "A" and "B", gives their names
    };

    const auto mixNames = [] {
        MixNameHandler h;
        NameRecorder r;
        h.AddMixListChangeListener (&r);
        h.loadNamesFile();
        h.setNewConnectedMixList ({ "A", "B" });
        // The Mix names are taken from the list call, those of the other two families from the
        // handler's map.
        return r.lastList();
    };
    const auto studioNames = [] {
        MicStudioNameHandler h;
        h.loadNamesFile();
        h.setNewConnectedMicStudioList ({ "A", "B" });
        return NameRecorder::text (h.getMicStudioSerialNumberToNameMap());
    };
    const auto headsetNames = [] {
        HeadsetNameHandler h;
        h.loadNamesFile();
        h.setNewConnectedHeadsetList ({ "A", "B" });
        return NameRecorder::text (h.getHeadsetSerialNumberToNameMap());
    };

    // Runs in step with expected below: a new case needs its result at the same index, or the loop
    // reads past the end of that array.
    const Case cases[] = {
        // The Mix's attribute is the plain "name"; a later entry of a serial wins.
        { "OlvexMixNames.names", "<x><y SerialNumber='A' name='Old'/><y SerialNumber='A' name='Left'/></x>", mixNames },
        // An empty stored name reads as none.
        { "OlvexStudioNames.names", "<s><t SerialNumber='A' StudioName=''/><t SerialNumber='B' StudioName='Booth'/></s>", studioNames },
        // The Headset reader skips an entry with an empty name.
        { "OlvexHeadsetNames.names", "<h><h SerialNumber='A' HeadsetName=''/><h SerialNumber='B' HeadsetName='Cans'/></h>", headsetNames },
        // A damaged file or one nested beyond reason means no names.
        { "OlvexMixNames.names", "<x><y SerialNumber='A' name='Left'/>", mixNames },
        { "OlvexMixNames.names", "<a><a><a><a><a><a><a><a><a><a SerialNumber='A' name='Deep'/></a></a></a></a></a></a></a></a></a>",
          mixNames },
    };
    // In the first row A's stored "Left" has no brand, so B is the first branded name and has no
    // number. In the last two nothing was read, so A and B are numbered as new devices.
    const char* expected[] = {
        "A=Left,B=OLVEX Mix",
        "A=OLVEX Studio,B=Booth",
        "A=OLVEX Headset,B=Cans",
        "A=OLVEX Mix,B=OLVEX Mix 2",
        "A=OLVEX Mix,B=OLVEX Mix 2",
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        writeNamesFile (cases[i].file, cases[i].content);
        EXPECT_EQ (cases[i].load(), expected[i]) << cases[i].content;
        // The handlers write their names back to this file, and several cases share it, so it is
        // removed before the next one.
        namesFile (cases[i].file).deleteFile();
    }
}

TEST (DeviceNames, AHeadsetOnItsCableAndBehindADongleKeepsOneName)
{
    HeadsetNameHandler handler;
    NameRecorder recorder;
    handler.AddHeadsetListChangeListener (&recorder);

    // Each pair is a dongle's serial and the serial of the headset linked to it.
    handler.setNewConnectedDongleList ({ { "D1", "" } });   // no headset linked: nothing named
    EXPECT_EQ (recorder.lastList(), "");

    handler.setNewConnectedHeadsetList ({ "H1" });
    // H1 now comes from both the cable and a dongle but counts once, so H2 becomes 2 and not 3.
    handler.setNewConnectedDongleList ({ { "D1", "H1" }, { "D2", "H2" } });
    EXPECT_EQ (recorder.lastList(), "H1=OLVEX Headset,H2=OLVEX Headset 2");

    handler.setNewConnectedHeadsetList ({});                 // H1 still behind D1
    EXPECT_EQ (recorder.lastList(), "H1=OLVEX Headset,H2=OLVEX Headset 2");

    handler.setNewConnectedDongleList ({ { "D2", "H2" } });  // H1 in neither source now
    EXPECT_EQ (recorder.lastList(), "H2=OLVEX Headset 2");

    // For a moment H2 is in neither source and leaves the map. Its name comes back from what was
    // stored, where a fresh count would have given "OLVEX Headset".
    handler.setNewConnectedDongleList ({});
    handler.setNewConnectedHeadsetList ({ "H2" });            // back on its cable: same name
    EXPECT_EQ (recorder.lastList(), "H2=OLVEX Headset 2");
    EXPECT_EQ (fileEntries ("OlvexHeadsetNames.names", "HeadsetName"), "H1=OLVEX Headset,H2=OLVEX Headset 2");
}

TEST (DeviceNames, TheMixScreenKeepsItsNameAcrossReconnectionsUntilRenamed)
{
    MixScreenNameHandler handler;
    NameRecorder recorder;
    handler.AddMixScreenListChangeListener (&recorder);
    handler.addMixScreenNameChangeListener (&recorder);

    handler.setNewConnectedMixScreen ("S1");
    // An empty serial means that the screen has gone.
    handler.setNewConnectedMixScreen ("");
    handler.setNewConnectedMixScreen ("S1");
    EXPECT_EQ (recorder.lists.joinIntoString (";"), "S1=OLVEX Mix Screen;=;S1=OLVEX Mix Screen");

    // As the Mix Screen settings page sends it.
    juce::String serial ("S1"), name ("Console");
    // Called through the interface type, so the test depends on nothing else of the handler.
    static_cast<IMixScreenNameChangeAction&> (handler).sendMixScreenNameChangeAction (serial, name);
    handler.setNewConnectedMixScreen ("S2");   // a second screen is never numbered
    handler.setNewConnectedMixScreen ("S1");
    EXPECT_EQ (recorder.renames.joinIntoString (";"), "S1=Console");
    // The rename adds no entry of its own to the lists. "Console" first appears there when S1
    // connects again.
    EXPECT_EQ (recorder.lists.joinIntoString (";"), "S1=OLVEX Mix Screen;=;S1=OLVEX Mix Screen;S2=OLVEX Mix Screen;S1=Console");
    EXPECT_EQ (fileEntries ("OlvexMixScreenNames.names", "MixScreenName"), "S1=Console,S2=OLVEX Mix Screen");
}
