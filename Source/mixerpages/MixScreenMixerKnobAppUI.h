#pragma once
// One knob strip of the Mix Screen page: a mixer input (by knob type) with its personal and
// audience faders, which drive the input's six crosspoints (personal, audience, chat and three
// recording tracks) in the page's software mixer. The strip links the faders, locks to the device,
// is renamed, deleted and dragged, mutes its outputs by two mute controls with their modes, routes
// input devices into its input, takes applications onto its channel and mirrors its state onto the
// device screen. The listening-device strip (knob type 2) drives the personal panel's devices A and
// B instead. Message thread, but for setVolume, setMute and getRoutedDeviceOverruns.
#include "AudioSourceVolumeHandler.h"
#include "MixScreenInputPeakMeter.h"
#include "KnobStripHeader.h"
#include "MixScreenMixerInfoList.h"
#include "MixerKnobAppUIBase.h"
#include "MonitorHalves.h"
#include "StripInputRouting.h"
#include "MuteModeButton.h"
#include "SharedMixerControl.h"
#include "common/ClockTimer.h"
#include "common/IAppDeviceAssignments.h"
#include "mixer/SourceNameList.h"
#include "systemaudio/SystemAudioControl.h"

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <vector>

class INextApplicationCommandTarget;
class IMixScreenMuteStateAndTypeListener;
class IMuteTypeListener;

class MixScreenMixerKnobAppUI : public MixerKnobAppUIBase,
                                public juce::Button::Listener,
                                public MixScreenMixerInfoList::Listener,
                                public olvex::ClockTimer,
                                public MuteModeButton::Listener,
                                public IRoutingTableStateChecker,
                                public juce::DragAndDropTarget,
                                public SourceNameList::Listener,
                                public juce::ApplicationCommandTarget
{
public:
    /** The page. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void MixerLocked (MixScreenMixerKnobAppUI*) {}
        virtual void MixerUnlocked (MixScreenMixerKnobAppUI*) {}
        virtual void deleteMixer (MixScreenMixerKnobAppUI*) {}
        virtual bool canLockMixer() { return true; }
        virtual void muteChanged (olvexMixerKnobTypes, bool, mixerRecordingDevice) {}
        /** False when the routing table keeps that input out of that output. */
        virtual bool canUnmuteSource (const olvexMixerKnobTypes&, const mixerRecordingDevice&) { return true; }
        virtual void handleColourBarChange (MixScreenMixerKnobAppUI*, const juce::Colour&) {}
        virtual void muteToggled() {}
        virtual void applicationAssignmentChange (olvexMixerKnobTypes, const juce::String&) {}
        virtual void muteAllOnSelectedStudioMicOccurred (bool&) {}
        virtual void masterAudienceVolumeChanged (float) {}
        virtual void masterAudienceMuteChanged (bool) {}
    };

    /** A strip's bounds, colour and group for the glow drawn around runs of adjacent strips. */
    struct GlowCard
    {
        juce::Rectangle<float> bounds;
        juce::Colour colour;
        int group = 0;
    };

    static constexpr int capturePollMs = 3000;
    static constexpr juce::uint32 lockColour = 0xff23bcba;
    static constexpr juce::uint32 linkGlowColour = 0xffffca14;

    MixScreenMixerKnobAppUI (std::shared_ptr<faderData> fader, CustomLookAndFeel* look, HardwareType type,
                             ITitleSourceColourPaneChangeListener* titlePane, IListeningDeviceUI* listeningDeviceUI,
                             olvexMixerKnobTypes knobType, const SharedMixerControl& mixerControl,
                             std::shared_ptr<SourceNameList> sourceNames, juce::DragAndDropContainer* dragContainer,
                             INextApplicationCommandTarget* nextCommandTarget, IAudioRouterFactory& routerFactory = IAudioRouterFactory::platform(),
                             std::shared_ptr<IAppDeviceAssignments> appAssignments = nullptr);
    ~MixScreenMixerKnobAppUI() override;

    // What the page sets.
    void setListener (Listener* l) noexcept { listener = l; }
    void setDeletable (bool d) noexcept { deletable = d; }
    bool isDeletable() const noexcept { return deletable; }
    void setPageHardwareType (HardwareType t) noexcept { pageHardwareType = t; }
    HardwareType getPageHardwareType() const noexcept { return pageHardwareType; }
    void setScreenMuteIndicator (IMixScreenMuteStateAndTypeListener* l) noexcept { screenMuteIndicator = l; }
    void setScreenMuteType (IMuteTypeListener* l) noexcept { screenMuteType = l; }
    void setTitleSourceColourPane (ITitleSourceColourPaneChangeListener* pane);
    /** Which fader the device's active mix moves: true for the personal fader, false for the audience's. */
    void setActiveMix (bool personal);

    olvexMixerKnobTypes getKnobType() const noexcept { return knobType; }
    bool isLocked() const noexcept { return locked; }
    /** The unlocked area clears it when a locked strip is dragged into it. */
    void clearLock();
    bool isLinked() const noexcept { return linked; }
    MixerSlider& getAudienceSlider() noexcept { return *audienceSlider; }
    MixScreenMixerInfoList& getSourceList() noexcept { return *sourceList; }
    MuteModeButton& getKnobMuteButton() noexcept { return *knobMuteButton; }
    MuteModeButton& getButtonMuteButton() noexcept { return *buttonMuteButton; }
    juce::TextButton* getMonitorMuteButton() noexcept { return monitorMuteButton.get(); }
    juce::DrawableButton& getLinkButton() noexcept { return *linkButton; }
    juce::DrawableButton& getLockButton() noexcept { return *lockButton; }
    juce::DrawableButton& getOptionsButton() noexcept { return *optionsButton; }
    juce::Rectangle<int> getGripArea() const noexcept { return gripArea; }
    const AudioSourceVolumeHandler& getMicMuteVolumes() const noexcept { return micMuteVolumes; }

    // Faders, encoder, screen (the base's operations).
    void sliderValueChanged (float value, MixerSlider* fader) override;
    void personalMuteStateChange (bool muted) override;
    void audienceMuteStateChange (bool muted) override;
    void sliderClicked (MixerSlider* fader) override;
    void setCurrentListeningDevice (const juce::String& name, const float& volume) override;
    void setCurrentListeningDeviceVolume (const float& volume) override;
    float getVolume() override { return 0.0f; }
    void setVolume (float volume) override;
    bool getMute() override { return false; }
    void setMute (bool muted) override;
    void mixerCentralTimingTick() override;
    void updateFaderUI() override;
    void applyDeltaToActiveMixer (const int& delta) override;
    void toggleMuteActiveSliderSource (MuteButtonType type) override;
    void updateScreenMute() override;
    void updateScreenVolume() override;
    void updateScreen() override;

    void buttonClicked (juce::Button*) override;
    void monitorDeviceSelectorClicked (bool isDeviceA) override;
    void listeningDeviceListChanged() override;
    void setCurrentAudienceMixVolume (const float&) override {}
    void colourBarColourChanged() override;

    // Sources.
    bool routeDeviceToThisMixerInput (const juce::String& device) override;
    void stopRoutingDeviceToThisMixerInput (const juce::String& device) override;
    void applicationDroppedHereFromOtherMixer (const juce::String& application, bool secondPCApp) override;
    void audioSourceDisplayNameChanged (const juce::String& internalName) override;
    /** The capture-device poll. */
    void timerCallback() override;

    // Mutes.
    void muteModeChanged (MuteModes mode, MuteButtonType type) override;
    void muteStateChanged (bool muted, MuteButtonType type) override;
    bool isThisItemBlockedInTheRoutingTable (const mixerRecordingDevice& output) override;
    void chatMuteStateChanged (bool muted);
    void vodTrackMuteStateChanged (bool muted);
    void vodTrack2MuteStateChanged (bool muted);
    void vodTrack3MuteStateChanged (bool muted);
    void setMicOrStudioMuteForMuteAll (const bool& muted, MuteButtonType type);
    void setMonitorMuteState (bool muted);
    void updateMonitorMuteButton();

    // Underrun recovery: reAtttemptRouting on the message thread, the count on a checker's thread.
    void reAtttemptRouting (const juce::String& device);
    int getRoutedDeviceOverruns (const juce::String& device);
    bool hasRouterFor (const juce::String& device) const;
    bool hasUnderrunCheckerFor (const juce::String& device) const;

    // The hand-over to another software mixer (the page's mixing device changes).
    /** Stops every route this strip makes; the routers stay until they are replaced. */
    void stopAllRoutes();
    /** Every route gets a new router for the page's mixing device, and the record's levels go to the
        new mixer (which starts from silence): mutes and blocked outputs stay silent. */
    void moveRoutesAndLevelsToNewMixer();
    /** Starts every route again on its router, into this strip's mixer input. */
    void restartRoutes();

    // Drops of applications, the right-click menu.
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    /** The "Assign App To Device" menu over the names it shows, and its result over the same names. */
    juce::PopupMenu buildAssignMenu (const std::vector<juce::String>& names);
    std::function<void (int)> assignMenuResultHandler (std::vector<juce::String> names);
    void assignMenuResult (int result, const std::vector<juce::String>& shownNames);

    /** The "Delete Knob" menu and its result while this strip exists. */
    juce::PopupMenu buildOptionsMenu();
    std::function<void (int)> optionsMenuResultHandler();

    // The listening-device strip.
    void refreshPersonalListeningDevicePanel();
    void refreshMonitorHalves();
    void applyMonitorAccentColour();
    juce::Colour getMonitorAccentColour() const;
    static juce::Colour accentColourFor (juce::Colour recordColour);

    std::vector<juce::String> getListOfItemNames() const;
    /** The glow card of this strip within a component whose origin is at `origin` on the strip's parent. */
    GlowCard makeGlowCard (juce::Rectangle<float> bounds) const;
    static void paintGroupedCardGlows (juce::Graphics& g, std::vector<GlowCard> cards);

    /** The knob-press mute command, 3 above the knob type's base; 2 for types without one. */
    int getOfferedCommandId() const noexcept;
    static int commandBaseFor (olvexMixerKnobTypes type) noexcept;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

    /** What an edit of the name label leaves: the rename rule. */
    void nameEdited (const juce::String& text);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The grip's present colour: lit while the pointer is over it. */
    juce::Colour getGripColour() const noexcept { return grip.getColour(); }

private:
    friend struct MixScreenMixerKnobAppUITestAccess;

    MonitorHalves halves();

    bool isListeningDeviceKnob() const noexcept { return knobType == olvexMixerKnobTypes::ListeningDevice; }
    bool isDeviceKnob() const noexcept;
    bool isLinkKnob() const noexcept;
    bool isTopDeviceSelected() const;
    void recordChanged();
    bool canUnmute (mixerRecordingDevice output);
    void applyLevel (mixerRecordingDevice output, float level, volumeSources tag);
    void muteOutput (mixerRecordingDevice output, volumeSources tag);
    /** The levels of a fader move or encoder step to the outputs they reach. */
    void applyPersonalMove (volumeSources tag);
    void applyAudienceMove (volumeSources tag);
    void screenAndPageRefresh();
    bool& flagOf (mixerRecordingDevice output);
    /** The chat and track toggles: output 3 to 6 with the request. */
    void setOutputMuteRequest (mixerRecordingDevice output, bool muted);
    void setFlagsOfMode (MuteModes mode);
    bool otherControlHoldsAll (MuteButtonType pressed);
    juce::String applicationDevice() const;
    std::vector<juce::String> filteredCaptureDevices();
    std::vector<juce::String> assignableApplicationNames();
    juce::Colour stripColourForState() const;

    std::unique_ptr<MixerSlider> audienceSlider;
    std::unique_ptr<juce::TextButton> monitorMuteButton;
    IMixScreenMuteStateAndTypeListener* screenMuteIndicator = nullptr;
    KnobStripGrip grip;
    juce::Rectangle<int> gripArea;
    juce::Rectangle<float> gripImageArea;
    std::unique_ptr<juce::DrawableButton> optionsButton;
    std::unique_ptr<juce::DrawableButton> lockButton;
    bool locked = false;
    std::unique_ptr<juce::DrawableButton> linkButton;
    bool linked = false;
    Listener* listener = nullptr;
    const olvexMixerKnobTypes knobType;
    const SharedMixerControl& mixerControl;
    juce::Viewport sourceViewport;
    std::unique_ptr<MixScreenMixerInfoList> sourceList;
    std::shared_ptr<SourceNameList> sourceNames;
    std::shared_ptr<MixScreenInputPeakMeter> inputMeter;
    std::shared_ptr<SystemAudioControl> systemAudio;
    std::shared_ptr<IAppDeviceAssignments> appAssignments;
    std::unique_ptr<StripInputRouting> routing;
    IMuteTypeListener* screenMuteType = nullptr;
    juce::DragAndDropContainer* dragContainer;
    std::unique_ptr<MuteModeButton> knobMuteButton;
    std::unique_ptr<MuteModeButton> buttonMuteButton;
    bool updatingFromModel = false;
    bool deletable = false;
    AudioSourceVolumeHandler micMuteVolumes;
    HardwareType pageHardwareType;
    INextApplicationCommandTarget* nextCommandTarget;

    JUCE_DECLARE_NON_COPYABLE (MixScreenMixerKnobAppUI)
};
