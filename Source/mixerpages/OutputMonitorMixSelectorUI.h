#pragma once

#include <JuceHeader.h>

#include "common/HardwareType.h"
#include "systemaudio/IPeakMeter.h"
#include "common/IVolumeControl.h"
#include "mixer/MixerRecords.h"
#include "mixerpages/DynamicContentsComboBox.h"
#include "mixerpages/HorizontalSlider.h"
#include "mixerpages/IMixerUIListeningDeviceInterface.h"
#include "mixerpages/ListeningDeviceChangeUI.h"
#include "mixerpages/SharedMixerControl.h"
#include "systemaudio/IAudioRouter.h"
#include "systemaudio/IMixerControl.h"
#include "systemaudio/StudioListeningDeviceInfo.h"
#include "systemaudio/SystemAudioControl.h"
#include "ui/CustomLookAndFeel.h"

#include <memory>
#include <vector>

/** The audience-monitor panel of a mixer page: its toggle makes the audience mix (output 2) the
    monitored one on the personal listening device, and it plays the audience mix on an extra
    output device of the user's choice ("Audience Mix" = none), with a fader for that device's
    volume (or, without a device, for the audience mix's own level) and a meter of the audience mix.
    Held by shared pointer. Message thread, but for the meter (its poll thread). */
class OutputMonitorMixSelectorUI : public juce::Component,
                                   public HorizontalSlider::Listener,
                                   public juce::ComboBox::Listener,
                                   public ListeningDeviceChangeListener,
                                   public IVolumeControl,
                                   public IPeakMeter,
                                   public juce::Button::Listener,
                                   public std::enable_shared_from_this<OutputMonitorMixSelectorUI>
{
public:
    static inline const juce::String audienceMixName { "Audience Mix" };
    static constexpr juce::uint32 iconColour = 0xff23bcba;

    OutputMonitorMixSelectorUI (CustomLookAndFeel* lookAndFeel, std::shared_ptr<broadcastMixOutputData> outputData,
                                std::shared_ptr<IMixerControl> mixerControl, HardwareType hardwareType);
    ~OutputMonitorMixSelectorUI() override;

    /** The record into the panel: a device no longer offered becomes "Audience Mix"; the audience
        mix's level is reset to 1.0. At construction and after a profile load. */
    void updateFromData();
    /** Routes the audience mix to the shown device (or stops) and follows its volume. */
    void updateRoutingAndVolume();
    /** Tells the strips the audience level now in force. */
    void syncFadersToCurrentAudienceLevel();
    /** "Audience Mix", then the output devices this hardware may send the audience mix to. */
    std::vector<juce::String> getComboBoxContentList();

    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }

    // --- set directly by the page -------------------------------------------------------------
    void setActiveMonitorMixToggle (IActiveMonitorMixToggle* t) noexcept { activeMonitorMixToggle = t; }
    void addMixerUIListeningDeviceInterface (IMixerUIListeningDeviceInterface* strip) { mixerUIListeningDeviceInterfaces.push_back (strip); }
    void removeMixerUIListeningDeviceInterface (IMixerUIListeningDeviceInterface* strip);
    /** Widths that line this panel up with the listening-device panel; 0: automatic. */
    void setLayoutWidths (int maxFader, int combo);

    // --- the hand-over to another mixing device ------------------------------------------------
    /** The meter follows at its next poll. */
    void setMixerControl (std::shared_ptr<IMixerControl> mixer) { mixerControl.set (std::move (mixer)); }
    void setHardwareType (HardwareType type) noexcept { hardwareType = type; }
    HardwareType getHardwareType() const noexcept { return hardwareType; }
    /** Replaces the router (the old one is released; it is not stopped). */
    void setRouter (std::unique_ptr<IAudioRouter> newRouter);
    IAudioRouter& getRouter() noexcept { return *router; }

    HorizontalSlider& getFader() noexcept { return fader; }
    DynamicContentsComboBox& getOutputCombo() noexcept { return outputCombo; }
    juce::DrawableButton& getMixToggleButton() noexcept { return mixToggleButton; }
    SystemAudioControl& getSystemAudio() noexcept { return *systemAudio; }

    // --- juce::Component ----------------------------------------------------------------------
    void paint (juce::Graphics&) override;
    void resized() override;

    // --- handlers -----------------------------------------------------------------------------
    void buttonClicked (juce::Button*) override;
    void volumeLevelSliderChanged (float volume) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void activeListeningDeviceChanged (const juce::String& internalName) override;
    void topListeningDeviceChanged (const juce::String& internalName) override;
    void bottomListeningDeviceChanged (const juce::String& internalName) override;

    // IVolumeControl: the audience level as the page sets it
    float getVolume() override { return 0.0f; }
    void setVolume (float v) override;
    bool getMute() override { return false; }
    void setMute (bool) override {}

    // IPeakMeter: the software mixer's audience mix; poll thread
    void getChannelsPeaks (float& left, float& right) override;
    float getPeakValue() override;
    juce::String getName() override { return audienceMixName; }
    bool representsThisAudioSource (const juce::String& name) override { return name == audienceMixName; }
    juce::String getAudioSourceName() override { return {}; }

private:
    friend struct OutputMonitorMixSelectorUITestAccess;

    /** The lit segments follow a device's volume curve; the mix's own level is linear. */
    struct LevelFunction final : HorizontalSlider::GainMapping
    {
        explicit LevelFunction (OutputMonitorMixSelectorUI& p) : panel (p) {}
        float postFaderGain (float position) override;
        OutputMonitorMixSelectorUI& panel;
    };

    bool showsAudienceMix() const { return outputCombo.getText() == audienceMixName; }
    void listeningDeviceSlotChanged (juce::String& slot, const juce::String& internalName);
    void saveRecord();

    HorizontalSlider fader { this };
    LevelFunction levelFunction { *this };
    DynamicContentsComboBox outputCombo;
    juce::DrawableButton mixToggleButton { "lockButton", juce::DrawableButton::ImageFitted };
    std::shared_ptr<broadcastMixOutputData> outputData;
    SharedMixerControl mixerControl; // read by the meter's poll thread
    std::unique_ptr<IAudioRouter> router;
    juce::String topDeviceName, bottomDeviceName;
    juce::String lastDeviceName;
    /** The device the router plays the audience mix on now; empty when none. */
    juce::String routedDeviceName;
    std::unique_ptr<SystemAudioControl> systemAudio;
    IVolumeControl* deviceVolumeControl = nullptr; // owned by systemAudio
    IActiveMonitorMixToggle* activeMonitorMixToggle = nullptr;
    std::vector<IMixerUIListeningDeviceInterface*> mixerUIListeningDeviceInterfaces;
    HardwareType hardwareType;
    int maxFaderWidth = 0, comboWidth = 0;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (OutputMonitorMixSelectorUI)
};
