// The plug-in's rings: 16384 stereo float frames indexed by sample time, with no read or write
// positions. Every device runs on the one shared timeline (ZeroTimeStampClock), so a frame written
// by one device at sample time T is found by any device that reads at T.
//
// Several devices' IO threads may feed one ring (a knob's own device and the System devices that
// re-route into it), so each writer adds into a lane of its own and a read sums the lanes: no add
// is ever lost to another thread's. Each lane remembers, per block of 64 frames, the lap it was
// last written for: the first write of a lap starts a block from silence, and a read for a lap the
// block was not written for is silent. A ring that nobody reads therefore never sums lap upon lap,
// and audio older than a lap is never played again.
#pragma once

#include <CoreAudio/CoreAudioTypes.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace olvex::mixscreen
{

/** Frames of every ring: one lap, and the period of every device's zero time stamps. */
inline constexpr UInt32 kRingFrames = 16384;

/** The sample time as a frame count: truncated toward zero, taken modulo 2^64. */
inline UInt64 sampleTimeToFrame (Float64 sampleTime)
{
    return (UInt64) (SInt64) sampleTime;
}

/** The slot of a sample time: the low 14 bits of the frame. */
inline UInt32 sampleToRingBufferOffset (Float64 sampleTime)
{
    return (UInt32) (sampleTimeToFrame (sampleTime) & (kRingFrames - 1));
}

/** One writer's share of a ring. Written by one thread at a time; read, and cleared at the frames
    just read, by the ring's readers. Requests longer than a lap keep only their last lap. */
class RingWriter
{
public:
    static constexpr UInt32 kBlockFrames = 64;
    static constexpr UInt32 kBlocks = kRingFrames / kBlockFrames;

    RingWriter();
    RingWriter (const RingWriter&) = delete;
    RingWriter& operator= (const RingWriter&) = delete;

    /** Stores n interleaved stereo frames at the slots of sample times t .. t + n - 1. */
    void Write (const Float32* source, UInt32 frames, Float64 sampleTime) { Write (source, 2, frames, sampleTime); }
    /** The same from the first two channels of frames `stride` channels wide. */
    void Write (const Float32* source, UInt32 stride, UInt32 frames, Float64 sampleTime);

    /** Adds n interleaved stereo frames to what this writer wrote for those sample times. */
    void Mix (const Float32* source, UInt32 frames, Float64 sampleTime);

    /** Adds this writer's audio of those sample times to the first two channels of frames
        `stride` channels wide (silence for blocks it did not write in that lap). */
    void AddTo (Float32* destination, UInt32 stride, UInt32 frames, Float64 sampleTime) const;

    void Clear (UInt32 frames, Float64 sampleTime);
    /** Forgets every block: safe while IO runs, it only marks them unwritten. */
    void ClearEverything();

    /** The first sample of slot 0 (left, right, left, ...). */
    const Float32* GetSamplePtr() const { return samples_.get(); }

private:
    enum class Op
    {
        Write,
        Mix
    };
    template <Op op>
    void Store (const Float32* source, UInt32 stride, UInt32 frames, Float64 sampleTime);

    std::unique_ptr<Float32[]> samples_;
    std::unique_ptr<std::atomic<UInt32>[]> laps_; // lap + 1 each block was last written for; 0: none
};

/** A ring: the lanes of its writers, summed when read. */
class StereoFloatBuffer
{
public:
    /** More than any ring needs: a knob's own device, three System devices and a few link sets. */
    static constexpr int kMaxWriters = 16;

    StereoFloatBuffer() = default;
    StereoFloatBuffer (const StereoFloatBuffer&) = delete;
    StereoFloatBuffer& operator= (const StereoFloatBuffer&) = delete;

    /** A lane for one more writer, kept as long as the ring (control threads; null when the ring
        has kMaxWriters already). */
    RingWriter* AddWriter();
    int GetWriterCount() const { return count_.load (std::memory_order_acquire); }

    /** n interleaved stereo frames: the sum of every writer's audio at those sample times. */
    void Read (Float32* destination, UInt32 frames, Float64 sampleTime) const { Read (destination, 2, frames, sampleTime); }
    /** The same into the first two channels of frames `stride` channels wide. */
    void Read (Float32* destination, UInt32 stride, UInt32 frames, Float64 sampleTime) const;

    /** Zeroes every writer's audio at those sample times. */
    void Clear (UInt32 frames, Float64 sampleTime);
    /** Silences the whole ring; safe while IO runs. */
    void ClearEverything();

private:
    std::array<std::atomic<RingWriter*>, kMaxWriters> writers_ {};
    std::atomic<int> count_ { 0 };
    std::mutex addMutex_;
    std::vector<std::unique_ptr<RingWriter>> owned_;
};

} // namespace olvex::mixscreen
