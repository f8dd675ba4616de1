/*
 * Records one input channel into a fixed buffer and loops the take on the first two outputs. The
 * click methods set the flags on the message thread, and the device callback acts on them at its
 * next block, with recording taking precedence over playback. Position and length both count from
 * the start of the buffer, so a take recorded behind an earlier one plays back together with it.
 */
#include "micpages/AudioCallback.h"

#include <algorithm>
#include <cstring>

namespace
{
// Clears nothing once from reaches numSamples, as after a fully copied block.
void silence (float* const* outputs, int numOutputs, int from, int numSamples)
{
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr && numSamples > from)
            std::memset (outputs[c] + from, 0, sizeof (float) * (size_t) (numSamples - from));
}
} // namespace

// Each initialiser uses the member before it, so the declaration order in the class must stay
// rate, capacity, buffer.
AudioCallback::AudioCallback (double rate)
    : sampleRate (rate > 0.0 ? rate : defaultSampleRate),
      capacity ((int) (sampleRate * maxSeconds)),
      buffer (new float[(size_t) capacity]()) // zeroed here, never on the audio thread
{
}

AudioCallback::~AudioCallback() = default;

void AudioCallback::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    recording = false;
    playing = false;
    position = 0;
    recordedLength = 0;
}

void AudioCallback::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                                      int n, const juce::AudioIODeviceCallbackContext&)
{
    if (n <= 0)
        return;
    const auto at = position.load();
    if (recording.load())
    {
        // A take ends one sample short of the buffer's end.
        if (at + n > capacity - 1)
        {
            // The block that does not fit is dropped whole. At 48000 the capacity is 480000, so
            // blocks of 512 recorded from 0 end the take at 479744.
            recordedLength = at;
            recording = false;
            playing = false;
        }
        else
        {
            if (numInputs > 0 && inputs[0] != nullptr)
                std::memcpy (buffer.get() + at, inputs[0], sizeof (float) * (size_t) n);
            else
                std::memset (buffer.get() + at, 0, sizeof (float) * (size_t) n);
            position = at + n;
        }
        silence (outputs, numOutputs, 0, n);
        return;
    }
    if (! playing.load())
    {
        silence (outputs, numOutputs, 0, n);
        return;
    }

    // The block that would reach the end of the take starts it again; nothing past the take is
    // ever played, so an empty or short take plays silence after it.
    const auto length = recordedLength.load();
    const auto from = at + n >= length ? 0 : at;
    // A take of 100 samples in a block of 256 copies 100 from the start and leaves 156 to be
    // silenced.
    const auto copied = std::clamp (length - from, 0, n);
    for (int c = 0; c < std::min (numOutputs, 2); ++c)
        if (outputs[c] != nullptr && copied > 0)
            std::memcpy (outputs[c], buffer.get() + from, sizeof (float) * (size_t) copied);
    silence (outputs, std::min (numOutputs, 2), copied, n);
    silence (outputs + std::min (numOutputs, 2), numOutputs - std::min (numOutputs, 2), 0, n);
    position = from + copied;
}

void AudioCallback::macIOCallbackShim (void* userData, const float* const* inputs, float* output, int numSamples)
{
    // Wraps the single output as a channel list, so playback fills just this one.
    float* outputs[] = { output };
    static_cast<AudioCallback*> (userData)->audioDeviceIOCallbackWithContext (inputs, 2, outputs, 1, numSamples, {});
}

void AudioCallback::recordClicked()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (playing.load())
    {
        // Record during playback falls through to the start of a new take, from position 0.
        playing = false;
        recording = false;
        position = 0;
    }
    if (recording.load())
    {
        recordedLength = position.load();
        recording = false;
    }
    else
    {
        recordedLength = 0;
        recording = true;
    }
    playing = false;
}

void AudioCallback::playClicked()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (recording.load())
    {
        // Fixes the length before the rewind below clears the position; playback then starts at
        // once.
        recordedLength = position.load();
        recording = false;
        playing = false;
    }
    if (playing.load())
    {
        recording = false;
        playing = false;
        position = 0;
    }
    else
    {
        recording = false;
        // Rewound before the flag is set, so the first block played starts at the beginning.
        position = 0;
        playing = true;
    }
}
