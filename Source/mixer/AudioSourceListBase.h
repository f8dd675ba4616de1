#pragma once
// The four lists of audio sources a Mix fader can carry: recording devices, playback devices,
// applications and the Listening Device. Each brings its items in line with the names the first
// system-audio facade reports and tells its listener of a change. Message thread only.
#include "mixer/MixerSourceInterfaces.h"
#include "mixer/MixerTypes.h"
#include "systemaudio/SystemAudioControl.h"

#include <memory>
#include <vector>

/** One source of a list, shared with the row that shows it. */
struct AudioSourceListItem
{
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void faderAssignmentChanged() {}
    };

    juce::String name;     // internal name, the key in SourceNameList
    int assignedFader = 0; // 0 on no fader, else the fader's index + 1
    AudioSourceType sourceType = AudioSourceType::Other;
    Listener* listener = nullptr; // the row, once made
};

class AudioSourceListBase
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void SourceListChanged (AudioSourceListBase* list) {}
    };

    using Facades = std::vector<std::shared_ptr<SystemAudioControl>>;

    AudioSourceListBase (Facades facades, AudioSourceType type, Listener* listener);
    virtual ~AudioSourceListBase() = default;

    /** Asks the first facade for the names and tells the listener when the items changed. */
    virtual void updateList() = 0;

    /** Brings the items in line with the names; items that stay keep their objects. True when
        anything changed. */
    bool updateSourceListItems (const std::vector<juce::String>& names);
    void getSourceItemNames (std::vector<juce::String>& out) const;
    void removeWindowsAudioControl (const std::shared_ptr<SystemAudioControl>& facade);
    void addAudioControl (std::shared_ptr<SystemAudioControl> facade) { controls.push_back (std::move (facade)); }

    const std::vector<std::shared_ptr<AudioSourceListItem>>& getItems() const noexcept { return items; }
    const Facades& getControls() const noexcept { return controls; }
    AudioSourceType getSourceType() const noexcept { return sourceType; }

protected:
    /** updateList of the three system lists: nothing without a facade; no service, no names. */
    template <typename Ask>
    void updateFromFirstFacade (Ask ask)
    {
        if (controls.empty())
            return;
        publish (ask (*controls.front()));
    }

    void publish (const std::vector<juce::String>& names);

private:
    std::vector<std::shared_ptr<AudioSourceListItem>> items;
    Facades controls;
    const AudioSourceType sourceType;
    Listener* listener;
};

class InputDeviceSourceList final : public AudioSourceListBase
{
public:
    InputDeviceSourceList (Facades facades, Listener* listener);
    void updateList() override;
};

class OutputDeviceSourceList final : public AudioSourceListBase
{
public:
    OutputDeviceSourceList (Facades facades, Listener* listener);
    void updateList() override;
};

class ApplicationSourceList final : public AudioSourceListBase
{
public:
    ApplicationSourceList (Facades facades, Listener* listener);
    void updateList() override;
};

/** Holds the single "Listening Device"; needs no facade. */
class OtherSourcesList final : public AudioSourceListBase
{
public:
    OtherSourcesList (Facades facades, Listener* listener);
    void updateList() override;
    static constexpr const char* listeningDeviceName = "Listening Device";
};
