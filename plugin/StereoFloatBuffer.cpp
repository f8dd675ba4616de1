/*
 * Stores and sums stereo audio by absolute frame number. Requests are cut at block borders by
 * forEachBlockPiece, which gives each piece its slot, block and lap tag. Writing compares the tag
 * with the block's record to choose between replacing and adding, and publishes a new tag only
 * after the samples; reading passes over blocks whose tag differs. StereoFloatBuffer repeats each
 * read or clear over its writers, which it finds through a count raised after the writer's pointer
 * is stored.
 */
#include "StereoFloatBuffer.h"

#include <algorithm>
#include <cstring>

namespace olvex::mixscreen
{

namespace
{
constexpr UInt64 kSlotMask = kRingFrames - 1;
constexpr UInt32 kLapShift = 14;
static_assert ((1u << kLapShift) == kRingFrames);
static_assert (kRingFrames % RingWriter::kBlockFrames == 0, "a block never spans two laps");

/** What a block's lap record holds when it was written for the lap of this frame; never 0. */
UInt32 lapTag (UInt64 frame)
{
    // Frame 16383 is in lap 0 and gives 1, frame 16384 gives 2. The modulo keeps the sum within 32
    // bits, so adding 1 cannot wrap to 0.
    return (UInt32) ((frame >> kLapShift) % 0xFFFFFFFFull) + 1;
}

/** Calls piece (slot, block, count, tag) for each stretch of the request that stays in one block. */
template <typename Piece>
void forEachBlockPiece (UInt64 frame, UInt32 frames, Piece&& piece)
{
    while (frames > 0)
    {
        // For 100 frames from frame 16380 the pieces are 4 frames at slot 16380 (block 255, tag
        // 1), 64 at slot 0 (tag 2) and 32 at slot 64 (tag 2).
        const auto slot = (UInt32) (frame & kSlotMask);
        const UInt32 offset = slot % RingWriter::kBlockFrames;
        const UInt32 count = std::min (frames, RingWriter::kBlockFrames - offset);
        piece (slot, slot / RingWriter::kBlockFrames, count, lapTag (frame));
        frame += count;
        frames -= count;
    }
}
} // namespace

// Both arrays start zeroed, and a record of 0 matches no tag, so a new writer reads as silence.
RingWriter::RingWriter()
    : samples_ (new Float32[kRingFrames * 2]()), laps_ (new std::atomic<UInt32>[kBlocks]())
{
}

template <RingWriter::Op op>
void RingWriter::Store (const Float32* source, UInt32 stride, UInt32 frames, Float64 sampleTime)
{
    UInt64 frame = sampleTimeToFrame (sampleTime);
    if (frames > kRingFrames)
    {
        // Only the last lap of it can stay in the ring.
        const UInt32 skipped = frames - kRingFrames;
        // Source and frame move on together so the kept samples still land on their own slots: of
        // 20000 frames the first 3616 are skipped.
        source += (size_t) skipped * stride;
        frame += skipped;
        frames = kRingFrames;
    }
    forEachBlockPiece (frame, frames, [&] (UInt32 slot, UInt32 block, UInt32 count, UInt32 tag)
    {
        Float32* __restrict out = samples_.get() + (size_t) slot * 2;
        const Float32* __restrict in = source;
        auto& lap = laps_[block];
        const bool fresh = lap.load (std::memory_order_relaxed) != tag;
        // A full block is overwritten anyway. A partial one, say 4 frames at offset 60, must first
        // lose the other 60 frames of an earlier lap, because the new tag will vouch for the whole
        // block.
        if (fresh && count < kBlockFrames)
            std::memset (samples_.get() + (size_t) block * kBlockFrames * 2, 0, kBlockFrames * 2 * sizeof (Float32));
        // Mixing into a fresh block falls through to the copies below, since this lap has nothing
        // there to add to.
        if (op == Op::Mix && ! fresh)
        {
            for (UInt32 i = 0; i < count; ++i)
            {
                out[2 * i] += in[(size_t) i * stride];
                out[2 * i + 1] += in[(size_t) i * stride + 1];
            }
        }
        else if (stride == 2)
        {
            std::memcpy (out, in, (size_t) count * 2 * sizeof (Float32));
        }
        else
        {
            for (UInt32 i = 0; i < count; ++i)
            {
                out[2 * i] = in[(size_t) i * stride];
                out[2 * i + 1] = in[(size_t) i * stride + 1];
            }
        }
        // Stored last and with release order, so a reader that sees the tag through the acquire
        // load in AddTo also sees the samples.
        if (fresh)
            lap.store (tag, std::memory_order_release);
        source += (size_t) count * stride;
    });
}

void RingWriter::Write (const Float32* source, UInt32 stride, UInt32 frames, Float64 sampleTime)
{
    Store<Op::Write> (source, stride, frames, sampleTime);
}

void RingWriter::Mix (const Float32* source, UInt32 frames, Float64 sampleTime)
{
    Store<Op::Mix> (source, 2, frames, sampleTime);
}

void RingWriter::AddTo (Float32* destination, UInt32 stride, UInt32 frames, Float64 sampleTime) const
{
    forEachBlockPiece (sampleTimeToFrame (sampleTime), frames, [&] (UInt32 slot, UInt32 block, UInt32 count, UInt32 tag)
    {
        if (laps_[block].load (std::memory_order_acquire) == tag)
        {
            const Float32* __restrict in = samples_.get() + (size_t) slot * 2;
            Float32* __restrict out = destination;
            for (UInt32 i = 0; i < count; ++i)
            {
                out[(size_t) i * stride] += in[2 * i];
                out[(size_t) i * stride + 1] += in[2 * i + 1];
            }
        }
        // Moves on for skipped blocks too, or later pieces would land too early in the
        // destination.
        destination += (size_t) count * stride;
    });
}

void RingWriter::Clear (UInt32 frames, Float64 sampleTime)
{
    forEachBlockPiece (sampleTimeToFrame (sampleTime), frames, [&] (UInt32 slot, UInt32 block, UInt32 count, UInt32 tag)
    {
        // A block of another lap needs no zeroing: it is already silent for these sample times,
        // and its samples belong to other ones.
        if (laps_[block].load (std::memory_order_relaxed) == tag)
            std::memset (samples_.get() + (size_t) slot * 2, 0, (size_t) count * 2 * sizeof (Float32));
    });
}

void RingWriter::ClearEverything()
{
    // The samples stay in memory; record 0 hides them, and the next write to a block treats it as
    // fresh.
    for (UInt32 block = 0; block < kBlocks; ++block)
        laps_[block].store (0, std::memory_order_relaxed);
}

//==============================================================================
RingWriter* StereoFloatBuffer::AddWriter()
{
    std::lock_guard<std::mutex> lock (addMutex_);
    const int count = count_.load();
    if (count == kMaxWriters)
        return nullptr;
    owned_.push_back (std::make_unique<RingWriter>());
    // The pointer goes in before the count is raised with release order, so a reader that acquires
    // the new count finds a valid pointer in every lane below it.
    writers_[(size_t) count].store (owned_.back().get(), std::memory_order_relaxed);
    count_.store (count + 1, std::memory_order_release);
    return owned_.back().get();
}

void StereoFloatBuffer::Read (Float32* destination, UInt32 stride, UInt32 frames, Float64 sampleTime) const
{
    // AddTo only adds, so the two target channels must start at zero. With a wider stride the
    // other channels keep what they held.
    for (UInt32 i = 0; i < frames; ++i)
    {
        destination[(size_t) i * stride] = 0.0f;
        destination[(size_t) i * stride + 1] = 0.0f;
    }
    // The count is taken once; a writer added during the read is heard from the next read on.
    const int count = count_.load (std::memory_order_acquire);
    for (int w = 0; w < count; ++w)
        writers_[(size_t) w].load (std::memory_order_relaxed)->AddTo (destination, stride, frames, sampleTime);
}

void StereoFloatBuffer::Clear (UInt32 frames, Float64 sampleTime)
{
    const int count = count_.load (std::memory_order_acquire);
    for (int w = 0; w < count; ++w)
        writers_[(size_t) w].load (std::memory_order_relaxed)->Clear (frames, sampleTime);
}

void StereoFloatBuffer::ClearEverything()
{
    const int count = count_.load (std::memory_order_acquire);
    for (int w = 0; w < count; ++w)
        writers_[(size_t) w].load (std::memory_order_relaxed)->ClearEverything();
}

} // namespace olvex::mixscreen
