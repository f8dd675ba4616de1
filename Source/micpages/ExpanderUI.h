#pragma once

#include "micpages/DynamicsPanel.h"
#include "micpages/MagnitudeOverlay.h"
#include "micpages/PanelKit.h"
#include "micpages/ThresholdControl.h"
#include "ui/ExpanderTutorialInterface.h"

#include "common/OrderedListenerList.h"

#include <JuceHeader.h>
#include <array>

/** The expander editor of the Mic, Studio and headset pages: the controls of DynamicsPanel with
    a threshold from -90 dB and a ratio up to 10, and a scrolling level history coloured by how
    hard the expander works, with a threshold marker that can be dragged. */
class ExpanderUI : public olvex::micpages::DynamicsPanel, public ExpanderTutorialInterface
{
public:
    enum class ParameterIds
    {
        enable = 0,
        threshold = 1,
        mode = 2,
        ratio = 3,
        attack = 4,
        release = 5
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void expanderParameterChanged (ParameterIds id) = 0;
    };

    /** The level history line, drawn over the plot area. */
    class Plot : public juce::Component
    {
    public:
        explicit Plot (MagnitudeOverlay& overlay);
        void paint (juce::Graphics&) override;

        /** The stroke's horizontal gradient: teal at no gain change, yellow at -12 dB, red at -24. */
        juce::ColourGradient gradient() const;

        static juce::Colour colourOf (float colourValue);
        static float colourValueOf (float gainChangeDb);

        MagnitudeOverlay& overlay;
        int tickCount = 0;
        olvex::micpages::LevelHistory levelHistory, gainHistory;
        float pendingLevel = -100.0f, pendingGain = 0.0f;
        mutable float colourIndex = 0.0f;
        bool gradientOn = true;
    };

    explicit ExpanderUI (CustomLookAndFeel* lookAndFeel);
    ~ExpanderUI() override;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    /** One page tick: the level (dB) and the expander's gain change (dB, 0 or negative). */
    void update (float level, float gainChange);

    juce::Component* getThresholdComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The ratio an amount stands for: 0..50 on 1.0..3.0, 51..100 on 3.1..10.0. */
    static double amountToRatio (float amount);
    /** Where a loaded ratio puts the amount slider (the inverse of amountToRatio). */
    static double ratioToAmount (double ratio);

    static constexpr std::array<float, 11> levelIndicatorMagnitudes { -100, -90, -80, -70, -60, -50, -40, -30, -20, -10, 0 };

    juce::Rectangle<float> getPlotArea() const { return plotArea; }
    Plot& getPlot() { return plot; }
    ThresholdControl& getThresholdControl() { return thresholdControl; }

protected:
    void report (Control control) override;
    double ratioForAmount (float amount) const override { return amountToRatio (amount); }
    void enableChanged (bool on) override;

private:
    MagnitudeOverlay overlay { -100.0f, 0.0f };
    Plot plot { overlay };
    ThresholdControl thresholdControl { *this, overlay };
    juce::Component tutorialThresholdComponent;
    juce::Rectangle<float> plotArea;
    juce::Path gridPath, thresholdMarkerPath, tutorialArrowsPath;
    juce::Array<std::pair<float, juce::Rectangle<float>>> scaleLabels;
    olvex::OrderedListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpanderUI)
};
