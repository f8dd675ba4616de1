/*
 * Prepares the units of a relay graph that is built elsewhere: bus counts and metering on the
 * mixer, then stream formats carried from the device through the mixer and back. Both steps need
 * the units to be set already and return the first error.
 */
#include "MacMixerRelay.h"

#include "RelayGraphs.h"

using namespace olvex::relay;

namespace
{
void makeNonInterleaved (AudioStreamBasicDescription& format)
{
    if ((format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0)
        return;
    format.mFormatFlags |= kAudioFormatFlagIsNonInterleaved;
    // An interleaved frame holds all channels, a non-interleaved one a single channel per buffer:
    // 32-bit stereo goes from 8 bytes to 4.
    format.mBytesPerPacket = format.mBytesPerFrame = format.mBitsPerChannel / 8;
}
} // namespace

OSStatus MacMixerRelay::configureMixer()
{
    const UInt32 one = 1;
    for (auto scope : { kAudioUnitScope_Input, kAudioUnitScope_Output })
        if (auto status = AudioUnitSetProperty (mixerUnit, kAudioUnitProperty_ElementCount, scope, 0, &one, sizeof (one)); status != noErr)
            return status;
    for (auto scope : { kAudioUnitScope_Input, kAudioUnitScope_Output })
        if (auto status = AudioUnitSetProperty (mixerUnit, kAudioUnitProperty_MeteringMode, scope, 0, &one, sizeof (one)); status != noErr)
            return status;
    return noErr;
}

OSStatus MacMixerRelay::configureGraphStreamFormats()
{
    // On a HAL unit element 1 is the capture side: its input scope shows the device's format, its
    // output scope what the graph receives.
    AudioStreamBasicDescription input {};
    if (auto status = getStreamFormat (halUnit, kAudioUnitScope_Input, 1, input); status != noErr)
        return status;
    makeNonInterleaved (input);
    if (auto status = setStreamFormat (halUnit, kAudioUnitScope_Output, 1, input); status != noErr)
        return status;
    if (auto status = setStreamFormat (mixerUnit, kAudioUnitScope_Input, 0, input); status != noErr)
        return status;
    inputChannelCount = input.mChannelsPerFrame;

    // Element 0 is the playback side, with the scopes the other way round: the device is behind
    // the output scope.
    AudioStreamBasicDescription output {};
    if (auto status = getStreamFormat (halUnit, kAudioUnitScope_Output, 0, output); status != noErr)
        return status;
    makeNonInterleaved (output);
    if (auto status = setStreamFormat (mixerUnit, kAudioUnitScope_Output, 0, output); status != noErr)
        return status;
    if (auto status = setStreamFormat (halUnit, kAudioUnitScope_Input, 0, output); status != noErr)
        return status;
    outputChannelCount = output.mChannelsPerFrame;
    return noErr;
}
