#pragma once
// One knob strip of a Mic, Studio or Headset mixer page: a mixer input (by knob type) with its
// personal and audience faders, which drive the input's six crosspoints (personal, audience, chat
// and three recording tracks) of the page's software mixer. The strip links the faders, is renamed,
// deleted and dragged by its grip, and offers its mute as a hotkey command. The listening-device
// strip (knob type 2) drives the personal panel's devices A and B instead and has a plain "Mute".
// A press of its mute button mutes the mixes its mute mode names; in "Mute to All" the mute also
// reaches the system input of the maker's microphone (on a Studio page, and the Studio's input).
// The input strips route the input devices ticked in their list into their mixer input and poll the
// capture devices; the other strips take applications dropped on them onto their channel. The three
// page classes differ by their page kind (PageKind) and their listener. Message thread, but for
// getRoutedDeviceOverruns.
#include "AudioSourceVolumeHandler.h"
#include "KnobStripHeader.h"
#include "MixScreenInputPeakMeter.h"
#include "MixScreenMixerInfoList.h"
#include "MixerKnobAppUIBase.h"
#include "MonitorHalves.h"
#include "MuteModeButton.h"
#include "SharedMixerControl.h"
#include "StripInputRouting.h"
#include "common/ClockTimer.h"
#include "common/IAppDeviceAssignments.h"
#include "mixer/SourceNameList.h"
#include "systemaudio/SystemAudioControl.h"

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <vector>

class INextApplicationCommandTarget;
class SystemAudioControl;

class DeviceMixerKnobUI : public MixerKnobAppUIBase,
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
        virtual void deleteMixer (DeviceMixerKnobUI*) {}
        virtual void muteChanged (olvexMixerKnobTypes, bool, mixerRecordingDevice) {}
        /** False when the routing table keeps that input out of that mix. */
        virtual bool canUnmuteSource (const olvexMixerKnobTypes&, const mixerRecordingDevice&) { return true; }
        virtual void applicationAssignmentChange (olvexMixerKnobTypes, const juce::String&) {}
        virtual void colourbarChange (const olvexMixerKnobTypes&) {}
    };

    /** The device kind of the page, which picks the class's routers, own devices and assignments. */
    enum class PageKind
    {
        mic,
        studio,
        headset
    };

    static constexpr juce::uint32 monitorMutedTextColour = 0xffdb363d;
    /** Unmuted, the text reads as the strips' captions: the grip's dark grey on the button's
        near-black looked like a disabled button. */
    static constexpr juce::uint32 monitorUnmutedTextColour = 0xffa5a2a9;
    static constexpr int capturePollMs = 3000;

    DeviceMixerKnobUI (std::shared_ptr<faderData> fader, CustomLookAndFeel* look, IListeningDeviceUI* listeningDeviceUI,
                       olvexMixerKnobTypes knobType, const SharedMixerControl& mixerControl, std::shared_ptr<SourceNameList> sourceNames,
                       juce::DragAndDropContainer* dragContainer, INextApplicationCommandTarget* nextCommandTarget, PageKind pageKind,
                       std::shared_ptr<IAppDeviceAssignments> appAssignments = nullptr,
                       IAudioRouterFactory& routerFactory = IAudioRouterFactory::platform());
    ~DeviceMixerKnobUI() override;

    // What the page sets and reads.
    void setListener (Listener* l) noexcept { listener = l; }
    Listener* getListener() const noexcept { return listener; }
    void setDeleteEnabled (bool d) noexcept { deleteEnabled = d; }
    bool isDeleteEnabled() const noexcept { return deleteEnabled; }
    void setLocked (bool l) noexcept { locked = l; }
    bool isLocked() const noexcept { return locked; }
    void setStripReloading (bool r) noexcept { stripReloading = r; }
    bool isStripReloading() const noexcept { return stripReloading; }
    /** A rebuild writes the link state into the strip's flag and button together. */
    void setLinked (bool l);
    bool isLinked() const noexcept { return linked; }
    olvexMixerKnobTypes getKnobType() const noexcept { return knobType; }
    MixerSlider& getPersonalSlider() noexcept { return getMainSlider(); }
    MixerSlider& getAudienceSlider() noexcept { return *audienceSlider; }
    MixScreenMixerInfoList& getSourceList() noexcept { return *sourceList; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    MuteModeButton& getMuteModeButton() noexcept { return *muteModeButton; }
    juce::TextButton* getMonitorMuteButton() noexcept { return monitorMuteButton.get(); }
    juce::DrawableButton& getLinkButton() noexcept { return *linkButton; }
    juce::DrawableButton& getOptionsButton() noexcept { return *optionsButton; }
    juce::Rectangle<int> getDragArea() const noexcept { return dragArea; }
    juce::Rectangle<float> getGripArea() const noexcept { return gripArea; }
    /** The grip's present colour: lit while the pointer is over the drag area. */
    juce::Colour getGripColour() const noexcept { return dragGrip.getColour(); }

    // Faders, buttons, colour, tick.
    void sliderValueChanged (float value, MixerSlider* slider) override;
    void sliderClicked (MixerSlider*) override {}
    void mixerCentralTimingTick() override;
    void buttonClicked (juce::Button*) override;
    void colourBarColourChanged() override;
    void updateFaderUI() override {}
    void applyDeltaToActiveMixer (const int&) override {}
    void setCurrentAudienceMixVolume (const float&) override {}

    /** The "Delete Knob" menu and its result while this strip exists. */
    juce::PopupMenu buildOptionsMenu();
    std::function<void (int)> optionsMenuResultHandler();

    /** What an edit of the name label leaves: the rename rule. */
    void nameEdited (const juce::String& text);

    // Sources.
    void audioSourceDisplayNameChanged (const juce::String& internalName) override;
    PageKind getPageKind() const noexcept { return pageKind; }
    /** The strip's own facade; its device discovery lists the capture devices the poll offers. */
    SystemAudioControl& getSystemAudio() noexcept { return *systemAudio; }

    // Input devices routed into the strip's mixer input.
    bool routeDeviceToThisMixerInput (const juce::String& device) override;
    void stopRoutingDeviceToThisMixerInput (const juce::String& device) override;
    /** Message thread; the strip's underrun checkers call the count on their own threads. */
    void reAtttemptRouting (const juce::String& device);
    int getRoutedDeviceOverruns (const juce::String& device);
    /** Ends the routes of the record's devices and keeps the record: the page's audio stops. */
    void stopInputRoutes();
    bool hasRouterFor (const juce::String& device) const { return routing->hasRouterFor (device); }
    bool hasUnderrunCheckerFor (const juce::String& device) const { return routing->hasUnderrunCheckerFor (device); }
    /** The capture-device poll of the input strips, every capturePollMs. */
    void timerCallback() override;
    /** The capture devices an input strip of that page kind and knob type lists, in their order. */
    static std::vector<juce::String> listableInputDevices (const std::vector<juce::String>& captureDevices, PageKind kind,
                                                           olvexMixerKnobTypes knobType);

    // Applications dropped on the strip or moved to it from another strip's list.
    void applicationDroppedHereFromOtherMixer (const juce::String& application, bool secondPCApp) override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    /** Whether a right click offers "Assign App To Device": not on the microphone and hardware inputs. */
    bool offersAssignMenu() const noexcept;
    /** The "Assign App To Device" menu over the names it shows, and its result over the same names. */
    juce::PopupMenu buildAssignMenu (const std::vector<juce::String>& names);
    std::function<void (int)> assignMenuResultHandler (std::vector<juce::String> names);

    // Mutes: the six mixes by mute mode, the main mute button and the mute-all of the system input.
    void personalMuteStateChange (bool muted) override;
    void audienceMuteStateChange (bool muted) override;
    void chatMuteStateChanged (bool muted);
    void vodMuteStateChanged (bool muted);
    void vodTrack2MuteStateChanged (bool muted);
    void vodTrack3MuteStateChanged (bool muted);
    void muteModeChanged (MuteModes mode, MuteButtonType) override;
    void muteStateChanged (bool muted, MuteButtonType) override;
    /** Flips the strip's mute and mutes or unmutes the mixes of the mute mode; the kind of press does not matter. */
    void toggleMuteActiveSliderSource (MuteButtonType) override { toggleMuteActiveSliderSource(); }
    void toggleMuteActiveSliderSource();
    /** The strip's mute and the mute button's look from the record's mute flags and mode. */
    void determineMainMuteButtonState();
    bool isMuted() const noexcept { return muted; }
    bool isThisItemBlockedInTheRoutingTable (const mixerRecordingDevice& output) override;
    /** The system input devices the mute-all holds, with the mute it gave them. */
    const AudioSourceVolumeHandler& getMuteAllVolumeControls() const noexcept { return muteAllVolumeControls; }
    /** The listening-device strip's "Mute": toggles the personal listening device's mute. */
    void monitorMuteClicked();

    // The listening-device strip: devices A and B of the personal panel on its two faders.
    void setCurrentListeningDevice (const juce::String&, const float&) override;
    void setCurrentListeningDeviceVolume (const float& volume) override;
    void listeningDeviceListChanged() override;
    void monitorDeviceSelectorClicked (bool deviceA) override;
    /** The two devices in the source list, the selected one ticked. */
    void refreshPersonalListeningDevicePanel();
    /** Selection, assignment, levels and mute of both halves from the panel. */
    void refreshMonitorHalves();
    void applyMonitorAccentColour();
    juce::Colour getMonitorAccentColour() const;
    /** The accent of a colour-bar colour: brightness at least 0.55, then saturation at least 0.15;
        hue and alpha kept. */
    static juce::Colour accentColourFor (juce::Colour colourBar);

    /** The knob type's command: the Mix Screen button-mute id, 3 for types without one. */
    int getCommandId() const noexcept;
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The application onto this strip's channel in the assignment table, as the page kind records
        it (also the host's, when the mixing device returns). */
    void assignApplication (const juce::String& application, const juce::String& channel);

protected:
    /** The mute-all of the Mic and Headset pages: the maker's microphone. */
    void setOlvexMicMuteForMuteAll (const bool& muted);
    /** The mute-all of the Studio page: the maker's microphone and the Studio's own input. */
    void setMicOrStudioMuteForMuteAll (const bool& muted);

private:
    bool isListeningDeviceKnob() const noexcept { return knobType == olvexMixerKnobTypes::ListeningDevice; }
    void recordChanged();
    bool allowed (mixerRecordingDevice output);
    void send (mixerRecordingDevice output, float level);
    bool muteOf (mixerRecordingDevice output) const;
    void updateMonitorMuteText();
    HardwareType routerHardwareType() const;
    /** The page kind's own microphone, ticked and routed on a new microphone fader's first poll. */
    void selectOwnMicrophone();
    // Mutes.
    bool& flagOf (mixerRecordingDevice output);
    /** One mix's mute request, refused for an unmute the routing table forbids. */
    void changeMixMute (mixerRecordingDevice output, bool muted);
    void showMuted (bool m);
    /** Registers the device's system input control with the mute-all, once. */
    void holdForMuteAll (const juce::String& device);
    /** Unmutes the device's control and forgets it. */
    void releaseFromMuteAll (const juce::String& device);
    MonitorHalves halves();

    std::unique_ptr<MixerSlider> audienceSlider;
    KnobStripGrip dragGrip;
    juce::Rectangle<int> dragArea;
    juce::Rectangle<float> gripArea;
    std::unique_ptr<juce::DrawableButton> optionsButton;
    bool locked = false;
    std::unique_ptr<juce::DrawableButton> linkButton;
    bool linked = false;
    Listener* listener = nullptr;
    const olvexMixerKnobTypes knobType;
    const SharedMixerControl& mixerControl;
    juce::Viewport viewport;
    std::unique_ptr<MixScreenMixerInfoList> sourceList;
    std::shared_ptr<SourceNameList> sourceNameList;
    std::shared_ptr<MixScreenInputPeakMeter> inputPeakMeter;
    std::shared_ptr<IAppDeviceAssignments> appDeviceAssignments;
    const PageKind pageKind;
    std::shared_ptr<SystemAudioControl> systemAudio;
    std::unique_ptr<StripInputRouting> routing;
    std::unique_ptr<MuteModeButton> muteModeButton;
    std::unique_ptr<juce::TextButton> monitorMuteButton;
    bool muted = false;
    AudioSourceVolumeHandler muteAllVolumeControls;
    bool stripReloading = false;
    bool deleteEnabled = false;
    juce::DragAndDropContainer* dragContainer;
    INextApplicationCommandTarget* nextCommandTarget;

    JUCE_DECLARE_NON_COPYABLE (DeviceMixerKnobUI)
};
