/*
 * Remembers which mixer channel an application belongs to, keeps that map in an XML file and
 * routes application outputs by it. initializeManager loads the file, or rebuilds the map from the
 * current routing, then merges the built-in table; a downloaded table is merged once it has
 * arrived. In a merge the entry already there wins, so load order sets priority. After that a
 * thread, a timer and an async update take turns to look for newly audible applications, with the
 * check itself on the message thread.
 */
#include "MixerAppAssignmentsManager.h"

#include "common/XmlFiles.h"
#include "diagnostics/OlvexLog.h"
#include "systemaudio/MacAppDeviceAssignments.h"

#include <algorithm>
#include <array>

namespace
{
using K = olvexMixerKnobTypes;

// The texts serve as channel names for routing and as the values in the saved file. After changing
// one, entries saved with the old text read back as NotApplicable.
struct AssignmentString
{
    K type;
    const char* text;
};
// In the order the parser and the rebuild from the current routing try them.
constexpr std::array<AssignmentString, 7> assignmentStrings { {
    { K::Browser, "Browser" },
    { K::System, "System" },
    { K::Chat, "Chat" },
    { K::Game, "Game" },
    { K::Music, "Music" },
    { K::Aux1, "Aux 1 / Hardware" },
    { K::Aux2, "Aux 2 / Hardware" },
} };

struct MixerTypeName
{
    HardwareType type;
    const char* name;
};
constexpr MixerTypeName mixerTypeNames[] = {
    { HardwareType::Mic, "OLVEX Mic" },
    { HardwareType::MixScreen, "OLVEX Mix Screen" },
    { HardwareType::Studio, "OLVEX Studio" },
    { HardwareType::Headset, "OLVEX Headset" },
    { HardwareType::Dongle, "OLVEX Headset Wireless" },
};
} // namespace

// 754 bytes, LF line ends, in the order the table was written.
const char* const MixerAppAssignmentsManager::builtInDefaultTable = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                                    "\n"
                                                                    "<assignments>\n"
                                                                    "  <assignment App=\"Discord\" Assignment=\"Chat\"/>\n"
                                                                    "  <assignment App=\"Google Chrome\" Assignment=\"Browser\"/>\n"
                                                                    "  <assignment App=\"Microsoft Edge\" Assignment=\"Browser\"/>\n"
                                                                    "  <assignment App=\"Firefox\" Assignment=\"Browser\"/>\n"
                                                                    "  <assignment App=\"Opera\" Assignment=\"Browser\"/>\n"
                                                                    "  <assignment App=\"Skype\" Assignment=\"Chat\"/>\n"
                                                                    "  <assignment App=\"Spotify\" Assignment=\"Music\"/>\n"
                                                                    "  <assignment App=\"TV\" Assignment=\"Music\"/>\n"
                                                                    "  <assignment App=\"Safari\" Assignment=\"Browser\"/>\n"
                                                                    "  <assignment App=\"Music\" Assignment=\"Music\"/>\n"
                                                                    "  <assignment App=\"Slack\" Assignment=\"Chat\"/>\n"
                                                                    "  <assignment App=\"Teams\" Assignment=\"Chat\"/>\n"
                                                                    "  <assignment App=\"VLC\" Assignment=\"Music\"/>\n"
                                                                    "  <assignment App=\"zoom.us\" Assignment=\"Chat\"/>\n"
                                                                    "</assignments>\n";

// Per user, so each account has a table of its own.
juce::File staticGetOlvexCommonApplicationDataDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

//==============================================================================
MixerAppAssignmentsManager::MixerAppAssignmentsManager (HardwareType type, std::shared_ptr<SourceNameList> names,
                                                        std::shared_ptr<SystemAudioControl>, std::shared_ptr<SoftwareManager> service)
    : juce::Thread ("assignments"),
      hardwareType (type),
      systemAudio (std::make_shared<SystemAudioControl>()),
      sourceNames (std::move (names)),
      updateService (std::move (service)),
      reader (std::make_unique<olvex::SerialWorker> ("assignments download", 100))
{
    // run copies this weak reference into its posted callbacks, which find null once the manager
    // is gone.
    selfReference = this;
    jassert (updateService != nullptr);
    if (updateService != nullptr)
        updateService->addListener (this);
}

MixerAppAssignmentsManager::~MixerAppAssignmentsManager()
{
    reader.reset();
    if (updateService != nullptr)
        updateService->removeListener (this);
    stopChecking (2000);
    // Comes after the timer has stopped, since timerCallback is what triggers this update.
    cancelPendingUpdate();
}

bool MixerAppAssignmentsManager::stopChecking (int timeoutMs)
{
    stopTimer();
    // Set before the wake: a thread woken without it would post another timer start and wait
    // again.
    signalThreadShouldExit();
    // Woken, the thread ends at once; it is joined, never killed (a kill could leave it mid-post).
    wake.signal();
    if (waitForThreadToExit (timeoutMs))
        return true;
    OlvexLog::write ("app", "assignments: the checking thread did not end within " + juce::String (timeoutMs) + " ms");
    return false;
}

//==============================================================================
juce::String MixerAppAssignmentsManager::getKnobAssignmentString (olvexMixerKnobTypes type)
{
    for (auto& entry : assignmentStrings)
        if (entry.type == type)
            return entry.text;
    // NotApplicable has no row, so a cleared application is saved with an empty text.
    return {};
}

olvexMixerKnobTypes MixerAppAssignmentsManager::getKnobTypeFromAssignmentString (const juce::String& text)
{
    for (auto& entry : assignmentStrings)
        if (text == entry.text)
            return entry.type;
    // Also the answer for the empty text, which is how a cleared application survives a save and a
    // load.
    return K::NotApplicable;
}

juce::String MixerAppAssignmentsManager::getMixerTypeString (HardwareType type)
{
    for (auto& entry : mixerTypeNames)
        if (entry.type == type)
            return entry.name;
    return {};
}

juce::String MixerAppAssignmentsManager::getMixerTypeString() const
{
    return getMixerTypeString (hardwareType);
}

juce::File MixerAppAssignmentsManager::getAssignmentsFile()
{
    return staticGetOlvexCommonApplicationDataDirectory().getChildFile ("OLVEX").getChildFile ("Apps.Assignments");
}

//==============================================================================
void MixerAppAssignmentsManager::initializeManager()
{
    JUCE_ASSERT_MESSAGE_THREAD
    assignments.clear();

    const auto file = getAssignmentsFile();
    auto read = olvex::xml::readDocument (file);
    if (read)
    {
        readXmlElementAndAddContentToAssignmentMap (read.element.get());
    }
    else
    {
        // Rebuilding overwrites the file: keep what the user had where it can still be recovered.
        bool mayOverwrite = true;
        if (read.problem != olvex::xml::Problem::missing && file.getSize() > 0)
        {
            const auto copy = olvex::xml::keepCopyAside (file, file.getParentDirectory());
            mayOverwrite = copy != juce::File() || ! olvex::xml::isRegularFile (file);
            OlvexLog::write ("app", "assignments: " + file.getFullPathName() + " cannot be read (" + olvex::xml::describe (read.problem)
                                        + "); rebuilt from the current routing"
                                        + (copy != juce::File() ? ", the old file kept as " + copy.getFileName()
                                                                : juce::String (", the old file left in place")));
        }
        // Comes before the built-in table, so an application's present channel wins over its
        // default.
        buildMapFromCurrentAssignments();
        if (mayOverwrite)
            saveMapToXMLFile();
    }

    auto builtIn = olvex::xml::parseDocument (builtInDefaultTable);
    // Fills gaps without replacing: a file that puts Spotify on Game keeps it there, although the
    // table says Music.
    readXmlElementAndAddContentToAssignmentMap (builtIn.element.get());

    // Set before the call below, which would otherwise put the early download aside again.
    initialized = true;
    // A table that arrived early is merged now. If none was requested and the service is ready,
    // the download starts here; if it is not ready yet, SWManagerAWSInitComplete starts it later.
    if (downloadedTable == DownloadedTable::readBeforeInitialization)
        downloadedTableRead (earlyDownload.first, earlyDownload.second);
    else if (updateService != nullptr && updateService->awsInitComplete.load() && downloadedTable == DownloadedTable::notRead)
        updateDefaultAssignmentsFromAWS();

    applySavedAppAssignments (false);

    // Applications already audible count as known from here on, so the first check leaves their
    // outputs alone; the call above has dealt with those that have an entry.
    if (auto* sessions = discovery())
        for (auto& name : sessions->getActiveSessions())
            activeApps[name] = true;

    if (! isThreadRunning())
    {
        // stopChecking signals this event; a signal left over would let the new thread's first
        // wait return at once.
        wake.reset();
        startThread();
    }
}

bool MixerAppAssignmentsManager::addEntry (const juce::String& application, olvexMixerKnobTypes type)
{
    // emplace leaves an existing entry alone and gives false, which is what makes the merges
    // additive.
    return assignments.emplace (application, type).second;
}

void MixerAppAssignmentsManager::readXmlElementAndAddContentToAssignmentMap (const juce::XmlElement* root)
{
    if (root == nullptr)
        return;
    // An unknown Assignment text is stored as NotApplicable, and that entry then blocks later
    // tables for the same application.
    for (auto* child : root->getChildIterator())
        addEntry (child->getStringAttribute ("App"), getKnobTypeFromAssignmentString (child->getStringAttribute ("Assignment")));
    saveMapToXMLFile();
}

void MixerAppAssignmentsManager::buildMapFromCurrentAssignments()
{
    auto* sessions = discovery();
    if (sessions == nullptr)
        return;
    // An application found under two channels keeps the first in table order, for example System
    // rather than Game.
    for (auto& entry : assignmentStrings)
        for (auto& application : sessions->getAudioSessionsForDevice (entry.text, getMixerTypeString()))
            addEntry (application, entry.type);
}

void MixerAppAssignmentsManager::saveMapToXMLFile()
{
    const auto file = getAssignmentsFile();
    if (! file.existsAsFile())
        file.create();
    if (assignments.empty())
        return;

    juce::XmlElement root ("assignments");
    for (auto& [application, type] : assignments)
    {
        auto* entry = root.createNewChildElement ("assignment");
        entry->setAttribute ("App", application);
        entry->setAttribute ("Assignment", getKnobAssignmentString (type));
    }
    // The map in memory stays authoritative when the write fails.
    if (! olvex::xml::writeAtomically (root, file))
        OlvexLog::write ("app", "assignments: the map holds for this run only");
}

void MixerAppAssignmentsManager::applySavedAppAssignments (bool notify)
{
    auto& service = MacMixScreenAppDeviceAssignmentsSingleton::getInstance();
    // Walks a copy, because a listener told below may call setAssignment or getAssignment, which
    // can insert into the map.
    for (auto& [application, type] : std::map (assignments))
    {
        if (type == K::NotApplicable)
            continue;
        service.setApplicationAudioOutputToThisOLVEXDevice (application, getKnobAssignmentString (type), getMixerTypeString(), false);
        if (notify && activeApps.count (application) > 0)
            tellListeners (&Listener::appAssignmentChanged, application);
    }
}

//==============================================================================
void MixerAppAssignmentsManager::SWManagerAWSInitComplete()
{
    // Turns away a repeated signal while a download runs or after its result has arrived.
    if (downloadedTable == DownloadedTable::notRead)
        updateDefaultAssignmentsFromAWS();
}

void MixerAppAssignmentsManager::updateDefaultAssignmentsFromAWS()
{
    if (updateService == nullptr)
        return;
    // The read is a network request: it runs on the reader's thread and is merged here afterwards.
    downloadedTable = DownloadedTable::reading;
    juce::WeakReference<MixerAppAssignmentsManager> self (this);
    // The job shares ownership of the service but holds the manager weakly, so a slow download
    // does not keep the manager alive. The reference is resolved in the message-thread callback,
    // where the map may be touched.
    reader->post ([service = updateService, self] {
        juce::String text;
        const bool ok = service->readFileAsString (downloadedTableKey, text, nullptr);
        juce::MessageManager::callAsync ([self, ok, text] {
            if (auto* manager = self.get())
                manager->downloadedTableRead (ok, text);
        });
    });
}

void MixerAppAssignmentsManager::downloadedTableRead (bool ok, const juce::String& text)
{
    // Merged into a map not yet loaded, its save would replace the user's file: wait for the load.
    if (! initialized)
    {
        earlyDownload = { ok, text };
        downloadedTable = DownloadedTable::readBeforeInitialization;
        return;
    }
    if (ok)
    {
        auto parsed = olvex::xml::parseDocument (text);
        readXmlElementAndAddContentToAssignmentMap (parsed.element.get());
    }
    // Set after a failed download as well, so later init signals do not start another.
    downloadedTable = DownloadedTable::merged;
    // Routing is applied again because the merge may have added applications; this time listeners
    // hear of the audible ones.
    applySavedAppAssignments (true);
}

//==============================================================================
void MixerAppAssignmentsManager::setAssignment (const juce::String& application, olvexMixerKnobTypes type)
{
    // Setting the type an application already has ends early, without notice or save. Otherwise
    // the method records, tells and saves, but makes no routing call of its own.
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto found = assignments.find (application); found != assignments.end() && found->second == type)
        return;
    assignments[application] = type;
    tellListeners (&Listener::appAssignmentChanged, application);
    saveMapToXMLFile();
}

// Answers from the map first. On a miss it asks the system where the application plays and
// remembers the answer in memory; the file gets it with the next save.
olvexMixerKnobTypes MixerAppAssignmentsManager::getAssignment (const juce::String& application)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto found = assignments.find (application); found != assignments.end())
        return found->second;
    auto* sessions = discovery();
    const auto text = sessions != nullptr ? sessions->getOlvexDeviceForAudioSession (getMixerTypeString(), application) : juce::String();
    // An empty answer is not remembered, so the next call asks again.
    if (text.isEmpty())
        return K::NotApplicable;
    const auto type = getKnobTypeFromAssignmentString (text);
    assignments[application] = type;
    return type;
}

// The entry stays as NotApplicable instead of being erased, so merging a default table cannot
// bring the old channel back. For an application without an entry nothing is stored, yet listeners
// are still told.
void MixerAppAssignmentsManager::clearAssignment (const juce::String& application)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto found = assignments.find (application); found != assignments.end())
        found->second = K::NotApplicable;
    tellListeners (&Listener::appUnassigned, application);
    saveMapToXMLFile();
}

// Raw pointers, not owned: a listener has to remove itself before it dies. One added twice is told
// twice.
void MixerAppAssignmentsManager::addListener (Listener* listener)
{
    listeners.push_back (listener);
}

void MixerAppAssignmentsManager::removeListener (Listener* listener)
{
    if (auto it = std::find (listeners.begin(), listeners.end(), listener); it != listeners.end())
        listeners.erase (it);
}

// Walks a snapshot and looks each pointer up in the live list before calling it. A listener added
// during the round is first told in the next one.
void MixerAppAssignmentsManager::tellListeners (void (Listener::*what) (const juce::String&), const juce::String& application)
{
    // A listener may leave while it is told (a row's list going with its page).
    for (auto* listener : std::vector<Listener*> (listeners))
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            (listener->*what) (application);
}

void MixerAppAssignmentsManager::notifyAppStartedProducingAudio (const juce::String& application)
{
    if (assignments.count (application) > 0)
        tellListeners (&Listener::appAssignmentChanged, application);
    tellListeners (&Listener::appStartedProducingAudio, application);
}

void MixerAppAssignmentsManager::notifyAppStoppedProducingAudio (const juce::String& application)
{
    tellListeners (&Listener::appStoppedProducingAudio, application);
}

std::vector<juce::String> MixerAppAssignmentsManager::getActiveAppsAssignedTo (olvexMixerKnobTypes type) const
{
    std::vector<juce::String> names;
    for (auto& [application, assigned] : assignments)
        if (assigned == type && activeApps.count (application) > 0)
            names.push_back (application);
    return names;
}

//==============================================================================
void MixerAppAssignmentsManager::run()
{
    // The thread does no checking itself: it asks the message thread to start the timer, then
    // sleeps until handleAsyncUpdate signals. One check therefore finishes before the next
    // interval begins.
    while (! threadShouldExit())
    {
        juce::MessageManager::callAsync ([self = selfReference] {
            if (auto* manager = self.get())
                manager->startTimer (checkIntervalMs);
        });
        wake.wait (-1);
    }
}

void MixerAppAssignmentsManager::timerCallback()
{
    // Makes the timer fire once per round; run has it started again after the check.
    stopTimer();
    triggerAsyncUpdate();
}

void MixerAppAssignmentsManager::handleAsyncUpdate()
{
    std::vector<juce::String> audible;
    if (auto* sessions = discovery())
        audible = sessions->getActiveSessions();

    auto& service = MacMixScreenAppDeviceAssignmentsSingleton::getInstance();
    for (auto& name : audible)
    {
        auto* sessions = discovery();
        const auto output = sessions != nullptr ? sessions->getDeviceForAudioSession (name) : juce::String();
        // activeApps still holds the previous round, so applications that were audible then are
        // passed over and a later change of their output is left alone.
        if (activeApps.count (name) > 0)
            continue;
        auto found = assignments.find (name);
        if (found == assignments.end())
            continue;
        const auto type = found->second;
        if (type != K::NotApplicable)
        {
            const auto channel = getKnobAssignmentString (type);
            if (output.contains (channel))
                continue;
            service.setApplicationAudioOutputToThisOLVEXDevice (name, channel, getMixerTypeString(), false);
            assignments[name] = type;
            tellListeners (&Listener::appAssignmentChanged, name);
        }
        else if (output.contains ("OLVEX") && sessions != nullptr)
        {
            // A cleared application playing on one of the devices takes the channel it is found
            // on, which setAssignment announces and saves. A text outside the table gives
            // NotApplicable again, which changes nothing.
            setAssignment (name, getKnobTypeFromAssignmentString (sessions->getOlvexDeviceForAudioSession (getMixerTypeString(), name)));
        }
    }

    // Replaced after the loop, which needs the old set. An application silent during one check is
    // dropped, so on its return its routing is looked at afresh.
    activeApps.clear();
    for (auto& name : audible)
        activeApps[name] = true;

    // Each path through this method has to reach the signal: run waits without a timeout, so
    // returning early would end the checking.
    wake.signal();
}
