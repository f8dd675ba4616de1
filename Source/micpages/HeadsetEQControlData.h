#pragma once

#include "micpages/HeadsetBandControlData.h"

#include <JuceHeader.h>
#include <array>
#include <memory>

/** One band of the voice EQ, stored nowhere but on the device: every read and write goes to the
    band's ids in the set of the current EQ mode (headset numbering; a Mic or Studio is reached
    through MicVoiceEQParameterAdapter). It keeps what its plot draws: the biquad, the 400-point
    response, the filled area and a dirty flag. Message thread.

    It refers to the page's device variable itself, so assigning another device (or none) to it
    retargets every band at once; that variable must outlive the band. */
class HeadsetEQControlData : public HeadsetBandControlData
{
public:
    HeadsetEQControlData (std::shared_ptr<HeadsetParameterInterface>& device, EQPlotCalculator* calculator, int band);
    ~HeadsetEQControlData() override;

    juce::Colour getColour() override { return colour; }
    /** Type, frequency and Q are editable only in the advanced mode; without a device, never. */
    bool isTypeReadOnly() override { return ! advancedMode(); }
    bool isFrequencyReadOnly() override { return ! advancedMode(); }
    bool isQReadOnly() override { return ! advancedMode(); }

    /** What a drag writes: both values unless both equal the stored ones, each only where it is
        editable; then the refresh. Nothing without a device. */
    void setFrequencyAndGain (float hz, float db);

    /** Recomputes the biquad from what the device holds now (flat while disabled) and marks the
        band dirty. */
    void refresh();

    int getBand() const { return band; }
    void setBandColour (juce::Colour c) { colour = c; }

    const std::array<float, EQPlotCalculator::numPoints>& getMagnitudes() const { return magnitudes; }
    const juce::Path& getFillPath() const { return fillPath; }

    /** Recomputes the response from the biquad and rebuilds the filled area with `pointOf`,
        which maps a grid index and a level to a position. */
    template <typename PointOf>
    void recalculate (PointOf&& pointOf)
    {
        getCalculator().calculateMagnitude (&getCoefficients(), magnitudes.data());
        fillPath.clear();
        fillPath.startNewSubPath (pointOf (0, 0.0f));
        for (int i = 0; i < EQPlotCalculator::numPoints; ++i)
            fillPath.lineTo (pointOf (i, magnitudes[(size_t) i]));
        fillPath.lineTo (pointOf (EQPlotCalculator::numPoints - 1, 0.0f));
        fillPath.closeSubPath();
    }

    bool isDirty() const { return dirty; }
    void markDirty() { dirty = true; }
    /** Whether the band was dirty; it is clean afterwards. */
    bool takeDirty() { return std::exchange (dirty, false); }

    /** The id of a field of this band in the set the device's mode word selects: set 0 for 0,
        set 1 for any other word (never ids past the EQ's). */
    static HeadsetAudioParameters idOf (unsigned modeWord, int band, HeadsetEqField field);

private:
    bool advancedMode() const;
    HeadsetAudioParameters idOf (HeadsetEqField field) const override;
    void bandChanged() override { refresh(); }

    std::array<float, EQPlotCalculator::numPoints> magnitudes {};
    juce::Path fillPath;
    int band;
    juce::Colour colour { 0xffa5a2a9 };
    bool dirty = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetEQControlData)
};
