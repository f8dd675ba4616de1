#include "headphonepages/HeadsetHeadphonesEQControlData.h"

HeadsetHeadphonesEQControlData::HeadsetHeadphonesEQControlData (std::shared_ptr<HeadsetParameterInterface>& d,
                                                                EQPlotCalculator* c, int b, Ear e)
    : magnitudes (new float[EQPlotCalculator::numPoints]), device (d), calculator (c), bandIndex (b), ear (e)
{
    computeCoefficients();
}

HeadsetHeadphonesEQControlData::~HeadsetHeadphonesEQControlData() = default;

HeadsetAudioParameters HeadsetHeadphonesEQControlData::idOf (HeadsetEqField field) const
{
    return headphoneEqId ((int) ear, bandIndex, field);
}

unsigned int HeadsetHeadphonesEQControlData::getEnable()
{
    const auto d = device;
    return d != nullptr ? d->getParameterU (idOf (HeadsetEqField::Enable)) : 0u;
}

unsigned int HeadsetHeadphonesEQControlData::getType()
{
    const auto d = device;
    return d != nullptr ? d->getParameterU (idOf (HeadsetEqField::Type)) : 0u;
}

float HeadsetHeadphonesEQControlData::getFrequency()
{
    const auto d = device;
    return d != nullptr ? d->getParameterF (idOf (HeadsetEqField::Frequency)) : 0.0f;
}

float HeadsetHeadphonesEQControlData::getGain()
{
    const auto d = device;
    return d != nullptr ? d->getParameterF (idOf (HeadsetEqField::Gain)) : 0.0f;
}

float HeadsetHeadphonesEQControlData::getQ()
{
    const auto d = device;
    return d != nullptr ? d->getParameterF (idOf (HeadsetEqField::Q)) : 0.0f;
}

void HeadsetHeadphonesEQControlData::setEnable (unsigned int enable)
{
    writeU (HeadsetEqField::Enable, enable);
}

void HeadsetHeadphonesEQControlData::setType (unsigned int type)
{
    if (! isTypeReadOnly())
        writeU (HeadsetEqField::Type, type);
}

void HeadsetHeadphonesEQControlData::setFrequency (float hz)
{
    if (! isFrequencyReadOnly())
        writeF (HeadsetEqField::Frequency, hz);
}

void HeadsetHeadphonesEQControlData::setGain (float db)
{
    if (! isGainReadOnly())
        writeF (HeadsetEqField::Gain, db);
}

void HeadsetHeadphonesEQControlData::setQ (float q)
{
    if (! isQReadOnly())
        writeF (HeadsetEqField::Q, q);
}

void HeadsetHeadphonesEQControlData::writeU (HeadsetEqField field, unsigned value)
{
    const auto d = device;
    if (d == nullptr || d->getParameterU (idOf (field)) == value)
        return;
    d->setParameterU (idOf (field), value);
    recomputeCoefficients();
}

void HeadsetHeadphonesEQControlData::writeF (HeadsetEqField field, float value)
{
    const auto d = device;
    if (d == nullptr || d->getParameterF (idOf (field)) == value) // a NaN always counts as a change
        return;
    d->setParameterF (idOf (field), value);
    recomputeCoefficients();
}

void HeadsetHeadphonesEQControlData::setFrequencyAndGain (float hz, float db)
{
    if (device == nullptr)
        return;
    setGain (db);
    if (! isFrequencyReadOnly())
        setFrequency (hz);
    recomputeCoefficients();
}

void HeadsetHeadphonesEQControlData::recomputeCoefficients()
{
    computeCoefficients();
    coefficientsChanged = true;
}

void HeadsetHeadphonesEQControlData::computeCoefficients()
{
    const auto type = getEnable() != 0 ? getType() : 0u;
    calculator->calculateCoefficients (type, getFrequency(), getGain(), getQ(), &coefficients);
}
