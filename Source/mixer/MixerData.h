#pragma once

#include "common/TreeHandlerBase.h"
#include "mixer/MixerRecords.h"

#include <array>

/** The mixer model of one device's mixer page: its faders with their levels, mutes and colours,
    the Mix Screen's LED colours, the personal listening devices, the audience-mix output and one
    routing row per mixer output. It is the child "mixerTree" of a profile.

    The pages read and write the fields directly; every record calls back into this model, which
    re-saves itself into the profile tree it was loaded from. Message thread only; no lock. */
class MixerData : public TreeHandlerBase,
                  public faderData::Listener,
                  public listeningDeviceData::Listener,
                  public broadcastMixOutputData::Listener,
                  public routingTableRowData::Listener
{
public:
    /** The page told after a load; it re-reads every fader, panel and routing state. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void UpdatedFromProfileTree (MixerData* model, bool reload) {}
    };

    /** The routing table, told when a fader changes. */
    class NameChangeListener
    {
    public:
        virtual ~NameChangeListener() = default;
        virtual void mixerNamesChanged() {}
    };

    /** Builds the defaults of the device family: four plain faders for the Mix; for every other
        kind six knobs behind the Listening Device fader, the audience output and six routing
        rows. */
    explicit MixerData (HardwareType type);
    ~MixerData() override;

    MixerData (const MixerData&) = delete;
    MixerData& operator= (const MixerData&) = delete;

    /** Writes the model under the profile's "mixerTree" child; a null profile writes nothing. */
    void SaveToTree (std::shared_ptr<juce::ValueTree> profile) override;

    /** The two-argument load with an unused flag. */
    void LoadFromTree (std::shared_ptr<juce::ValueTree> profile) override;

    /** Re-saves into the tree last loaded, or into the model's own "DefaultProfile" tree. */
    void SaveToTree();

    /** Attaches the profile (a new "DefaultProfile" tree when null) and reads the model from its
        "mixerTree" child, upgrading older forms; then tells the listener. The flag is unused. */
    void LoadFromTree (std::shared_ptr<juce::ValueTree> profile, bool reload);

    /** Appends a plain fader (the Mix controller's) named by its number. Does not save. */
    std::shared_ptr<faderData> addNewFader();

    /** Appends a fader for a mixer input with the input's default levels and the next palette
        colour. Does not save. */
    std::shared_ptr<faderData> addNewMixScreenFader (olvexMixerKnobTypes knob, const juce::String& name);

    /** Makes sure the Listening Device fader exists once: found and renamed from a superseded
        name, or added at the front the first time; once the user removed it, it stays away. */
    void ensureMasterListeningDeviceFader();

    /** Removes that fader (by identity); the others keep their places, so gaps are possible. */
    void removeFader (const std::shared_ptr<faderData>& fader);

    /** Puts the faders in the order of the knob types, each naming the first fader of its type
        not yet placed; faders not named follow in their previous order. Does not save. */
    void reorderFaders (const std::vector<olvexMixerKnobTypes>& order);

    void faderDataChanged() override;
    void listeningDeviceDataChanged() override;
    void monitorMixDataChanged() override;
    void routingTableDataChanged() override;

    static constexpr olvex::mixer::ArgbColour listeningDeviceFaderColour = 0xFF6CC16D;
    static constexpr olvex::mixer::ArgbColour initialLedColour = 0xFFEC373D;
    static constexpr int numLedColours = 7;
    static constexpr int numRoutingRows = 6;

    juce::String mixerSN;
    const HardwareType hardwareType; // a load never changes it
    int mixerCount = 0;              // number of faders; every operation keeps it equal
    bool pldFaderAutoAdded = false;  // the Listening Device fader was added or found once
    std::vector<std::shared_ptr<faderData>> faders; // in page order
    std::shared_ptr<listeningDeviceData> listeningDevice;
    std::vector<olvex::mixer::ArgbColour> ledColours; // faders 1-4, button 5, fader-page left, right
    Listener* listener = nullptr;
    NameChangeListener* nameChangeListener = nullptr;
    std::shared_ptr<juce::ValueTree> profileTree;
    std::shared_ptr<broadcastMixOutputData> broadcastOutput; // null for the Mix
    int activeFader = 0;             // 0 the personal mix is monitored, 1 the audience mix
    const std::array<olvex::mixer::ArgbColour, 4> defaultFaderColours { 0xFFFDFF00, 0xFF00F9FF, 0xFFB500FF, 0xFF00FF73 };
    std::array<std::shared_ptr<routingTableRowData>, numRoutingRows> routingRows; // outputs 1..6; null for the Mix
    bool updatingFromProfileTree = false; // set by the page while it applies a load: edits do not re-save

private:
    bool isMix() const noexcept { return hardwareType == HardwareType::Mix; }
    void syncFaderCount() noexcept { mixerCount = (int) faders.size(); }
    void renumberPlaces();
    std::shared_ptr<faderData> makeFader();

    void readFaders (const juce::ValueTree& mixerTree);
    void dropDuplicateKnobs();
    void readSections (juce::ValueTree& mixerTree);
};
