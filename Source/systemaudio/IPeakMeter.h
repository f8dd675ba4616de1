#pragma once

#include <JuceHeader.h>

#include <memory>

/** Anything whose level a meter polls. */
class IPeakMeter
{
public:
    virtual ~IPeakMeter() = default;
    virtual void getChannelsPeaks (float& left, float& right) = 0;
    /** 0..100. */
    virtual float getPeakValue() = 0;
    virtual juce::String getName() = 0;
    virtual bool representsThisAudioSource (const juce::String& sourceName) = 0;
    virtual juce::String getAudioSourceName() = 0;
};

/** Makes meters for named sources; null when a source cannot be metered. */
class IPeakMeterCollector
{
public:
    virtual ~IPeakMeterCollector() = default;
    virtual std::shared_ptr<IPeakMeter> getPeakMeterInfoForInputSource (const juce::String& sourceName) = 0;
    virtual std::shared_ptr<IPeakMeter> getPeakMeterInfoForRenderSource (const juce::String& sourceName) = 0;
    virtual std::shared_ptr<IPeakMeter> getPeakMeterInfoForApplicationSource (const juce::String& sourceName) = 0;
};
