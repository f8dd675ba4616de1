#pragma once

#include <JuceHeader.h>

/** One EQ band as plots, handles and band editors see it, whatever parameter layout holds it.
    Setters write the device only when the value differs from the one it holds. */
class IControlData
{
public:
    virtual ~IControlData() = default;

    virtual unsigned int getEnable() = 0;
    virtual void setEnable (unsigned int enable) = 0;
    virtual void setFrequency (float hz) = 0;
    virtual void setGain (float db) = 0;
    virtual void setQ (float q) = 0;
    /** Filter type as EQPlotCalculator numbers it. */
    virtual void setType (unsigned int type) = 0;
    virtual float getFrequency() = 0;
    virtual float getGain() = 0;
    virtual float getQ() = 0;
    virtual unsigned int getType() = 0;
    virtual juce::Colour getColour() = 0;
    virtual bool isTypeReadOnly() = 0;
    virtual bool isFrequencyReadOnly() = 0;
    virtual bool isGainReadOnly() = 0;
    virtual bool isQReadOnly() = 0;
};
