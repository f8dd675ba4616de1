#pragma once

#include <JuceHeader.h>
#include "mixer/MixerTreeFields.h"
#include "usb/UsbDeviceIdentity.h"

#include <memory>
#include <vector>

/** The records of a mixer model. The pages and their widgets share them by pointer, change
    their fields directly and then call the record's listener, which is the owning MixerData:
    it saves itself into its profile tree. Message thread only. */

namespace olvex::mixer
{
/** The kinds whose faders are knobs of mixer inputs (every kind but the Mix and none): they
    store routed devices and the active fader. */
bool isKnobMixer (HardwareType type) noexcept;
} // namespace olvex::mixer

/** One source of a Mix fader. */
struct sourceData
{
    AudioSourceType sourceType = AudioSourceType::InputDevice;
    juce::String sourceName;
    int sourcePlaceInOrder = 0; // position within the fader's list

    using Field = olvex::mixer::TreeField<sourceData>;
    static std::span<const Field> fields();
};

/** One fader or knob, shared with the page's knob widget. */
struct faderData
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void faderDataChanged() {}
    };

    juce::String mixerName;
    bool mixerLockStatus = false;
    bool mixerFadersLinked = true;
    float mixerVolumeRatio = 1.0f;   // personal level / audience level while linked; 0.01..100
    float mixerHPLevel = 0.5f;       // personal (headphone) mix, 0..1
    float mixerBroadcastLevel = 0.5f; // audience mix, 0..1
    bool mixerHPMute = false;
    bool mixerBroadcastMute = false;
    bool mixerChatMute = false;
    bool mixerVodTrackMute = false;
    bool mixerVodTrack2Mute = false;
    bool mixerVodTrack3Mute = false;
    int mixerPlaceInOrder = 0;       // 0-based position on the page
    olvex::mixer::ArgbColour faderColourBarColour = 0;
    olvexMixerKnobTypes tolvanKnobType = olvexMixerKnobTypes::NotApplicable;
    juce::StringArray routedDevices;  // devices routed to this knob (every kind but the Mix)
    MuteModes knobMuteMode = MuteModes::MuteToAll;
    MuteModes muteMode = MuteModes::MuteToAudience;
    bool knobMuteState = false;
    bool buttonMuteState = false;
    bool firstTimeFaderLoad = true;  // made in this run; stored
    int mixerSourceCount = 0;        // entries in sources
    std::vector<std::shared_ptr<sourceData>> sources; // the Mix controller's sources

    Listener* listener = nullptr;

    using Field = olvex::mixer::TreeField<faderData>;
    static std::span<const Field> fields();

    /** Writes the fader into its child: the table, then the sources (Mix) or the routed devices
        (every other device kind). Children and properties beyond the current counts stay. */
    void saveToTree (juce::ValueTree& child, HardwareType type);

    /** Reads the fader from its child (an invalid child reads as all keys absent), bringing
        older forms up to date: percent levels, out-of-range levels and ratios. At most
        recordLimit sources or routed devices are made; returns how many the child asked for. */
    int loadFromTree (const juce::ValueTree& child, HardwareType type, int recordLimit = olvex::mixer::maxStoredRecords);
};

/** The personal listening devices of a model. */
struct listeningDeviceData
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void listeningDeviceDataChanged() {}
    };

    juce::String topListeningDevice;
    juce::String bottomListeningDevice;
    bool topListeningDeviceSelected = true; // false: the bottom device is in use
    bool lastTopListeningDeviceSelected = true; // not stored; the panel's last applied selection
    bool topListeningDeviceAvailable = false;    // not stored; among the output devices at the panel's last check
    bool bottomListeningDeviceAvailable = false; // not stored
    float topListeningDevicevol = 0.0f;
    float bottomListeningDeviceVol = 0.0f;
    bool autoSetPldDevice = true;

    Listener* listener = nullptr;

    using Field = olvex::mixer::TreeField<listeningDeviceData>;
    static std::span<const Field> fields();

    void saveToTree (juce::ValueTree& mixerTree) const;
    void loadFromTree (juce::ValueTree& mixerTree);
};

/** The audience-mix monitor output (every kind but the Mix). */
struct broadcastMixOutputData
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void monitorMixDataChanged() {}
    };

    float broadcastOutputDeviceVolume = 0.5f;
    float broadcastMixVolume = 1.0f;
    juce::String broadcastOutputDeviceName = "Audience Mix";

    Listener* listener = nullptr;

    using Field = olvex::mixer::TreeField<broadcastMixOutputData>;
    static std::span<const Field> fields();

    void saveToTree (juce::ValueTree& mixerTree) const;
    void loadFromTree (juce::ValueTree& mixerTree);
};

/** One mixer output of the routing table: which inputs are heard in it (every kind but the
    Mix). */
struct routingTableRowData
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void routingTableDataChanged() {}
    };

    /** A row with its initial routes. */
    explicit routingTableRowData (mixerRecordingDevice output, Listener* owner = nullptr);

    mixerRecordingDevice row;
    Listener* listener = nullptr;
    bool routeOlvexMic1 = true;
    bool routeMic = true;
    bool routeMusic = true;
    bool routeChat = true;
    bool routeGame = true;
    bool routeBrowser = true;
    bool routeSystem = true;
    bool routeAux1 = true;
    bool routeAux2 = true;
    bool studioLinkChannel1 = true;
    bool studioLinkChannel2 = true;
    bool studioLinkChannel3 = true;
    bool studioLinkChannel4 = true;
    juce::String chatMicRoutedTo; // output device that gets a copy of the chat-mic output; empty: none

    /** The thirteen route flags in stored order, then "chatMicRoutedTo". */
    using Field = olvex::mixer::TreeField<routingTableRowData>;
    static std::span<const Field> fields();

    /** Whether the input of that flag is heard in that output before the user changes it; also
        what a load reads when the flag is absent. */
    static bool initialRoute (mixerRecordingDevice output, bool routingTableRowData::* flag);

    /** "routingTableTree" followed by the output's name; "treeProblem" for a value that is not
        an output 1..6. */
    static juce::String getTreeName (mixerRecordingDevice output);

    /** Write and read the row's own child of "mixerTree", creating it when missing. */
    void saveToTree (juce::ValueTree& mixerTree) const;
    void loadFromTree (juce::ValueTree& mixerTree);
};
