#pragma once

#include "headset/HeadsetParameterInterface.h"
#include "micpages/EQPlotCalculator.h"
#include "micpages/IControlData.h"

#include <JuceHeader.h>
#include <memory>

/** An EQ band whose five fields live only on a device in headset numbering: reads and writes go
    to the ids idOf gives, and a write that changes a value calls bandChanged. Without a device
    the getters answer 0 and the setters do nothing.

    It refers to its owner's device variable itself, so a device assigned there (or none) is used
    from the next call on; that variable must outlive the band. Message thread. */
class HeadsetBandControlData : public IControlData
{
public:
    unsigned int getEnable() override { return readU (HeadsetEqField::Enable); }
    unsigned int getType() override { return readU (HeadsetEqField::Type); }
    float getFrequency() override { return readF (HeadsetEqField::Frequency); }
    float getGain() override { return readF (HeadsetEqField::Gain); }
    float getQ() override { return readF (HeadsetEqField::Q); }
    void setEnable (unsigned int enable) override;
    void setType (unsigned int type) override;
    void setFrequency (float hz) override;
    void setGain (float db) override;
    void setQ (float q) override;
    bool isGainReadOnly() override { return false; }

    bool hasDevice() const { return device != nullptr; }
    const EQPlotCalculator::Coefficients& getCoefficients() const { return coefficients; }

protected:
    HeadsetBandControlData (std::shared_ptr<HeadsetParameterInterface>& device, EQPlotCalculator* calculator);

    /** The id of one of the band's fields; called only while there is a device. */
    virtual HeadsetAudioParameters idOf (HeadsetEqField field) const = 0;
    /** After a write changed a value. */
    virtual void bandChanged() = 0;

    /** The biquad of what the device holds now; flat while the band is disabled. */
    void computeCoefficients();

    std::shared_ptr<HeadsetParameterInterface> getDevice() const { return device; }
    EQPlotCalculator& getCalculator() const { return *calculator; }

private:
    unsigned readU (HeadsetEqField field) const;
    float readF (HeadsetEqField field) const;
    /** Each writes only a changed value (a NaN always counts as one). */
    void writeU (HeadsetEqField field, unsigned value);
    void writeF (HeadsetEqField field, float value);

    std::shared_ptr<HeadsetParameterInterface>& device;
    EQPlotCalculator* calculator;
    EQPlotCalculator::Coefficients coefficients;
};
