#pragma once

#include "micpages/MagnitudeOverlay.h"
#include "micpages/SliderLookAndFeel.h"

#include <JuceHeader.h>
#include <array>
#include <functional>

/** The "Mic Output" column of the microphone audio pages: a level meter of the processed output
    from -70 to 0 dB with a peak line and the "Peak" and "Talk" guide zones, and the output gain
    slider (0 to 12 dB). The owning page writes the meter members on its tick and repaints, and
    writes the device when the slider calls onOutputGainChanged. */
class MasterOutputUI : public juce::Component, public juce::Slider::Listener
{
public:
    explicit MasterOutputUI (CustomLookAndFeel* lookAndFeel);
    ~MasterOutputUI() override;

    void visibilityChanged() override {}
    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;

    static constexpr std::array<float, 9> levelIndicatorMagnitudes { -70.0f, -60.0f, -50.0f, -40.0f, -30.0f,
                                                                     -20.0f, -10.0f, -5.0f, 0.0f };

    /** One page tick of the processed output (linear): the level rises at once and falls 2.5 % of
        the gap a tick; the peak holds 50 ticks, then closes 5 % a tick. Silence after a signal
        draws both at -70 once, and the meter then rests until a signal returns. Repaints. */
    void updateMeter (float linearLevel);

    std::function<void()> onOutputGainChanged;
    juce::Slider outputGainSlider;
    float meterLevel = -70.0f;
    float meterPeak = -70.0f;
    int peakHoldTicks = 0;

    juce::Rectangle<float> getMeterArea() const { return meterArea; }
    juce::Rectangle<float> getPeakZone() const { return peakZone; }
    juce::Rectangle<float> getTalkZone() const { return talkZone; }

private:
    struct ScaleLabel
    {
        float value;
        juce::String text;
        juce::Rectangle<float> bounds;
    };

    /** Absolute y of a level on the meter. */
    float yOf (float levelDb) const;

    MagnitudeOverlay meterOverlay { -70.0f, 0.0f };
    juce::Label titleLabel, outputGainLabel;
    juce::OwnedArray<ScaleLabel> scaleLabels;
    juce::Rectangle<float> meterArea, peakZone, talkZone;
    bool outputSeen = true;
    SliderLookAndFeel sliderLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterOutputUI)
};
