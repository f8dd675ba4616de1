// The plug-in's rings: slots by sample time with wrap-around, one lane per writer summed on read,
// laps kept apart (no sum across laps, no replay of a lap-old block), clears.
#include <StereoFloatBuffer.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace olvex::mixscreen;

namespace
{
/** n stereo frames: left = first + i, right = -(first + i). */
std::vector<Float32> ramp (UInt32 frames, Float32 first)
{
    std::vector<Float32> samples (2 * frames);
    for (UInt32 i = 0; i < frames; ++i)
    {
        samples[2 * i] = first + (Float32) i;
        // The negated right channel makes swapped or shifted channels show up in a comparison.
        samples[2 * i + 1] = -(first + (Float32) i);
    }
    return samples;
}

std::vector<Float32> constant (UInt32 frames, Float32 value)
{
    // Two samples per frame, so the size matches what read() returns for the same number of
    // frames.
    return std::vector<Float32> (2 * frames, value);
}

std::vector<Float32> read (const StereoFloatBuffer& ring, UInt32 frames, Float64 sampleTime)
{
    // Prefilled with a value the tests do not write, so frames that Read leaves untouched cannot
    // pass for silence.
    std::vector<Float32> out (2 * frames, 123.0f);
    ring.Read (out.data(), frames, sampleTime);
    return out;
}
} // namespace

TEST (StereoFloatBuffer, ANewRingReadsAsSilenceEverywhere)
{
    StereoFloatBuffer ring;
    // The 100 frames from 16330 run over the end of the 16384-slot ring, so the wrap is covered
    // with no writer too.
    EXPECT_EQ (read (ring, 100, 16330.0), constant (100, 0.0f)) << "no writer";
    ring.AddWriter();
    for (Float64 t : { 0.0, 5.0, 16383.0, 1.0e9 })
        EXPECT_EQ (read (ring, 64, t), constant (64, 0.0f)) << "at " << t;
}

TEST (StereoFloatBuffer, AWriteAcrossTheEndWrapsToSlotZero)
{
    StereoFloatBuffer ring;
    auto* writer = ring.AddWriter();
    const auto written = ramp (100, 1.0f);
    writer->Write (written.data(), 100, 16330.0);

    // Looks at the writer's raw slots as well as the read below: a write and a read that wrapped
    // in the same wrong way would otherwise agree with each other.
    const Float32* slots = writer->GetSamplePtr();
    for (UInt32 i = 0; i < 100; ++i)
    {
        // 16384 - 16330 = 54 frames fit before the end: frames 0 to 53 go to slots 16330 to 16383,
        // frames 54 to 99 to slots 0 to 45.
        const UInt32 slot = i < 54 ? 16330 + i : i - 54;
        ASSERT_EQ (slots[2 * slot], written[2 * i]) << "frame " << i;
        ASSERT_EQ (slots[2 * slot + 1], written[2 * i + 1]) << "frame " << i;
    }
    EXPECT_EQ (read (ring, 100, 16330.0), written);
}

TEST (StereoFloatBuffer, SampleTimesALapApartShareASlotButNotTheirAudio)
{
    // 16389 = 5 + 16384, one lap on, so both sample times map to slot 5.
    EXPECT_EQ (sampleToRingBufferOffset (5.0), sampleToRingBufferOffset (16389.0));
    // The fraction is cut off, not rounded.
    EXPECT_EQ (sampleToRingBufferOffset (5.9), 5u);

    StereoFloatBuffer ring;
    auto* writer = ring.AddWriter();
    const auto early = ramp (10, 1.0f), late = ramp (10, 500.0f);
    writer->Write (early.data(), 10, 5.0);
    writer->Write (late.data(), 10, 16389.0);
    EXPECT_EQ (writer->GetSamplePtr()[2 * 5], 500.0f) << "the later write took the slot";
    EXPECT_EQ (read (ring, 10, 16389.0), late);
    EXPECT_EQ (read (ring, 10, 5.0), constant (10, 0.0f)) << "the earlier lap's audio is gone, not replaced by the later lap's";
    // Sample time 32773 is slot 5 as well, but a lap after the last write, so it reads as silence.
    EXPECT_EQ (read (ring, 10, 5.0 + 2 * 16384.0), constant (10, 0.0f)) << "nor played again a lap later";
}

TEST (StereoFloatBuffer, MixAddsWithinALapAndStartsFromSilenceInTheNext)
{
    StereoFloatBuffer ring;
    auto* writer = ring.AddWriter();
    const auto one = constant (512, 1.0f);
    for (int client = 0; client < 3; ++client)
        writer->Mix (one.data(), 512, 1000.0);
    // Three adds of 1.0 at the same sample time are one lap's sum, 3.0.
    EXPECT_EQ (read (ring, 512, 1000.0), constant (512, 3.0f));

    // Nobody read or cleared for laps: each lap's adds start afresh rather than pile up.
    for (int lap = 1; lap <= 5; ++lap)
        writer->Mix (one.data(), 512, 1000.0 + lap * 16384.0);
    // Sample time 82920 is slot 1000 again. Had the adds piled up over the laps, this would read
    // 8.0: 3 from the first lap and 5 from the later ones.
    EXPECT_EQ (read (ring, 512, 1000.0 + 5 * 16384.0), one);

    // A lap's first add into part of a block leaves the rest of that block silent.
    const Float64 t = 1000.0 + 6 * 16384.0 + 3; // 3 frames into a 64-frame block
    // The slots around t still hold 1.0 from the lap before. The three reads cover 64 frames from
    // t - 3: 3 silent, 10 with the new audio and 51 silent, so none of the old samples may show.
    writer->Mix (one.data(), 10, t);
    EXPECT_EQ (read (ring, 3, t - 3), constant (3, 0.0f));
    EXPECT_EQ (read (ring, 10, t), constant (10, 1.0f));
    EXPECT_EQ (read (ring, 51, t + 10), constant (51, 0.0f));
}

TEST (StereoFloatBuffer, AReadSumsTheWritersAndAClearSilencesThemAll)
{
    StereoFloatBuffer ring;
    auto* a = ring.AddWriter();
    auto* b = ring.AddWriter();
    const auto x = ramp (200, 1.0f), y = constant (200, 0.5f);
    a->Write (x.data(), 200, 16300.0);
    // One lane is filled by Write and the other by Mix; the read sums them whichever way they were
    // filled. The 200 frames wrap after 84.
    b->Mix (y.data(), 200, 16300.0);
    auto sum = read (ring, 200, 16300.0);
    for (size_t i = 0; i < sum.size(); ++i)
        ASSERT_EQ (sum[i], x[i] + 0.5f) << "sample " << i;

    // Into channels 3-4 of 6-channel frames, leaving the others alone.
    std::vector<Float32> wide (6 * 200, 7.0f);
    // The start is moved by two samples and the stride is 6, so frame i lands in wide[6 * i + 2]
    // and wide[6 * i + 3].
    ring.Read (wide.data() + 2, 6, 200, 16300.0);
    EXPECT_EQ (wide[0], 7.0f);
    EXPECT_EQ (wide[2], x[0] + 0.5f);
    EXPECT_EQ (wide[6 * 199 + 3], x[2 * 199 + 1] + 0.5f);
    EXPECT_EQ (wide[6 * 199 + 5], 7.0f);

    // Sample time 16350 is frame 50 of the read from 16300, so frames 50 to 149 go silent in both
    // lanes, across the wrap at frame 84. Frames 49 and 150 check both edges.
    ring.Clear (100, 16350.0);
    sum = read (ring, 200, 16300.0);
    EXPECT_EQ (sum[2 * 49], x[2 * 49] + 0.5f) << "before the cleared frames";
    for (UInt32 i = 50; i < 150; ++i)
        ASSERT_EQ (sum[2 * i], 0.0f) << "frame " << i;
    EXPECT_EQ (sum[2 * 150], x[2 * 150] + 0.5f) << "after them";
}

TEST (StereoFloatBuffer, TwoThreadsAddingIntoOneRingLoseNothing)
{
    // A knob's own device and a System device re-routed to that knob run on IO threads of their own.
    StereoFloatBuffer ring;
    // One lane per thread: a writer is used by a single thread, and the lanes are summed by the
    // read.
    RingWriter* writers[] = { ring.AddWriter(), ring.AddWriter() };
    constexpr UInt32 kCycle = 512;
    constexpr int kCycles = 2000;
    auto play = [&] (RingWriter* writer, Float32 value)
    {
        const auto block = constant (kCycle, value);
        // 2000 cycles of 512 frames are 1 024 000 frames, 62.5 laps, so the threads pass over the
        // same slots many times.
        for (int k = 0; k < kCycles; ++k)
            for (int client = 0; client < 2; ++client)
                writer->Mix (block.data(), kCycle, (Float64) k * kCycle);
    };
    std::thread first (play, writers[0], 1.0f), second (play, writers[1], 2.0f);
    // Both threads have finished before the read, so it sees complete sums and does not race with
    // them.
    first.join();
    second.join();

    const Float64 lastLap = (Float64) kCycles * kCycle - 16384.0;
    // Each writer added its value twice per cycle, so every sample of the last 16384 frames is 2 *
    // (1 + 2) = 6. Small whole numbers are exact in Float32, so plain equality works.
    EXPECT_EQ (read (ring, 16384, lastLap), constant (16384, 2 * (1.0f + 2.0f)));
}

TEST (StereoFloatBuffer, ClearEverythingSilencesTheRingUntilItIsWrittenAgain)
{
    StereoFloatBuffer ring;
    auto* writer = ring.AddWriter();
    const auto x = ramp (300, 1.0f);
    writer->Write (x.data(), 300, 40.0);
    ring.ClearEverything();
    EXPECT_EQ (read (ring, 300, 40.0), constant (300, 0.0f));

    // Sample time 50 is frame 10 of the read from 40. Had the cleared audio come back, that frame
    // would be 11 + 1 = 12 rather than 1.
    writer->Mix (x.data(), 10, 50.0);
    auto after = read (ring, 300, 40.0);
    EXPECT_EQ (after[2 * 10], x[0]) << "the new add starts from silence";
    EXPECT_EQ (after[2 * 9], 0.0f);
    // The add covered frames 10 to 19, so frame 20 is the first one after it.
    EXPECT_EQ (after[2 * 20], 0.0f);
}

TEST (StereoFloatBuffer, ARingTakesAFixedNumberOfWriters)
{
    StereoFloatBuffer ring;
    for (int i = 0; i < StereoFloatBuffer::kMaxWriters; ++i)
        ASSERT_NE (ring.AddWriter(), nullptr);
    // A writer too many is refused with null, and the count stays at the limit.
    EXPECT_EQ (ring.AddWriter(), nullptr);
    EXPECT_EQ (ring.GetWriterCount(), StereoFloatBuffer::kMaxWriters);
}
