#pragma once
// What every on-screen knob strip is made of: the header (an editable name and the colour bar), the
// personal-mix fader, the link to the device screen's knob and the operations through which the
// mixer page drives a strip (encoder steps, mute presses, screen refreshes, the UI tick). A derived
// strip calls initializeComponents() from its constructor once its own fields are set. Message thread.
#include "IListeningDeviceUI.h"
#include "IMixerUIListeningDeviceInterface.h"
#include "MixerCentralTiming.h"
#include "MixerColourBarComponent.h"
#include "MixerSlider.h"
#include "mixer/MixerRecords.h"
#include "common/IVolumeControl.h"

#include <JuceHeader.h>

#include <memory>

class CustomLookAndFeel;
class ITitleSourceColourPaneChangeListener;
class IVolumeAndMuteListener;

/** What a mute press came from. */
enum class MuteButtonType : int
{
    KnobPress = 0,
    MuteButton = 1
};

class MixerKnobAppUIBase : public juce::Component,
                           public MixerSlider::Listener,
                           public IVolumeControl,
                           public MixerCentralTiming::Listener,
                           public MixerColourBarComponent::Listener,
                           public IMixerUIListeningDeviceInterface
{
public:
    MixerKnobAppUIBase (std::shared_ptr<faderData> fader, CustomLookAndFeel* look, HardwareType type, ITitleSourceColourPaneChangeListener* titlePane,
                        IListeningDeviceUI* listeningDeviceUI);
    ~MixerKnobAppUIBase() override;

    /** The default name of a knob type, empty for a type without one. */
    static juce::String defaultKnobName (olvexMixerKnobTypes type);

    void updateOriginalNameTooltip();
    /** The rename rule for an edit of the name label: trimmed, an empty name becomes the type's default
        name; without one the label shows the old name again. True when the fader was renamed. */
    bool renameFromLabel (const juce::String& text);
    void setLabelFontSizes();

    void sliderValueChanged (float, MixerSlider*) override {}
    void personalMuteStateChange (bool) override {}
    void audienceMuteStateChange (bool) override {}
    void sliderClicked (MixerSlider*) override {}
    void setCurrentListeningDevice (const juce::String&, const float&) override {}
    void setCurrentListeningDeviceVolume (const float&) override {}
    float getVolume() override { return 0.0f; }
    void setVolume (float) override {}
    bool getMute() override { return false; }
    void setMute (bool) override {}
    void mixerCentralTimingTick() override;

    /** The fader record changed elsewhere. */
    virtual void updateFaderUI() = 0;
    /** The hardware encoder turned by that many signed steps. */
    virtual void applyDeltaToActiveMixer (const int& delta) = 0;
    /** The hardware knob or mute button was pressed for mute. */
    virtual void toggleMuteActiveSliderSource (MuteButtonType type) = 0;
    virtual void updateScreenMute();
    virtual void updateScreenVolume();
    virtual void updateScreen();

    /** The device screen's knob ring; null while the strip is not on the device. */
    void setScreenKnob (IVolumeAndMuteListener* knob) noexcept { screenKnob = knob; }
    IVolumeAndMuteListener* getScreenKnob() const noexcept { return screenKnob; }

    MixerSlider& getMainSlider() noexcept { return *mainSlider; }
    juce::Label& getNameLabel() noexcept { return *nameLabel; }
    MixerColourBarComponent& getColourBar() noexcept { return *colourBar; }
    const std::shared_ptr<faderData>& getFader() const noexcept { return fader; }

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The strip's unit: width / 8.5 + 0.5. */
    float unit() const noexcept { return (float) getWidth() / 8.5f + 0.5f; }

protected:
    /** Builds the name label, the first fader and the colour bar. */
    void initializeComponents();

    HardwareType getHardwareType() const noexcept { return hardwareType; }
    const juce::String& getKnobName() const noexcept { return knobName; }
    CustomLookAndFeel* getCustomLookAndFeel() const noexcept { return lookAndFeel; }
    ITitleSourceColourPaneChangeListener* getTitlePane() const noexcept { return titlePane; }
    void setTitlePane (ITitleSourceColourPaneChangeListener* pane) noexcept { titlePane = pane; }
    IListeningDeviceUI* getListeningDeviceUI() const noexcept { return listeningDeviceUI; }
    const juce::String& getCurrentListeningDeviceName() const noexcept { return currentListeningDeviceName; }
    void setCurrentListeningDeviceName (const juce::String& name) { currentListeningDeviceName = name; }

private:
    const HardwareType hardwareType;
    const juce::String knobName;
    std::unique_ptr<MixerSlider> mainSlider;
    std::shared_ptr<faderData> fader;
    CustomLookAndFeel* lookAndFeel;
    ITitleSourceColourPaneChangeListener* titlePane;
    std::unique_ptr<juce::Label> nameLabel;
    std::shared_ptr<MixerColourBarComponent> colourBar;
    IListeningDeviceUI* listeningDeviceUI;
    juce::String currentListeningDeviceName;
    IVolumeAndMuteListener* screenKnob = nullptr;

    JUCE_DECLARE_NON_COPYABLE (MixerKnobAppUIBase)
};
