#pragma once

#include "common/ClockTimer.h"
#include "common/IVolumeControl.h"
#include "headset/HeadsetParameterInterface.h"
#include "micpages/HeadsetOutputEndpoints.h"
#include "micpages/SliderLookAndFeel.h"

#include <JuceHeader.h>
#include <memory>

class CustomLookAndFeel;

/** The headphone EQ editor's level panel: the headphone level and the microphone monitor, with
    a link that moves them together (same slider position, not the same dB).

    On a headset the headphone level is the system output volume of the headset's endpoints,
    attached while the page is shown and compared with the system's device list every 2000 ms;
    every attached endpoint is set, the picker's choice feeds the slider. On a Mic or Studio it
    is parameter 243 in dB (-70..0), and the link is the device's parameter 248.

    Message thread only, except setVolume, which may be called from any thread and only posts. */
class HeadsetHeadphoneEQLevelsPanel : public juce::Component,
                                      private juce::Slider::Listener,
                                      private olvex::ClockTimer,
                                      public IVolumeControl
{
public:
    /** A slider whose wheel moves it by exactly 1 per event, whatever the wheel's magnitude. */
    class OneStepWheelSlider : public juce::Slider
    {
    public:
        using juce::Slider::Slider;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    };

    /** The link's hit area; the panel draws the icon over it. */
    class HpLinkButton : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        void mouseDown (const juce::MouseEvent&) override
        {
            if (onClick)
                onClick();
        }
        std::function<void()> onClick;
    };

    static constexpr int pollIntervalMs = 2000;

    /** device is the editor's variable, read at every use (empty: no device). */
    HeadsetHeadphoneEQLevelsPanel (std::shared_ptr<HeadsetParameterInterface>& device, CustomLookAndFeel* lookAndFeel);
    ~HeadsetHeadphoneEQLevelsPanel() override;

    /** Shown (true): attaches the headset's endpoints, or loads the level of a Mic or Studio;
        hidden (false): removes every endpoint control. */
    void setActive (bool active);
    /** Attaches the headset's endpoints: nothing when attached already or without a device. */
    void attachHeadsetDevice();

    void paint (juce::Graphics&) override;
    void resized() override;

    // IVolumeControl: the chosen endpoint's volume as the system reports it moves the slider.
    float getVolume() override { return 0.0f; }
    void setVolume (float volume) override;
    bool getMute() override { return false; }
    void setMute (bool) override {}

    /** Whether the link shows as on: parameter 248 on a Mic or Studio, the panel's own flag on
        a headset. */
    bool showsLinked() const;

    bool drawBackground = true;

    OneStepWheelSlider& getHeadphoneSlider() { return headphonesSlider; }
    OneStepWheelSlider& getMicMonitorSlider() { return micMonitorSlider; }
    HpLinkButton& getLinkButton() { return linkButton; }
    const HeadsetOutputEndpoints& getEndpoints() const { return endpoints; }
    bool isPolling() const { return isTimerRunning(); }

private:
    void sliderValueChanged (juce::Slider*) override;
    void timerCallback() override;
    void linkClicked();
    void osVolumeChanged (float volume);
    bool isHeadsetHost() const;
    void showChosenVolume();

    std::shared_ptr<HeadsetParameterInterface>& device;
    std::unique_ptr<juce::Label> caption;
    HpLinkButton linkButton;
    std::unique_ptr<juce::Drawable> linkedIcon, unlinkedIcon;
    bool linked = false;
    bool propagating = false;
    OneStepWheelSlider headphonesSlider { "headphonesSlider" };
    OneStepWheelSlider micMonitorSlider { "micMonitorSlider" };
    std::unique_ptr<juce::Label> micMonitorCaption;
    SliderLookAndFeel sliderLookAndFeel;
    HeadsetOutputEndpoints endpoints;

    /** Posted volume changes reach the panel through this; the destructor clears it. */
    struct Anchor
    {
        HeadsetHeadphoneEQLevelsPanel* panel;
    };
    std::shared_ptr<Anchor> anchor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetHeadphoneEQLevelsPanel)
};
