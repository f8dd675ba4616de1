#pragma once

// The microphone pages' duplex unit: a HAL output unit on one device whose two input channels are
// handed to the user's callback, which writes one output channel. The hub destroys and re-creates
// it when the plug-in's mode or the devices change; the pages fill in the settings. Main thread
// only, except the two callbacks.

#include "CFSupport.h"

#include <AudioToolbox/AudioToolbox.h>
#include <CoreAudio/CoreAudio.h>

#include <atomic>
#include <memory>
#include <vector>

/** Called on the device's IO thread: two mono inputs, one mono output, frames each. */
using AUHALIOCallback = void (*) (void* userData, const float* const* inputs, float* output, int frames);

class AUHALAudioUnit
{
public:
    AUHALAudioUnit (AUHALIOCallback callback, void* userData);
    ~AUHALAudioUnit();
    AUHALAudioUnit (const AUHALAudioUnit&) = delete;
    AUHALAudioUnit& operator= (const AUHALAudioUnit&) = delete;

    /** Float, non-interleaved client formats at the requested rate: device inputs 2 and 0 in, one
        channel out to device output 2 (duplexChannelMaps). A hardware rate that differs is logged
        only. */
    OSStatus configureGraphStreamFormats (double sampleRate);

    struct ChannelMaps
    {
        std::vector<SInt32> input, output;
    };
    /** The maps on a device with that many channels each way: those above on three or more, else
        the device's last input (at most 2) and its first, and the output on all its channels. */
    static ChannelMaps duplexChannelMaps (UInt32 inputs, UInt32 outputs);

    static OSStatus renderCallback (void* unit, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, UInt32 bus,
                                    UInt32 frames, AudioBufferList* ioData);
    static OSStatus deviceIsAliveListener (AudioObjectID object, UInt32 count, const AudioObjectPropertyAddress* addresses, void* unit);

    bool isStopped() const { return stopped.load(); }

private:
    friend class AUHALRestartableWrapper;

    AUGraph graph = nullptr;
    AudioBufferList* bufferList = nullptr; // room for two buffers, used on the IO thread
    AudioUnit unit = nullptr;
    AudioStreamBasicDescription inputClientFormat {};
    AudioStreamBasicDescription outputClientFormat {};
    const AUHALIOCallback callback;
    void* const userData;
    std::atomic<bool> stopped { false };
    AudioObjectID device = kAudioObjectUnknown;
    bool listening = false;
};

class AUHALRestartableWrapper
{
public:
    AUHALRestartableWrapper() = default;
    ~AUHALRestartableWrapper();
    AUHALRestartableWrapper (const AUHALRestartableWrapper&) = delete;
    AUHALRestartableWrapper& operator= (const AUHALRestartableWrapper&) = delete;

    // The settings its users fill in before create().
    olvex::cf::Owned<CFStringRef> deviceUID;
    double sampleRate = 0.0;
    AUHALIOCallback callback = nullptr;
    void* userData = nullptr;

    /** Builds and starts the unit; nothing without a UID or a callback, or while a unit exists. */
    void create();
    /** Stops and frees the unit (only while one exists). */
    void destroy();
    /** Clears the settings and takes the unit down. */
    void stop();

    bool hasUnit() const { return unit != nullptr; }
    const AUHALAudioUnit* getUnit() const { return unit.get(); }

private:
    std::unique_ptr<AUHALAudioUnit> unit;
};
