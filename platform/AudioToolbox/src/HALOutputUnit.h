// The HAL output unit: moves audio between one device of the simulated HAL and its client buses.
// Element 1 is the device's input (device side on the input scope, client side on the output
// scope); element 0 is the device's output (client side on the input scope, device side on the
// output scope). While started it runs on the device's IO proc: each cycle captures the input,
// calls the input callback, then pulls element 0 and writes it to the device.
#pragma once

#include "Unit.h"

#include <CoreAudio/CoreAudio.h>

#include <optional>
#include <thread>

namespace atsim
{

class HALOutputUnit final : public Unit
{
public:
    explicit HALOutputUnit (const AudioComponentDescription& description);
    ~HALOutputUnit() override;

    UInt32 busCount (AudioUnitScope scope) const override { return 2; }
    AudioStreamBasicDescription format (AudioUnitScope scope, UInt32 bus) const override;
    bool acceptsInput (UInt32 bus) const override { return bus == 0; }
    bool rendersOutput (UInt32 bus) const override { return bus == 1; }
    bool outputIsSource (UInt32 bus) const override { return bus == 1; }
    std::string describe() const override;

    /** Starts or stops the device IO proc (the graph's start and stop). */
    OSStatus start();
    void stop();

protected:
    OSStatus getOwnProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData, UInt32* ioDataSize) override;
    OSStatus setOwnProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* inData, UInt32 inDataSize) override;
    OSStatus setFormat (AudioUnitScope scope, UInt32 bus, const AudioStreamBasicDescription& format) override;
    OSStatus prepare() override;
    void release() override;
    UInt32 maximumFrames() const override { return frameCapacity; }
    OSStatus renderOutput (AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus, UInt32 frames,
                           float* const* dest) noexcept override;

private:
    /** One direction of the device as the unit sees it. */
    struct DeviceSide
    {
        std::vector<UInt32> streams; // channels per stream, in order
        UInt32 channels = 0;
        bool float32 = true;
        Float64 sampleRate = 0.0;
    };
    struct ChannelMap
    {
        std::vector<SInt32> entries;                 // as set (empty: none)
        std::unique_ptr<std::atomic<SInt32>[]> live; // what the IO thread reads while initialised
        UInt32 liveSize = 0;
    };
    /** Where a device channel sits in the IO proc's buffer list. */
    struct ChannelPlace
    {
        UInt32 buffer = 0, offset = 0, width = 0;
    };

    DeviceSide readDeviceSide (bool input) const;
    AudioStreamBasicDescription deviceFormat (bool input) const;
    AudioStreamBasicDescription clientFormat (bool input) const;
    bool checkMap (bool input, const std::vector<SInt32>& entries, UInt32 clientChannels, UInt32 deviceChannels) const;
    static std::vector<ChannelPlace> placesFor (const std::vector<UInt32>& streams);
    static OSStatus ioProc (AudioObjectID device, const AudioTimeStamp* now, const AudioBufferList* input, const AudioTimeStamp* inputTime,
                            AudioBufferList* output, const AudioTimeStamp* outputTime, void* client);
    void cycle (const AudioBufferList* input, const AudioTimeStamp* inputTime, AudioBufferList* output, const AudioTimeStamp* outputTime) noexcept;

    // Configuration (control thread).
    AudioObjectID device = kAudioObjectUnknown;
    bool inputEnabled = false, outputEnabled = true;
    std::optional<AudioStreamBasicDescription> clientInput, clientOutput; // set explicitly
    ChannelMap inputMap, outputMap;
    AURenderCallbackStruct inputCallback {};
    AudioDeviceIOProcID procID = nullptr;
    AudioObjectID procDevice = kAudioObjectUnknown;

    // Fixed while initialised.
    DeviceSide deviceIn, deviceOut;
    std::vector<ChannelPlace> inPlaces, outPlaces;
    UInt32 frameCapacity = kDefaultMaximumFrames;
    UInt32 clientInChannels = 0, clientOutChannels = 0;
    std::vector<float> captured, played;
    std::vector<float*> capturedChannels, playedChannels;

    // The IO thread's cycle.
    std::atomic<std::thread::id> cycleThread {};
    UInt32 capturedFrames = 0;
};

} // namespace atsim
