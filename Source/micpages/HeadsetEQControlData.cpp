/*
 * Translates one voice EQ band into reads and writes of the ids that belong to the device's
 * current mode word. Each path that changes or reloads the band ends in refresh, whose dirty flag
 * tells the plot to redraw this response.
 */
#include "micpages/HeadsetEQControlData.h"

HeadsetEQControlData::HeadsetEQControlData (std::shared_ptr<HeadsetParameterInterface>& d, EQPlotCalculator* calc,
                                            int bandIndex)
    : HeadsetBandControlData (d, calc), band (bandIndex)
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
    // Uses the device without a null test, so call it only once a device is known to exist.
    return idOf (getDevice()->getParameterU (HeadsetAudioParameters::VoiceEqMode), band, field);
}

bool HeadsetEQControlData::advancedMode() const
{
    const auto device = getDevice();
    return device != nullptr && device->getParameterU (HeadsetAudioParameters::VoiceEqMode) != 0;
}

void HeadsetEQControlData::setFrequencyAndGain (float hz, float db)
{
    const auto device = getDevice();
    if (device == nullptr)
        return;
    if (getFrequency() == hz && getGain() == db)
        return;
    // In the simple mode this write is skipped and only an editable gain reaches the device.
    if (! isFrequencyReadOnly())
        device->setParameterF (idOf (HeadsetEqField::Frequency), hz);
    if (! isGainReadOnly())
        device->setParameterF (idOf (HeadsetEqField::Gain), db);
    refresh();
}

void HeadsetEQControlData::refresh()
{
    computeCoefficients();
    dirty = true;
}
