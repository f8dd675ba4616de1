/*
 * Mixes all channels of all input buses into the channels of each output bus through a grid of
 * gains. Bus formats may be set beforehand, but the grid gets its size in prepare, so volumes can
 * be reached only once the unit is initialised. Control calls and renderOutput share the volumes,
 * meters and metering switches as atomics, so levels can change during rendering without a lock. A
 * sample passes input volume, crosspoint, output volume and master on its way, with power measured
 * before the first and after the last.
 */
#include "MatrixMixerUnit.h"

#include <algorithm>
#include <cmath>

namespace atsim
{
namespace
{
// Gives linear average power without a square root: samples 1, -1, 0, 0 yield 2 / 4 = 0.5. No
// frames yield 0 instead of a division by zero.
float meanSquare (const float* samples, UInt32 frames) noexcept
{
    float sum = 0.0f;
    for (UInt32 f = 0; f < frames; ++f)
        sum += samples[f] * samples[f];
    return frames > 0 ? sum / (float) frames : 0.0f;
}

// Atomics can be neither copied nor moved, which rules out a resizable vector, so each prepare
// builds new arrays here.
std::unique_ptr<std::atomic<float>[]> zeros (size_t count)
{
    auto values = std::make_unique<std::atomic<float>[]> (count);
    for (size_t k = 0; k < count; ++k)
        values[k].store (0.0f, std::memory_order_relaxed);
    return values;
}
} // namespace

MatrixMixerUnit::MatrixMixerUnit (const AudioComponentDescription& d)
    : Unit (d)
    , inputBuses (1, floatFormat (44100.0, 2, false))
    , outputBuses (1, floatFormat (44100.0, 2, false))
{
}

UInt32 MatrixMixerUnit::busCount (AudioUnitScope scope) const
{
    // Any scope other than input is answered with the output buses, here and in format.
    return (UInt32) (scope == kAudioUnitScope_Input ? inputBuses.size() : outputBuses.size());
}

AudioStreamBasicDescription MatrixMixerUnit::format (AudioUnitScope scope, UInt32 bus) const
{
    return scope == kAudioUnitScope_Input ? inputBuses[bus] : outputBuses[bus];
}

OSStatus MatrixMixerUnit::setFormat (AudioUnitScope scope, UInt32 bus, const AudioStreamBasicDescription& f)
{
    // Interleaved mono passes because one channel has the same layout either way. Only the rate
    // and channel count are kept; the rest of the format is rebuilt as one float buffer per
    // channel.
    if (isInterleaved (f) && f.mChannelsPerFrame > 1)
        return kAudioUnitErr_FormatNotSupported; // one buffer per channel only
    (scope == kAudioUnitScope_Input ? inputBuses : outputBuses)[bus] = floatFormat (f.mSampleRate, f.mChannelsPerFrame, false);
    return noErr;
}

OSStatus MatrixMixerUnit::setBusCount (AudioUnitScope scope, UInt32 count)
{
    if (count > kMaximumBuses)
        return kAudioUnitErr_InvalidPropertyValue;
    auto& buses = scope == kAudioUnitScope_Input ? inputBuses : outputBuses;
    // Added buses copy the last bus's format, or the 44100 Hz stereo default when there was none;
    // shrinking drops buses from the end.
    buses.resize (count, buses.empty() ? floatFormat (44100.0, 2, false) : buses.back());
    return noErr;
}

OSStatus MatrixMixerUnit::getOwnProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData,
                                          UInt32* ioDataSize)
{
    if (id != kAudioUnitProperty_MeteringMode)
        return kAudioUnitErr_InvalidProperty;
    if (auto status = checkAddress (scope == kAudioUnitScope_Global || isBusScope (scope), element == 0); status != noErr)
        return status;
    // The global scope reads as on only when both sides are metering, while setting it switches
    // both.
    const bool on = scope == kAudioUnitScope_Input ? meterInputs.load()
                  : scope == kAudioUnitScope_Output ? meterOutputs.load()
                                                    : meterInputs.load() && meterOutputs.load();
    return readProperty<UInt32> (on ? 1 : 0, outData, ioDataSize);
}

OSStatus MatrixMixerUnit::setOwnProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* inData,
                                          UInt32 inDataSize)
{
    if (id != kAudioUnitProperty_MeteringMode)
        return kAudioUnitErr_InvalidProperty;
    if (auto status = checkAddress (scope == kAudioUnitScope_Global || isBusScope (scope), element == 0); status != noErr)
        return status;
    UInt32 value = 0;
    if (auto status = takeProperty (inData, inDataSize, value); status != noErr)
        return status;
    // Each test excludes only the opposite scope, so a global set passes both.
    if (scope != kAudioUnitScope_Output)
        meterInputs = value != 0;
    if (scope != kAudioUnitScope_Input)
        meterOutputs = value != 0;
    return noErr;
}

OSStatus MatrixMixerUnit::prepare()
{
    inChannels = outChannels = 0;
    firstOutputChannel.clear();
    // Holds input and output rates in one list, so comparing neighbours proves that all buses
    // share one rate.
    std::vector<Float64> rates;
    for (const auto& f : inputBuses)
    {
        inChannels += f.mChannelsPerFrame;
        rates.push_back (f.mSampleRate);
    }
    for (const auto& f : outputBuses)
    {
        // Output channels are numbered across buses: two stereo buses start at 0 and 2, and
        // outChannels ends at 4.
        firstOutputChannel.push_back (outChannels);
        outChannels += f.mChannelsPerFrame;
        rates.push_back (f.mSampleRate);
    }
    // The mixer does not convert rates, and a crosspoint element has 16 bits for each channel.
    if (std::adjacent_find (rates.begin(), rates.end(), std::not_equal_to<>()) != rates.end())
        return kAudioUnitErr_FormatNotSupported;
    if (inChannels > 0xFFFF || outChannels > 0xFFFF)
        return kAudioUnitErr_FormatNotSupported;
    // Every gain starts at zero on each initialisation, so earlier volumes are lost and nothing is
    // heard until master, input, output and crosspoint are all set.
    master.store (0.0f);
    crosspoints = zeros ((size_t) inChannels * outChannels);
    inputVolumes = zeros (inChannels);
    outputVolumes = zeros (outChannels);
    preMeters = zeros (inChannels);
    postMeters = zeros (outChannels);
    inputSamples.assign ((size_t) inChannels * kDefaultMaximumFrames, 0.0f);
    inputChannels.resize (inChannels);
    // The pointers follow the assign above because it may move the samples. Each channel has room
    // for kDefaultMaximumFrames.
    for (UInt32 c = 0; c < inChannels; ++c)
        inputChannels[c] = inputSamples.data() + (size_t) c * kDefaultMaximumFrames;
    gains.assign (inChannels, 0.0f);
    return noErr;
}

// Finds the atomic behind a scope and element, or returns null with the reason in status. In the
// global scope the master element is tested first; any other element holds the input channel in
// its upper 16 bits and the output channel in its lower 16. With 4 outputs, 0x00020001 is input 2,
// output 1, at index 2 * 4 + 1 = 9.
std::atomic<float>* MatrixMixerUnit::volume (AudioUnitScope scope, AudioUnitElement element, OSStatus& status)
{
    status = noErr;
    if (scope != kAudioUnitScope_Global && scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
        status = kAudioUnitErr_InvalidScope;
    else if (! isInitialized())
        status = kAudioUnitErr_Uninitialized; // the matrix has no size before
    else if (scope == kAudioUnitScope_Global && element == kMasterElement)
        return &master;
    else if (scope == kAudioUnitScope_Global && (element >> 16) < inChannels && (element & 0xFFFF) < outChannels)
        return &crosspoints[(size_t) (element >> 16) * outChannels + (element & 0xFFFF)];
    else if (scope == kAudioUnitScope_Input && element < inChannels)
        return &inputVolumes[element];
    else if (scope == kAudioUnitScope_Output && element < outChannels)
        return &outputVolumes[element];
    else
        status = kAudioUnitErr_InvalidElement;
    return nullptr;
}

OSStatus MatrixMixerUnit::getParameter (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element, AudioUnitParameterValue& value)
{
    OSStatus status = noErr;
    switch (id)
    {
        case kMatrixMixerParam_Volume:
            // When no volume is found the caller's value stays untouched and status says why.
            if (auto* v = volume (scope, element, status))
                value = v->load (std::memory_order_relaxed);
            return status;
        case kMatrixMixerParam_PreAveragePowerLinear:
        case kMatrixMixerParam_PostAveragePowerLinear:
        {
            const bool input = id == kMatrixMixerParam_PreAveragePowerLinear;
            // Pre meters exist only on the input scope and post meters only on the output scope,
            // with elements counted as channels across all buses.
            if (scope != (input ? kAudioUnitScope_Input : kAudioUnitScope_Output))
                return kAudioUnitErr_InvalidScope;
            if (! isInitialized())
                return kAudioUnitErr_Uninitialized;
            if (element >= (input ? inChannels : outChannels))
                return kAudioUnitErr_InvalidElement;
            const bool metering = input ? meterInputs.load() : meterOutputs.load();
            // With metering off the result is 0, not the last power that was stored.
            value = metering ? (input ? preMeters : postMeters)[element].load (std::memory_order_relaxed) : 0.0f;
            return noErr;
        }
        default:
            return kAudioUnitErr_InvalidParameter;
    }
}

OSStatus MatrixMixerUnit::setParameter (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element, AudioUnitParameterValue value)
{
    if (id != kMatrixMixerParam_Volume)
        return kAudioUnitErr_InvalidParameter; // the meters are read only
    // One NaN or infinity would spread through every sum it touches. Negative gains pass and
    // invert the signal.
    if (! std::isfinite (value))
        return kAudio_ParamError;
    OSStatus status = noErr;
    if (auto* v = volume (scope, element, status))
        v->store (value, std::memory_order_relaxed);
    return status;
}

// Renders one output bus, but pulls every input bus, because any input channel may feed it.
OSStatus MatrixMixerUnit::renderOutput (AudioUnitRenderActionFlags*, const AudioTimeStamp* time, UInt32 bus, UInt32 frames,
                                        float* const* dest) noexcept
{
    UInt32 first = 0;
    for (UInt32 b = 0; b < inputFormats.size(); ++b)
    {
        // Buses fill consecutive channel pointers: after a stereo bus 0 the next bus begins at
        // channel 2. A failed pull ends the render before dest is written.
        if (auto status = pullInput (time, b, frames, inputChannels.data() + first); status != noErr)
            return status;
        first += inputFormats[b].mChannelsPerFrame;
    }
    if (meterInputs.load (std::memory_order_relaxed))
        for (UInt32 i = 0; i < inChannels; ++i)
            preMeters[i].store (meanSquare (inputChannels[i], frames), std::memory_order_relaxed);

    // Gains are loaded once per call and hold for the whole block; a change made meanwhile is
    // heard from a later one.
    const float m = master.load (std::memory_order_relaxed);
    const bool meterOut = meterOutputs.load (std::memory_order_relaxed);
    const UInt32 firstOut = firstOutputChannel[bus];
    for (UInt32 k = 0; k < outputFormats[bus].mChannelsPerFrame; ++k)
    {
        const UInt32 o = firstOut + k;
        float* __restrict out = dest[k];
        // The loop below adds into the buffer, so it must start at zero; this also makes a muted
        // channel silent.
        std::fill (out, out + frames, 0.0f);
        const float outputGain = m * outputVolumes[o].load (std::memory_order_relaxed);
        if (outputGain != 0.0f)
        {
            for (UInt32 i = 0; i < inChannels; ++i)
            {
                // Input volume 0.5, crosspoint 1, output volume 0.5 and master 1 give g = 0.25.
                const float g = inputVolumes[i].load (std::memory_order_relaxed)
                              * crosspoints[(size_t) i * outChannels + o].load (std::memory_order_relaxed) * outputGain;
                // Unconnected crosspoints cost only this test instead of a pass over all frames.
                if (g == 0.0f)
                    continue;
                const float* __restrict in = inputChannels[i];
                for (UInt32 f = 0; f < frames; ++f)
                    out[f] += g * in[f];
            }
        }
        // Measured after all gains, so a muted output stores 0 rather than keeping its old
        // reading.
        if (meterOut)
            postMeters[o].store (meanSquare (out, frames), std::memory_order_relaxed);
    }
    return noErr;
}

// Reports the configured buses, so it also works before initialisation, for example "matrix mixer;
// 1 input bus [...]; 2 output buses [...] [...]; metering off".
std::string MatrixMixerUnit::describe() const
{
    std::string s = "matrix mixer";
    auto buses = [&] (const char* name, const std::vector<AudioStreamBasicDescription>& formats)
    {
        s += "; " + std::to_string (formats.size()) + " " + name + (formats.size() == 1 ? " bus" : " buses");
        for (const auto& f : formats)
            s += " [" + describeFormat (f) + "]";
    };
    buses ("input", inputBuses);
    buses ("output", outputBuses);
    s += std::string ("; metering ") + (meterInputs ? (meterOutputs ? "inputs and outputs" : "inputs") : (meterOutputs ? "outputs" : "off"));
    return s;
}

} // namespace atsim
