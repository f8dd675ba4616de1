// The application assignment manager over a scripted application discovery: its file and the
// merge of the built-in and downloaded tables (a loopback update bucket), its queries, and the
// once-a-second check on the manual clock.
#include "../diagnostics/UpdateFixture.h"
#include "AppAssignmentsTestSupport.h"

#include "mixer/MixerAppAssignmentsManager.h"

using namespace olvex::test;
using K = olvexMixerKnobTypes;

namespace
{
// Drives the assignment manager through its file, its downloaded table and its timed check. The
// fixture's make() joins a manager to the scripted sessions and a listener; initializeManager()
// then loads or rebuilds the map, applies it to the shared service and starts the thread that arms
// the timer. Time moves with clock.advance and the checks need the message loop, so a test
// advances the clock and runs the loop until the timer is armed again. Results are read from the
// file, the service's channels and the recorded notifications.
const char* const userFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<anything>"
                             "<assignment App=\"Discord\" Assignment=\"Game\"/>"
                             "<assignment App=\"Slack\" Assignment=\"\"/>"
                             "<other App=\"Player\" Assignment=\"Aux 2 / Hardware\"/>"
                             "<assignment App=\"Player\" Assignment=\"Chat\"/>"
                             "<assignment Assignment=\"Music\"/>"
                             "</anything>";

// Discord contradicts the user's Game, Slack contradicts an entry the user has cleared, and
// Recorder is in neither the user's file nor the built-in table, so it alone shows that the
// download was merged.
const char* const downloaded = "<assignments><assignment App=\"Discord\" Assignment=\"Music\"/>"
                               "<assignment App=\"Slack\" Assignment=\"Chat\"/>"
                               "<assignment App=\"Recorder\" Assignment=\"Game\"/></assignments>";

// The manager is declared after the listener it is given, so even without TearDown it would be
// destroyed first and could not notify a dead object.
class AssignmentsManager : public UpdateFixture
{
protected:
    void SetUp() override
    {
        UpdateFixture::SetUp();
        resetAssignmentService();
    }
    void TearDown() override
    {
        // The manager goes first, so that its thread and timer are gone before the service is
        // reset and the base fixture is torn down.
        manager.reset();
        resetAssignmentService();
        UpdateFixture::TearDown();
    }

    // The new manager is constructed before the old one is destroyed, as the pointer is assigned
    // last; a test that needs the old one gone earlier resets the pointer itself. The default
    // service is a new one per call whose thread is not started here, so tests without a download
    // need no server.
    MixerAppAssignmentsManager& make (std::shared_ptr<SoftwareManager> service = std::make_shared<SoftwareManager>())
    {
        manager = std::make_unique<MixerAppAssignmentsManager> (HardwareType::MixScreen, std::make_shared<SourceNameList>(), nullptr,
                                                                std::move (service));
        MixerAppAssignmentsManagerTestAccess::useDiscovery (*manager, sessions);
        manager->addListener (&heard);
        return *manager;
    }

    static void writeFile (const juce::String& text)
    {
        // The folder may not exist before a manager has saved, and the text cannot be written
        // without it.
        auto file = MixerAppAssignmentsManager::getAssignmentsFile();
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    }
    // A file that does not exist reads as an empty string.
    static juce::String fileText() { return MixerAppAssignmentsManager::getAssignmentsFile().loadFileAsString(); }

    std::shared_ptr<FakeSessions> sessions = std::make_shared<FakeSessions>();
    HeardAssignments heard;
    std::unique_ptr<MixerAppAssignmentsManager> manager;
};
} // namespace

TEST (AssignmentStrings, TableBothWaysAndMixerTypeNames)
{
    const std::pair<K, const char*> strings[] = { { K::Chat, "Chat" },
                                                  { K::Music, "Music" },
                                                  { K::Game, "Game" },
                                                  { K::Browser, "Browser" },
                                                  { K::System, "System" },
                                                  { K::Aux1, "Aux 1 / Hardware" },
                                                  { K::Aux2, "Aux 2 / Hardware" } };
    for (auto [type, text] : strings)
    {
        EXPECT_EQ (MixerAppAssignmentsManager::getKnobAssignmentString (type), text);
        EXPECT_EQ (MixerAppAssignmentsManager::getKnobTypeFromAssignmentString (text), type) << text;
    }
    // These types have no text of their own. The empty string also stands for an unassigned
    // application in the file, so such a type would come back from it as NotApplicable.
    for (auto type : { K::NotApplicable, K::Mic, K::ListeningDevice, K::Hardware, K::OlvexMic, K::LinkIn1 })
        EXPECT_EQ (MixerAppAssignmentsManager::getKnobAssignmentString (type), "") << (int) type;
    // The match is exact: lower case, a missing " / Hardware", a device name after the channel and
    // a leading blank each give NotApplicable.
    for (auto* text : { "", "chat", "Aux 1", "Chat(OLVEX Mix Screen)", " Music" })
        EXPECT_EQ (MixerAppAssignmentsManager::getKnobTypeFromAssignmentString (text), K::NotApplicable) << text;

    // Mix and None have no mixer name and give the empty string.
    const std::pair<HardwareType, const char*> mixers[] = { { HardwareType::Mic, "OLVEX Mic" },
                                                            { HardwareType::Mix, "" },
                                                            { HardwareType::MixScreen, "OLVEX Mix Screen" },
                                                            { HardwareType::Studio, "OLVEX Studio" },
                                                            { HardwareType::Headset, "OLVEX Headset" },
                                                            { HardwareType::Dongle, "OLVEX Headset Wireless" },
                                                            { HardwareType::None, "" } };
    for (auto [type, name] : mixers)
        EXPECT_EQ (MixerAppAssignmentsManager::getMixerTypeString (type), name) << (int) type;
    // The text the program holds plus its terminating zero.
    EXPECT_EQ (std::strlen (MixerAppAssignmentsManager::builtInDefaultTable) + 1, 754u);
}

TEST_F (AssignmentsManager, WithoutAFileTheBuiltInTableIsWrittenSortedByCodePoint)
{
    make().initializeManager();
    // The order is by character code and not alphabetical: "TV" comes before "Teams" because 'V'
    // is less than 'e', and "zoom.us" is last because small letters follow the capitals.
    const juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "\r\n"
                                  "<assignments>\r\n"
                                  "  <assignment App=\"Discord\" Assignment=\"Chat\"/>\r\n"
                                  "  <assignment App=\"Firefox\" Assignment=\"Browser\"/>\r\n"
                                  "  <assignment App=\"Google Chrome\" Assignment=\"Browser\"/>\r\n"
                                  "  <assignment App=\"Microsoft Edge\" Assignment=\"Browser\"/>\r\n"
                                  "  <assignment App=\"Music\" Assignment=\"Music\"/>\r\n"
                                  "  <assignment App=\"Opera\" Assignment=\"Browser\"/>\r\n"
                                  "  <assignment App=\"Safari\" Assignment=\"Browser\"/>\r\n"
                                  "  <assignment App=\"Skype\" Assignment=\"Chat\"/>\r\n"
                                  "  <assignment App=\"Slack\" Assignment=\"Chat\"/>\r\n"
                                  "  <assignment App=\"Spotify\" Assignment=\"Music\"/>\r\n"
                                  "  <assignment App=\"TV\" Assignment=\"Music\"/>\r\n"
                                  "  <assignment App=\"Teams\" Assignment=\"Chat\"/>\r\n"
                                  "  <assignment App=\"VLC\" Assignment=\"Music\"/>\r\n"
                                  "  <assignment App=\"zoom.us\" Assignment=\"Chat\"/>\r\n"
                                  "</assignments>\r\n";
    // The raw bytes are compared, so the line ends and anything ahead of the XML declaration count
    // too.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (MixerAppAssignmentsManager::getAssignmentsFile().loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), expected);
    // zoom.us is a Chat application in the built-in table, and Chat is channel 3.
    EXPECT_EQ (assignmentService().channelOn ("zoom.us", "Mix Screen"), 3) << "applied";
    EXPECT_TRUE (heard.events.empty()) << "applied without notifications";
    EXPECT_TRUE (manager->isThreadRunning());
}

TEST_F (AssignmentsManager, AnUnreadableFileIsKeptAsideAndTheMapRebuiltFromTheCurrentRouting)
{
    writeFile ("<assignments><assignment App=");
    // Two channels name Player and the map ends with Browser: Browser is asked before Game, and a
    // later answer does not replace an earlier one. Shooter is on Game alone and in no built-in
    // entry, so it can only come from the routing.
    sessions->byChannel["Browser"] = { "Player" };
    sessions->byChannel["Game"] = { "Player", "Shooter" };
    make().initializeManager();

    const auto folder = MixerAppAssignmentsManager::getAssignmentsFile().getParentDirectory();
    EXPECT_EQ (folder.getChildFile ("Apps (2).Assignments").loadFileAsString(), "<assignments><assignment App=");
    EXPECT_TRUE (log().contains ("cannot be read (")) << log();
    EXPECT_EQ (manager->getAssignment ("Player"), K::Browser) << "the first channel that names it";
    EXPECT_EQ (manager->getAssignment ("Shooter"), K::Game);
    EXPECT_TRUE (fileText().contains ("App=\"Shooter\" Assignment=\"Game\""));
    // The routing is asked for under the mixer's full name, the same text getMixerTypeString gives
    // for this hardware type.
    EXPECT_EQ (sessions->deviceAsked, "OLVEX Mix Screen");

    // A folder in the file's place: rebuilt, nothing kept aside.
    manager.reset();
    auto file = MixerAppAssignmentsManager::getAssignmentsFile();
    file.deleteFile();
    // A folder now has the file's name: the path exists but holds no text to load or to keep.
    file.createDirectory();
    make().initializeManager();
    // The script still puts Shooter on Game, so this shows a rebuild from the routing and not a
    // return to the built-in table.
    EXPECT_EQ (manager->getAssignment ("Shooter"), K::Game);
}

// Runs the same expectations over both orders of download and initialisation. Entries from the
// user's file win, then the download and the built-in table fill in names the file does not have.
TEST_F (AssignmentsManager, UserEntriesSurviveBothTablesAndTheDownloadMergesOnceBeforeOrAfterInitialising)
{
    serve ("/bucket/Settings/DefaultAppAssignments.xml", { 200, downloaded, {}, -1 });
    serveManifest (manifestWith (""));
    for (bool downloadFirst : { true, false })
    {
        SCOPED_TRACE (downloadFirst ? "downloaded before initialising" : "after");
        manager.reset();
        // Each round starts from the same user file. Without this the second round would find
        // Recorder already saved by the first and could not show its own merge.
        writeFile (userFile);
        const auto written = fileText();
        // The server counts requests over both rounds, so each round remembers where its own
        // begin.
        const auto requestsBefore = server.requestCount();
        std::shared_ptr<SoftwareManager> service;
        if (downloadFirst)
        {
            auto fresh = std::make_shared<SoftwareManager>();
            // The manager is made before the service's thread starts, so it is there to receive
            // the table when that arrives.
            make (fresh);
            fresh->startThread();
            // Each pass moves the manual clock by 50 ms, so that waits measured by it can run out
            // while the loop polls.
            ASSERT_TRUE (runMessageLoopUntil ([&] { clock.advance (50); return MixerAppAssignmentsManagerTestAccess::downloadDone (*manager); }))
                << "the download read and held for the load";
            EXPECT_EQ (fileText(), written) << "the file is untouched until it is loaded";
            manager->initializeManager();
        }
        else
        {
            // Here the manager is initialised at once and the table is merged into a map already
            // loaded.
            service = startService();
            make (service).initializeManager();
            ASSERT_TRUE (runMessageLoopUntil ([&] { return MixerAppAssignmentsManagerTestAccess::downloadDone (*manager); }));
        }
        // The user's Game stands against Chat in the built-in table and Music in the download.
        EXPECT_EQ (manager->getAssignment ("Discord"), K::Game);
        EXPECT_EQ (manager->getAssignment ("Slack"), K::NotApplicable) << "cleared by the user";
        EXPECT_EQ (manager->getAssignment ("Player"), K::Aux2) << "the first element naming it, whatever its name";
        EXPECT_EQ (manager->getAssignment (""), K::Music) << "no App attribute: the empty name";
        EXPECT_EQ (manager->getAssignment ("Recorder"), K::Game) << "downloaded";
        EXPECT_EQ (manager->getAssignment ("Spotify"), K::Music) << "built in";
        // The cleared entry stays in the file with an empty value. If it were dropped, Slack would
        // look like a name the user never touched, and the tables would put it back on Chat.
        EXPECT_TRUE (fileText().contains ("<assignment App=\"Slack\" Assignment=\"\"/>"));

        // A second initialisation reads the saved file, where Recorder now stands. The loop is
        // then pumped so that a repeated download would have a chance to show up in the count
        // below.
        manager->initializeManager();
        pumpMessageLoop (20);
        EXPECT_EQ (manager->getAssignment ("Recorder"), K::Game) << "back from the file";
        int reads = 0;
        // Counts this round's requests for the table alone; those for other paths, such as the
        // manifest, add 0.
        for (auto i = requestsBefore; i < server.requestCount(); ++i)
            reads += server.requests()[i].path == "/bucket/Settings/DefaultAppAssignments.xml" ? 1 : 0;
        EXPECT_EQ (reads, 1);
    }
}

TEST_F (AssignmentsManager, AFailedDownloadCountsAsMergedAndReappliesWithNotificationsAMalformedOneAddsNothing)
{
    // Only the manifest is served and not the table, so the request for the table fails.
    serveManifest (manifestWith (""));
    auto service = startService();
    make (service);
    sessions->active = { "Spotify", "Elsewhere" };
    manager->initializeManager();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return MixerAppAssignmentsManagerTestAccess::downloadDone (*manager); }));
    // The first application of the map is silent, so this event comes from the one after the
    // failed download. Elsewhere is audible too but has no assignment, so nothing is told about
    // it.
    EXPECT_EQ (heard.of ("changed"), (std::vector<juce::String> { "Spotify" })) << "re-applied, audible ones told";

    manager.reset();
    // With the file gone and the old manager destroyed, the second one starts from the built-in
    // table, and a Recorder entry could only come from the download.
    MixerAppAssignmentsManager::getAssignmentsFile().deleteFile();
    // The table arrives with status 200 but is cut off inside its first element: the transfer
    // succeeds and the parsing does not.
    serve ("/bucket/Settings/DefaultAppAssignments.xml", { 200, "<assignments><assignment App=\"Recorder\"", {}, -1 });
    auto second = startService();
    make (second).initializeManager();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return MixerAppAssignmentsManagerTestAccess::downloadDone (*manager); }));
    EXPECT_FALSE (fileText().contains ("Recorder"));
    EXPECT_EQ (manager->getAssignment ("Recorder"), K::NotApplicable);
}

// Follows one map through clearing, setting and asking. The steps build on each other, as entries
// added by the queries reach the file with a later change.
TEST_F (AssignmentsManager, QueriesAndChangesFollowTheirRules)
{
    make().initializeManager();
    heard.events.clear();
    auto file = MixerAppAssignmentsManager::getAssignmentsFile();

    // A name the map does not hold is still reported as unassigned, but no entry is made for it.
    manager->clearAssignment ("Unknown");
    EXPECT_EQ (heard.of ("unassigned"), (std::vector<juce::String> { "Unknown" }));
    EXPECT_FALSE (fileText().contains ("Unknown")) << "nothing added";

    // With the file deleted, a save shows as the file coming back. Spotify is on Music already, so
    // the first call must leave it absent; the change to Game must write it.
    file.deleteFile();
    manager->setAssignment ("Spotify", K::Music);
    EXPECT_FALSE (file.exists()) << "the value it holds: no save";
    EXPECT_TRUE (heard.of ("changed").empty());
    manager->setAssignment ("Spotify", K::Game);
    EXPECT_EQ (heard.of ("changed"), (std::vector<juce::String> { "Spotify" }));
    EXPECT_TRUE (fileText().contains ("App=\"Spotify\" Assignment=\"Game\""));

    EXPECT_EQ (manager->getAssignment ("Newcomer"), K::NotApplicable);
    // Asking can add an entry. The device the discovery gives is looked up in the string table:
    // "System(OLVEX Mix Screen)" is no exact match, so Player is stored as unassigned, while
    // "Music" stores Tuner on Music. Newcomer has no device and is not stored.
    sessions->olvexDevice["Player"] = "System(OLVEX Mix Screen)";
    EXPECT_EQ (manager->getAssignment ("Player"), K::NotApplicable);
    sessions->olvexDevice["Tuner"] = "Music";
    EXPECT_EQ (manager->getAssignment ("Tuner"), K::Music);
    // This change triggers the save that also takes along the entries the queries above left in
    // the map.
    manager->clearAssignment ("Spotify");
    EXPECT_FALSE (fileText().contains ("Newcomer"));
    EXPECT_TRUE (fileText().contains ("<assignment App=\"Player\" Assignment=\"\"/>")) << "stored with 0 and saved later";
    EXPECT_TRUE (fileText().contains ("<assignment App=\"Tuner\" Assignment=\"Music\"/>"));
    EXPECT_TRUE (fileText().contains ("<assignment App=\"Spotify\" Assignment=\"\"/>"));

    heard.events.clear();
    // Tuner has an assignment, so its start first re-applies it and reports "changed", then
    // "started". Stranger has none and gives "started" alone; a stop re-applies nothing.
    manager->notifyAppStartedProducingAudio ("Tuner");
    manager->notifyAppStartedProducingAudio ("Stranger");
    manager->notifyAppStoppedProducingAudio ("Tuner");
    EXPECT_EQ (heard.events, (std::vector<std::pair<std::string, juce::String>> {
                                 { "changed", "Tuner" }, { "started", "Tuner" }, { "started", "Stranger" }, { "stopped", "Tuner" } }));
}

// A check compares the audible applications with those of the check before. One that is newly
// audible is put back on its assigned channel; one that was already audible stays where it plays,
// so a choice made while it sounds is not undone.
TEST_F (AssignmentsManager, TheCheckMovesBackOnlyApplicationsThatJustStartedElsewhereAndNeverOverlaps)
{
    sessions->active = { "Spotify" };
    sessions->outputs["Spotify"] = "Game";
    make().initializeManager();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return manager->isTimerRunning(); })) << "the thread armed the first check";
    // The answer goes by the assignment and not by the output: Spotify plays on Game here and is
    // still listed under Music.
    EXPECT_EQ (manager->getActiveAppsAssignedTo (K::Music), (std::vector<juce::String> { "Spotify" }));

    // Spotify was audible at the start: left where it plays. Discord starts on System: moved.
    resetAssignmentService();
    // Discord is assigned to Chat in the built-in table but starts on System. Tool plays on one of
    // our channels but has no entry in the map yet.
    sessions->active = { "Spotify", "Discord", "Tool" };
    sessions->outputs["Discord"] = "System";
    sessions->outputs["Tool"] = "Chat (OLVEX)";
    sessions->olvexDevice["Tool"] = "Browser";
    heard.events.clear();
    // Initialisation and the query above ask for the active applications as well, so the checks
    // are counted from here.
    const int checksBefore = sessions->activeCalls;
    // One millisecond short of the interval, the check must not have run even after the loop was
    // pumped.
    clock.advance (MixerAppAssignmentsManager::checkIntervalMs - 1);
    pumpMessageLoop (20);
    EXPECT_EQ (sessions->activeCalls, checksBefore);
    clock.advance (1);
    // Until the check has run, no further timer runs: checks never overlap.
    EXPECT_FALSE (manager->isTimerRunning());
    // Five more seconds pass before the loop lets the check run. The timer is armed again only
    // after a check, so the late time makes one check and not several.
    clock.advance (5000);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return manager->isTimerRunning(); })) << "the check ran and woke the thread";
    EXPECT_EQ (sessions->activeCalls, checksBefore + 1);
    // The service was reset above, so a channel found now was set by the check: 3 is Chat for
    // Discord, and Spotify has none because it was left alone.
    EXPECT_EQ (assignmentService().channelOn ("Discord", "Mix Screen"), 3);
    EXPECT_FALSE (assignmentService().channelOn ("Spotify", "Mix Screen"));
    EXPECT_EQ (heard.of ("changed"), (std::vector<juce::String> { "Discord" })) << "Tool is not in the map: skipped";

    // Unassigned and playing on one of ours: learnt. Unassigned elsewhere: nothing. Both start
    // after a silent check.
    auto check = [&] {
        // Runs one whole check: the clock sets the timer off, and the timer running again means
        // that the check is over. The result is false if that does not happen in time.
        clock.advance (MixerAppAssignmentsManager::checkIntervalMs);
        return runMessageLoopUntil ([&] { return manager->isTimerRunning(); });
    };
    // Setting NotApplicable enters both names in the map as unassigned; without an entry the check
    // would skip them, as it did Tool above.
    manager->setAssignment ("Tool", K::NotApplicable);
    manager->setAssignment ("Other", K::NotApplicable);
    // A check that finds nobody audible makes the next appearance of Tool and Other count as a
    // start.
    sessions->active = {};
    ASSERT_TRUE (check());
    sessions->active = { "Tool", "Other" };
    sessions->outputs["Other"] = "Speakers";
    heard.events.clear();
    ASSERT_TRUE (check());
    // Learnt from the channel the discovery reports for Tool, Browser, and not from its output
    // name. Other plays on "Speakers" and has no such channel, so it stays unassigned.
    EXPECT_EQ (manager->getAssignment ("Tool"), K::Browser);
    EXPECT_EQ (manager->getAssignment ("Other"), K::NotApplicable);
    EXPECT_EQ (heard.of ("changed"), (std::vector<juce::String> { "Tool" }));

    // Silent for one check, then back on the wrong channel: moved again.
    sessions->active = {};
    ASSERT_TRUE (check());
    // Clears the channels again, so that the 4 expected below, Music, must come from the next
    // check. Spotify's scripted output is still Game.
    resetAssignmentService();
    sessions->active = { "Spotify" };
    ASSERT_TRUE (check());
    EXPECT_EQ (assignmentService().channelOn ("Spotify", "Mix Screen"), 4);
}

TEST_F (AssignmentsManager, StoppingJoinsTheWokenThreadAndTheNextInitialisationChecksForTheNewMixer)
{
    sessions->active = { "Spotify" };
    make().initializeManager();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return manager->isTimerRunning(); })) << "the thread armed the first check";

    // The thread waits without a limit: only the wake lets it end, and the stop waits for that.
    manager->stopChecking();
    EXPECT_FALSE (manager->isThreadRunning()) << "joined, not left running or killed";
    EXPECT_FALSE (manager->isTimerRunning());
    // Taken after the stop, so a check that ran earlier does not count.
    const int checksBefore = sessions->activeCalls;
    clock.advance (5 * MixerAppAssignmentsManager::checkIntervalMs);
    pumpMessageLoop (20);
    EXPECT_EQ (sessions->activeCalls, checksBefore) << "no check while stopped";

    // Handed over to a Studio-clocked mixer: the routing is applied for the Studio and checks go on.
    manager->setHardwareType (HardwareType::Studio);
    EXPECT_EQ (manager->getMixerTypeString(), "OLVEX Studio");
    // Removes the channel the first initialisation set for the Mix Screen, so the two expectations
    // after the restart show what the new one applied.
    resetAssignmentService();
    manager->initializeManager();
    EXPECT_EQ (assignmentService().channelOn ("Spotify", "Studio"), 4);
    EXPECT_FALSE (assignmentService().channelOn ("Spotify", "Mix Screen"));
    ASSERT_TRUE (manager->isThreadRunning());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return manager->isTimerRunning(); })) << "the restarted thread armed a check";
}

// Both managers save to the same file, each writing its whole map, so the last save replaces the
// other's changes there without touching the other's map in memory.
TEST_F (AssignmentsManager, TwoManagersKeepTheirOwnMapsAndTheFileHoldsTheLastSave)
{
    make().initializeManager();
    // Made directly and not through make(), which would replace the first manager. It initialises
    // from the file the first one wrote, so it starts with Spotify on Music.
    MixerAppAssignmentsManager mic (HardwareType::Mic, std::make_shared<SourceNameList>(), nullptr, std::make_shared<SoftwareManager>());
    MixerAppAssignmentsManagerTestAccess::useDiscovery (mic, sessions);
    mic.initializeManager();
    EXPECT_EQ (mic.getMixerTypeString(), "OLVEX Mic");

    manager->setAssignment ("Spotify", K::Game);
    EXPECT_TRUE (fileText().contains ("App=\"Spotify\" Assignment=\"Game\""));
    // Saving Recorder writes all of this map, in which Spotify is still on Music; the Game saved
    // just before is gone from the file but stays in the first manager's map.
    mic.setAssignment ("Recorder", K::Chat);
    EXPECT_TRUE (fileText().contains ("App=\"Spotify\" Assignment=\"Music\"")) << "the Mic's map, saved last";
    EXPECT_EQ (manager->getAssignment ("Spotify"), K::Game);
    EXPECT_EQ (mic.getAssignment ("Spotify"), K::Music);
    EXPECT_EQ (assignmentService().channelOn ("Spotify", "Mic"), 4) << "each applies its own on its device";
}

TEST_F (AssignmentsManager, StoppingTheChecksWakesTheWaitingThreadWhichEndsByItself)
{
    // The thread waits without a time-out: only the stop's wake-up lets it end in time.
    for (int round = 0; round < 10; ++round)
    {
        // Replaces the manager of the round before, whose thread has already ended.
        auto& m = make();
        m.initializeManager();
        ASSERT_TRUE (m.isThreadRunning());
        // The result is true when the thread ended within the limit given. The stop follows the
        // start at once, so it may come before or after the thread begins to wait, and the wake
        // must work either way.
        EXPECT_TRUE (m.stopChecking (2000)) << "round " << round;
        EXPECT_FALSE (m.isThreadRunning());
    }
}
