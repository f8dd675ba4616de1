#pragma once

#include "micpages/DynamicsPanel.h"
#include "micpages/MagnitudeOverlay.h"
#include "micpages/ThresholdControl.h"

#include "common/OrderedListenerList.h"

#include <JuceHeader.h>
#include <array>

/** The compressor editor of the Mic, Studio and headset pages: the controls of DynamicsPanel
    with a threshold from -50 dB, a ratio up to 16 and a make-up gain, and three live meters,
    "Input", "Attenuation" and "Output", with peak lines, the held attenuation as a large readout
    and a threshold marker on the input meter that can be dragged. */
class CompressorUI : public olvex::micpages::DynamicsPanel
{
public:
    enum class ParameterIds
    {
        enable = 0,
        threshold = 1,
        makeupGain = 2,
        mode = 3,
        ratio = 4,
        attack = 5,
        release = 6
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void compressorParameterChanged (ParameterIds id) = 0;
    };

    /** A meter's smoothed value, its peak and the ticks the peak is still held. */
    struct Meter
    {
        float smoothed, peak;
        int hold = 0;
    };

    explicit CompressorUI (CustomLookAndFeel* lookAndFeel);
    ~CompressorUI() override;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    /** One page tick: input and output levels (dB) and the compressor's gain (dB, 0 or below). */
    void update (float input, float output, float attenuation);

    void sliderValueChanged (juce::Slider*) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr std::array<float, 7> levelIndicatorMagnitudes { -50, -40, -30, -20, -10, -5, 0 };
    static constexpr int peakHoldTicks = 50;

    juce::Slider makeupSlider { "makeupSlider" };
    juce::Label inputLabel, attenuationLabel, outputLabel, attenuationValueLabel, attenuationCaption, makeupLabel;

    const Meter& getInputMeter() const { return input; }
    const Meter& getOutputMeter() const { return output; }
    const Meter& getAttenuationMeter() const { return attenuation; }
    juce::Rectangle<float> getInputMeterArea() const { return inputArea; }
    juce::Rectangle<float> getAttenuationMeterArea() const { return attenuationArea; }
    ThresholdControl& getThresholdControl() { return thresholdControl; }

protected:
    void report (Control control) override;
    double ratioForAmount (float amount) const override { return amount * 9.0f / 100.0f + 1.0f; }
    void enableChanged (bool on) override;

private:
    MagnitudeOverlay overlay { -50.0f, 0.0f };
    ThresholdControl thresholdControl { *this, overlay };
    juce::Rectangle<float> inputArea, attenuationArea, outputArea;
    juce::Path thresholdMarkerPath;
    Meter input { -50.0f, -50.0f }, output { -50.0f, -50.0f }, attenuation { 0.0f, 0.0f };
    juce::Colour levelColour, attenuationColour;
    olvex::OrderedListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorUI)
};
