#pragma once

#include "micpages/HeadsetBandControlData.h"

#include <JuceHeader.h>
#include <memory>

/** One band slot of one ear of the headphone EQ. It stores nothing of the band: every read and
    write goes to the device the editor holds (headset numbering: left slot b at 130 + 5b, right
    at 180 + 5b; a Mic or Studio answers through its adapter). Beside that it keeps the band's
    biquad, recomputed after each change, and what the plot draws of it. The two ears are the
    twins HeadsetHeadphonesEQControlDataLeft and ...Right. Message thread.

    It refers to the editor's device variable itself, so a device assigned there (or none) is
    used from the next call on; that variable must outlive the band. */
class HeadsetHeadphonesEQControlData : public HeadsetBandControlData
{
public:
    enum class Ear
    {
        left = 0,
        right = 1
    };

    ~HeadsetHeadphonesEQControlData() override;

    juce::Colour getColour() override { return colour; }
    /** Without a device type, frequency and Q are read-only; gain never is. */
    bool isTypeReadOnly() override { return ! hasDevice(); }
    bool isFrequencyReadOnly() override { return ! hasDevice(); }
    bool isQReadOnly() override { return ! hasDevice(); }

    /** What a drag writes: the gain first, then the frequency where editable, each only when
        changed; the biquad is recomputed and marked changed in any case. Nothing without a device. */
    void setFrequencyAndGain (float hz, float db);

    /** Recomputes the biquad from what the device holds now (flat while disabled) and marks it
        changed, as after a write. */
    void recomputeCoefficients();

    /** The band's response at the calculator's 400 frequencies; the plot fills it. */
    float* getMagnitudes() { return magnitudes.get(); }
    juce::Path& getBandPath() { return bandPath; }
    bool haveCoefficientsChanged() const { return coefficientsChanged; }
    void clearCoefficientsChanged() { coefficientsChanged = false; }

    int getBandIndex() const { return bandIndex; }
    Ear getEar() const { return ear; }
    void setColour (juce::Colour c) { colour = c; }

    /** The id of one field of this band. */
    HeadsetAudioParameters idOf (HeadsetEqField field) const override;

protected:
    HeadsetHeadphonesEQControlData (std::shared_ptr<HeadsetParameterInterface>& device, EQPlotCalculator* calculator,
                                    int bandIndex, Ear ear);

private:
    void bandChanged() override { recomputeCoefficients(); }

    std::unique_ptr<float[]> magnitudes;
    juce::Path bandPath;
    int bandIndex;
    Ear ear;
    juce::Colour colour { 0xffa5a2a9 };
    bool coefficientsChanged = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetHeadphonesEQControlData)
};

/** A band slot of the left ear (ids 130 + 5b to 134 + 5b). */
class HeadsetHeadphonesEQControlDataLeft : public HeadsetHeadphonesEQControlData
{
public:
    HeadsetHeadphonesEQControlDataLeft (std::shared_ptr<HeadsetParameterInterface>& device,
                                        EQPlotCalculator* calculator, int bandIndex)
        : HeadsetHeadphonesEQControlData (device, calculator, bandIndex, Ear::left)
    {
    }
};

/** A band slot of the right ear (ids 180 + 5b to 184 + 5b). */
class HeadsetHeadphonesEQControlDataRight : public HeadsetHeadphonesEQControlData
{
public:
    HeadsetHeadphonesEQControlDataRight (std::shared_ptr<HeadsetParameterInterface>& device,
                                         EQPlotCalculator* calculator, int bandIndex)
        : HeadsetHeadphonesEQControlData (device, calculator, bandIndex, Ear::right)
    {
    }
};
