#pragma once
// The on-screen strip of one Mix fader. The Mix routes no audio of its own: its fader drives the
// system volume and mute of every source dropped on it (applications, recording and playback
// devices, the listening device), and an application's own volume change flows back into the
// fader. A source is on at most one Mix fader. Message thread, but for setVolume and setMute.
#include "AudioSourceVolumeHandler.h"
#include "MixerKnobAppUIBase.h"
#include "MixerSourceList.h"
#include "mixer/MixerSourceInterfaces.h"
#include "systemaudio/MixOutputDeviceAssignmentCoordinator.h"
#include "systemaudio/SystemAudioControl.h"

#include <map>

class MixMixerKnobAppUI : public MixerKnobAppUIBase, public MixerSourceList::Listener, public juce::DragAndDropTarget
{
public:
    /** The mixer page. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A source that is not present in the system came onto this strip from another fader. */
        virtual void disconnectedSourceChangedToMixer (MixMixerKnobAppUI* strip, const juce::String& sourceName)
        {
            juce::ignoreUnused (strip, sourceName);
        }
    };

    static constexpr const char* listeningDeviceSource = "Listening Device";
    static constexpr int maxNameLength = 64;
    static const juce::String allowedNameCharacters;

    /** facade: the strip's own system-audio facade; a new one when null. */
    MixMixerKnobAppUI (std::shared_ptr<faderData> fader, CustomLookAndFeel* look, ITitleSourceColourPaneChangeListener* titlePane,
                       IListeningDeviceUI* listeningDeviceUI, juce::DragAndDropContainer* dragContainer,
                       IAudioSourceAssignmentNotification* sourceAssignmentObserver, std::shared_ptr<SourceNameList> sourceNameList,
                       IAudioSourceDisplayNameChangeListener* displayNameListener,
                       std::shared_ptr<MixOutputDeviceAssignmentCoordinator> outputDeviceCoordinator,
                       std::shared_ptr<SystemAudioControl> facade = nullptr);
    ~MixMixerKnobAppUI() override;

    void setListener (Listener* l) noexcept { listener = l; }
    const std::shared_ptr<SystemAudioControl>& getSystemAudioControl() const noexcept { return systemAudioControl; }
    MixerSourceList& getSourceList() noexcept { return *sourceList; }

    /** Red while the fader's mute button holds it muted, else the colour bar's colour. */
    juce::Colour assignmentColour();

    void sliderValueChanged (float value, MixerSlider* fader) override;
    void personalMuteStateChange (bool muted) override;
    void setCurrentListeningDevice (const juce::String& device, const float& volume) override;
    void setCurrentListeningDeviceVolume (const float& volume) override;
    /** From an application's system control, possibly on another thread. */
    void setVolume (float volume) override;
    void setMute (bool muted) override;
    void updateFaderUI() override;
    void applyDeltaToActiveMixer (const int& delta) override;
    void toggleMuteActiveSliderSource (MuteButtonType type) override;
    void colourBarColourChanged() override;

    void removeThisSource (const juce::String& name, bool notify) override;
    void audioSourceDisplayNameChanged (const juce::String& name) override;
    void sourceListOrderChanged() override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    void addSourceToSourceList (const juce::String& name, AudioSourceType kind, bool connected);
    void addMeterToMixers (const juce::String& name, AudioSourceType kind);
    void addVolumeControl (const juce::String& name, AudioSourceType kind);
    void editKnobName();
    /** Another fader (index from 0, -1 for none) announced that it holds the source. */
    void sourceAssignmentUpdate (const juce::String& name, int faderIndex);
    /** The names of the sources the system has now. */
    void updateSourceConnectivity (const std::vector<juce::String>& presentNames);
    /** The system's meters were rebuilt. */
    void refreshAssignedSourceMeters();

    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;

private:
    friend struct MixMixerKnobAppUITestAccess;

    bool holdsListeningDevice() const;
    int place() const { return getFader()->mixerPlaceInOrder; }
    void announce (const juce::String& name);
    void notifyRecord();
    /** Drops what the strip holds for a name: its meter, volume entry and system controls. */
    void releaseSource (const juce::String& name);
    void removeMeter (const juce::String& name);
    void nameEdited();

    juce::Viewport sourceListViewport;
    std::unique_ptr<MixerSourceList> sourceList;
    std::shared_ptr<SystemAudioControl> systemAudioControl;
    Listener* listener = nullptr;
    juce::DragAndDropContainer* dragContainer;
    IAudioSourceAssignmentNotification* sourceAssignmentObserver;
    AudioSourceVolumeHandler volumeHandler;
    ITitleSourceColourPaneChangeListener* titlePane;
    std::shared_ptr<SourceNameList> sourceNameList;
    IAudioSourceDisplayNameChangeListener* displayNameListener;
    std::shared_ptr<MixOutputDeviceAssignmentCoordinator> outputDeviceCoordinator;
    /** The key each source's meter is registered under with the fader's poll thread. */
    std::map<juce::String, juce::String> meterKeys;

    JUCE_DECLARE_NON_COPYABLE (MixMixerKnobAppUI)
};
