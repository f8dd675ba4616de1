/*
 * Measures levels in two ways. For an input device it builds a private graph, whose input callback
 * renders the captured sound through a matrix mixer just so that the mixer's meter moves. For
 * applications and the final mix it reads meters of the hub's running mixer, under the proxy's
 * lock. The collector picks the kind of meter, and callers then poll getPeakValue, which gives 0
 * when there is nothing to read.
 */
#include "MacPeakMeters.h"

#include "CFSupport.h"
#include "CoreAudioUtilities.h"
#include "MacAppDeviceAssignments.h"
#include "MacAudioDeviceManager.h"
#include "OlvexDeviceHub.h"
#include "RelayGraphs.h"

#include <Foundation/NSLog.h>
#include <os/log.h>

#include <cmath>
#include <cstdio>

using namespace olvex::relay;

// Both sides read as silence; the meters below deliver a single value through getPeakValue
// instead.
void MacOlvexMixPeakMeterBase::getChannelsPeaks (float& left, float& right)
{
    left = 0.0f;
    right = 0.0f;
}

//==============================================================================
MacAudioDeviceMeter::~MacAudioDeviceMeter()
{
    // A meter whose set-up failed has already had its graph disposed by make.
    if (graph == nullptr)
        return;
    // Rendering is stopped first, because the callback uses this object's buffer and mixer unit.
    // Later steps go on after an error, except that a graph that could not be uninitialised is not
    // closed; it is disposed in either case.
    if (auto status = AUGraphStop (graph); status != noErr)
        os_log (OS_LOG_DEFAULT, "error stopping MacAudioDeviceMeter: %x", (unsigned) status);
    auto status = AUGraphUninitialize (graph);
    if (status == noErr)
        status = AUGraphClose (graph);
    if (status != noErr)
        os_log (OS_LOG_DEFAULT, "error uniniting MacAudioDeviceMeter: %x", (unsigned) status);
    if (auto disposed = DisposeAUGraph (graph); disposed != noErr)
        os_log (OS_LOG_DEFAULT, "DisposeAUGraph failed: %i", (int) disposed);
}

std::unique_ptr<MacAudioDeviceMeter> MacAudioDeviceMeter::make (AudioObjectID device)
{
    std::unique_ptr<MacAudioDeviceMeter> meter (new MacAudioDeviceMeter());
    // The object stays at this address when the pointer is moved to the caller, so it can serve as
    // the callback's context.
    auto& m = *meter;

    // The device may run larger buffers than the usual 2048 frames: never render past the buffer.
    AudioValueRange range {};
    UInt32 size = sizeof (range);
    const AudioObjectPropertyAddress rangeAddress { kAudioDevicePropertyBufferFrameSizeRange, kAudioObjectPropertyScopeGlobal,
                                                    kAudioObjectPropertyElementMain };
    const bool ranged = device != kAudioObjectUnknown && AudioObjectGetPropertyData (device, &rangeAddress, 0, nullptr, &size, &range) == noErr;
    // A device that reports up to 4096 frames gets room for at least 4096 samples; one that gives
    // no range gets kMinimumFrames. The buffer is sized here once so that the audio thread need
    // not allocate.
    m.buffer.assign (std::max (kMinimumFrames, ranged ? (size_t) range.mMaximum : (size_t) 0), 0.0f);

    auto build = [&]() -> OSStatus {
        if (device == kAudioObjectUnknown)
            return -50;
        if (auto status = NewAUGraph (&m.graph); status != noErr)
            return status;
        AUNode hal = 0, mixer = 0;
        if (auto status = AUGraphAddNode (m.graph, &kHALOutputDescription, &hal); status != noErr)
            return status;
        if (auto status = AUGraphAddNode (m.graph, &kMatrixMixerDescription, &mixer); status != noErr)
            return status;
        // The nodes have no audio units until the graph is open, so AUGraphNodeInfo has to come
        // after this.
        if (auto status = AUGraphOpen (m.graph); status != noErr)
            return status;
        // Output element 1 of the HAL unit delivers the captured sound; it feeds the mixer's only
        // input bus.
        if (auto status = AUGraphConnectNodeInput (m.graph, hal, 1, mixer, 0); status != noErr)
            return status;
        if (auto status = AUGraphNodeInfo (m.graph, hal, nullptr, &m.halUnit); status != noErr)
            return status;
        if (auto status = AUGraphNodeInfo (m.graph, mixer, nullptr, &m.mixerUnit); status != noErr)
            return status;
        // The device must be set before the formats are configured, since they are read from it.
        if (auto status = configureAUHALAudioUnitForInputOnlyWithDevice (m.halUnit, device); status != noErr)
            return status;
        if (auto status = m.configureMixer(); status != noErr)
            return status;
        if (auto status = m.configureGraphStreamFormats(); status != noErr)
            return status;
        // The unit is set up for input only, so no playback pulls on the mixer; this callback does
        // it whenever the device has new input.
        const AURenderCallbackStruct callback { &MacAudioDeviceMeter::renderCallback, &m };
        if (auto status = AudioUnitSetProperty (m.halUnit, kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 0, &callback,
                                                sizeof (callback));
            status != noErr)
            return status;
        if (auto status = AUGraphInitialize (m.graph); status != noErr)
            return status;
        if (auto status = AudioUnitSetParameter (m.mixerUnit, kMatrixMixerParam_Volume, kAudioUnitScope_Global, 0xFFFFFFFF, 1.0f, 0);
            status != noErr)
            return status;
        // The channel count is set by configureGraphStreamFormats, which therefore has to run
        // before this loop.
        for (UInt32 channel = 0; channel < m.meteredChannels; ++channel)
            if (auto status = AudioUnitSetParameter (m.mixerUnit, kMatrixMixerParam_Volume, kAudioUnitScope_Input, channel, 1.0f, 0);
                status != noErr)
                return status;
        return noErr;
    };
    auto fail = [&] {
        if (m.graph != nullptr)
            if (auto disposed = DisposeAUGraph (m.graph); disposed != noErr)
                os_log (OS_LOG_DEFAULT, "DisposeAUGraph failed: %i", (int) disposed);
        // Keeps the destructor, which runs as make returns, from disposing the graph a second
        // time.
        m.graph = nullptr;
        return std::unique_ptr<MacAudioDeviceMeter>();
    };
    if (auto status = build(); status != noErr)
    {
        NSLog ("Unable to init MacAudioDeviceMeter: %x", (unsigned) status);
        return fail();
    }
    CAShowFile (m.graph, stderr);
    // Started last: from here on the callback may run on the audio thread and needs every member
    // in place.
    if (auto status = AUGraphStart (m.graph); status != noErr)
    {
        NSLog ("Unable to start MacAudioDeviceMeter: %x", (unsigned) status);
        return fail();
    }
    return meter;
}

OSStatus MacAudioDeviceMeter::configureMixer()
{
    const UInt32 one = 1;
    for (auto scope : { kAudioUnitScope_Input, kAudioUnitScope_Output })
        if (auto status = AudioUnitSetProperty (mixerUnit, kAudioUnitProperty_ElementCount, scope, 0, &one, sizeof (one)); status != noErr)
            return status;
    // Without metering mode the parameter read by level would not follow the signal. The input
    // scope is enough, as only that one is read.
    return AudioUnitSetProperty (mixerUnit, kAudioUnitProperty_MeteringMode, kAudioUnitScope_Input, 0, &one, sizeof (one));
}

OSStatus MacAudioDeviceMeter::configureGraphStreamFormats()
{
    AudioStreamBasicDescription format {};
    if (auto status = getStreamFormat (halUnit, kAudioUnitScope_Input, 1, format); status != noErr)
        return status;
    // Only the device's first input channel is metered.
    format.mChannelsPerFrame = 1;
    // Interleaved sizes cover all channels and must shrink to one: 32-bit stereo goes from 8 bytes
    // per frame to 4. A non-interleaved format already counts a single channel.
    if ((format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0)
    {
        format.mFormatFlags |= kAudioFormatFlagIsNonInterleaved;
        format.mBytesPerPacket = format.mBytesPerFrame = format.mBitsPerChannel / 8;
    }
    if (auto status = setStreamFormat (halUnit, kAudioUnitScope_Output, 1, format); status != noErr)
        return status;
    if (auto status = setStreamFormat (mixerUnit, kAudioUnitScope_Input, 0, format); status != noErr)
        return status;
    meteredChannels = 1;
    return setStreamFormat (mixerUnit, kAudioUnitScope_Output, 0, format);
}

// Runs on the audio thread, so it neither allocates nor locks. The rendered samples are not used;
// pulling them through the mixer is what updates its meter.
OSStatus MacAudioDeviceMeter::renderCallback (void* context, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp, UInt32,
                                              UInt32 frames, AudioBufferList*)
{
    auto& meter = *static_cast<MacAudioDeviceMeter*> (context);
    // A larger request is refused, as rendering it would write past the buffer.
    if (frames > meter.buffer.size())
        return kAudio_ParamError;
    // The list is filled in anew each time because AudioUnitRender may change its sizes and
    // pointers. The byte size states the whole capacity: 4096 samples are 16384 bytes.
    meter.bufferList.mNumberBuffers = 1;
    meter.bufferList.mBuffers[0].mNumberChannels = 1;
    meter.bufferList.mBuffers[0].mDataByteSize = (UInt32) (meter.buffer.size() * sizeof (Float32));
    meter.bufferList.mBuffers[0].mData = meter.buffer.data();
    return AudioUnitRender (meter.mixerUnit, flags, timestamp, 0, frames, &meter.bufferList);
}

// Whole steps on a scale where a linear 1.0 is 100: 0.237 becomes 23. A failed read counts as
// silence.
float MacAudioDeviceMeter::level() const
{
    AudioUnitParameterValue value = 0;
    if (AudioUnitGetParameter (mixerUnit, kMatrixMixerParam_PreAveragePowerLinear, kAudioUnitScope_Input, 0, &value) != noErr)
        return 0.0f;
    return std::trunc (value * 100.0f);
}

//==============================================================================
MacMixMicPeakMeter2::MacMixMicPeakMeter2 (juce::String name, std::unique_ptr<MacAudioDeviceMeter> deviceMeter)
    : MacOlvexMixPeakMeterBase (std::move (name)), meter (std::move (deviceMeter))
{
}

// Needs a meter that is not null; the collector checks this before it creates the object.
float MacMixMicPeakMeter2::getPeakValue()
{
    return meter->level();
}

// The meter's name is the application's name and is looked up at every read, so a changed channel
// assignment is followed without a new meter.
float MacOlvexMixAppPeakMeter::getPeakValue()
{
    auto channel = MacMixAppDeviceAssignmentsSingleton::getInstance().channelOn (getName().toStdString(), "OLVEX Mix");
    if (! channel)
        return 0.0f;
    auto& proxy = OlvexDeviceHub::current().getMixProxy();
    // Held until the return, so the relay obtained under the lock is also read under it.
    std::lock_guard<std::mutex> guard (proxy.getLock());
    auto* relay = proxy.getMixerLocked();
    if (relay == nullptr)
        return 0.0f;
    AudioUnitParameterValue left = 0, right = 0;
    // Each channel has two neighbouring mixer inputs, counted from channel 3: channel 3 reads
    // inputs 0 and 1, channel 4 reads 2 and 3. A lower number would give a negative index, so
    // callers depend on assignments starting at 3.
    auto status = AudioUnitGetParameter (relay->getMixerUnit(), kMatrixMixerParam_PreAveragePowerLinear, kAudioUnitScope_Input,
                                         (AudioUnitElement) (2 * *channel - 6), &left);
    if (status == noErr)
        status = AudioUnitGetParameter (relay->getMixerUnit(), kMatrixMixerParam_PreAveragePowerLinear, kAudioUnitScope_Input,
                                        (AudioUnitElement) (2 * *channel - 5), &right);
    if (status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "error getting input meter: %x", (unsigned) status);
        return 0.0f;
    }
    // The mean of both sides, not rounded: 0.2 and 0.4 give about 30.
    return (left + right) * 0.5f * 100.0f;
}

// Reads the first two output channels after the mixer's volumes, whereas the application meter
// reads its inputs before them. The name plays no part in what is measured.
float MacOlvexMixMixerOutputPeakMeter::getPeakValue()
{
    auto& proxy = OlvexDeviceHub::current().getMixProxy();
    std::lock_guard<std::mutex> guard (proxy.getLock());
    auto* relay = proxy.getMixerLocked();
    if (relay == nullptr)
        return 0.0f;
    AudioUnitParameterValue left = 0, right = 0;
    auto status = AudioUnitGetParameter (relay->getMixerUnit(), kMatrixMixerParam_PostAveragePowerLinear, kAudioUnitScope_Output, 0, &left);
    if (status == noErr)
        status = AudioUnitGetParameter (relay->getMixerUnit(), kMatrixMixerParam_PostAveragePowerLinear, kAudioUnitScope_Output, 1, &right);
    if (status != noErr)
    {
        os_log (OS_LOG_DEFAULT, "error getting output meter: %x", (unsigned) status);
        return 0.0f;
    }
    return (left + right) * 0.5f * 100.0f;
}

//==============================================================================
std::shared_ptr<IPeakMeter> MacPeakMeterCollector::getPeakMeterInfoForInputSource (const juce::String& displayName)
{
    auto uid = MacAudioDeviceManager::getInstance().getDisplayNameUIDMap().deviceUIDFromDisplayName (displayName.toStdString());
    if (! uid)
        return {};
    // If the lookup finds no device this stays unknown, and make then refuses it, so the caller
    // gets an empty pointer.
    AudioObjectID device = kAudioObjectUnknown;
    getAudioDeviceFromUID (olvex::cf::makeString (*uid).get(), &device);
    auto meter = MacAudioDeviceMeter::make (device);
    if (meter == nullptr)
        return {};
    return std::make_shared<MacMixMicPeakMeter2> (displayName, std::move (meter));
}

// Succeeds even while no mixer is running; the meter then reads 0 until there is one.
std::shared_ptr<IPeakMeter> MacPeakMeterCollector::getPeakMeterInfoForRenderSource (const juce::String& name)
{
    std::printf ("MacPeakMeterCollector::getPeakMeterInfoForRenderSource %s\n", name.toRawUTF8());
    return std::make_shared<MacOlvexMixMixerOutputPeakMeter> (name);
}

// The text must be the name under which the application is assigned to a channel, because the
// meter uses it as its lookup key.
std::shared_ptr<IPeakMeter> MacPeakMeterCollector::getPeakMeterInfoForApplicationSource (const juce::String& application)
{
    return std::make_shared<MacOlvexMixAppPeakMeter> (application);
}
