#include "micpages/HeadsetEQControlData.h"

HeadsetEQControlData::HeadsetEQControlData (std::shared_ptr<HeadsetParameterInterface>& d, EQPlotCalculator* calc,
                                            int bandIndex)
    : device (d), calculator (calc), band (bandIndex)
{
    refresh();
}

HeadsetEQControlData::~HeadsetEQControlData() = default;

HeadsetAudioParameters HeadsetEQControlData::idOf (unsigned modeWord, int bandIndex, HeadsetEqField field)
{
    return voiceEqId (modeWord != 0 ? 1 : 0, bandIndex, field);
}

HeadsetAudioParameters HeadsetEQControlData::idOf (HeadsetEqField field) const
{
    return idOf (device->getParameterU (HeadsetAudioParameters::VoiceEqMode), band, field);
}

bool HeadsetEQControlData::advancedMode() const
{
    return device != nullptr && device->getParameterU (HeadsetAudioParameters::VoiceEqMode) != 0;
}

unsigned HeadsetEQControlData::readU (HeadsetEqField field) const
{
    return device != nullptr ? device->getParameterU (idOf (field)) : 0u;
}

float HeadsetEQControlData::readF (HeadsetEqField field) const
{
    return device != nullptr ? device->getParameterF (idOf (field)) : 0.0f;
}

unsigned int HeadsetEQControlData::getEnable() { return readU (HeadsetEqField::Enable); }
unsigned int HeadsetEQControlData::getType() { return readU (HeadsetEqField::Type); }
float HeadsetEQControlData::getGain() { return readF (HeadsetEqField::Gain); }
float HeadsetEQControlData::getFrequency() { return readF (HeadsetEqField::Frequency); }
float HeadsetEQControlData::getQ() { return readF (HeadsetEqField::Q); }

void HeadsetEQControlData::setEnable (unsigned int enable)
{
    if (device == nullptr || getEnable() == enable)
        return;
    device->setParameterU (idOf (HeadsetEqField::Enable), enable);
    refresh();
}

void HeadsetEQControlData::setType (unsigned int type)
{
    if (device == nullptr || isTypeReadOnly() || getType() == type)
        return;
    device->setParameterU (idOf (HeadsetEqField::Type), type);
    refresh();
}

void HeadsetEQControlData::writeF (HeadsetEqField field, float value)
{
    if (readF (field) == value)
        return;
    device->setParameterF (idOf (field), value);
    refresh();
}

void HeadsetEQControlData::setGain (float db)
{
    if (device != nullptr && ! isGainReadOnly())
        writeF (HeadsetEqField::Gain, db);
}

void HeadsetEQControlData::setFrequency (float hz)
{
    if (device != nullptr && ! isFrequencyReadOnly())
        writeF (HeadsetEqField::Frequency, hz);
}

void HeadsetEQControlData::setQ (float q)
{
    if (device != nullptr && ! isQReadOnly())
        writeF (HeadsetEqField::Q, q);
}

void HeadsetEQControlData::setFrequencyAndGain (float hz, float db)
{
    if (device == nullptr)
        return;
    if (getFrequency() == hz && getGain() == db)
        return;
    if (! isFrequencyReadOnly())
        device->setParameterF (idOf (HeadsetEqField::Frequency), hz);
    if (! isGainReadOnly())
        device->setParameterF (idOf (HeadsetEqField::Gain), db);
    refresh();
}

void HeadsetEQControlData::refresh()
{
    const auto type = getEnable() != 0 ? getType() : 0u;
    calculator->calculateCoefficients (type, getFrequency(), getGain(), getQ(), &coefficients);
    dirty = true;
}
