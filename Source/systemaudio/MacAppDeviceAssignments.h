#pragma once
// Per-application routing in the plug-in: two process-wide tables (the Mix's and the Mix Screen
// family's) from application display name to the knob it plays on per device, sent to the plug-in
// as 'ovnr' whenever one changes. Each table also tells the plug-in the conferencing daemon's
// process id as an alias of the conferencing program ('oali').
//
// The plug-in binds routes to the processes it knows when they arrive, so a routed application's
// process that starts later (a new one, or one coming back after the audio server restarted) would
// play unrouted. The plug-in's activity shows such a process on the System knob: the tables then
// send their routes again, and while routes could need it they look at the activity every second.
#include "IAppDeviceAssignments.h"
#include "ProcessWatcher.h"

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

/** Bundle identifiers and the display names users know, both ways. Message thread. */
class MacAppBundleIDNameMap
{
public:
    static MacAppBundleIDNameMap& getInstance();

    std::optional<std::string> displayNameFor (const std::string& bundleID) const;
    std::optional<std::string> bundleIDFor (const std::string& displayName) const;
    void add (const std::string& bundleID, const std::string& displayName);

private:
    friend struct MacAppAssignmentsTestAccess;
    std::map<std::string, std::string> namesByBundleID;
    std::map<std::string, std::string> bundleIDsByName;
};

class MacAppDeviceAssignmentSingletonBase : public ProcessWatcher
{
public:
    struct Assignment
    {
        std::string deviceName;
        int channel = 0;
    };

    ~MacAppDeviceAssignmentSingletonBase() override;

    /** Sets the channel of the application's entry on this device, or adds one. */
    void insertOrReplaceAssignment (const std::string& application, const Assignment& assignment);
    /** Writes 'ovnr': every mode that has entries with a known bundle identifier. */
    void sendAssignmentsToASP();
    /** Writes 'oali' {conferencing program: pid} to the hub's control device. */
    void PIDChanged (int pid) override;

    /** The channel of the application's first entry on the device. Any thread: the meters' poll
        thread reads the Mix table while the message thread inserts. */
    std::optional<int> channelOn (const std::string& application, const std::string& deviceName) const;
    std::vector<std::pair<std::string, Assignment>> entries() const;

    /** After the hub found the plug-in's control device again: every live table sends its routes
        and the last process id anew, since a restarted plug-in forgot them. */
    static void resendAllAfterControlDeviceReturned();

    /** The plug-in's fresh activity (bundle identifier -> knob played on): a table that routes an
        application reported on the System knob elsewhere in the current mode sends its routes again,
        since that process became a client after they were sent. */
    static void resendWhereRoutesAreNotInEffect (const std::map<std::string, int>& reported);

    /** How often the activity is looked at while the current mode routes an application away from
        System (message thread, the application's clock). */
    static constexpr int kRouteCheckIntervalMs = 1000;

    static constexpr const char* kAliasedBundleID = "com.apple.FaceTime";

protected:
    MacAppDeviceAssignmentSingletonBase();

private:
    friend struct MacAppAssignmentsTestAccess;

    /** bundle identifier -> channel for each mode, in the order of the modes in 'ovnr'. */
    using ModeRoutes = std::array<std::map<std::string, int>, 5>;
    ModeRoutes routesByMode (bool logUnknownDevices) const;
    /** The current mode's routes that move an application off the System knob. */
    std::map<std::string, int> routesAwayFromSystemInCurrentMode() const;
    /** Looks at the activity one interval after each send and then every interval. */
    static void armRouteCheck();

    mutable std::mutex lock; // guards the table against the meters' readers
    std::unordered_multimap<std::string, Assignment> table;
    int lastPid = 0;
    bool pidSent = false;
};

/** The Mix's table; the facade stores entries with device "OLVEX Mix". */
class MacMixAppDeviceAssignmentsSingleton final : public MacAppDeviceAssignmentSingletonBase
{
public:
    static MacMixAppDeviceAssignmentsSingleton& getInstance();
};

/** The Mix Screen family's table, which the mixer pages of the Mix Screen, Mic, Studio and headset
    serve through MacAppDeviceAssignments. */
class MacMixScreenAppDeviceAssignmentsSingleton final : public MacAppDeviceAssignmentSingletonBase, public IAppDeviceAssignments
{
public:
    static MacMixScreenAppDeviceAssignmentsSingleton& getInstance();

    /** The flag is not used. False, nothing stored, for a channel name the mixer does not know. */
    bool setApplicationAudioOutputToThisOLVEXDevice (const juce::String& application, const juce::String& channel,
                                                     const juce::String& device, bool) override;
    void olvexAppSetToDefaultDevices (bool) override {}
    /** The channel from a plug-in output device's name ("Chat (OLVEX)": Chat), on every device the
        application is assigned on; System when the name gives no channel. */
    void setApplicationAudioOutputToThisDevice (const juce::String& application, const juce::String& osDeviceName, bool) override;
    std::vector<juce::String> getApplicationDisplayNames() override;

    /** The channel of a channel name; none outside the mixer's table. */
    static std::optional<int> channelForName (const juce::String& channelName);
    /** The device name a page's device name is stored under. */
    static std::string storedDeviceName (const juce::String& device);
};

/** What the pages hold: forwards to the Mix Screen table. */
class MacAppDeviceAssignments final : public IAppDeviceAssignments
{
public:
    bool setApplicationAudioOutputToThisOLVEXDevice (const juce::String& application, const juce::String& channel,
                                                     const juce::String& device, bool flag) override;
    void olvexAppSetToDefaultDevices (bool flag) override;
    void setApplicationAudioOutputToThisDevice (const juce::String& application, const juce::String& device, bool flag) override;
    std::vector<juce::String> getApplicationDisplayNames() override;
};
