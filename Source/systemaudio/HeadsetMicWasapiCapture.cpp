/*
 * Captures a microphone's input through a Core Audio IO procedure and turns it into a spectrum on
 * request. attach() finds the device, and startCapture() builds the state that the IO procedure
 * and the liveness listener receive as client data. From then on the IO thread mixes each cycle to
 * mono and writes it to the channel, which getFFT() analyses. Both sides share the skip flag:
 * while it is set, the IO procedure returns without writing samples. stopMacCapture() has to run
 * before the state is freed.
 */
#include "HeadsetMicWasapiCapture.h"

#include <os/log.h>

#include <algorithm>

namespace
{
const AudioObjectPropertyAddress isAlivePropAddr { kAudioDevicePropertyDeviceIsAlive, kAudioObjectPropertyScopeGlobal,
                                                   kAudioObjectPropertyElementMain };

// The limit is strict: a peak of -80 keeps the offset at 0, one of -81 gets -100.
constexpr float kSilentRoomDb = -80.0f, kSilentRoomOffset = -100.0f;
} // namespace

HeadsetMicWasapiCapture::HeadsetMicWasapiCapture() : juce::Thread ("HeadsetMicWasapiCapture") {}

HeadsetMicWasapiCapture::~HeadsetMicWasapiCapture()
{
    // The IO procedure works through pointers to the state and the channel, so it has to stop
    // while both still exist.
    detach();
}

void HeadsetMicWasapiCapture::attach (const juce::String& newFragment)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A device that died keeps its capture silent; the same request then starts afresh.
    if (attached.load() && newFragment == fragment && state != nullptr && olvex::capture::isAlive (state->device))
        return;

    // The old capture ends before the search, so a request that matches no device leaves nothing
    // running and attached false. The next attach() with the same fragment then searches again
    // instead of returning early.
    stopMacCapture (state.get());
    state.reset();
    attached = false;
    fragment = newFragment;

    const auto wanted = fragment.toStdString();
    const auto candidates = olvex::capture::devicesWithChannels (kAudioObjectPropertyScopeInput);
    const auto match = std::find_if (candidates.begin(), candidates.end(), [&] (const olvex::capture::CandidateDevice& c) {
        return olvex::capture::isMicInputOf (wanted, c.uid, c.modelUID);
    });
    if (match == candidates.end())
    {
        os_log (OS_LOG_DEFAULT, "HeadsetMicWasapiCapture: no mic device for fragment=%{public}s", wanted.c_str());
        for (auto& c : candidates)
            os_log (OS_LOG_DEFAULT, "  candidate input uid=%{public}s modelUID=%{public}s", c.uid.c_str(), c.modelUID.c_str());
        return;
    }
    os_log (OS_LOG_DEFAULT, "HeadsetMicWasapiCapture: matched mic device uid=%{public}s", match->uid.c_str());
    if (! startCapture (match->device))
    {
        // A failed start leaves its state half built. The listener and perhaps the IO procedure
        // are registered with that state as client data, so they have to go before it does.
        stopMacCapture (state.get());
        state.reset();
    }
}

// Fills the state step by step; on false the cleanup is left to attach(). sampleRate and attached
// change only once the device has started.
bool HeadsetMicWasapiCapture::startCapture (AudioObjectID device)
{
    state = std::make_unique<MacHalCaptureState>();
    state->device = device;
    state->sink = &channel;
    // A failure is only logged, since the capture runs without the listener and attach() checks
    // for itself whether the device is alive.
    if (auto status = AudioObjectAddPropertyListener (device, &isAlivePropAddr, &deviceIsAliveListener, state.get());
        status != kAudioHardwareNoError)
        os_log (OS_LOG_DEFAULT, "HeadsetMicWasapiCapture: isAlive listener failed: %i", (int) status);

    const AudioObjectPropertyAddress formatAddress { kAudioDevicePropertyStreamFormat, kAudioObjectPropertyScopeInput,
                                                     kAudioObjectPropertyElementMain };
    UInt32 size = sizeof (state->format);
    // The IO procedure reads the buffers as floats, so any other sample format would be misread.
    if (AudioObjectGetPropertyData (device, &formatAddress, 0, nullptr, &size, &state->format) != kAudioHardwareNoError
        || ! olvex::capture::isFloat32 (state->format))
    {
        os_log (OS_LOG_DEFAULT, "HeadsetMicWasapiCapture: device input must be float32");
        return false;
    }

    const AudioObjectPropertyAddress frameSizeAddress { kAudioDevicePropertyBufferFrameSize, kAudioObjectPropertyScopeGlobal,
                                                        kAudioObjectPropertyElementMain };
    UInt32 frames = 0;
    // The size is both input and output of the property call, so it is set again for the new type.
    size = sizeof (frames);
    if (AudioObjectGetPropertyData (device, &frameSizeAddress, 0, nullptr, &size, &frames) != kAudioHardwareNoError || frames == 0)
        frames = 512;
    state->bufferFrameSize = frames;
    // Sized once here so that the IO thread never has to allocate. The size also caps a cycle:
    // with 512 frames of scratch, a cycle of 600 keeps its first 512.
    state->scratch.assign (frames, 0.0f);
    os_log (OS_LOG_DEFAULT, "HeadsetMicWasapiCapture device input: sr=%.0lf ch=%u bpf=%u maxFrames=%u", state->format.mSampleRate,
            (unsigned) state->format.mChannelsPerFrame, (unsigned) state->format.mBytesPerFrame, (unsigned) frames);

    if (auto status = hal.createIOProcID (device, &deviceIOProc, state.get(), &state->ioProcID); status != kAudioHardwareNoError)
    {
        state->ioProcID = nullptr;
        os_log (OS_LOG_DEFAULT, "HeadsetMicWasapiCapture: AudioDeviceCreateIOProcID failed: %i", (int) status);
        return false;
    }
    // Cleared before the start, so that the first cycle is already mixed.
    state->skip = false;
    if (auto status = hal.start (device, state->ioProcID); status != kAudioHardwareNoError)
    {
        os_log (OS_LOG_DEFAULT, "HeadsetMicWasapiCapture: AudioDeviceStart failed: %i", (int) status);
        return false;
    }
    os_log (OS_LOG_DEFAULT, "HeadsetMicWasapiCapture: capture started sr=%.0lf", state->format.mSampleRate);
    sampleRate = (float) state->format.mSampleRate;
    attached = true;
    return true;
}

void HeadsetMicWasapiCapture::detach()
{
    stopMacCapture (state.get());
    state.reset();
    attached = false;
}

// Analyses on the caller's thread, which keeps that work off the IO thread. Until a spectrum
// exists, out is left untouched.
void HeadsetMicWasapiCapture::getFFT (float* out)
{
    if (out == nullptr)
        return;
    channel.analyse (analyser);
    if (! channel.hasSpectrum())
        return;
    silenceOffset = channel.peak() < kSilentRoomDb ? kSilentRoomOffset : 0.0f;
    olvex::spectrum::copyShifted (channel.spectrum(), silenceOffset, out);
}

OSStatus HeadsetMicWasapiCapture::deviceIOProc (AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*,
                                                AudioBufferList*, const AudioTimeStamp*, void* clientData)
{
    auto* s = static_cast<MacHalCaptureState*> (clientData);
    if (s == nullptr || s->sink == nullptr || s->skip.load (std::memory_order_acquire) || input == nullptr || input->mNumberBuffers == 0
        || input->mBuffers[0].mData == nullptr || input->mBuffers[0].mDataByteSize == 0 || s->format.mBytesPerFrame == 0)
        return kAudioHardwareNoError;

    const UInt32 channels = s->format.mChannelsPerFrame;
    const bool separateChannels = (s->format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0 && channels > 1;
    // Each channel in a buffer of its own: as many as were delivered, each read within its buffer.
    const UInt32 buffers = separateChannels ? std::min (channels, input->mNumberBuffers) : 1;
    // The shortest buffer sets the count: at 4 bytes per frame, buffers of 2048 and 1024 bytes
    // hold 512 and 256 frames, so 256 are mixed. A null buffer makes it 0, and the minimum keeps
    // it there for the buffers after it.
    size_t frames = s->scratch.size();
    for (UInt32 b = 0; b < buffers; ++b)
        frames = input->mBuffers[b].mData == nullptr ? 0 : std::min (frames, (size_t) (input->mBuffers[b].mDataByteSize / s->format.mBytesPerFrame));

    auto* mono = s->scratch.data();
    if (separateChannels)
    {
        for (size_t i = 0; i < frames; ++i)
        {
            float sum = 0.0f;
            for (UInt32 b = 0; b < buffers; ++b)
                sum += static_cast<const float*> (input->mBuffers[b].mData)[i];
            // Divides by the buffers delivered, not by the format's channel count, so a missing
            // channel does not lower the level.
            mono[i] = sum / (float) buffers;
        }
    }
    else
    {
        const auto* samples = static_cast<const float*> (input->mBuffers[0].mData);
        // Interleaved frames of mBytesPerFrame bytes; a frame holds at most that many floats.
        const size_t stride = s->format.mBytesPerFrame / sizeof (float);
        // Two channels in 8 bytes give a stride of 2 and two mixed samples, so frame 3 averages
        // samples 6 and 7. If the format claims four channels in those 8 bytes, still only two are
        // mixed, which keeps the last frame within the buffer. A channel count of 0 is treated as
        // 1.
        const size_t mixed = std::clamp<size_t> (channels, 1, std::max<size_t> (stride, 1));
        for (size_t i = 0; i < frames; ++i)
        {
            float sum = 0.0f;
            for (size_t c = 0; c < mixed; ++c)
                sum += samples[i * stride + c];
            mono[i] = sum / (float) mixed;
        }
    }
    for (size_t i = 0; i < frames; ++i)
        s->sink->write (mono[i]);
    return kAudioHardwareNoError;
}

// Only silences the capture. The IO procedure and this listener stay registered until attach() or
// detach() tears them down.
OSStatus HeadsetMicWasapiCapture::deviceIsAliveListener (AudioObjectID object, UInt32, const AudioObjectPropertyAddress*, void* clientData)
{
    UInt32 alive = 1;
    UInt32 size = sizeof (alive);
    if (AudioObjectGetPropertyData (object, &isAlivePropAddr, 0, nullptr, &size, &alive) != kAudioHardwareNoError || alive != 0)
        return kAudioHardwareNoError;
    static_cast<MacHalCaptureState*> (clientData)->skip = true;
    os_log (OS_LOG_DEFAULT, "HeadsetMicWasapiCapture: device not alive, skipping IO proc");
    return kAudioHardwareNoError;
}

// skip is set first so that cycles still arriving return early. The listener writes through s, so
// it is removed before the caller frees the state; the device is then marked unknown, and a second
// call does not remove it again.
void HeadsetMicWasapiCapture::stopMacCapture (MacHalCaptureState* s)
{
    if (s == nullptr)
        return;
    s->skip = true;
    olvex::capture::stopAndDestroyIOProc (s->device, s->ioProcID, "HeadsetMicWasapiCapture");
    if (s->device != kAudioObjectUnknown)
    {
        AudioObjectRemovePropertyListener (s->device, &isAlivePropAddr, &deviceIsAliveListener, s);
        s->device = kAudioObjectUnknown;
    }
    // Only now that no IO cycle can run the procedure.
    s->sink = nullptr;
    s->scratch.clear();
    s->scratch.shrink_to_fit();
}
