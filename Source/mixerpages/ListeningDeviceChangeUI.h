#pragma once

#include <JuceHeader.h>

#include "common/ClockTimer.h"
#include "devices/MicParameterInterface.h"
#include "devices/StudioOutgoingEncoderActionManager.h"
#include "mixer/MixerRecords.h"
#include "mixer/SourceNameList.h"
#include "mixerpages/DynamicContentsComboBox.h"
#include "mixerpages/HorizontalSlider.h"
#include "mixerpages/IListeningDeviceUI.h"
#include "mixerpages/IMixerUIListeningDeviceInterface.h"
#include "mixerpages/SharedMixerControl.h"
#include "systemaudio/DeviceAvailabilityChecker.h"
#include "systemaudio/IMixerControl.h"
#include "common/IVolumeControl.h"
#include "systemaudio/MixOutputDeviceAssignmentCoordinator.h"
#include "systemaudio/StudioListeningDeviceInfo.h"
#include "systemaudio/SystemAudioControl.h"
#include "ui/CustomLookAndFeel.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

/** The monitor-mix coordinator as the monitor panels see it. */
class IActiveMonitorMixToggle
{
public:
    virtual ~IActiveMonitorMixToggle() = default;
    /** The panel that was switched on. */
    virtual void mixUIToggledOn (juce::Component* panel) {}
    virtual void listeningDeviceChanged (bool force) {}
};

/** The personal listening-device panel of a mixer page: two device slots, A (top) and B (bottom),
    one of them selected, and a fader with the selected device's level and meter. On the Mix it
    routes the personal mix itself (the Mix listening relay follows the selected device and the
    fader meters the device's output); elsewhere it meters the software mixer's personal mix
    ("PLM") and tells the monitor-mix coordinator of every change. Held by shared pointer;
    message thread, except the meter (its poll thread) and setVolume (any thread). */
class ListeningDeviceChangeUI : public juce::Component,
                                public juce::ComboBox::Listener,
                                public juce::Slider::Listener,
                                public IVolumeControl,
                                public HorizontalSlider::Listener,
                                public IListeningDeviceUI,
                                public juce::Button::Listener,
                                public IPeakMeter,
                                public std::enable_shared_from_this<ListeningDeviceChangeUI>,
                                public ICurrentListeningDeviceProvider,
                                public StudioOutgoingEncoderActionManager::EncoderTurnListener,
                                public StudioOutgoingEncoderActionManager::EncoderLongPressListener,
                                private olvex::ClockTimer,
                                public DeviceAvailabilityChecker::Listener,
                                public SourceNameList::Listener
{
public:
    static inline const juce::String noDevice { "Select Listening Device" };
    static inline const juce::String meterName { "PLM" };
    static constexpr juce::uint32 defaultAccent = 0xff6cc16d;
    static constexpr juce::uint32 greyText = 0xff74717a;
    static constexpr juce::uint32 mutedRed = 0xffdb363d;
    static constexpr int colourRefreshMs = 1500;
    static constexpr int availabilityFinalWaitMs = 3000;

    ListeningDeviceChangeUI (CustomLookAndFeel* lookAndFeel, std::shared_ptr<listeningDeviceData> data, HardwareType type,
                             std::shared_ptr<MixOutputDeviceAssignmentCoordinator> outputAssignmentCoordinator,
                             std::shared_ptr<IMixerControl> mixerControl);
    ~ListeningDeviceChangeUI() override;

    // --- set directly by the page -------------------------------------------------------------
    /** Called after a newly selected device was routed on the Mix. */
    class RoutedListener
    {
    public:
        virtual ~RoutedListener() = default;
        virtual void activeDeviceRouted() {}
    };
    void setRoutedListener (RoutedListener* l) noexcept { routedListener = l; }
    void setListeningDeviceChangeListener (ListeningDeviceChangeListener* l) noexcept { listeningDeviceChangeListener = l; }
    void setActiveMonitorMixToggle (IActiveMonitorMixToggle* t) noexcept { activeMonitorMixToggle = t; }
    void setStudioParameterInterface (std::shared_ptr<MicParameterInterface> p) { studioParameterInterface = std::move (p); }
    /** Registers the panel with the list (and leaves the previous one). */
    void setSourceNameList (std::shared_ptr<SourceNameList> list);

    void addMixerUIListeningDeviceInterface (IMixerUIListeningDeviceInterface* strip) { mixerUIListeningDeviceInterfaces.push_back (strip); }
    /** Erases the strip's first entry; the page removes strips before they go. */
    void removeMixerUIListeningDeviceInterface (IMixerUIListeningDeviceInterface* strip)
    {
        auto& list = mixerUIListeningDeviceInterfaces;
        if (auto it = std::find (list.begin(), list.end(), strip); it != list.end())
            list.erase (it);
    }
    void setAccentColour (juce::Colour c);
    juce::Colour getAccentColour() const noexcept { return accentColour; }
    /** Lets go of the selected device's volume control and meter (the page's audio stops). */
    void removeSelectedDeviceAudioControl() { removeAudioControl (slotName (isTopSelected())); }
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }
    void toggleListeningDevice();
    /** Refreshes everything from the record; tellCoordinator: a changed slot reaches the coordinator. */
    void updateFromData (bool tellCoordinator);
    /** Waits for the selected device and routes it again once it is back. */
    void rerouteActivePLDDeviceWhenAvailable();

    /** The hand-over to another mixing device; the meter follows at its next poll. */
    void setMixerControl (std::shared_ptr<IMixerControl> mixer) { mixerControl.set (std::move (mixer)); }
    /** The hand-over with the new mixer's type: a Studio-clocked mixer gets the Studio listening-
        device info from this panel, any other type drops it. */
    void setMixerControl (std::shared_ptr<IMixerControl> mixer, HardwareType type);
    HardwareType getHardwareType() const noexcept { return hardwareType; }
    /** The Studio link is about to change its channels: the selected device's control goes. */
    void dropSelectedDeviceControl() { removeAudioControl (slotName (isTopSelected())); }

    HorizontalSlider& getFader() noexcept { return fader; }
    juce::DrawableButton& getMixToggleButton() noexcept { return mixToggleButton; }
    DynamicContentsComboBox& getCombo (bool top) noexcept { return top ? topDeviceCombo : bottomDeviceCombo; }
    std::shared_ptr<StudioListeningDeviceInfo> getStudioListeningDeviceInfo() const { return studioListeningDeviceInfo; }

    /** The offered devices of a slot, from a list of internal names. */
    void removeUnecessaryComboBoxItems (const std::vector<juce::String>& devices, std::vector<juce::String>& result, bool top);
    juce::String resolveToInternalDeviceName (const juce::String& shown);
    void setComboBoxTextColours();

    // --- juce::Component ----------------------------------------------------------------------
    void paint (juce::Graphics&) override;
    void resized() override;

    // --- handlers -----------------------------------------------------------------------------
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override;

    // IVolumeControl: the panel as its listening device's volume
    float getVolume() override;
    /** The device's level changed from outside; any thread. */
    void setVolume (float v) override;
    bool getMute() override { return false; }
    void setMute (bool) override {}

    void volumeLevelSliderChanged (float x) override;

    // IListeningDeviceUI
    void setCurrentPersonalListeningDeviceVolume (const float& v, bool studioAllowed) override;
    void setCurrentPersonalListeningDeviceMute (bool muted) override;
    std::shared_ptr<IPeakMeter> getIPeakMeterForListeningDevice() override { return shared_from_this(); }
    juce::String getTopListeningDeviceName() override { return data->topListeningDevice; }
    juce::String getBottomListeningDeviceName() override { return data->bottomListeningDevice; }
    bool isTopListeningDeviceSelected() override { return data->topListeningDeviceSelected; }
    void setMonitorDeviceVolume (bool top, const float& v) override;
    float getMonitorDeviceVolume (bool top) override { return slotVolume (top); }
    float getMonitorDevicePostFaderPosition (bool top, float position) override;
    void selectMonitorDevice (bool top) override;
    bool isMonitorDeviceAssigned (bool top) override;

    void audioSourceDisplayNameChanged (const juce::String& internalName) override;
    juce::String getActivePersonalListeningDevice() override { return slotName (isTopSelected()); }

    // IPeakMeter: the software mixer's personal mix; poll thread
    void getChannelsPeaks (float& left, float& right) override;
    float getPeakValue() override;
    juce::String getName() override { return meterName; }
    bool representsThisAudioSource (const juce::String& name) override { return name == meterName; }
    juce::String getAudioSourceName() override { return {}; }

    void studioEncoderTurnOccurred (const float& delta) override;
    void studioHPVolumeChangeFromOutsideApp (const float& dB) override;
    void updateListeningDeviceSlider (const float& dB) override;
    void studioEncoderLongPressOccurred() override;

    void deviceAvailabilityCheckComplete (std::vector<juce::String> found, std::vector<juce::String> missing) override;

    /** dB from a position 0..1, and back (the Studio's headphone level, -70..0 dB). */
    static float dBFromPosition (float p);
    static float positionFromDb (float dB);
    static bool isStudioHeadphones (const juce::String& name);

private:
    friend struct ListeningDeviceChangeUITestAccess;

    struct PostFaderGain final : HorizontalSlider::GainMapping
    {
        explicit PostFaderGain (ListeningDeviceChangeUI& p) : panel (p) {}
        float postFaderGain (float position) override { return panel.getMonitorDevicePostFaderPosition (panel.isTopSelected(), position); }
        ListeningDeviceChangeUI& panel;
    };

    void timerCallback() override;

    bool isTopSelected() const noexcept { return data->topListeningDeviceSelected; }
    const juce::String& slotName (bool top) const noexcept { return top ? data->topListeningDevice : data->bottomListeningDevice; }
    juce::String& slotName (bool top) noexcept { return top ? data->topListeningDevice : data->bottomListeningDevice; }
    float& slotVolume (bool top) noexcept { return top ? data->topListeningDevicevol : data->bottomListeningDeviceVol; }
    bool slotAvailable (bool top) const noexcept { return top ? data->topListeningDeviceAvailable : data->bottomListeningDeviceAvailable; }
    std::shared_ptr<IVolumeControl>& slotControl (bool top) noexcept { return top ? topVolumeControl : bottomVolumeControl; }
    bool isStudioHeadphonesTheListeningDevice() const { return isStudioHeadphones (slotName (isTopSelected())); }

    std::vector<juce::String> renderDevices();
    juce::String displayName (const juce::String& internalName) const;
    std::vector<juce::String> deviceListFor (bool top);

    void enableAudioControl (const juce::String& name);
    void enableInactiveSlotControl();
    void removeAudioControl (const juce::String& name);
    void removeFaderMeter (const juce::String& name);
    void attachOutputMeterAndRoute (const juce::String& name);
    float readDeviceVolume (const juce::String& name, IVolumeControl* control, float fallback);
    void setStudioHeadphoneLevel (float position);
    void notifyActiveMonitorDeviceChanged();
    void autoSetOlvexListeningDeviceIfNecessary();
    void updateTagColours();
    /** Sets the tags' colours for the slots; whether either changed. */
    bool applyTagColours();
    /** The slots' availability, then the tags' and boxes' colours; repainting all, or only what
        changed. */
    void refreshColours (bool repaintAll);
    void saveRecord();
    void tellStripsDevice (const juce::String& name, float level);
    void tellStripsVolume (float level);
    void tellCoordinator (bool force);
    void activeDeviceRouted();

    bool isMix() const noexcept { return hardwareType == HardwareType::Mix; }

    RoutedListener* routedListener = nullptr;
    DynamicContentsComboBox topDeviceCombo;
    DynamicContentsComboBox bottomDeviceCombo;
    juce::Slider deviceIndicatorSwitch;
    HorizontalSlider fader { this };
    PostFaderGain postFaderGain { *this };
    juce::TextButton deviceATag;
    juce::TextButton deviceBTag;
    juce::Colour deviceATagColour { greyText };
    juce::Colour deviceBTagColour { greyText };
    std::shared_ptr<IVolumeControl> topVolumeControl;
    std::shared_ptr<IVolumeControl> bottomVolumeControl;
    std::unique_ptr<SystemAudioControl> systemAudio;
    juce::DrawableButton mixToggleButton { "mixToggleButton", juce::DrawableButton::ImageFitted };
    juce::Colour accentColour { defaultAccent };
    std::shared_ptr<listeningDeviceData> data;
    std::shared_ptr<IVolumeControl> activeVolumeControl;
    std::atomic<bool> personalMixMuted { false };
    std::vector<IMixerUIListeningDeviceInterface*> mixerUIListeningDeviceInterfaces;
    ListeningDeviceChangeListener* listeningDeviceChangeListener = nullptr;
    bool active = true;
    IActiveMonitorMixToggle* activeMonitorMixToggle = nullptr;
    HardwareType hardwareType;
    std::shared_ptr<MixOutputDeviceAssignmentCoordinator> outputAssignmentCoordinator;
    SharedMixerControl mixerControl; // read by the meter's poll thread
    std::shared_ptr<StudioListeningDeviceInfo> studioListeningDeviceInfo;
    std::shared_ptr<MicParameterInterface> studioParameterInterface;
    bool ignoreNextStudioHeadphoneVolume = false;
    std::shared_ptr<SourceNameList> sourceNameList;
    bool topChanged = false;
    bool bottomChanged = false;
    std::unique_ptr<DeviceAvailabilityChecker> availabilityChecker;

    JUCE_DECLARE_NON_COPYABLE (ListeningDeviceChangeUI)
};
