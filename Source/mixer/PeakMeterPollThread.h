#pragma once
// The poller of one level display: on each wake-up it asks every registered meter for its peaks,
// under the lock, and publishes the loudest left and right values and the loudest overall peak
// times the owner's volume scale. It never polls on a timer of its own: the display reads the
// levels on its tick and then calls notify() for the next poll.
#include "systemaudio/IPeakMeter.h"

#include <JuceHeader.h>

#include <atomic>
#include <map>
#include <memory>

class PeakMeterPollThread : public juce::Thread
{
public:
    /** Not started here: the owner starts it at once, and stops it (stopThread with 1000 ms) before
        anything it registered without ownership goes. */
    explicit PeakMeterPollThread (const juce::String& threadName);
    ~PeakMeterPollThread() override;

    /** Ignores null and a meter already registered under any name; otherwise registers it under
        its getName(), replacing a meter of that name. Message thread. */
    void addAudioSourcePeakMeter (std::shared_ptr<IPeakMeter> meter);
    /** Registers a meter the caller keeps owning. */
    void addAudioSourcePeakMeter (IPeakMeter* meter);
    /** Waits for a poll in progress: once it returns the meter is never called again. */
    void removeAudioSourcePeakMeter (const juce::String& name);

    void run() override;

    std::atomic<float> leftPeak { 0.0f };
    std::atomic<float> rightPeak { 0.0f };
    /** Loudest getPeakValue of the last poll times volumeScale. */
    std::atomic<float> peakValue { 0.0f };
    /** Written by the owner (the fader's level); read by each poll. */
    std::atomic<float> volumeScale { 1.0f };

private:
    friend struct PeakMeterPollThreadTestAccess;
    void poll();

    std::map<juce::String, std::shared_ptr<IPeakMeter>> meters;
    juce::CriticalSection meterLock;

    JUCE_DECLARE_NON_COPYABLE (PeakMeterPollThread)
};
