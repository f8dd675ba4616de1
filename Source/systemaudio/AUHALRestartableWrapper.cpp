/*
 * Runs a full-duplex audio unit on one device: the wrapper resolves the UID, builds an AUGraph
 * around a HAL output unit, sets formats and channel maps, then starts it. From then on the IO
 * thread enters renderCallback, which pulls the input itself and hands it to the user's callback
 * along with the output buffer. The atomic stopped flag is shared by the wrapper, the IO thread
 * and the device-alive listener. Both callbacks hold a raw pointer to the unit, so teardown stops
 * the graph and removes the listener before freeing it.
 */
#include "AUHALRestartableWrapper.h"

#include "CoreAudioUtilities.h"
#include "RelayGraphs.h"

#include <os/log.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

using namespace olvex::relay;

namespace
{
constexpr AudioObjectPropertyAddress isAlivePropAddr { kAudioDevicePropertyDeviceIsAlive, kAudioObjectPropertyScopeGlobal,
                                                       kAudioObjectPropertyElementMain };

// Non-interleaved data has one buffer per channel, so bytes per frame and per packet stay at 4
// however many channels there are: 480 frames take 1920 bytes in each buffer.
AudioStreamBasicDescription floatFormat (double rate, UInt32 channels)
{
    return { rate, kAudioFormatLinearPCM, kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved,
             4, 1, 4, channels, 32, 0 };
}
} // namespace

AUHALAudioUnit::AUHALAudioUnit (AUHALIOCallback cb, void* data) : callback (cb), userData (data)
{
    // AudioBufferList declares a single trailing AudioBuffer, so the space for two is counted from
    // the offset of mBuffers. The allocation can fail; create() checks the pointer before going
    // on.
    bufferList = static_cast<AudioBufferList*> (std::calloc (1, offsetof (AudioBufferList, mBuffers) + 2 * sizeof (AudioBuffer)));
}

AUHALAudioUnit::~AUHALAudioUnit()
{
    std::free (bufferList);
    disposeGraph (graph);
}

// Element 1 is the device's input and element 0 its output. On each, the scope facing the device
// reports the hardware format and the opposite scope takes the client format. The first failing
// call ends the setup and its status goes back to create().
OSStatus AUHALAudioUnit::configureGraphStreamFormats (double rate)
{
    AudioStreamBasicDescription hardware {};
    if (auto status = getStreamFormat (unit, kAudioUnitScope_Input, 1, hardware); status != noErr)
        return status;
    if (hardware.mSampleRate != rate)
        os_log (OS_LOG_DEFAULT, "AUHAL hw input sample rate (%.0lf) doesn't match requested: %.0lf", hardware.mSampleRate, rate);
    // Kept aside because hardware is overwritten with the output side's format before the channel
    // maps are worked out.
    const auto inputChannels = hardware.mChannelsPerFrame;
    inputClientFormat = floatFormat (rate, 2);
    if (auto status = setStreamFormat (unit, kAudioUnitScope_Output, 1, inputClientFormat); status != noErr)
        return status;
    if (auto status = getStreamFormat (unit, kAudioUnitScope_Output, 0, hardware); status != noErr)
        return status;
    if (hardware.mSampleRate != rate)
        os_log (OS_LOG_DEFAULT, "AUHAL hw output sample rate (%.0lf) doesn't match requested: %.0lf", hardware.mSampleRate, rate);
    // The input map has one entry per client channel, naming a device channel; the output map goes
    // by device channel and names a client channel, with -1 for silence.
    const auto maps = duplexChannelMaps (inputChannels, hardware.mChannelsPerFrame);
    if (auto status = setChannelMap (unit, kAudioUnitScope_Output, 1, maps.input); status != noErr)
        return status;
    outputClientFormat = floatFormat (rate, 1);
    if (auto status = setStreamFormat (unit, kAudioUnitScope_Input, 0, outputClientFormat); status != noErr)
        return status;
    return setChannelMap (unit, kAudioUnitScope_Output, 0, maps.output);
}

AUHALAudioUnit::ChannelMaps AUHALAudioUnit::duplexChannelMaps (UInt32 inputs, UInt32 outputs)
{
    // A device of three or more channels each way: input 2 and 0 in, the output to channel 2 only.
    // Fewer (a mono microphone, stereo headphones): its last inputs, the output on every channel.
    if (inputs >= 3 && outputs >= 3)
        return { { 2, 0 }, { -1, -1, 0 } };
    // One input gives { 0, 0 }, so both client channels carry the same microphone; two give { 1, 0
    // }; four inputs beside two outputs give { 2, 0 } and an output map of { 0, 0 }. A count of
    // zero is treated as one, so the index cannot go negative.
    const auto last = (SInt32) std::max<UInt32> (inputs, 1) - 1;
    return { { std::min (last, 2), 0 }, std::vector<SInt32> (std::max<UInt32> (outputs, 1), 0) };
}

OSStatus AUHALAudioUnit::renderCallback (void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, UInt32,
                                         UInt32 frames, AudioBufferList* ioData)
{
    auto& self = *static_cast<AUHALAudioUnit*> (refCon);
    if (self.stopped.load (std::memory_order_acquire))
        return noErr;
    auto& list = *self.bufferList;
    list.mNumberBuffers = 2;
    // Null data pointers make AudioUnitRender supply its own buffers and fill in the addresses, so
    // the list is rewritten for each render; 512 frames ask for 2048 bytes a channel.
    for (UInt32 b = 0; b < 2; ++b)
        list.mBuffers[b] = { 1, frames * self.inputClientFormat.mBytesPerFrame, nullptr };
    if (AudioUnitRender (self.unit, flags, timeStamp, 1, frames, &list) != noErr)
    {
        // Failure is rare (a device that just went); the real-time thread does not log.
        return noErr;
    }
    const float* inputs[2] = { static_cast<const float*> (list.mBuffers[0].mData), static_cast<const float*> (list.mBuffers[1].mData) };
    self.callback (self.userData, inputs, static_cast<float*> (ioData->mBuffers[0].mData), (int) frames);
    return noErr;
}

OSStatus AUHALAudioUnit::deviceIsAliveListener (AudioObjectID object, UInt32, const AudioObjectPropertyAddress*, void* refCon)
{
    UInt32 alive = 0, size = sizeof (alive);
    if (auto status = AudioObjectGetPropertyData (object, &isAlivePropAddr, 0, nullptr, &size, &alive); status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "Failed to get isAlive: %x", (unsigned) status);
        return noErr;
    }
    // Only the flag changes here: the render callback turns idle, while the graph and the unit
    // stay until destroy() is called.
    if (alive == 0)
    {
        static_cast<AUHALAudioUnit*> (refCon)->stopped.store (true);
        os_log (OS_LOG_DEFAULT, "Stopping AUHAL due to device not being alive");
    }
    return noErr;
}

AUHALRestartableWrapper::~AUHALRestartableWrapper()
{
    if (unit != nullptr)
        destroy();
}

void AUHALRestartableWrapper::create()
{
    // A second unit on top of a running one would be torn down unstopped.
    if (unit != nullptr || ! deviceUID || CFStringGetLength (deviceUID.get()) == 0 || callback == nullptr)
        return;
    auto made = std::make_unique<AUHALAudioUnit> (callback, userData);
    auto& u = *made;

    auto build = [&]() -> OSStatus
    {
        if (u.bufferList == nullptr)
            return kAudioUtilitiesOutOfMemory;
        if (auto status = getAudioDeviceFromUID (deviceUID.get(), &u.device); status != noErr)
            return status;
        if (u.device == kAudioObjectUnknown)
            return kAudio_ParamError;
        // A missing listener is not fatal: the unit still starts, but is not told when the device
        // dies. The listening flag records whether there is a registration to remove later.
        if (auto status = AudioObjectAddPropertyListener (u.device, &isAlivePropAddr, &AUHALAudioUnit::deviceIsAliveListener, &u);
            status != noErr)
            os_log (OS_LOG_DEFAULT, "Failed to listen for isAlive: %x", (unsigned) status);
        else
            u.listening = true;
        if (auto status = NewAUGraph (&u.graph); status != noErr)
            return status;
        AUNode node = 0;
        if (auto status = AUGraphAddNode (u.graph, &kHALOutputDescription, &node); status != noErr)
            return status;
        if (auto status = AUGraphOpen (u.graph); status != noErr)
            return status;
        // The unit instance exists only once the graph is open, and it needs its device before the
        // formats are read, since those reads ask the hardware.
        if (auto status = AUGraphNodeInfo (u.graph, node, nullptr, &u.unit); status != noErr)
            return status;
        if (auto status = configureAUHALAudioUnitForIOWithDevice (u.unit, u.device); status != noErr)
            return status;
        if (auto status = u.configureGraphStreamFormats (sampleRate); status != noErr)
            return status;
        const AURenderCallbackStruct render { &AUHALAudioUnit::renderCallback, &u };
        if (auto status = AudioUnitSetProperty (u.unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Global, 0, &render, sizeof (render));
            status != noErr)
            return status;
        if (auto status = AUGraphInitialize (u.graph); status != noErr)
            return status;
        CAShowFile (u.graph, stderr);
        return noErr;
    };

    auto fail = [&]
    {
        // The registration holds a raw pointer to the unit, which is freed when create() returns.
        if (u.listening)
            AudioObjectRemovePropertyListener (u.device, &isAlivePropAddr, &AUHALAudioUnit::deviceIsAliveListener, &u);
    };
    if (auto status = build(); status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "AUHAL initialize failed: 0x%x", (unsigned) status);
        fail();
        return;
    }
    u.stopped = false;
    if (auto status = AUGraphStart (u.graph); status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "AUHAL start failed: 0x%x", (unsigned) status);
        fail();
        return;
    }
    // The IO thread may already be using a pointer to this object; the move passes on ownership
    // without changing its address. As unit is set only here, hasUnit() implies that the start
    // succeeded.
    unit = std::move (made);
}

void AUHALRestartableWrapper::destroy()
{
    if (unit == nullptr)
        return;
    os_log (OS_LOG_DEFAULT, "AUHAL device gone");
    unit->stopped = true;
    if (auto status = AUGraphStop (unit->graph); status != noErr)
        os_log (OS_LOG_DEFAULT, "AUHAL stop failed: 0x%x", (unsigned) status);
    // A failure is logged and teardown carries on, as the unit's destructor still disposes of the
    // graph; closing is tried only after a successful uninitialize.
    if (auto status = AUGraphUninitialize (unit->graph); status != noErr)
        os_log (OS_LOG_DEFAULT, "AUHAL uninitialize failed: 0x%x", (unsigned) status);
    else if (auto closed = AUGraphClose (unit->graph); closed != noErr)
        os_log (OS_LOG_DEFAULT, "AUHAL uninitialize failed: 0x%x", (unsigned) closed);
    if (unit->listening)
        AudioObjectRemovePropertyListener (unit->device, &isAlivePropAddr, &AUHALAudioUnit::deviceIsAliveListener, unit.get());
    unit.reset();
}

void AUHALRestartableWrapper::stop()
{
    deviceUID = olvex::cf::makeString ("");
    sampleRate = 0.0;
    callback = nullptr;
    userData = nullptr;
    if (unit == nullptr)
        return create();
    // The empty UID names no device, so the unit goes.
    AudioObjectID device = kAudioObjectUnknown;
    if (getAudioDeviceFromUID (deviceUID.get(), &device) != noErr || device == kAudioObjectUnknown)
        destroy();
}
