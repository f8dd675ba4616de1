#pragma once

#include <JuceHeader.h>

namespace olvex
{

/** Called on the device's IO thread: two mono inputs, one mono output, `frames` samples each. It
    must not lock, allocate or log. */
using DuplexAudioCallback = void (*) (void* userData, const float* const* inputs, float* output, int frames);

/** The device hub's one restartable duplex unit, as the microphone pages' test recording drives it
    (the system audio implements it over the hub). The unit keeps calling the callback it was last
    started with, also across the hub's own rebuilds, until stop() takes it down, so its user data
    must live until then. Message thread. The defaults are a unit that never runs. */
class IDuplexAudioUnit
{
public:
    virtual ~IDuplexAudioUnit() = default;

    /** Clears the settings and takes the unit down. */
    virtual void stop() {}
    /** Whether a unit exists (after stop(): one that could not be taken down). */
    virtual bool hasUnit() const { return false; }
    /** The rate at which a unit on that device runs: the device's own, since nothing converts; 0
        when no device has that UID. */
    virtual double getDeviceSampleRate (const juce::String& uid) const
    {
        juce::ignoreUnused (uid);
        return 0.0;
    }
    /** Takes the settings and builds and starts the unit on that device; failures are logged and
        leave no unit. */
    virtual void start (const juce::String& uid, double sampleRate, DuplexAudioCallback callback, void* userData)
    {
        juce::ignoreUnused (uid, sampleRate, callback, userData);
    }
};

} // namespace olvex
