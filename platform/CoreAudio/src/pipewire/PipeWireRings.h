// The hand-over between PipeWire's data thread and the simulation's IO threads. Both sides run on
// their own clock; each ring maps the HAL's sample times onto its stream's frame count with an
// offset chosen when the first block crosses, and chooses it again, with a wider margin, when the
// two clocks came further apart than the margin allows (one glitch instead of a growing delay or
// repeated ones). Lock-free, allocation-free after
// construction: relaxed atomic samples, one writer counter published with release.
#pragma once

#include "PipeWireCounters.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace casim::detail::pw
{

class SampleRing
{
public:
    static constexpr int64_t kFrames = 16384; // per channel; a power of two

    explicit SampleRing (uint32_t channelCount)
        : channels (channelCount), samples (new std::atomic<float>[(size_t) (channelCount == 0 ? 1 : channelCount) * kFrames])
    {
        for (size_t i = 0; i < (size_t) (channelCount == 0 ? 1 : channelCount) * kFrames; ++i)
            samples[i].store (0.0f, std::memory_order_relaxed);
    }

    const uint32_t channels;

protected:
    std::atomic<float>& at (uint32_t channel, int64_t frame) noexcept
    {
        return samples[(size_t) channel * kFrames + (size_t) (frame & (kFrames - 1))];
    }

    /** After a glitch the two clocks were further apart than the margin allowed: allow more, up
        to a quarter of the ring. */
    static int64_t grown (int64_t margin) noexcept { return margin * 2 <= kFrames / 4 ? margin * 2 : margin; }

    std::unique_ptr<std::atomic<float>[]> samples;
};

/** What a capture stream received (a source's inputs, a sink's monitor), read by sample time. */
class CaptureRing final : public SampleRing
{
public:
    CaptureRing (uint32_t channelCount, int64_t marginFrames) : SampleRing (channelCount), margin (marginFrames), initialMargin (marginFrames) {}

    /** PipeWire's data thread: appends interleaved frames of sourceChannels channels. */
    void push (const float* interleaved, uint32_t frames, uint32_t sourceChannels) noexcept
    {
        const int64_t w = written.load (std::memory_order_relaxed);
        for (uint32_t i = 0; i < frames; ++i)
            for (uint32_t c = 0; c < channels; ++c)
                at (c, w + i).store (c < sourceChannels ? interleaved[(size_t) i * sourceChannels + c] : 0.0f, std::memory_order_relaxed);
        written.store (w + frames, std::memory_order_release);
    }

    /** An IO thread: channels [first, first + count) of frames from sampleTime on; silence until
        enough has arrived. */
    void read (int64_t sampleTime, uint32_t frames, uint32_t first, uint32_t count, float* const* dest) noexcept
    {
        const int64_t w = written.load (std::memory_order_acquire);
        int64_t offset = mapping.load (std::memory_order_relaxed);
        int64_t position = sampleTime + offset;
        int64_t m = margin.load (std::memory_order_relaxed);
        if (offset == kUnmapped || position + frames > w || position < w - kFrames + m)
        {
            if (offset != kUnmapped)
            {
                margin.store (m = grown (m), std::memory_order_relaxed);
                counters.realignments.fetch_add (1, std::memory_order_relaxed);
            }
            if (w < frames + m)
            {
                silence (frames, count, dest);
                return;
            }
            offset = w - m - frames - sampleTime;
            mapping.store (offset, std::memory_order_relaxed);
            position = sampleTime + offset;
        }
        for (uint32_t c = 0; c < count; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                dest[c][i] = first + c < channels ? at (first + c, position + i).load (std::memory_order_relaxed) : 0.0f;
    }

    /** A control thread, while no stream writes: the next read maps anew. */
    void restart() noexcept
    {
        mapping.store (kUnmapped, std::memory_order_relaxed);
        margin.store (initialMargin, std::memory_order_relaxed);
    }

    int64_t framesWritten() const noexcept { return written.load (std::memory_order_acquire); }

private:
    static constexpr int64_t kUnmapped = INT64_MIN;

    static void silence (uint32_t frames, uint32_t count, float* const* dest) noexcept
    {
        for (uint32_t c = 0; c < count; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                dest[c][i] = 0.0f;
    }

    std::atomic<int64_t> margin;
    const int64_t initialMargin;
    std::atomic<int64_t> written { 0 };
    std::atomic<int64_t> mapping { kUnmapped };
};

/** What the HAL's clients write to a sink, summed by sample time, pulled by a playback stream. */
class PlaybackRing final : public SampleRing
{
public:
    PlaybackRing (uint32_t channelCount, int64_t marginFrames) : SampleRing (channelCount), margin (marginFrames), initialMargin (marginFrames) {}

    /** An IO thread: adds one writer's block for output time sampleTime. Writers of one device run
        on one IO thread (its clock domain), so the sum needs no read-modify-write. */
    void add (int64_t sampleTime, uint32_t frames, uint32_t first, uint32_t count, const float* const* src) noexcept
    {
        const int64_t r = consumed.load (std::memory_order_acquire);
        int64_t offset = mapping.load (std::memory_order_relaxed);
        int64_t position = sampleTime + offset;
        int64_t m = margin.load (std::memory_order_relaxed);
        if (offset == kUnmapped || position < r || position + frames > r + kFrames - m)
        {
            if (offset != kUnmapped)
            {
                margin.store (m = grown (m), std::memory_order_relaxed);
                counters.realignments.fetch_add (1, std::memory_order_relaxed);
            }
            offset = r + m - sampleTime;
            mapping.store (offset, std::memory_order_relaxed);
            position = sampleTime + offset;
        }
        for (uint32_t c = 0; c < count && first + c < channels; ++c)
            for (uint32_t i = 0; i < frames; ++i)
            {
                auto& slot = at (first + c, position + i);
                slot.store (slot.load (std::memory_order_relaxed) + src[c][i], std::memory_order_relaxed);
            }
    }

    /** PipeWire's data thread: takes the next frames, interleaved for targetChannels channels, and
        clears them for the writers to come. */
    void pull (float* interleaved, uint32_t frames, uint32_t targetChannels) noexcept
    {
        const int64_t r = consumed.load (std::memory_order_relaxed);
        for (uint32_t i = 0; i < frames; ++i)
            for (uint32_t c = 0; c < targetChannels; ++c)
                interleaved[(size_t) i * targetChannels + c] = c < channels ? at (c, r + i).exchange (0.0f, std::memory_order_relaxed) : 0.0f;
        consumed.store (r + frames, std::memory_order_release);
    }

    void restart() noexcept
    {
        mapping.store (kUnmapped, std::memory_order_relaxed);
        margin.store (initialMargin, std::memory_order_relaxed);
    }

private:
    static constexpr int64_t kUnmapped = INT64_MIN;
    std::atomic<int64_t> margin;
    const int64_t initialMargin;
    std::atomic<int64_t> consumed { 0 };
    std::atomic<int64_t> mapping { kUnmapped };
};

} // namespace casim::detail::pw
