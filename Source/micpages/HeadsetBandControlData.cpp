/*
 * Reads and writes one EQ band directly on the attached headset, and derives its filter
 * coefficients from the values found there. The setters funnel into two write helpers that compare
 * with the device first, and only a real write reaches bandChanged. Field values are not cached
 * here, so each read asks the device again.
 */
#include "micpages/HeadsetBandControlData.h"

HeadsetBandControlData::HeadsetBandControlData (std::shared_ptr<HeadsetParameterInterface>& d, EQPlotCalculator* c)
    : device (d), calculator (c)
{
}

// Each call holds its own reference: a listener the device calls may reassign the variable.
unsigned HeadsetBandControlData::readU (HeadsetEqField field) const
{
    const auto d = device;
    return d != nullptr ? d->getParameterU (idOf (field)) : 0u;
}

float HeadsetBandControlData::readF (HeadsetEqField field) const
{
    const auto d = device;
    return d != nullptr ? d->getParameterF (idOf (field)) : 0.0f;
}

void HeadsetBandControlData::writeU (HeadsetEqField field, unsigned value)
{
    const auto d = device;
    if (d == nullptr || d->getParameterU (idOf (field)) == value)
        return;
    d->setParameterU (idOf (field), value);
    // Comes after the device write, so an override that reads the band back does so with the write
    // already made.
    bandChanged();
}

void HeadsetBandControlData::writeF (HeadsetEqField field, float value)
{
    const auto d = device;
    if (d == nullptr || d->getParameterF (idOf (field)) == value)
        return;
    d->setParameterF (idOf (field), value);
    bandChanged();
}

void HeadsetBandControlData::setEnable (unsigned int enable) { writeU (HeadsetEqField::Enable, enable); }

void HeadsetBandControlData::setType (unsigned int type)
{
    // A value for a read-only field is dropped silently; setEnable has no such check.
    if (! isTypeReadOnly())
        writeU (HeadsetEqField::Type, type);
}

void HeadsetBandControlData::setFrequency (float hz)
{
    if (! isFrequencyReadOnly())
        writeF (HeadsetEqField::Frequency, hz);
}

void HeadsetBandControlData::setGain (float db)
{
    if (! isGainReadOnly())
        writeF (HeadsetEqField::Gain, db);
}

void HeadsetBandControlData::setQ (float q)
{
    if (! isQReadOnly())
        writeF (HeadsetEqField::Q, q);
}

void HeadsetBandControlData::computeCoefficients()
{
    // A disabled band is passed as type 0, whatever type it holds. The same happens without a
    // device, since getEnable then answers 0.
    const auto type = getEnable() != 0 ? getType() : 0u;
    calculator->calculateCoefficients (type, getFrequency(), getGain(), getQ(), &coefficients);
}
