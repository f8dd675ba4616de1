/*
 * Listens to what is played on a headphone output and keeps a level-adjusted spectrum of its left
 * and right channels for display. Attaching finds the output device, puts a Core Audio process tap
 * on it, wraps the tap in an aggregate device and starts an IO procedure there. That procedure
 * splits the samples into two channel sinks; a separate thread analyses them about every 10 ms and
 * publishes the results under a lock for readers. Teardown runs in the opposite direction and also
 * cleans up a start that failed halfway.
 */
#include "HeadphoneLoopbackCapture.h"

#include "CoreAudioUtilities.h"
#include "RelayAggregateDescriptions.h"
#include "common/Clock.h"

#include <Foundation/Foundation.h>
#include <os/log.h>

#include <algorithm>

namespace
{
constexpr int kPassIntervalMs = 10;
// The hold falls 0.1 dB a pass, about 10 dB a second at 10 ms passes. Its limits keep the
// published offset between -15 - (-5) = -10 dB and -15 - (-40) = +25 dB.
constexpr float kHoldDecayDb = 0.1f, kHoldLowestDb = -40.0f, kHoldHighestDb = -5.0f, kTargetDb = -15.0f;
} // namespace

HeadphoneLoopbackCapture::HeadphoneLoopbackCapture() : juce::Thread ("HeadphoneLoopbackCapture")
{
    for (auto& spectrum : publishedSpectra)
        spectrum.assign ((size_t) olvex::spectrum::kFFTSize, olvex::spectrum::kFloorDb);
}

HeadphoneLoopbackCapture::~HeadphoneLoopbackCapture()
{
    // The thread and the IO procedure both use this object's members, so they must be stopped
    // before those are destroyed.
    detach();
}

void HeadphoneLoopbackCapture::attach (const juce::String& newFragment)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (isThreadRunning())
    {
        // Only a running capture makes a repeated attach a no-op. After a failed attempt no thread
        // runs, so the same fragment searches the devices again.
        if (newFragment == fragment)
            return;
        detach();
    }
    fragment = newFragment;

    const auto wanted = fragment.toStdString();
    const auto candidates = olvex::capture::devicesWithChannels (kAudioObjectPropertyScopeOutput);
    const auto match = std::find_if (candidates.begin(), candidates.end(), [&] (const olvex::capture::CandidateDevice& c) {
        return olvex::capture::isHeadphoneOutputOf (wanted, c.uid, c.modelUID);
    });
    if (match == candidates.end())
    {
        os_log (OS_LOG_DEFAULT, "HeadphoneLoopbackCapture: no headphone output for prefix=%{public}s", wanted.c_str());
        return;
    }
    os_log (OS_LOG_DEFAULT, "HeadphoneLoopbackCapture: matched output device uid=%{public}s", match->uid.c_str());
    if (! startLoopback (match->uid))
    {
        // startLoopback returns at its first failure and leaves whatever it had created in state;
        // the teardown skips a tap or aggregate that is still kAudioObjectUnknown.
        stopMacLoopback (state.get());
        state.reset();
        return;
    }
    wake.reset(); // a detach's wake-up is not the new thread's
    startThread();
}

bool HeadphoneLoopbackCapture::startLoopback (const std::string& deviceUID)
{
    // Held on the heap because its address is handed to the IO procedure as client data and must
    // stay fixed until that procedure is destroyed.
    state = std::make_unique<MacHalLoopbackState>();
    state->left.assign (kFrameCapacity, 0.0f);
    state->right.assign (kFrameCapacity, 0.0f);
    state->sinks = { &channels[0], &channels[1] };

    if (! NSProcessInfo::processInfo().isOperatingSystemAtLeastVersion ({ 14, 2, 0 }))
    {
        os_log (OS_LOG_DEFAULT, "HeadphoneLoopbackCapture: Core Audio tap API requires macOS 14.2+");
        return false;
    }

    // Every process, on the device's first output stream.
    state->tapDescription = std::make_unique<CATapDescription> (std::vector<AudioObjectID> {}, olvex::cf::makeString (deviceUID).get(), 0);
    auto& description = *state->tapDescription;
    description.setName (CFSTR ("OLVEX Headphone Loopback"));
    description.setMuteBehavior (CATapUnmuted);
    description.setPrivateTap (true);
    // Exclusive turns the process list into a list of exceptions, so the empty list means every
    // process is tapped. Without it the empty list would name none.
    description.setExclusive (true);
    if (auto status = hal.createProcessTap (&description, &state->tap); status != kAudioHardwareNoError)
    {
        state->tap = kAudioObjectUnknown;
        os_log (OS_LOG_DEFAULT, "HeadphoneLoopbackCapture: AudioHardwareCreateProcessTap failed: %i", (int) status);
        return false;
    }

    const AudioObjectPropertyAddress formatAddress { kAudioTapPropertyFormat, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
    UInt32 size = sizeof (state->format);
    // The IO procedure reads the buffers as float without converting, so any other sample format
    // has to be refused here.
    if (AudioObjectGetPropertyData (state->tap, &formatAddress, 0, nullptr, &size, &state->format) != kAudioHardwareNoError
        || ! olvex::capture::isFloat32 (state->format))
    {
        os_log (OS_LOG_DEFAULT, "HeadphoneLoopbackCapture: tap format must be float32");
        return false;
    }
    os_log (OS_LOG_DEFAULT, "HeadphoneLoopbackCapture tap format: sr=%.0lf ch=%u bpf=%u", state->format.mSampleRate,
            (unsigned) state->format.mChannelsPerFrame, (unsigned) state->format.mBytesPerFrame);

    auto aggregateDescription = createHeadphoneLoopbackAggregateDescription (description.UUIDString());
    // The dictionary owns this string and goes away at the end of the function, so the UID is
    // retained for the state.
    state->aggregateUID = olvex::cf::Owned<CFStringRef>::retained (
        (CFStringRef) CFDictionaryGetValue (aggregateDescription.get(), CFSTR (kAudioAggregateDeviceUIDKey)));
    // A device left over under the same UID is removed before the new one is created. Failure to
    // remove it is only logged, and creation is still tried.
    AudioObjectID stale = kAudioObjectUnknown;
    if (getAudioDeviceFromUID (state->aggregateUID.get(), &stale) == kAudioHardwareNoError && stale != kAudioObjectUnknown)
        if (auto status = AudioHardwareDestroyAggregateDevice (stale); status != kAudioHardwareNoError)
            os_log (OS_LOG_DEFAULT, "HeadphoneLoopbackCapture: destroy stale aggregate failed: %i", (int) status);

    if (auto status = hal.createAggregateDevice (aggregateDescription.get(), &state->aggregate); status != kAudioHardwareNoError)
    {
        state->aggregate = kAudioObjectUnknown;
        os_log (OS_LOG_DEFAULT, "HeadphoneLoopbackCapture: AudioHardwareCreateAggregateDevice failed: %i", (int) status);
        return false;
    }
    if (auto status = hal.createIOProcID (state->aggregate, &deviceIOProc, state.get(), &state->ioProcID); status != kAudioHardwareNoError)
    {
        state->ioProcID = nullptr;
        os_log (OS_LOG_DEFAULT, "HeadphoneLoopbackCapture: AudioDeviceCreateIOProcID failed: %i", (int) status);
        return false;
    }
    state->skip = false;
    if (auto status = hal.start (state->aggregate, state->ioProcID); status != kAudioHardwareNoError)
    {
        os_log (OS_LOG_DEFAULT, "HeadphoneLoopbackCapture: AudioDeviceStart failed: %i", (int) status);
        return false;
    }
    os_log (OS_LOG_DEFAULT, "HeadphoneLoopbackCapture: tap loopback started sr=%.0lf", state->format.mSampleRate);
    tapSampleRate = (float) state->format.mSampleRate;
    return true;
}

void HeadphoneLoopbackCapture::detach()
{
    // Exit is signalled before the wake-up, so the loop leaves without another pass. With no state
    // or thread the whole call does nothing, which lets the destructor call it unconditionally.
    signalThreadShouldExit();
    wake.signal();
    stopThread (3000);
    stopMacLoopback (state.get());
    state.reset();
}

void HeadphoneLoopbackCapture::run()
{
    while (! threadShouldExit())
    {
        olvex::Clock::get().waitFor (wake, kPassIntervalMs);
        if (threadShouldExit())
            break;
        analysisPass();
    }
}

void HeadphoneLoopbackCapture::analysisPass()
{
    std::array<bool, 2> fresh {};
    for (size_t c = 0; c < channels.size(); ++c)
        fresh[c] = channels[c].analyse (analyser);

    float peak = olvex::spectrum::kFloorDb;
    for (auto& channel : channels)
        if (channel.hasSpectrum())
            peak = std::max (peak, channel.peak());
    // The hold jumps up to a louder peak at once and sinks slowly. From a hold of -20, a peak of
    // -12 gives hold -12 and offset -3; a next peak of -30 gives hold -12.1 and offset -2.9. Both
    // channels share the offset, so their balance is kept.
    levelHold = levelHold < peak ? peak : levelHold - kHoldDecayDb;
    levelHold = std::clamp (levelHold, kHoldLowestDb, kHoldHighestDb);
    levelOffset = kTargetDb - levelHold;

    {
        const std::lock_guard<std::mutex> lock (publishedLock);
        for (size_t c = 0; c < channels.size(); ++c)
            if (fresh[c])
            {
                std::copy_n (channels[c].spectrum(), olvex::spectrum::kFFTSize, publishedSpectra[c].begin());
                publishedReady[c] = true;
            }
        // Published on each pass, even with no fresh spectrum, so the level of an older spectrum
        // goes on adjusting.
        publishedOffset = levelOffset;
    }
    ++analysisPasses;
}

bool HeadphoneLoopbackCapture::getChannelSpectrum (int channel, float* out) const
{
    if (channel < 0 || channel > 1 || out == nullptr)
        return false;
    const std::lock_guard<std::mutex> lock (publishedLock);
    // False until the channel's first spectrum has been published; out is then left untouched.
    if (! publishedReady[(size_t) channel])
        return false;
    olvex::spectrum::copyShifted (publishedSpectra[(size_t) channel].data(), publishedOffset, out);
    return true;
}

OSStatus HeadphoneLoopbackCapture::deviceIOProc (AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*,
                                                 AudioBufferList*, const AudioTimeStamp*, void* clientData)
{
    auto* s = static_cast<MacHalLoopbackState*> (clientData);
    // Covers the teardown, when skip is set, and cycles without data. The bytes-per-frame test
    // also protects the divisions below.
    if (s == nullptr || s->sinks[0] == nullptr || s->skip.load (std::memory_order_acquire) || input == nullptr || input->mNumberBuffers == 0
        || input->mBuffers[0].mData == nullptr || input->mBuffers[0].mDataByteSize == 0 || s->format.mBytesPerFrame == 0)
        return kAudioHardwareNoError;

    const UInt32 channelCount = s->format.mChannelsPerFrame;
    const auto& first = input->mBuffers[0];
    // Interleaved stereo floats take 8 bytes a frame, so 4096 bytes are 512 frames. For
    // non-interleaved data the frame size counts one channel only. Frames beyond the preallocated
    // buffers are dropped.
    size_t frames = std::min ((size_t) s->frameCapacity, (size_t) (first.mDataByteSize / s->format.mBytesPerFrame));
    frames = std::min ({ frames, s->left.size(), s->right.size() });
    const auto* samples = static_cast<const float*> (first.mData);

    if ((s->format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0 && channelCount > 1)
    {
        // Left from the first buffer, right from the second when it was delivered.
        const auto* rightSamples = samples;
        if (input->mNumberBuffers > 1 && input->mBuffers[1].mData != nullptr)
        {
            rightSamples = static_cast<const float*> (input->mBuffers[1].mData);
            frames = std::min (frames, (size_t) (input->mBuffers[1].mDataByteSize / s->format.mBytesPerFrame));
        }
        std::copy_n (samples, frames, s->left.data());
        std::copy_n (rightSamples, frames, s->right.data());
    }
    else
    {
        // The stride is the number of floats per frame. Stereo gives 8 / 4 = 2, so frame 3 reads
        // samples 6 and 7; mono gives 1, and the right channel repeats the left.
        const size_t stride = std::max<size_t> (s->format.mBytesPerFrame / sizeof (float), 1);
        const size_t rightOffset = channelCount > 1 && stride > 1 ? 1 : 0;
        for (size_t i = 0; i < frames; ++i)
        {
            s->left[i] = samples[i * stride];
            s->right[i] = samples[i * stride + rightOffset];
        }
    }
    for (size_t i = 0; i < frames; ++i)
    {
        s->sinks[0]->write (s->left[i]);
        s->sinks[1]->write (s->right[i]);
    }
    return kAudioHardwareNoError;
}

void HeadphoneLoopbackCapture::destroyAggregateDeviceById (AudioObjectID aggregate)
{
    if (aggregate == kAudioObjectUnknown)
        return;
    if (auto status = AudioHardwareDestroyAggregateDevice (aggregate); status != kAudioHardwareNoError)
        os_log (OS_LOG_DEFAULT, "HeadphoneLoopbackCapture: AudioHardwareDestroyAggregateDevice failed: %i", (int) status);
}

// The order matters: skip silences the procedure, the procedure goes before the aggregate it runs
// on, and the aggregate before the tap it contains. Handles are reset along the way, so a second
// call finds nothing to destroy.
void HeadphoneLoopbackCapture::stopMacLoopback (MacHalLoopbackState* s)
{
    if (s == nullptr)
        return;
    s->skip = true;
    olvex::capture::stopAndDestroyIOProc (s->aggregate, s->ioProcID, "HeadphoneLoopbackCapture");
    destroyAggregateDeviceById (s->aggregate);
    s->aggregate = kAudioObjectUnknown;
    s->aggregateUID = {};
    if (s->tap != kAudioObjectUnknown)
    {
        if (auto status = AudioHardwareDestroyProcessTap (s->tap); status != kAudioHardwareNoError)
            os_log (OS_LOG_DEFAULT, "HeadphoneLoopbackCapture: AudioHardwareDestroyProcessTap failed: %i", (int) status);
        s->tap = kAudioObjectUnknown;
    }
    s->tapDescription.reset();
    // Only now that no IO cycle can run the procedure.
    s->sinks = {};
    s->left.clear();
    s->right.clear();
    s->left.shrink_to_fit();
    s->right.shrink_to_fit();
}
