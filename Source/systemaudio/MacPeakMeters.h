#pragma once
// Levels for the mixer pages, 0..100 (linear average power x 100): an input device through a small
// graph of its own (input-only output unit into a metering matrix mixer), applications on the Mix
// and the Mix's output through the Mix mixer relay the hub's Mix proxy has at the moment.
#include "IPeakMeter.h"

#include <AudioToolbox/AudioToolbox.h>
#include <CoreAudio/CoreAudio.h>

#include <memory>
#include <vector>

class MacOlvexMixPeakMeterBase : public IPeakMeter
{
public:
    explicit MacOlvexMixPeakMeterBase (juce::String sourceName) : name (std::move (sourceName)) {}
    /** These meters give no per-channel peaks: both 0. */
    void getChannelsPeaks (float& left, float& right) override;
    juce::String getName() override { return name; }
    /** Exact, case-sensitive. */
    bool representsThisAudioSource (const juce::String& sourceName) override { return sourceName == name; }
    juce::String getAudioSourceName() override { return name; }

private:
    const juce::String name;
};

/** The graph metering an input device's first channel. Its render callback runs on the device's
    IO thread: no lock, no allocation. */
class MacAudioDeviceMeter
{
public:
    ~MacAudioDeviceMeter();
    /** Null when the graph cannot be built or started (logged). */
    static std::unique_ptr<MacAudioDeviceMeter> make (AudioObjectID device);

    OSStatus configureMixer();
    OSStatus configureGraphStreamFormats();
    static OSStatus renderCallback (void* meter, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp, UInt32 bus,
                                    UInt32 frames, AudioBufferList* ioData);
    /** The mixer's input power x 100, truncated; 0 on error. */
    float level() const;
    size_t capacityFrames() const { return buffer.size(); }

    static constexpr size_t kMinimumFrames = 2048;

private:
    MacAudioDeviceMeter() = default;
    AUGraph graph = nullptr;
    AudioUnit halUnit = nullptr;
    AudioUnit mixerUnit = nullptr;
    UInt32 meteredChannels = 1;
    std::vector<Float32> buffer; // sized once for the device's largest buffer
    AudioBufferList bufferList {};
};

class MacMixMicPeakMeter2 final : public MacOlvexMixPeakMeterBase
{
public:
    MacMixMicPeakMeter2 (juce::String name, std::unique_ptr<MacAudioDeviceMeter> meter);
    float getPeakValue() override;

private:
    std::unique_ptr<MacAudioDeviceMeter> meter;
};

/** An application on the Mix: its "OLVEX Mix" channel's stereo mixer input. */
class MacOlvexMixAppPeakMeter final : public MacOlvexMixPeakMeterBase
{
public:
    using MacOlvexMixPeakMeterBase::MacOlvexMixPeakMeterBase;
    float getPeakValue() override;
};

class MacOlvexMixMixerOutputPeakMeter final : public MacOlvexMixPeakMeterBase
{
public:
    using MacOlvexMixPeakMeterBase::MacOlvexMixPeakMeterBase;
    float getPeakValue() override;
};

class MacPeakMeterCollector final : public IPeakMeterCollector
{
public:
    /** Null for a display name the shared table does not know, silently, or a graph that fails. */
    std::shared_ptr<IPeakMeter> getPeakMeterInfoForInputSource (const juce::String& displayName) override;
    std::shared_ptr<IPeakMeter> getPeakMeterInfoForRenderSource (const juce::String& name) override;
    std::shared_ptr<IPeakMeter> getPeakMeterInfoForApplicationSource (const juce::String& application) override;
};
