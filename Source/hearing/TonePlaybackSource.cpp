/*
 * Renders three short tones into one channel of a stereo buffer and plays that buffer once. All
 * the computing happens before the hand-over; playback only copies frames and fills the rest with
 * silence. The buffer, position and playing flag change together under one lock. Frames are copied
 * one for one, so a presentation must be rendered at the rate it will be played at.
 */
#include "hearing/TonePlaybackSource.h"

#include <algorithm>
#include <cmath>

TonePlaybackSource::Lengths TonePlaybackSource::lengthsAt (double sampleRate)
{
    // The lengths' constants are single precision, so each length falls just short of the decimal.
    const int pip = std::max (1, (int) (sampleRate * 0.16f));
    const int gap = std::max (0, (int) (sampleRate * 0.08f));
    // At most half a pip, so the rise and fall never overlap, and at least 1, because the window
    // divides by it. 48000 gives a pip of 7679, a gap of 3839 and a ramp of 479.
    const int ramp = std::max (1, std::min ((int) (sampleRate * 0.01f), pip / 2));
    return { pip, gap, ramp };
}

juce::AudioBuffer<float> TonePlaybackSource::renderPresentation (int ear, int frequencyHz, int levelDb, double sampleRate)
{
    const double sr = sampleRate > 0.0 ? sampleRate : 48000.0;
    const auto [pip, gap, ramp] = lengthsAt (sr);
    const float offset = frequencyHz <= 250 ? 5.0f : (frequencyHz <= 500 ? 2.5f : 0.0f);
    // At 1000 Hz, level 0 peaks at 0.2; at 250 Hz the 5 dB offset raises that to about 0.36.
    const float amplitude = 0.2f * std::pow (10.0f, ((float) levelDb + offset) / 20.0f);

    juce::AudioBuffer<float> presentation (2, 3 * pip + 2 * gap);
    presentation.clear();
    auto* out = presentation.getWritePointer (juce::jlimit (0, 1, ear));
    const float rate = (float) sr;
    const float frequency = (float) frequencyHz;
    const float rampLength = (float) ramp;
    for (int k = 0; k < 3; ++k)
    {
        float* pipStart = out + k * (pip + gap);
        for (int i = 0; i < pip; ++i)
        {
            // The first and last samples of a pip are both 0, so it starts and ends without a
            // click.
            const float window = i < ramp ? (float) i / rampLength : (i < pip - ramp ? 1.0f : (float) (pip - 1 - i) / rampLength);
            pipStart[i] = std::sin ((float) i / rate * 6.2831855f * frequency) * amplitude * window;
        }
    }
    return presentation;
}

void TonePlaybackSource::exchange (juce::AudioBuffer<float>& next, bool play)
{
    const juce::SpinLock::ScopedLockType hold (lock);
    // Swapping moves no samples and frees nothing under the lock; the old buffer leaves through
    // next.
    std::swap (buffer, next);
    position = 0;
    playing = play;
}

void TonePlaybackSource::handOff (juce::AudioBuffer<float>&& presentation)
{
    auto next = std::move (presentation);
    exchange (next, true);
    // next now holds the previous presentation and is freed here, outside the lock.
}

void TonePlaybackSource::silence()
{
    juce::AudioBuffer<float> empty;
    exchange (empty, false);
}

void TonePlaybackSource::releaseResources()
{
    silence();
}

void TonePlaybackSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const juce::SpinLock::ScopedTryLockType hold (lock);
    if (! hold.isLocked() || ! playing || buffer.getNumSamples() == 0)
    {
        info.clearActiveBufferRegion();
        return;
    }

    auto& destination = *info.buffer;
    // With 30715 frames and blocks of 512, the 60th block copies the last 507 and clears 5.
    const int n = std::min (buffer.getNumSamples() - position, info.numSamples);
    if (n > 0)
    {
        const int shared = std::min (buffer.getNumChannels(), destination.getNumChannels());
        for (int c = 0; c < shared; ++c)
            destination.copyFrom (c, info.startSample, buffer, c, position, n);
        for (int c = shared; c < destination.getNumChannels(); ++c)
            destination.clear (c, info.startSample, n);
        position += n;
    }
    if (n < info.numSamples)
        for (int c = 0; c < destination.getNumChannels(); ++c)
            destination.clear (c, info.startSample + std::max (n, 0), info.numSamples - std::max (n, 0));
    if (position >= buffer.getNumSamples())
        playing = false;
}
