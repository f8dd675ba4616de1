/*
 * Ties a band slot of one ear to its device ids and refreshes its biquad after a drag's writes.
 */
#include "headphonepages/HeadsetHeadphonesEQControlData.h"

HeadsetHeadphonesEQControlData::HeadsetHeadphonesEQControlData (std::shared_ptr<HeadsetParameterInterface>& d,
                                                                EQPlotCalculator* c, int b, Ear e)
    : HeadsetBandControlData (d, c), magnitudes (new float[EQPlotCalculator::numPoints]), bandIndex (b), ear (e)
{
    // The changed flag already starts true, so the plot picks up this first result without
    // recomputeCoefficients.
    computeCoefficients();
}

HeadsetHeadphonesEQControlData::~HeadsetHeadphonesEQControlData() = default;

HeadsetAudioParameters HeadsetHeadphonesEQControlData::idOf (HeadsetEqField field) const
{
    return headphoneEqId ((int) ear, bandIndex, field);
}

void HeadsetHeadphonesEQControlData::setFrequencyAndGain (float hz, float db)
{
    if (! hasDevice())
        return;
    setGain (db);
    if (! isFrequencyReadOnly())
        setFrequency (hz);
    // Runs even if neither value differed, so each call with a device raises the changed flag.
    recomputeCoefficients();
}

void HeadsetHeadphonesEQControlData::recomputeCoefficients()
{
    computeCoefficients();
    coefficientsChanged = true;
}
