#pragma once

#include "micpages/PanelKit.h"
#include "micpages/SliderLookAndFeel.h"
#include "ui/CachedLayer.h"
#include "ui/OlvexQuestionmarkButton.h"
#include "ui/OlvexToggleButton.h"

#include <JuceHeader.h>
#include <functional>
#include <memory>

class Tutorial;

/** Which device a mic setup panel serves; fixes its gain range, captions and columns. */
enum class MicSetupProduct
{
    mic = 0,
    studio = 1,
    headset = 2
};

/** The mic-setup tab's content: microphone gain, monitor level, the Studio's phantom power and a
    scrolling level history over a speaking band and a peak band, with a held peak readout. It
    never talks to a device: the hosting tab reads its controls when a callback fires and sets
    them without notification when it loads the device. */
class MicSetupUI : public juce::Component, public juce::Slider::Listener
{
public:
    MicSetupUI (CustomLookAndFeel* lookAndFeel, MicSetupProduct product);
    ~MicSetupUI() override;

    /** One meter tick with the microphone's linear level (1.0 full scale). */
    void update (float level);

    /** The gain as the device takes it. Arms the "Nice..." readout at 69 and makes the meter
        fall fast from the next tick. */
    int getMicGain();

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override { background.invalidate(); }
    void sliderValueChanged (juce::Slider*) override;

    /** The monitor slider's scale: -100 is off, -35..6 dB lie on the travel. */
    static double monitorValueToProportion (double value);
    static double monitorProportionToValue (double proportion);
    static juce::String monitorValueToText (double value);
    static double monitorTextToValue (const juce::String& text);

    /** The level history line, placed over the meter area. */
    class Plot : public juce::Component
    {
    public:
        Plot();
        void paint (juce::Graphics&) override;

        /** Height of a level in a plot h high: 0 dB at the top, -52 dB and below at the bottom. */
        float yOf (float levelDb, float h) const;

        float minimumDb = -52.0f;
        float maximumDb = 0.0f;
        int tickCount = 0;
        float blockPeakDb = -100.0f;
        olvex::micpages::LevelHistory history;
        juce::Path historyPath;
        float smoothedLevel = 0.0f;
        juce::uint8 releaseTicks = 0;
    };

    const MicSetupProduct product;
    Plot plot;
    juce::Slider micGainSlider, micMonitorSlider;
    juce::Label micGainLabel, micMonitorLabel, peakValueLabel, peakLabel, phantomPowerLabel;
    std::unique_ptr<OlvexToggleButton> phantomPowerButton;
    OlvexQuestionmarkButton helpButton;
    std::function<void()> onMicGainChanged, onPhantomPowerChanged, onMicMonitorChanged;
    std::shared_ptr<Tutorial> tutorial;

    juce::Rectangle<float> getPlotArea() const { return plotArea; }
    juce::Rectangle<float> getPeakZone() const { return peakZone; }
    juce::Rectangle<float> getSpeakingZone() const { return speakingZone; }

private:
    struct ScaleMark
    {
        float levelDb;
        juce::String text;
        juce::Rectangle<float> bounds;
    };

    /** Absolute y of a level over the plot area. */
    float zoneY (float levelDb) const;
    void paintBackground (juce::Graphics&);

    SliderLookAndFeel sliderLookAndFeel;
    juce::OwnedArray<ScaleMark> scaleMarks;
    juce::Rectangle<float> plotArea, peakZone, speakingZone, speakingUpperZone, speakingLowerZone;
    juce::Path gridLines;
    // The bands, grid and scale change only with the layout; the history line moves every tick.
    olvex::ui::CachedLayer background;
    juce::uint8 niceCountdown = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MicSetupUI)
};
