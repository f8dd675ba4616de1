#pragma once
// The vertical fader of one mixer output: a handle, a two-channel segmented meter showing the level
// before and after the fader, and the output's mute toggle, or instead a button that picks listening
// device A or B. Its own poll thread reads the meters of the sources its owner registers; the owner's
// UI tick calls updatePeak once per tick. Message thread, but for the poll thread.
#include "mixer/PeakMeterPollThread.h"
#include "common/HardwareType.h"
#include "common/MixerChannelTypes.h"

#include <JuceHeader.h>

#include <array>
#include <functional>
#include <memory>

#include "MixerSliderDragControl.h"

class CustomLookAndFeel;
class IPeakMeterListener;

class MixerSlider : public juce::Component, public MixerSliderDragControl::Listener, public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sliderValueChanged (float value, MixerSlider* fader) = 0;
        virtual void personalMuteStateChange (bool muted) = 0;
        virtual void audienceMuteStateChange (bool muted) = 0;
        virtual void sliderClicked (MixerSlider* fader) = 0;
        /** isDeviceA: the clicked selector picks listening device A. */
        virtual void monitorDeviceSelectorClicked (bool isDeviceA) {}
    };

    /** Starts the poll thread, named after the fader. */
    MixerSlider (mixerRecordingDevice output, CustomLookAndFeel* look, Listener* listener, const juce::String& name, HardwareType type);
    ~MixerSlider() override;

    /** One meter step: wakes the poll thread, smooths the peaks it published and repaints the meter
        area when what is drawn changed. */
    void updatePeak();
    float getPostFaderGain() const;
    /** Shows the A or B selector in place of the mute toggle. */
    void setMonitorSelectorMode (bool isDeviceA);

    /** The owner's setter: places the handle and scales the poll thread; tells no listener. */
    void setValue (float value);
    float getValue() const noexcept { return dragControl.getValue(); }

    /** The toggle of the fader's own output (personal for output 1, audience for output 2). */
    void setMuteToggleState (bool muted);
    bool getMuteToggleState() const;

    void setMeterIgnoresMute (bool ignores);
    void setActiveFader (bool active);
    bool isActive() const noexcept { return isActiveFader; }
    void setPeakMeterListener (IPeakMeterListener* listener) noexcept { peakMeterListener = listener; }
    void setPostFaderGainFunction (std::function<float (float)> f) { postFaderGainFunction = std::move (f); }
    void setMeterColours (juce::Colour meter, juce::Colour top, juce::Colour monitor);
    void setMonitorDeviceState (bool selected, bool assigned, bool muted);
    /** The listening device's mute alone, drawn on the selector. */
    void setMonitorDeviceMuted (bool muted);
    bool isMonitorDeviceSelected() const noexcept { return monitorDeviceSelected; }
    bool isMonitorDeviceMuted() const noexcept { return monitorDeviceMuted; }

    mixerRecordingDevice getOutput() const noexcept { return mixerOutput; }
    PeakMeterPollThread& getPeakMeterPollThread() noexcept { return peakMeterPollThread; }

    void mixerSliderClicked() override;
    void mixerSliderValueChanged (float value) override;
    void buttonClicked (juce::Button* button) override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    friend struct MixerSliderTestAccess;

    /** What the meters draw: pre-fader levels and post-fader segments, left then right. */
    using MeterState = std::array<int, 4>;
    MeterState meterStateFor (const std::array<float, 2>& peaks) const;
    juce::DrawableButton* visibleMuteToggle() const;
    void placeHandle();
    void paintSelector (juce::Graphics&);
    void paintMeters (juce::Graphics&);

    MixerSliderDragControl dragControl;
    std::unique_ptr<juce::DrawableButton> audienceMuteButton;
    std::unique_ptr<juce::DrawableButton> personalMuteButton;
    juce::TextButton monitorDeviceSelectButton;
    bool monitorSelectorMode = false;
    bool isMonitorDeviceA = false;
    bool monitorDeviceSelected = false;
    bool monitorDeviceAssigned = true;
    bool monitorDeviceMuted = false;
    Listener* listener;
    std::function<float (float)> postFaderGainFunction;
    IPeakMeterListener* peakMeterListener = nullptr;
    juce::Colour meterColour { 0xff31b3aa };
    juce::Colour meterTopColour { 0xffffca14 };
    juce::Colour monitorColour { 0xff6cc16d };
    const mixerRecordingDevice mixerOutput;
    bool isActiveFader = false;
    bool meterIgnoresMute = false;
    PeakMeterPollThread peakMeterPollThread;
    std::array<float, 2> displayedPeaks { 0.0f, 0.0f };
    MeterState lastMeterState { -1, -1, -2, -2 };
    const HardwareType hardwareType;

    JUCE_DECLARE_NON_COPYABLE (MixerSlider)
};
