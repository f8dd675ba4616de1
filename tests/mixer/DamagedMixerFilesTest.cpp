// The mixer's files damaged: the application assignments, the source names and a Mix profile
// whose counts ask for more than any profile holds.
#include "AppAssignmentsTestSupport.h"
#include "MixerTestSupport.h"

#include "diagnostics/OlvexLog.h"
#include "mixer/MixerAppAssignmentsManager.h"
#include "mixer/SourceNameList.h"
#include "profiles/ProfileFiles.h"
#include "support/DamageHarness.h"
#include "support/WriteFaultHarness.h"
#include "support/ScratchHome.h"

using namespace olvex::test;
using K = olvexMixerKnobTypes;

namespace
{
/** The manager as the program makes it at start-up, without an update service. */
std::unique_ptr<MixerAppAssignmentsManager> startedManager()
{
    // The last argument is the update service: with null there, no downloaded table can join the
    // map. The discovery is exchanged before initialisation, so that a rebuild of the map sees the
    // empty script and not the applications of the machine.
    auto manager = std::make_unique<MixerAppAssignmentsManager> (HardwareType::MixScreen, std::make_shared<SourceNameList>(), nullptr, nullptr);
    MixerAppAssignmentsManagerTestAccess::useDiscovery (*manager, std::make_shared<FakeSessions>());
    manager->initializeManager();
    return manager;
}

// The name under which a damaged assignments file is expected to be set aside, in the same folder
// as the real one.
juce::File assignmentsCopy() { return MixerAppAssignmentsManager::getAssignmentsFile().getSiblingFile ("Apps (2).Assignments"); }
} // namespace

TEST (DamagedMixerFiles, AssignmentsWhoseRootClosesEarlyAreKeptAsideNotReadAsEmpty)
{
    resetAssignmentService();
    // The temporary manager is destroyed at the end of the statement, so it no longer holds the
    // file when the text is read and damaged below.
    startedManager()->setAssignment ("Recorder", K::Game);
    const auto file = MixerAppAssignmentsManager::getAssignmentsFile();
    const auto written = file.loadFileAsString();
    ASSERT_TRUE (written.contains ("App=\"Recorder\" Assignment=\"Game\""));

    // One stray '/' turns the root into an empty element followed by the user's entries.
    const auto damaged = written.replace ("<assignments>", "<assignments/>");
    // A replace that finds nothing returns the text unchanged; the test would then start over an
    // intact file.
    ASSERT_NE (damaged, written);
    file.replaceWithText (damaged);
    resetAssignmentService();
    auto manager = startedManager();

    EXPECT_EQ (assignmentsCopy().loadFileAsString(), damaged) << "kept byte for byte";
    // The damaged text has "<assignments/>" and "</assignments>", neither of which contains
    // "<assignments>", so a match proves that the file was written anew.
    EXPECT_TRUE (file.loadFileAsString().contains ("<assignments>")) << "rebuilt as a whole file";
    resetAssignmentService();
}

TEST (DamagedMixerFiles, AProfileAskingForAMillionSourcesMakesABoundedNumberAndSaysWhy)
{
    OlvexLog::start();
    // A Mix profile as the program writes it, then its counts edited: 1024 faders of 1024 sources.
    MixerData written (HardwareType::Mix);
    auto profile = std::make_shared<juce::ValueTree> ("DSPData");
    written.SaveToTree (profile);
    auto mixerTree = profile->getChildWithName ("mixerTree");
    ASSERT_TRUE (mixerTree.isValid());
    mixerTree.setProperty ("mixerCount", olvex::mixer::maxStoredCount, nullptr);
    // Faders the profile already has keep their other properties and get a new source count; the
    // added ones hold nothing but that count. This is how a small file comes to ask for 1024 x
    // 1024 records.
    for (int i = 0; i < olvex::mixer::maxStoredCount; ++i)
        mixerTree.getOrCreateChildWithName ("mixer" + juce::String (i), nullptr).setProperty ("mixerSourceCount", olvex::mixer::maxStoredCount, nullptr);
    const auto file = scratchHome().getChildFile ("Hostile.olvexMix");
    ASSERT_TRUE (olvex::ProfileFiles::write (*profile, file));
    EXPECT_LT (file.getSize(), 100 * 1024) << "a small file";

    // The time taken spans the read, the load, the save to a tree and the second write.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto read = olvex::ProfileFiles::read (file);
    ASSERT_NE (read.tree, nullptr);
    MixerData loaded (HardwareType::Mix);
    loaded.LoadFromTree (read.tree);
    size_t sources = 0;
    // Summed over the faders, because a limit on each count would not be enough: with 1024 faders,
    // 4 sources apiece already make the 4096 allowed in all.
    for (const auto& fader : loaded.faders)
        sources += fader->sources.size();
    EXPECT_LE (sources, (size_t) olvex::mixer::maxStoredRecords) << "the product of the counts is bounded, not each alone";

    auto saved = std::make_shared<juce::ValueTree> ("DSPData");
    loaded.SaveToTree (saved);
    const auto resaved = scratchHome().getChildFile ("Resaved.olvexMix");
    ASSERT_TRUE (olvex::ProfileFiles::write (*saved, resaved));
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_LT (elapsedMs, 1500.0) << "loaded and saved at once (a million records took 6 s)";
    std::cout << "[ profile  ] loaded and saved in " << elapsedMs << " ms, " << resaved.getSize() << " bytes" << std::endl;
    EXPECT_LT (resaved.getSize(), 4 * 1024 * 1024) << "a saved profile of some megabytes at most (a million records made 86 MB)";

    // The log is shut down before its file is read back.
    OlvexLog::shutdown();
    // 1048576 is 1024 faders times 1024 sources, the number the file asks for and not the number
    // made.
    EXPECT_TRUE (OlvexLog::logFileAt (0).loadFileAsString().contains ("faders ask for 1048576 source records in all, more than the 4096"))
        << OlvexLog::logFileAt (0).loadFileAsString();
}

OLVEX_DAMAGE_READER (AssignmentsFile)
{
    damage::Reader r;
    r.writeSample = [] {
        resetAssignmentService();
        startedManager()->setAssignment ("Recorder", K::Game);
        return MixerAppAssignmentsManager::getAssignmentsFile();
    };
    // Start-up: read, or keep aside and rebuild.
    r.read = [] (const juce::File& file) {
        // Judged before the manager starts, because starting may set the damaged file aside and
        // write a new one in its place.
        const auto verdict = damage::xmlVerdict (file);
        resetAssignmentService();
        startedManager();
        return verdict;
    };
    r.truncations = 160;
    r.edits = 160;
    return r;
}

OLVEX_DAMAGE_READER (SourceNameMap)
{
    damage::Reader r;
    r.writeSample = [] {
        SourceNameList list;
        list.setDisplayName ("Music", "Tunes");
        list.setDisplayName ("Chat", "Voice");
        return SourceNameList::getSourceNameMapFile();
    };
    // A source met and renamed: the stored names are read, and the file rewritten.
    r.read = [] (const juce::File& file) {
        // Judged first here too: the rename below rewrites the file, and the verdict must be about
        // the damaged bytes.
        const auto verdict = damage::xmlVerdict (file);
        SourceNameList list;
        list.addSourceToList ("Music");
        list.setDisplayName ("Game", "Play");
        return verdict;
    };
    return r;
}

OLVEX_WRITE_FAULT_STORE (AssignmentsFile)
{
    writeFaults::Store s;
    s.writeSample = [] {
        resetAssignmentService();
        auto manager = startedManager();
        // Even numbers go to Game and odd ones to Chat, 60 entries each.
        for (int i = 0; i < 120; ++i)
            manager->setAssignment ("Application " + juce::String (i), i % 2 == 0 ? K::Game : K::Chat);
        return MixerAppAssignmentsManager::getAssignmentsFile();
    };
    s.save = [] {
        // The service is reset on both sides of the save, so neither the sample's channels nor
        // this save's reach what runs next.
        resetAssignmentService();
        startedManager()->setAssignment ("Recorder", K::Game);
        resetAssignmentService();
        return writeFaults::Said::nothing;
    };
    return s;
}

OLVEX_WRITE_FAULT_STORE (SourceNameMap)
{
    writeFaults::Store s;
    s.writeSample = [] {
        SourceNameList list;
        // The name mixes ASCII with UTF-8 sequences of two and three bytes. CharPointer_UTF8 is
        // needed because the plain char constructor of juce::String expects ASCII.
        list.setDisplayName ("Music", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe9\x9f\xb3\xe6\xa5\xbd")));
        list.setDisplayName ("Chat", "Voice");
        return SourceNameList::getSourceNameMapFile();
    };
    s.save = [] {
        SourceNameList list;
        list.setDisplayName ("Game", "Play");
        // No outcome is taken from the rename, so the store has nothing to report about a failed
        // write.
        return writeFaults::Said::nothing;
    };
    return s;
}
