/*
 * Plays the audio server's part towards a plug-in driver: it turns the device's sample clock into
 * IO cycles and calls the driver's operations in order, with time stamps. publish swaps in a
 * PlugInIOState, which the IO methods load atomically and use without a lock. From there advanceTo
 * runs the cycles that are due through runCycle and runChunk, which read input for the clients and
 * then sum, process and write their output. Procs of this process reach the driver through
 * readInput, and through writeOutput by way of the host ring that runChunk empties. Hosted clients
 * bring their own blocks to hostedOutput and hostedInput, outside those cycles, and their output
 * is summed in HostedMix.
 */
#include "PlugInEndpoint.h"
#include "PlugInHost.h"

#include <mach/mach_time.h>

#include <algorithm>
#include <cstring>

namespace casim::detail
{

namespace
{
// sampleTime is in frames and tpf is engine ticks per frame, so their product is the engine time
// that is converted to host time. The flags mark sample time, host time and rate scalar as valid;
// the other fields stay zero and unflagged.
AudioTimeStamp stampAt (int64_t sampleTime, int64_t tpf)
{
    AudioTimeStamp ts {};
    ts.mSampleTime = (Float64) sampleTime;
    ts.mHostTime = engine().hostTimeForTicks (sampleTime * tpf);
    ts.mRateScalar = 1.0;
    ts.mFlags = kAudioTimeStampSampleHostTimeValid | kAudioTimeStampRateScalarValid;
    return ts;
}

// Nanoseconds per frame divided by nanoseconds per host tick (numer / denom). At 48000 Hz a frame
// lasts 20833.3 ns; with a timebase of 125/3 that is 20833.3 * 3 / 125 = 500 ticks, with 1/1 it is
// 20833.3. A zero numer would divide by zero, so ticks then count as nanoseconds.
Float64 hostTicksPerFrame (Float64 rate)
{
    mach_timebase_info_data_t base { 1, 1 };
    mach_timebase_info (&base);
    return base.numer != 0 ? 1.0e9 / rate * base.denom / base.numer : 1.0e9 / rate;
}

/** The cycle's times: input from inputStart, output from outputStart, "now" between them. */
AudioServerPlugInIOCycleInfo cycleInfo (uint64_t counter, UInt32 frames, int64_t inputStart, int64_t outputStart, Float64 rate, int64_t tpf)
{
    AudioServerPlugInIOCycleInfo info {};
    info.mIOCycleCounter = counter;
    info.mNominalIOBufferFrameSize = frames;
    // Now is stamped with the output start. With the start times the callers here pass, the input
    // block has ended by then and the output block is just beginning.
    info.mCurrentTime = stampAt (outputStart, tpf);
    info.mInputTime = stampAt (inputStart, tpf);
    info.mOutputTime = stampAt (outputStart, tpf);
    info.mMainHostTicksPerFrame = info.mDeviceHostTicksPerFrame = hostTicksPerFrame (rate);
    return info;
}

/** The start of a cycle (or of a hosted part of one): the zero time stamp, then Begin (Cycle). */
void beginCycle (const PlugInIOState& s, UInt32 client, UInt32 frames, const AudioServerPlugInIOCycleInfo& info)
{
    auto& d = **s.driver;
    Float64 zeroSample = 0.0;
    UInt64 zeroHost = 0, seed = 0;
    // The three results are dropped: the cycle times come from the engine's clock through
    // cycleInfo, not from the driver's answer.
    d.GetZeroTimeStamp (s.driver, s.device, client, &zeroSample, &zeroHost, &seed);
    if (s.cycle)
        d.BeginIOOperation (s.driver, s.device, client, kAudioServerPlugInIOOperationCycle, frames, &info);
}

void endCycle (const PlugInIOState& s, UInt32 client, UInt32 frames, const AudioServerPlugInIOCycleInfo& info)
{
    // Tests the same flag of the same state as beginCycle, so a Begin (Cycle) is matched by its
    // End. Callers must pass the client and info they began with.
    if (s.cycle)
        (**s.driver).EndIOOperation (s.driver, s.device, client, kAudioServerPlugInIOOperationCycle, frames, &info);
}

/** Calls chunk (first frame, frames) for pieces of at most capacity frames. */
template <typename Chunk>
void inChunks (UInt32 frames, UInt32 capacity, Chunk&& chunk)
{
    // With 1000 frames and a capacity of 512 the calls are (0, 512) and (512, 488). A capacity of
    // 0 makes no call at all, where the loop would otherwise never advance.
    for (UInt32 done = 0; done < frames && capacity > 0;)
    {
        const UInt32 n = std::min (frames - done, capacity);
        chunk (done, n);
        done += n;
    }
}

/** Begin, then the work, then End: the bracket the server puts around each operation it runs. */
template <typename Work>
void operation (const PlugInIOState& s, UInt32 client, UInt32 op, UInt32 frames, const AudioServerPlugInIOCycleInfo& info, Work&& work)
{
    auto& d = **s.driver;
    // work runs before this returns, so the lambdas passed in may capture locals by reference.
    // info must be the one used for the whole chunk, so that the driver sees the same times in
    // Begin, Do and End.
    d.BeginIOOperation (s.driver, s.device, client, op, frames, &info);
    work();
    d.EndIOOperation (s.driver, s.device, client, op, frames, &info);
}
} // namespace

//==============================================================================
void PlugInEndpoint::publish (std::shared_ptr<const PlugInIOState> next)
{
    // Compared with the state being replaced, so that the clock position is set only when IO goes
    // from stopped to running. Replacing one running state with another keeps nextDue, and no
    // cycle is skipped or repeated.
    const auto* before = state.load();
    if (next != nullptr && next->engineRuns() && (before == nullptr || ! before->engineRuns()))
    {
        // IO starts: the first cycle falls due at the next buffer boundary of the device's clock.
        const UInt32 frames = std::max<UInt32> (1, bufferFramesValue.load());
        const int64_t now = engine().nowTicksFor (next->clockDomain) / std::max<int64_t> (1, ticksPerFrameValue.load());
        // The first boundary strictly after now: with 512 frames, now = 1000 gives (1 + 1) * 512 =
        // 1024, and now = 1024 gives 1536. The max calls above keep both divisions from dividing
        // by zero.
        nextDue.store ((now / frames + 1) * frames);
        // Opens the ring's window at the first cycle, so writeOutput refuses samples for earlier
        // times that no cycle would collect.
        if (next->hostRing != nullptr)
            next->hostRing->consumed.store (nextDue.load());
    }
    // The release store comes after nextDue and consumed are set and pairs with the acquire loads
    // in the IO methods: a thread that sees the new state also sees where its first cycle falls. A
    // null next publishes "no IO".
    state.store (next.get(), std::memory_order_release);
    if (owned != nullptr)
        retired.push_back (std::move (owned));
    owned = std::move (next);
    // An IO thread must not wait for the IO threads, as it is one of them. The old state stays in
    // retired, because this very thread may still be using it further up the stack.
    if (Engine::onIOThread())
        return; // freed by a later publication
    // The order matters: the new pointer is already out, so once the threads that might hold the
    // old one are through, nothing can reach the retired states and they can be freed.
    engine().waitForIOThreads();
    retired.clear();
}

//==============================================================================
void PlugInEndpoint::advanceTo (int64_t sampleTime) noexcept
{
    const auto* s = state.load (std::memory_order_acquire);
    if (s == nullptr || ! s->engineRuns())
        return;
    const UInt32 frames = std::max<UInt32> (1, bufferFramesValue.load (std::memory_order_relaxed));
    int64_t due = nextDue.load (std::memory_order_relaxed);
    // Late cycles are dropped only in real time; in the other modes all of them run, however far
    // the clock has jumped. Past this test keepFrom is greater than due, so dropLateCycles skips
    // at least one cycle.
    if (sampleTime - due > kCatchUpBuffers * frames && engine().mode() == IOMode::RealTime)
        due = dropLateCycles (*s, due, sampleTime - kCatchUpBuffers * frames, frames);
    // A cycle due exactly at sampleTime runs now. With 512 frames, due = 1024 and sampleTime =
    // 2100, the cycles at 1024, 1536 and 2048 run and 2560 is kept as the next one.
    while (due <= sampleTime)
    {
        runCycle (*s, due, frames);
        due += frames;
    }
    nextDue.store (due, std::memory_order_relaxed);
}

int64_t PlugInEndpoint::dropLateCycles (const PlugInIOState& s, int64_t due, int64_t keepFrom, UInt32 frames) noexcept
{
    // Rounds up to whole cycles, so that next stays on the buffer grid and is not before keepFrom.
    // With due = 1024, keepFrom = 2500 and 512 frames: (1476 + 511) / 512 = 3 cycles are skipped
    // and next is 2560.
    const int64_t skipped = (keepFrom - due + frames - 1) / frames;
    const int64_t next = due + skipped * frames;
    engine().countDropped ((uint64_t) skipped);
    // What this process wrote for the dropped cycles would come round again with the ring.
    if (s.hostClient != 0 && s.hostRing != nullptr)
    {
        auto& ring = *s.hostRing;
        // Goes back at most one ring length, since older times share slots with these and clearing
        // them again would be wasted work.
        const int64_t from = std::max (due, next - PlugInIOState::HostRing::kFrames);
        for (UInt32 c = 0; c < ring.channels; ++c)
        {
            float* channel = const_cast<float*> (ring.samples.data()) + (size_t) c * PlugInIOState::HostRing::kFrames;
            // The mask turns a sample time into a slot, which needs kFrames to be a power of two.
            // Slots of times from next on are left alone when less than a ring is dropped, so
            // output already written for the coming cycles survives.
            for (int64_t t = from; t < next; ++t)
                std::atomic_ref<float> (channel[t & (PlugInIOState::HostRing::kFrames - 1)]).store (0.0f, std::memory_order_relaxed);
        }
        // Stored after the slots are cleared: a writeOutput that sees the new window also sees the
        // zeros and adds to them, not to dropped audio.
        ring.consumed.store (next, std::memory_order_release);
    }
    return next;
}

void PlugInEndpoint::runCycle (const PlugInIOState& s, int64_t due, UInt32 frames) noexcept
{
    IOCycleScope cycle;
    // A cycle falls due when its input is complete: it reads [due - B, due) and writes [due, due + B).
    for (UInt32 done = 0; done < frames;)
    {
        // The buffers of the state hold at most capacity frames, so a larger cycle is cut into
        // pieces. A capacity of 0 ends the cycle here, as the loop could not advance.
        const UInt32 n = std::min (frames - done, s.capacity);
        if (n == 0)
            return;
        // Input and output move on together. With 512 frames, due = 1024 and a capacity of 256,
        // the first piece reads from 512 and writes from 1024, the second reads from 768 and
        // writes from 1280.
        runChunk (s, due - frames + done, due + done, n);
        done += n;
    }
}

void PlugInEndpoint::runChunk (const PlugInIOState& s, int64_t inputStart, int64_t outputStart, UInt32 frames) noexcept
{
    auto& d = **s.driver;
    const int64_t tpf = ticksPerFrameValue.load (std::memory_order_relaxed);
    // Each chunk takes its own cycle number and its own times, so to the driver a split cycle
    // looks like several shorter ones.
    const auto info = cycleInfo (cycleCounter.fetch_add (1, std::memory_order_relaxed), frames, inputStart, outputStart, s.sampleRate, tpf);
    // The state is const to its readers, but these two buffers are work space: scratch holds one
    // stream's interleaved block at a time and is overwritten by the next stream or client.
    auto* scratch = const_cast<float*> (s.streamScratch.data());
    auto* mix = const_cast<float*> (s.mix.data());

    beginCycle (s, s.cycleClient, frames, info);

    // Input, client by client.
    if (s.readInput && ! s.inputs.empty())
        for (auto& client : s.clients)
        {
            auto* recorder = client.recorder.get();
            int64_t start = recorder != nullptr ? recorder->start.load (std::memory_order_relaxed) : 0;
            // A negative start means that nothing has been recorded yet. The first chunk fixes it,
            // and later positions are counted from there.
            if (recorder != nullptr && start < 0)
            {
                start = inputStart;
                recorder->start.store (start, std::memory_order_relaxed);
            }
            operation (s, client.id, kAudioServerPlugInIOOperationReadInput, frames, info, [&]
            {
                for (auto& stream : s.inputs)
                {
                    d.DoIOOperation (s.driver, s.device, stream.id, client.id, kAudioServerPlugInIOOperationReadInput, frames, &info, scratch,
                                     nullptr);
                    if (s.processInput)
                        d.DoIOOperation (s.driver, s.device, stream.id, client.id, kAudioServerPlugInIOOperationProcessInput, frames, &info,
                                         scratch, nullptr);
                    // Taken after ProcessInput, so the client's audio and the recorder both get
                    // what the driver made of the input, not the raw read.
                    if (client.audio != nullptr)
                        client.audio->capture (inputStart, frames, stream.firstChannel, stream.channels, scratch);
                    if (recorder == nullptr)
                        continue;
                    for (UInt32 i = 0; i < frames; ++i)
                    {
                        // Position in the recording; frames outside its capacity are skipped. With
                        // start = 4800, inputStart = 5312, 512 frames and a capacity of 1000, the
                        // indices run from 512 to 1023 and those up to 999 are stored.
                        const int64_t index = inputStart + i - start;
                        if (index < 0 || index >= (int64_t) recorder->capacity)
                            continue;
                        for (UInt32 c = 0; c < stream.channels; ++c)
                            std::atomic_ref<float> (recorder->samples[stream.firstChannel + c][(size_t) index])
                                .store (scratch[i * stream.channels + c], std::memory_order_relaxed);
                    }
                }
            });
            if (recorder != nullptr)
            {
                // In the same example 1024 is cut to 1000. The length only grows, and it is stored
                // with release after the samples, so a reader that acquires it finds that many
                // frames written.
                const int64_t end = std::min<int64_t> (inputStart + frames - start, recorder->capacity);
                if (end > (int64_t) recorder->length.load (std::memory_order_relaxed))
                    recorder->length.store ((uint32_t) end, std::memory_order_release);
            }
        }

    // Output: each client's, processed, summed by the server, then the mix.
    if (! s.outputs.empty())
    {
        // The mix holds one interleaved block per stream, one after another, and must start at
        // zero because the clients are added to it.
        std::fill (mix, mix + (size_t) s.outputChannels * frames, 0.0f);
        auto addToMix = [&] (const PlugInIOState::Stream& stream, UInt32 client)
        {
            // Processes scratch in place under the client's own id before it is summed, so the
            // driver can treat clients differently. scratch must hold the stream's block for that
            // client when this is called.
            if (s.processOutput)
                operation (s, client, kAudioServerPlugInIOOperationProcessOutput, frames, info, [&]
                {
                    d.DoIOOperation (s.driver, s.device, stream.id, client, kAudioServerPlugInIOOperationProcessOutput, frames, &info, scratch,
                                     nullptr);
                });
            // A stream's block starts after the channels before it: with firstChannel = 2 and 512
            // frames, at sample 1024. Within it the samples are interleaved like scratch, so one
            // flat loop adds them.
            float* block = mix + (size_t) stream.firstChannel * frames;
            for (size_t i = 0, n = (size_t) frames * stream.channels; i < n; ++i)
                block[i] += scratch[i];
        };

        for (auto& client : s.clients)
            for (auto& stream : s.outputs)
            {
                if (client.audio != nullptr)
                    client.audio->render (outputStart, frames, stream.firstChannel, stream.channels, scratch);
                else
                    for (UInt32 c = 0; c < stream.channels; ++c)
                    {
                        const auto& signals = client.output;
                        // Channels beyond the list repeat its last signal: with one signal, both
                        // channels of a stereo stream play it.
                        const Signal signal = signals.empty() ? Signal {} : signals[std::min<size_t> (stream.firstChannel + c, signals.size() - 1)];
                        const bool silent = signal.level == 0.0f || signal.frequency == 0.0;
                        // Takes the absolute sample time rather than the index in the chunk, so
                        // the signal does not depend on how cycles are cut.
                        for (UInt32 i = 0; i < frames; ++i)
                            scratch[i * stream.channels + c] = silent ? 0.0f : signal.sampleAt ((double) (outputStart + i), s.sampleRate);
                    }
                addToMix (stream, client.id);
            }

        if (s.hostClient != 0 && s.hostRing != nullptr)
        {
            auto& ring = *s.hostRing;
            for (auto& stream : s.outputs)
            {
                for (UInt32 c = 0; c < stream.channels; ++c)
                {
                    float* channel = const_cast<float*> (ring.samples.data()) + (size_t) (stream.firstChannel + c) * PlugInIOState::HostRing::kFrames;
                    for (UInt32 i = 0; i < frames; ++i)
                    {
                        std::atomic_ref<float> slot (channel[(outputStart + i) & (PlugInIOState::HostRing::kFrames - 1)]);
                        // Takes the sample and leaves zero in one step. The slot comes round again
                        // kFrames later, and writeOutput adds to what it finds there.
                        scratch[i * stream.channels + c] = slot.exchange (0.0f, std::memory_order_relaxed);
                    }
                }
                addToMix (stream, s.hostClient);
            }
            // Moves the window on after the slots are emptied; writeOutput then refuses anything
            // before this chunk's end as too late.
            ring.consumed.store (outputStart + frames, std::memory_order_release);
        }

        for (auto& stream : s.outputs)
        {
            // All clients are in the sum by now. ProcessMix changes the stream's block in place,
            // so WriteMix has to follow it to hand over the processed mix.
            float* block = mix + (size_t) stream.firstChannel * frames;
            if (s.processMix)
                operation (s, s.cycleClient, kAudioServerPlugInIOOperationProcessMix, frames, info, [&]
                {
                    d.DoIOOperation (s.driver, s.device, stream.id, s.cycleClient, kAudioServerPlugInIOOperationProcessMix, frames, &info, block,
                                     nullptr);
                });
            if (s.writeMix)
                operation (s, s.cycleClient, kAudioServerPlugInIOOperationWriteMix, frames, info, [&]
                {
                    d.DoIOOperation (s.driver, s.device, stream.id, s.cycleClient, kAudioServerPlugInIOOperationWriteMix, frames, &info, block,
                                     nullptr);
                });
        }
    }

    endCycle (s, s.cycleClient, frames, info);
}

//==============================================================================
void PlugInIOState::HostedMix::reserve (int64_t t, UInt32 frames) noexcept
{
    // from and to are offsets into the window, not sample times. Slots at or past end - start are
    // kept at zero, so a new block can be added without clearing first.
    auto clear = [&] (int64_t from, int64_t to) {
        for (UInt32 c = 0; c < channels; ++c)
            std::fill (channel (c) + from, channel (c) + to, 0.0f);
    };
    // A block that starts exactly at end also begins a new window, as no earlier sum overlaps it.
    // The old sums are cleared before start and end move, because their extent is taken from both.
    if (start == end || t < start || t >= end)
    {
        // Nothing of the window is wanted any more (a new cycle after a gap, or time ran back).
        clear (0, end - start);
        start = end = t;
    }
    else if (t + frames > start + kFrames)
    {
        // Slides on: the sums from t on stay.
        const int64_t kept = end - t;
        for (UInt32 c = 0; c < channels; ++c)
            std::copy (channel (c) + (t - start), channel (c) + (end - start), channel (c));
        clear (kept, end - start);
        start = t;
    }
    // A block inside the window leaves end as it is, so a short block does not cut off sums that
    // another client wrote further on.
    end = std::max (end, t + (int64_t) frames);
}

void PlugInEndpoint::hostedOutput (UInt32 client, int64_t sampleTime, UInt32 frames, UInt32 channels, const float* interleaved) noexcept
{
    HostedScope hosted;
    IOCycleScope cycle;
    const auto* s = state.load (std::memory_order_acquire);
    // The block is dropped when its channel count differs from the state's, since the chunks index
    // it with the state's layout and would read the wrong samples.
    if (s == nullptr || s->outputs.empty() || s->hostedMix == nullptr || ! s->isHosted (client) || interleaved == nullptr
        || s->outputChannels != channels)
        return;
    inChunks (frames, s->capacity, [&] (UInt32 done, UInt32 n) { hostedOutputChunk (*s, client, sampleTime + done, n, interleaved + (size_t) done * s->outputChannels); });
}

void PlugInEndpoint::hostedOutputChunk (const PlugInIOState& s, UInt32 client, int64_t t, UInt32 frames, const float* interleaved) noexcept
{
    auto& d = **s.driver;
    const int64_t tpf = ticksPerFrameValue.load (std::memory_order_relaxed);
    // The caller's t is the output time; the input time is set one chunk before it, as in a
    // regular cycle.
    const auto info = cycleInfo (cycleCounter.fetch_add (1, std::memory_order_relaxed), frames, t - frames, t, s.sampleRate, tpf);
    auto* scratch = const_cast<float*> (s.streamScratch.data());
    auto& mix = *s.hostedMix;
    beginCycle (s, client, frames, info);

    // The client's output, processed, added to what others wrote for those times.
    mix.reserve (t, frames);
    // Taken after reserve, which may move mix.start.
    const int64_t at = t - mix.start;
    for (auto& stream : s.outputs)
    {
        for (UInt32 i = 0; i < frames; ++i)
            for (UInt32 c = 0; c < stream.channels; ++c)
                scratch[i * stream.channels + c] = interleaved[(size_t) i * s.outputChannels + stream.firstChannel + c];
        // Done on the client's part alone, before the sum, so that other clients' audio is not
        // processed under this client's id.
        if (s.processOutput)
            operation (s, client, kAudioServerPlugInIOOperationProcessOutput, frames, info, [&] {
                d.DoIOOperation (s.driver, s.device, stream.id, client, kAudioServerPlugInIOOperationProcessOutput, frames, &info, scratch, nullptr);
            });
        for (UInt32 c = 0; c < stream.channels; ++c)
        {
            float* sum = mix.channel (stream.firstChannel + c) + at;
            for (UInt32 i = 0; i < frames; ++i)
                sum[i] += scratch[i * stream.channels + c];
        }
    }

    // The mix of those times, written again with this client's part in it.
    for (auto& stream : s.outputs)
    {
        if (! s.processMix && ! s.writeMix)
            break;
        // Works on a copy, so the stored sums stay unprocessed; otherwise ProcessMix would run
        // again over the earlier clients' part. If one client put 0.2 at a time and this one adds
        // 0.3, the driver is now given 0.5 for it.
        for (UInt32 c = 0; c < stream.channels; ++c)
        {
            const float* sum = mix.channel (stream.firstChannel + c) + at;
            for (UInt32 i = 0; i < frames; ++i)
                scratch[i * stream.channels + c] = sum[i];
        }
        if (s.processMix)
            operation (s, client, kAudioServerPlugInIOOperationProcessMix, frames, info, [&] {
                d.DoIOOperation (s.driver, s.device, stream.id, client, kAudioServerPlugInIOOperationProcessMix, frames, &info, scratch, nullptr);
            });
        if (s.writeMix)
            operation (s, client, kAudioServerPlugInIOOperationWriteMix, frames, info, [&] {
                d.DoIOOperation (s.driver, s.device, stream.id, client, kAudioServerPlugInIOOperationWriteMix, frames, &info, scratch, nullptr);
            });
    }
    endCycle (s, client, frames, info);
}

void PlugInEndpoint::hostedInput (UInt32 client, int64_t sampleTime, UInt32 frames, UInt32 channels, float* interleaved) noexcept
{
    HostedScope hosted;
    IOCycleScope cycle;
    if (interleaved == nullptr)
        return;
    const auto* s = state.load (std::memory_order_acquire);
    // A client that does no IO hears silence, as does one whose block is laid out for other
    // streams than the device's now (its node follows the device's new layout).
    if (s == nullptr || s->inputs.empty() || ! s->readInput || ! s->isHosted (client) || s->inputChannels != channels)
    {
        // Sized by the caller's channel count, not the state's, because it is the caller's block
        // that is filled.
        std::fill (interleaved, interleaved + (size_t) frames * channels, 0.0f);
        return;
    }
    inChunks (frames, s->capacity, [&] (UInt32 done, UInt32 n) { hostedInputChunk (*s, client, sampleTime + done, n, interleaved + (size_t) done * s->inputChannels); });
}

void PlugInEndpoint::hostedInputChunk (const PlugInIOState& s, UInt32 client, int64_t t, UInt32 frames, float* interleaved) noexcept
{
    auto& d = **s.driver;
    const int64_t tpf = ticksPerFrameValue.load (std::memory_order_relaxed);
    // Here t is the input time, and the output is stamped one chunk later.
    const auto info = cycleInfo (cycleCounter.fetch_add (1, std::memory_order_relaxed), frames, t, t + frames, s.sampleRate, tpf);
    auto* scratch = const_cast<float*> (s.streamScratch.data());
    beginCycle (s, client, frames, info);
    operation (s, client, kAudioServerPlugInIOOperationReadInput, frames, info, [&] {
        for (auto& stream : s.inputs)
        {
            // The streams cover the block's channels; one that is all of them is read in place.
            const bool whole = stream.channels == s.inputChannels;
            float* block = whole ? interleaved : scratch;
            if (d.DoIOOperation (s.driver, s.device, stream.id, client, kAudioServerPlugInIOOperationReadInput, frames, &info, block, nullptr)
                != kAudioHardwareNoError)
                std::fill (block, block + (size_t) frames * stream.channels, 0.0f); // never an earlier cycle's audio
            if (s.processInput)
                d.DoIOOperation (s.driver, s.device, stream.id, client, kAudioServerPlugInIOOperationProcessInput, frames, &info, block, nullptr);
            // Puts the stream's channels in their place in the wider block. For the second of two
            // stereo streams, frame 3, channel 1 goes from scratch[7] to interleaved[3 * 4 + 2 + 1
            // = 15].
            if (! whole)
                for (UInt32 i = 0; i < frames; ++i)
                    for (UInt32 c = 0; c < stream.channels; ++c)
                        interleaved[(size_t) i * s.inputChannels + stream.firstChannel + c] = scratch[i * stream.channels + c];
        }
    });
    endCycle (s, client, frames, info);
}

//==============================================================================
void PlugInEndpoint::readInput (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, float* const* dest) noexcept
{
    // Silence first, so the early return and channels that no stream covers leave defined samples.
    for (UInt32 c = 0; c < channels; ++c)
        std::fill (dest[c], dest[c] + frames, 0.0f);
    const auto* s = state.load (std::memory_order_acquire);
    if (s == nullptr || s->hostClient == 0 || ! s->readInput)
        return;

    // This process's input, read for it when its procs ask, in pieces that fit on the stack.
    auto& d = **s->driver;
    constexpr UInt32 kStackSamples = 8192;
    // On the stack, so a proc asking for input does not overwrite streamScratch, which the cycles
    // use.
    float buffer[kStackSamples];
    const int64_t tpf = ticksPerFrameValue.load (std::memory_order_relaxed);
    for (auto& stream : s->inputs)
    {
        // The channels wanted that this stream has. A stream with channels 2 and 3, asked for 3
        // and 4, gives from = 3 and to = 4, and its second channel lands in dest[0].
        const UInt32 from = std::max (stream.firstChannel, firstChannel);
        const UInt32 to = std::min (stream.firstChannel + stream.channels, firstChannel + channels);
        if (from >= to || stream.channels == 0 || stream.channels > kStackSamples)
            continue;
        // Whole frames that fit the buffer: 4096 for a stereo stream. It is at least 1, as wider
        // streams were skipped above.
        const UInt32 chunk = kStackSamples / stream.channels;
        for (UInt32 done = 0; done < frames;)
        {
            const UInt32 n = std::min (frames - done, chunk);
            const int64_t start = sampleTime + done;
            // Reads the counter without raising it: this is a read beside the cycles, not a cycle
            // of its own, and no Begin (Cycle) goes with it.
            const auto info = cycleInfo (cycleCounter.load (std::memory_order_relaxed), n, start, start + n, s->sampleRate, tpf);
            operation (*s, s->hostClient, kAudioServerPlugInIOOperationReadInput, n, info, [&]
            {
                d.DoIOOperation (s->driver, s->device, stream.id, s->hostClient, kAudioServerPlugInIOOperationReadInput, n, &info, buffer, nullptr);
                if (s->processInput)
                    d.DoIOOperation (s->driver, s->device, stream.id, s->hostClient, kAudioServerPlugInIOOperationProcessInput, n, &info, buffer,
                                     nullptr);
            });
            for (UInt32 channel = from; channel < to; ++channel)
                for (UInt32 i = 0; i < n; ++i)
                    dest[channel - firstChannel][done + i] = buffer[i * stream.channels + (channel - stream.firstChannel)];
            done += n;
        }
    }
}

void PlugInEndpoint::writeOutput (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, const float* const* src,
                                  AudioDeviceIOProcID) noexcept
{
    const auto* s = state.load (std::memory_order_acquire);
    if (s == nullptr || s->hostClient == 0 || s->hostRing == nullptr)
        return;
    // Procs of this process are one client: their output is summed until the cycle hands it over.
    auto& ring = *s->hostRing;
    // Pairs with the release stores in runChunk and dropLateCycles, so slots before this time are
    // seen emptied. Read once, so the whole block is judged against the same window.
    const int64_t consumed = ring.consumed.load (std::memory_order_acquire);
    for (UInt32 c = 0; c < channels && firstChannel + c < ring.channels; ++c)
    {
        float* channel = const_cast<float*> (ring.samples.data()) + (size_t) (firstChannel + c) * PlugInIOState::HostRing::kFrames;
        for (UInt32 i = 0; i < frames; ++i)
        {
            const int64_t t = sampleTime + i;
            if (t < consumed || t >= consumed + PlugInIOState::HostRing::kFrames)
                continue; // too late for its cycle, or too far ahead
            std::atomic_ref<float> slot (channel[t & (PlugInIOState::HostRing::kFrames - 1)]);
            // Adds instead of overwriting: two procs writing 0.25 for the same time leave 0.5,
            // which runChunk then takes as one client's output.
            slot.store (slot.load (std::memory_order_relaxed) + src[c][i], std::memory_order_relaxed);
        }
    }
}

//==============================================================================
OSStatus PlugInEndpoint::setSetting (const AudioObjectPropertyAddress& address, UInt32 dataSize, const void* data)
{
    return PlugInHost::get().setSetting (*this, address, dataSize, data);
}

void PlugInEndpoint::ioStarted()
{
    PlugInHost::get().hostIOChanged (*this, true);
}

void PlugInEndpoint::ioStopped()
{
    PlugInHost::get().hostIOChanged (*this, false);
}

} // namespace casim::detail

namespace casim
{

// Shares ownership of the endpoint, so it lives at least as long as this object. The channel
// counts are fixed here: once the device's layout has other counts, output is dropped and input is
// silence.
HostedIO::HostedIO (std::shared_ptr<detail::PlugInEndpoint> e, UInt32 clientID, UInt32 inputChannels, UInt32 outputChannels)
    : endpoint (std::move (e)), client (clientID), inputs (inputChannels), outputs (outputChannels)
{
}

// interleaved must hold frames * outputs samples. Nothing is reported when the endpoint drops the
// block, for instance because the client is not hosted.
void HostedIO::output (int64_t sampleTime, UInt32 frames, const float* interleaved) noexcept
{
    endpoint->hostedOutput (client, sampleTime, frames, outputs, interleaved);
}

// Fills frames * inputs samples, with silence where the endpoint has no input for this client.
void HostedIO::input (int64_t sampleTime, UInt32 frames, float* interleaved) noexcept
{
    endpoint->hostedInput (client, sampleTime, frames, inputs, interleaved);
}

} // namespace casim
