// The matrix mixer: every input channel (counted across the input buses) reaches every output
// channel (counted across the output buses) through a crosspoint volume:
//     out[o] = master x outputVolume[o] x sum over i of (inputVolume[i] x crosspoint[i][o] x in[i])
// Volumes exist from initialising on and all start at 0. With metering on, a scope keeps the mean
// square of each channel's last rendered buffer (inputs before any gain, outputs after all gains).
#pragma once

#include "Unit.h"

namespace atsim
{

class MatrixMixerUnit final : public Unit
{
public:
    explicit MatrixMixerUnit (const AudioComponentDescription& description);

    UInt32 busCount (AudioUnitScope scope) const override;
    AudioStreamBasicDescription format (AudioUnitScope scope, UInt32 bus) const override;
    std::string describe() const override;

    OSStatus getParameter (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element, AudioUnitParameterValue& value) override;
    OSStatus setParameter (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element, AudioUnitParameterValue value) override;

    static constexpr AudioUnitElement kMasterElement = 0xFFFFFFFF;
    static constexpr UInt32 kMaximumBuses = 64;

protected:
    OSStatus getOwnProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData, UInt32* ioDataSize) override;
    OSStatus setOwnProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* inData, UInt32 inDataSize) override;
    OSStatus setFormat (AudioUnitScope scope, UInt32 bus, const AudioStreamBasicDescription& format) override;
    OSStatus setBusCount (AudioUnitScope scope, UInt32 count) override;
    OSStatus prepare() override;
    OSStatus renderOutput (AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus, UInt32 frames,
                           float* const* dest) noexcept override;

private:
    /** The atomic a volume parameter names, or null with the error in status. */
    std::atomic<float>* volume (AudioUnitScope scope, AudioUnitElement element, OSStatus& status);

    std::vector<AudioStreamBasicDescription> inputBuses, outputBuses;
    std::atomic<bool> meterInputs { false }, meterOutputs { false };

    // Sized when initialised.
    UInt32 inChannels = 0, outChannels = 0;
    std::vector<UInt32> firstOutputChannel; // per output bus
    std::atomic<float> master { 0.0f };
    std::unique_ptr<std::atomic<float>[]> crosspoints, inputVolumes, outputVolumes, preMeters, postMeters;
    std::vector<float> inputSamples;
    std::vector<float*> inputChannels;
    std::vector<float> gains; // per input channel, for the output channel being mixed
};

} // namespace atsim
