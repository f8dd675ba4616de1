#pragma once
// Which mixer channel each application belongs to, for one mixing device kind: kept in
// "Apps.Assignments" (shared by every kind; the last save wins), merged with a built-in and a
// downloaded default table, pushed to the plug-in's per-application routes, and checked once a
// second so that an application starting to play elsewhere is moved back onto its channel.
#include "MixerTypes.h"
#include "SourceNameList.h"
#include "common/ClockTimer.h"
#include "common/HardwareType.h"
#include "common/SerialWorker.h"
#include "diagnostics/SoftwareManager.h"
#include "systemaudio/SystemAudioControl.h"

#include <JuceHeader.h>

#include <map>
#include <memory>
#include <vector>

/** The user's application-data folder (on this platform the folder the README's Folders table maps
    "Application Support" to). */
juce::File staticGetOlvexCommonApplicationDataDirectory();

class MixerAppAssignmentsManager : public juce::Thread,
                                   public olvex::ClockTimer,
                                   public juce::AsyncUpdater,
                                   public SoftwareManager::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void appAssignmentChanged (const juce::String& application) {}
        virtual void appStoppedProducingAudio (const juce::String& application) {}
        virtual void appStartedProducingAudio (const juce::String& application) {}
        virtual void appUnassigned (const juce::String& application) {}
    };

    /** Reads no file and starts no thread; the facade argument is not kept (the manager makes its
        own). The update service is required. */
    MixerAppAssignmentsManager (HardwareType type, std::shared_ptr<SourceNameList> sourceNames, std::shared_ptr<SystemAudioControl> facade,
                                std::shared_ptr<SoftwareManager> updateService);
    /** Unregisters from the update service, wakes the checking thread and joins it. */
    ~MixerAppAssignmentsManager() override;

    /** Stops the checks: the timer, then the thread, which is woken and waited for at most
        timeoutMs; it is never killed (woken, it ends at once; the destructor joins it). True when
        it ended in time. The next initializeManager starts the checks again. Message thread. */
    bool stopChecking (int timeoutMs = stopJoinLimitMs);

    /** Starts from an empty map: the file (or the current routing), the built-in table, the
        downloaded one once; applies, fills the active set and starts the checks. */
    void initializeManager();
    /** The mixing device whose routing the assignments follow (the hand-over to another mixer). */
    void setHardwareType (HardwareType type) noexcept { hardwareType = type; }
    HardwareType getHardwareType() const noexcept { return hardwareType; }

    void setAssignment (const juce::String& application, olvexMixerKnobTypes type);
    olvexMixerKnobTypes getAssignment (const juce::String& application);
    void clearAssignment (const juce::String& application);
    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    void notifyAppStartedProducingAudio (const juce::String& application);
    void notifyAppStoppedProducingAudio (const juce::String& application);
    std::vector<juce::String> getActiveAppsAssignedTo (olvexMixerKnobTypes type) const;

    static juce::String getKnobAssignmentString (olvexMixerKnobTypes type);
    static olvexMixerKnobTypes getKnobTypeFromAssignmentString (const juce::String& text);
    juce::String getMixerTypeString() const;
    static juce::String getMixerTypeString (HardwareType type);

    /** "OLVEX/Apps.Assignments" in the application-data folder. */
    static juce::File getAssignmentsFile();
    /** The built-in default table, as the program holds it. */
    static const char* const builtInDefaultTable;
    static constexpr const char* downloadedTableKey = "Settings/DefaultAppAssignments.xml";
    static constexpr int checkIntervalMs = 1000;
    static constexpr int stopJoinLimitMs = 1000;

    void run() override;
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void SWManagerAWSInitComplete() override;

private:
    friend struct MixerAppAssignmentsManagerTestAccess;
    enum class DownloadedTable
    {
        notRead,
        reading,
        readBeforeInitialization,
        merged
    };

    void saveMapToXMLFile();
    void readXmlElementAndAddContentToAssignmentMap (const juce::XmlElement* root);
    void buildMapFromCurrentAssignments();
    void applySavedAppAssignments (bool notify);
    void updateDefaultAssignmentsFromAWS();
    void downloadedTableRead (bool ok, const juce::String& text);
    bool addEntry (const juce::String& application, olvexMixerKnobTypes type);
    void tellListeners (void (Listener::*what) (const juce::String&), const juce::String& application);
    IAudioSessionDiscovery* discovery() const { return systemAudio != nullptr ? systemAudio->audioSessionDiscovery.get() : nullptr; }

    std::vector<Listener*> listeners;
    std::map<juce::String, olvexMixerKnobTypes> assignments;
    std::map<juce::String, bool> activeApps;
    HardwareType hardwareType;
    std::shared_ptr<SystemAudioControl> systemAudio;
    std::shared_ptr<SourceNameList> sourceNames;
    std::shared_ptr<SoftwareManager> updateService;
    DownloadedTable downloadedTable = DownloadedTable::notRead;
    bool initialized = false;
    std::pair<bool, juce::String> earlyDownload;
    juce::WaitableEvent wake;
    juce::WeakReference<MixerAppAssignmentsManager> selfReference; // made here, copied by the thread
    // Reads the downloaded table off the message thread; destroyed first, before what it reports to.
    std::unique_ptr<olvex::SerialWorker> reader;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MixerAppAssignmentsManager)
    JUCE_DECLARE_NON_COPYABLE (MixerAppAssignmentsManager)
};
