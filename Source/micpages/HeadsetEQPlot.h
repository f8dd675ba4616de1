#pragma once

#include "common/OrderedListenerList.h"
#include "micpages/EQPlotCalculator.h"
#include "micpages/FrequencyMagnitudeOverlay.h"
#include "micpages/HeadsetEQDragControl.h"
#include "micpages/IEQFftSource.h"
#include "micpages/MicEQVoiceLanes.h"
#include "ui/CachedLayer.h"

#include <JuceHeader.h>
#include <array>
#include <vector>

class CustomLookAndFeel;

/** The voice EQ graph: frame, scale, frequency stripes and grid, the guide lanes, the live
    microphone spectrum, each enabled band's filled response and the summed curve with the
    bass-enhance lens and the exciter shimmer. It turns the nine handles' gestures into band
    writes, places the handles and tells its listener (the page) about every change. Message
    thread; it recomputes nothing by itself (layout on resize, curves on eqControlDataChanged,
    the summed curve and spectrum on the page's tick, lanes on rebuildLanes). */
class HeadsetEQPlot : public juce::Component, private HeadsetEQDragControl::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A handle was selected, moved, reshaped or reset. */
        virtual void eqDragControlChanged (HeadsetEQDragControl* control) = 0;
    };

    static constexpr float minDb = -12.0f, maxDb = 12.0f;
    static constexpr int numPoints = EQPlotCalculator::numPoints;

    /** One scale label. */
    struct Label
    {
        float value;
        juce::String text;
        juce::Rectangle<float> bounds;
    };

    /** Neither the calculator nor the handles are owned; the plot listens to the handles and
        holds them as hidden children. `source` may be null (no spectrum). */
    HeadsetEQPlot (EQPlotCalculator* calculator, juce::OwnedArray<HeadsetEQDragControl>* dragControls,
                   CustomLookAndFeel* lookAndFeel, IEQFftSource* source);
    ~HeadsetEQPlot() override;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    /** Recomputes the response of each dirty band (every band when forceAll), the sum, the
        handles' places and visibility, the summed curve; repaints. */
    void eqControlDataChanged (bool forceAll);
    /** Rebuilds the summed curve and the lens from the sum and the decorations. */
    void calculateEQSumPath();
    /** Packs the guide lanes of the voice mode and lane style into the current graph. */
    void rebuildLanes();

    /** Width kept left of the graph for the dB labels; the pages line their rows up with it. */
    static int getMagnitudeTextMargin();

    /** Lane selection (-1 none); each returns whether it changed. The caller rebuilds the lanes. */
    bool setVoiceMode (int mode);
    bool setLaneStyle (int style);
    int getVoiceMode() const { return voiceMode; }
    int getLaneStyle() const { return laneStyle; }

    /** Grid indices of the decorations, taken at the next calculateEQSumPath: the bass-enhance
        lens spans start..end - 1 (end - start at least 2), the exciter shimmer starts at its
        index. Out-of-range values are brought into the grid. */
    void setBassRange (int startIndex, int endIndex);
    void setExciterStart (int startIndex);
    int getBassStartIndex() const { return bassStartIndex; }
    int getBassEndIndex() const { return bassEndIndex; }
    int getExciterStartIndex() const { return exciterStartIndex; }

    /** The tick's activity of the bass enhancer and the exciter, in dB. */
    void setDecorationAmounts (float bass, float exciter);

    /** One tick of the spectrum: with an active source, fetches it, moves the smoothed levels
        toward it (at once up, a tenth of the gap down) and rebuilds the spectrum line. Returns
        whether the source was active. */
    bool updateSpectrum();

    /** After a tick moved the curves: repaints where they were and where they are now (the
        spectrum, the summed curve and its bass decoration), not the rest of the plot. */
    void repaintCurves();

    IEQFftSource* getFFTSource() const { return fftSource; }
    const FrequencyMagnitudeOverlay& getOverlay() const { return overlay; }
    juce::Rectangle<float> getPlotArea() const { return plotArea; }
    const std::vector<MicEQVoiceLanes::Lane>& getLanes() const { return lanes; }
    const std::array<float, numPoints>& getSumMagnitudes() const { return sumMagnitudes; }
    const std::vector<float>& getSpectrumLevels() const { return spectrumLevels; }
    const juce::Path& getSumPath() const { return sumPath; }
    const juce::Path& getBassEnhancePath() const { return bassEnhancePath; }
    const juce::Path& getSpectrumPath() const { return spectrumPath; }
    const std::vector<Label>& getFrequencyLabels() const { return frequencyLabels; }
    const std::vector<Label>& getMagnitudeLabels() const { return magnitudeLabels; }

    /** Graph coordinates: levels below the floor, and values that are not finite, sit on the
        bottom edge; frequencies that are not positive on the left edge. */
    float xOf (float hz) const { return overlay.xPositionOf (hz); }
    float yOf (float db) const { return overlay.positionOf (db); }

private:
    void eqControlSelected (HeadsetEQDragControl*) override;
    void eqControlMoved (HeadsetEQDragControl*, int dx, int dy) override;
    void eqControlQChanged (HeadsetEQDragControl*, int direction) override;
    void eqControlDoubleClick (HeadsetEQDragControl*) override;

    void paintBackground (juce::Graphics&);
    void placeHandle (HeadsetEQDragControl& control);
    void notifyChanged (HeadsetEQDragControl* control);
    juce::Point<float> pointAt (int index, float db) const;
    juce::Rectangle<float> curveBounds() const;

    EQPlotCalculator* calculator;
    FrequencyMagnitudeOverlay overlay { minDb, maxDb, 20.0f, 20000.0f };
    juce::Rectangle<float> plotArea;
    std::vector<Label> frequencyLabels, magnitudeLabels;
    std::vector<MicEQVoiceLanes::Lane> lanes;
    juce::Path gridPath;
    std::array<float, numPoints> gridX {}; // x of each grid frequency, set by the layout
    olvex::ui::CachedLayer background;
    std::array<float, numPoints> sumMagnitudes {};
    juce::Path sumPath, bassEnhancePath;
    juce::OwnedArray<HeadsetEQDragControl>* dragControls;
    CustomLookAndFeel* lookAndFeel;
    int voiceMode = -1, laneStyle = -1;
    int bassStartIndex = 10, bassEndIndex = 50;
    float bassAmount = 0.0f;
    int exciterStartIndex = 120;
    float exciterAmount = 0.0f;
    IEQFftSource* fftSource;
    std::vector<float> spectrumBuffer, spectrumLevels;
    juce::Path spectrumPath;
    juce::Rectangle<float> paintedCurves; // where the curves were when the last tick repainted them
    olvex::OrderedListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetEQPlot)
};
