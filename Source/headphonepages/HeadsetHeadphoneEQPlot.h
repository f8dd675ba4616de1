#pragma once

#include "common/HearingAssessmentResults.h"
#include "common/SpectrumCaptures.h"
#include "headphonepages/EQBandLanes.h"
#include "headphonepages/HeadsetHeadphonesEQDragControl.h"
#include "micpages/EQPlotCalculator.h"
#include "micpages/FrequencyMagnitudeOverlay.h"
#include "ui/CachedLayer.h"

#include <JuceHeader.h>
#include <array>
#include <vector>

class CustomLookAndFeel;

/** The response of one ear's headphone EQ on a log axis 20 Hz..20 kHz and a level axis -12..+12
    dB: grid and labels, shaded stripes, guide lanes, each enabled band's filled response, the
    summed curve, the hearing personalisation's target and current curves and the live spectrum
    of what the headphones play. It hosts the ear's band handles, turns their gestures into
    frequency, gain and Q, and tells the editor.

    The twins ...Left and ...Right differ only in names and caption. Message thread only. */
class HeadsetHeadphoneEQPlot : public juce::Component
{
public:
    static constexpr int numPoints = EQPlotCalculator::numPoints;
    static constexpr float minDb = -12.0f, maxDb = 12.0f, minHz = 20.0f, maxHz = 20000.0f;

    /** One scale label. */
    struct GridLabel
    {
        float value;
        juce::String text;
        juce::Rectangle<float> area;
    };

    /** One shaded frequency range. */
    struct FrequencyStripe
    {
        float lowHz, highHz;
        juce::Colour colour;
        juce::Rectangle<float> area;
    };

    ~HeadsetHeadphoneEQPlot() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override { below.invalidate(); }

    /** Recomputes the response of each changed band (every band when redrawAll), the sum of the
        counted bands, the summed curve and the handles' places; repaints. */
    void eqControlDataChanged (bool redrawAll);
    /** Centres the handle on its band's frequency (whole Hz) and gain (0.1 dB) and shows it when
        the band is enabled and not managed. A band without a usable frequency or gain sits on
        the edge of the graph. */
    void updateDragPosition (HeadsetHeadphonesEQDragControl& handle);
    /** Places the lanes of laneMode for the current size. */
    void rebuildLanes();
    /** A path through the 400 grid points at those levels; closed down to the zero line. */
    juce::Path calculateEQPath (const float* magnitudes, bool closed) const;

    void setPersonalizationGhostBands (const juce::Array<HearingCompensationBand>& bands);
    void setPersonalizationCurrentBands (const juce::Array<HearingCompensationBand>& bands);

    /** One tick of the live spectrum of the capture's channel (0 left, 1 right): smoothed (at
        once up, a tenth of the gap down), added to the summed EQ and drawn from -80..0 dB over
        the graph's height. While the hearing assessment window is open the curve is cleared.
        Nothing without a capture, while its rate is not above 0 or the channel has no spectrum. */
    void updateSpectrum (int channel);

    /** Graph coordinates: levels below -12 dB and levels that are not finite sit on the bottom
        edge, frequencies that are not positive on the left edge. */
    float xOf (float hz) const { return overlay.xPositionOf (hz); }
    float yOf (float db) const { return overlay.positionOf (db); }
    float yZero() const { return yOf (0.0f); }

    // Set by the editor.
    bool highlighted = false;
    EQIconMode laneMode = EQIconMode::games;
    olvex::IHeadphoneLoopbackCapture* loopbackCapture = nullptr;

    const FrequencyMagnitudeOverlay& getOverlay() const { return overlay; }
    juce::Rectangle<float> getPlotArea() const { return plotArea; }
    const std::vector<GridLabel>& getFrequencyLabels() const { return frequencyLabels; }
    const std::vector<GridLabel>& getLevelLabels() const { return levelLabels; }
    const std::vector<FrequencyStripe>& getStripes() const { return stripes; }
    const std::vector<EQBandLanes::PlacedLane>& getLanes() const { return lanes; }
    const juce::Label& getSideLabel() const { return sideLabel; }
    const std::array<float, numPoints>& getSummedMagnitudes() const { return summedMagnitudes; }
    const std::array<float, numPoints>& getSpectrumLevels() const { return spectrumLevels; }
    const juce::Path& getSummedPath() const { return summedPath; }
    const juce::Path& getGhostPath() const { return ghostPath; }
    const juce::Path& getCurrentPath() const { return currentPath; }
    const juce::Path& getSpectrumPath() const { return spectrumPath; }
    bool hasGhostCurve() const { return hasGhost; }
    bool hasCurrentCurve() const { return hasCurrent; }

protected:
    HeadsetHeadphoneEQPlot (EQPlotCalculator* calculator, CustomLookAndFeel* lookAndFeel, const juce::String& captionName,
                            const juce::String& captionText);

    /** The twins' handle arrays. */
    virtual int getNumHandles() const = 0;
    virtual HeadsetHeadphonesEQDragControl* getHandle (int index) const = 0;

    /** The twins' listener calls. */
    virtual void notifyChanged (HeadsetHeadphonesEQDragControl* handle) = 0;
    virtual void notifyPlotClicked() = 0;
    virtual void notifyUserModified (HeadsetHeadphonesEQDragControl* handle) = 0;
    virtual void notifyDoubleClicked (HeadsetHeadphonesEQDragControl* handle) = 0;

    /** The plot's side of the handles' gestures. */
    void handleSelected (HeadsetHeadphonesEQDragControl* handle);
    void handleMoved (HeadsetHeadphonesEQDragControl* handle, int dx, int dy);
    void handleQChanged (HeadsetHeadphonesEQDragControl* handle, int steps);

    /** The twins' constructors finish with this: lanes and the first (flat) curve. */
    void finishConstruction();

private:
    /** On the page's colour: area, labels, stripes, grid, lanes, zero line, band areas and the
        target curve. */
    void paintBelow (juce::Graphics&);
    /** The summed and current curves and the frame. */
    void paintAbove (juce::Graphics&);

    /** The summed response of hearing-compensation bands (type 0 counts as peaking). */
    std::array<float, numPoints> responseOf (const juce::Array<HearingCompensationBand>& bands) const;

    EQPlotCalculator* calculator;
    FrequencyMagnitudeOverlay overlay { minDb, maxDb, minHz, maxHz };
    juce::Rectangle<float> plotArea;
    std::vector<GridLabel> frequencyLabels, levelLabels;
    std::vector<FrequencyStripe> stripes;
    juce::Path gridPath;
    juce::Label sideLabel;
    std::array<float, numPoints> summedMagnitudes {};
    juce::Path summedPath;
    juce::Array<HearingCompensationBand> ghostBands, currentBands;
    juce::Path ghostPath, currentPath;
    bool hasGhost = false, hasCurrent = false;
    std::vector<EQBandLanes::PlacedLane> lanes;
    juce::Path spectrumPath;
    std::array<float, numPoints> spectrumLevels {};
    std::vector<float> spectrumWork; // one capture spectrum, kept between ticks
    CustomLookAndFeel* lookAndFeel;
    // The spectrum changes every tick; what lies below it only with the layout or the bands, so
    // it is drawn from an image.
    olvex::ui::CachedLayer below;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetHeadphoneEQPlot)
};

/** The plot of the left ear. */
class HeadsetHeadphoneEQPlotLeft : public HeadsetHeadphoneEQPlot, public HeadsetHeadphonesEQDragControlLeft::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A handle was selected, moved, reshaped or reset. */
        virtual void leftEqDragControlChanged (HeadsetHeadphonesEQDragControlLeft* handle) = 0;
        /** A left press on the plot's own surface (not on a handle that takes the mouse). */
        virtual void leftPlotClicked() = 0;
        /** The user moved or reshaped the band. */
        virtual void leftEqDragControlUserModified (HeadsetHeadphonesEQDragControlLeft*) {}
        /** By default a double click resets the band's gain to 0 dB. */
        virtual void leftEqDragControlDoubleClicked (HeadsetHeadphonesEQDragControlLeft* handle)
        {
            handle->setGain (0.0f);
            leftEqDragControlChanged (handle);
        }
    };

    /** Neither the calculator, the handles, the listener nor the look and feel are owned. The
        editor adds the handles as hidden children afterwards. */
    HeadsetHeadphoneEQPlotLeft (EQPlotCalculator* calculator, juce::Array<HeadsetHeadphonesEQDragControlLeft*>* handles,
                                Listener* listener, CustomLookAndFeel* lookAndFeel);

    void leftEqControlSelected (HeadsetHeadphonesEQDragControlLeft* h) override { handleSelected (h); }
    void leftEqControlMoved (HeadsetHeadphonesEQDragControlLeft* h, int dx, int dy) override { handleMoved (h, dx, dy); }
    void leftEqControlQChanged (HeadsetHeadphonesEQDragControlLeft* h, int steps) override { handleQChanged (h, steps); }
    void leftEqControlDoubleClick (HeadsetHeadphonesEQDragControlLeft* h) override { notifyDoubleClicked (h); }

private:
    int getNumHandles() const override { return handles != nullptr ? handles->size() : 0; }
    HeadsetHeadphonesEQDragControl* getHandle (int i) const override { return (*handles)[i]; }
    void notifyChanged (HeadsetHeadphonesEQDragControl* h) override;
    void notifyPlotClicked() override;
    void notifyUserModified (HeadsetHeadphonesEQDragControl* h) override;
    void notifyDoubleClicked (HeadsetHeadphonesEQDragControl* h) override;

    juce::Array<HeadsetHeadphonesEQDragControlLeft*>* handles;
    Listener* listener;
};

/** The plot of the right ear. */
class HeadsetHeadphoneEQPlotRight : public HeadsetHeadphoneEQPlot, public HeadsetHeadphonesEQDragControlRight::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void rightEqDragControlChanged (HeadsetHeadphonesEQDragControlRight* handle) = 0;
        virtual void rightPlotClicked() = 0;
        virtual void rightEqDragControlUserModified (HeadsetHeadphonesEQDragControlRight*) {}
        virtual void rightEqDragControlDoubleClicked (HeadsetHeadphonesEQDragControlRight* handle)
        {
            handle->setGain (0.0f);
            rightEqDragControlChanged (handle);
        }
    };

    HeadsetHeadphoneEQPlotRight (EQPlotCalculator* calculator, juce::Array<HeadsetHeadphonesEQDragControlRight*>* handles,
                                 Listener* listener, CustomLookAndFeel* lookAndFeel);

    void rightEqControlSelected (HeadsetHeadphonesEQDragControlRight* h) override { handleSelected (h); }
    void rightEqControlMoved (HeadsetHeadphonesEQDragControlRight* h, int dx, int dy) override { handleMoved (h, dx, dy); }
    void rightEqControlQChanged (HeadsetHeadphonesEQDragControlRight* h, int steps) override { handleQChanged (h, steps); }
    void rightEqControlDoubleClick (HeadsetHeadphonesEQDragControlRight* h) override { notifyDoubleClicked (h); }

private:
    int getNumHandles() const override { return handles != nullptr ? handles->size() : 0; }
    HeadsetHeadphonesEQDragControl* getHandle (int i) const override { return (*handles)[i]; }
    void notifyChanged (HeadsetHeadphonesEQDragControl* h) override;
    void notifyPlotClicked() override;
    void notifyUserModified (HeadsetHeadphonesEQDragControl* h) override;
    void notifyDoubleClicked (HeadsetHeadphonesEQDragControl* h) override;

    juce::Array<HeadsetHeadphonesEQDragControlRight*>* handles;
    Listener* listener;
};
