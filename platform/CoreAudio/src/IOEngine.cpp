/*
 * Runs the IO cycles of the simulated devices: it moves sample clocks, gathers input, calls the
 * procs and mixes what they write. Engine::publish swaps in a run list atomically, and its plans
 * are driven by Engine::advance in manual mode, by a thread per clock domain in real time, by an
 * outside clock or by a graph. A driver keeps its context's sequence odd while it may use the
 * list, and waitForQuiescence relies on that before retired lists are freed. PhysicalEndpoint
 * keeps sound between cycles in two rings, one still to be played and one already played.
 */
#include "IOEngine.h"
#include "RealTimeCheck.h"

#include <mach/mach_time.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numeric>

namespace casim
{

// The phase comes from the absolute sample time and not from a stored state, so blocks read one
// after another join without a jump. At 48000 Hz, a 1000 Hz signal reaches its level at sample 12,
// a quarter of its 48 samples.
float Signal::sampleAt (double sampleTime, double sampleRate) const
{
    if (level == 0.0f || frequency == 0.0)
        return 0.0f;
    return (float) ((double) level * std::sin (2.0 * M_PI * frequency * sampleTime / sampleRate));
}

// The default for an endpoint that keeps no record of what it played: every requested channel is
// silent.
void DeviceEndpoint::readPlayed (int64_t, UInt32 frames, UInt32, UInt32 channels, float* const* dest) noexcept
{
    for (UInt32 c = 0; c < channels; ++c)
        std::fill (dest[c], dest[c] + frames, 0.0f);
}

} // namespace casim

namespace casim::detail
{

namespace
{
// Marks a thread that is inside IO. Engine::publish and waitForIOThreads read it so that such a
// thread does not wait for itself.
thread_local bool tlOnIOThread = false;
// Hosted scopes can nest on one thread; the depth lets only the outermost one enter and leave the
// engine.
thread_local int tlHostedDepth = 0;

int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

int64_t nsToTicks (int64_t ns)
{
    // The product is formed in 128 bits, because nanoseconds times the tick rate can exceed 64
    // bits long before the result does.
    return (int64_t) ((__int128) ns * kTicksPerSecond / 1000000000);
}

int64_t ticksToNs (int64_t ticks)
{
    return (int64_t) ((__int128) ticks * 1000000000 / kTicksPerSecond);
}

UInt32 bytesPerSample (SampleFormat format)
{
    switch (format)
    {
        case SampleFormat::SInt16: return 2;
        case SampleFormat::SInt24: return 3;
        case SampleFormat::Float32: break;
    }
    return 4;
}

// The list and its samples live in the two vectors passed in, and the list points into both.
// Neither vector may be resized afterwards while the list is in use.
AudioBufferList* buildList (std::vector<uint8_t>& storage, std::vector<uint8_t>& bytes, const std::vector<UInt32>& streams,
                            UInt32 frames, SampleFormat format)
{
    UInt32 channels = 0;
    for (auto c : streams)
        channels += c;
    bytes.assign ((size_t) channels * frames * bytesPerSample (format), 0);
    // AudioBufferList is a header followed by a variable number of buffers. Room for at least one
    // is kept, even when there are no streams.
    storage.assign (offsetof (AudioBufferList, mBuffers) + std::max<size_t> (1, streams.size()) * sizeof (AudioBuffer), 0);
    auto* list = reinterpret_cast<AudioBufferList*> (storage.data());
    list->mNumberBuffers = (UInt32) streams.size();
    size_t offset = 0;
    for (size_t i = 0; i < streams.size(); ++i)
    {
        const UInt32 size = streams[i] * frames * bytesPerSample (format);
        // The streams lie one behind another. For streams of 2 and 1 channels, 512 frames and
        // 4-byte samples, the sizes are 4096 and 2048 bytes, and the second stream begins at
        // offset 4096.
        list->mBuffers[i].mNumberChannels = streams[i];
        list->mBuffers[i].mDataByteSize = size;
        list->mBuffers[i].mData = bytes.data() + offset;
        offset += size;
    }
    return list;
}

void setRealTimePriority()
{
    sched_param param {};
    param.sched_priority = std::min (sched_get_priority_max (SCHED_FIFO), 40);
    pthread_setschedparam (pthread_self(), SCHED_FIFO, &param); // without the right to do so it runs at normal priority
}
} // namespace

int64_t ticksPerFrame (Float64 sampleRate)
{
    // The negated comparison also catches NaN, so a rate that makes no sense is treated as 48000
    // Hz.
    if (! (sampleRate > 0.0))
        return kTicksPerSecond / 48000;
    // Frames last a whole number of ticks, which keeps all clock arithmetic in integers. The lower
    // limit of 1 matters because other code divides by this value.
    return std::max<int64_t> (1, std::llround ((double) kTicksPerSecond / sampleRate));
}

// A count and not a flag, so that a cycle nested in another does not end the mark for the outer
// one.
IOCycleScope::IOCycleScope()
{
    ++casim_io_cycle_depth;
}

IOCycleScope::~IOCycleScope()
{
    --casim_io_cycle_depth;
}

// The depth is raised for every scope, but only the one that found it at 0 is the outer scope and
// has anything to undo.
HostedScope::HostedScope() noexcept : outer (tlHostedDepth++ == 0)
{
    if (! outer)
        return;
    // The thread may already be an IO thread, so its mark is saved here and put back at the end
    // instead of being cleared.
    wasIOThread = tlOnIOThread;
    tlOnIOThread = true;
    engine().enterHosted();
}

// Undoes the constructor in reverse: the engine is left first, and only then does the thread lose
// its mark.
HostedScope::~HostedScope()
{
    --tlHostedDepth;
    if (! outer)
        return;
    engine().leaveHosted();
    tlOnIOThread = wasIOThread;
}

//==============================================================================
PhysicalEndpoint::PhysicalEndpoint (Float64 sampleRate, UInt32 inputChannels, UInt32 outputChannels, int64_t startSampleTime)
    : rate (sampleRate),
      inputChannelCount (inputChannels),
      outputChannelCount (outputChannels),
      generators (new Generator[std::max<UInt32> (1, inputChannels)]),
      future ((size_t) outputChannels * kRingFrames, 0.0f),
      history ((size_t) outputChannels * kRingFrames, 0.0f),
      played (startSampleTime)
{
    // Kept beside the rate because every move of a clock divides ticks by it to get a sample time.
    ticksPerFrameValue = ticksPerFrame (sampleRate);
}

// The values are atomics, so a signal can be changed while an IO thread reads the input. A channel
// the endpoint does not have is ignored.
void PhysicalEndpoint::setSignal (UInt32 channel, Signal s)
{
    if (channel >= inputChannelCount)
        return;
    generators[channel].frequency.store (s.frequency);
    generators[channel].level.store (s.level);
}

Signal PhysicalEndpoint::signal (UInt32 channel) const
{
    if (channel >= inputChannelCount)
        return {};
    return { generators[channel].frequency.load(), generators[channel].level.load() };
}

void PhysicalEndpoint::readInput (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, float* const* dest) noexcept
{
    // Channels beyond those of the endpoint get a default signal instead of being skipped, so the
    // whole destination is filled.
    for (UInt32 c = 0; c < channels; ++c)
    {
        const UInt32 channel = firstChannel + c;
        const Signal s = channel < inputChannelCount ? Signal { generators[channel].frequency.load (std::memory_order_relaxed),
                                                                generators[channel].level.load (std::memory_order_relaxed) }
                                                     : Signal {};
        for (UInt32 i = 0; i < frames; ++i)
            dest[c][i] = s.sampleAt ((double) (sampleTime + i), rate);
    }
}

// Adds to the ring of sound still to be played, so several procs and devices mix by writing to the
// same times. Sample time t lives in slot t & (kRingFrames - 1), which requires the ring's length
// to be a power of two.
void PhysicalEndpoint::writeOutput (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, const float* const* src,
                                    AudioDeviceIOProcID) noexcept
{
    // Pairs with the release store at the end of advanceTo: slots before this position have been
    // moved to the history and cleared.
    const int64_t p = played.load (std::memory_order_acquire);
    for (UInt32 c = 0; c < channels; ++c)
    {
        const UInt32 channel = firstChannel + c;
        if (channel >= outputChannelCount)
            break;
        float* ring = future.data() + (size_t) channel * kRingFrames;
        for (UInt32 i = 0; i < frames; ++i)
        {
            const int64_t t = sampleTime + i;
            // Inside this window each slot stands for one time. In a ring of 8 with p = 10, times
            // 10 to 17 fit, while 18 would land in slot 2, which still belongs to time 10.
            if (t < p || t >= p + kRingFrames)
                continue; // too late to be played, or too far ahead
            // Relaxed atomics cost nothing here and keep writers of other clock domains defined.
            std::atomic_ref<float> slot (ring[t & (kRingFrames - 1)]);
            slot.store (slot.load (std::memory_order_relaxed) + src[c][i], std::memory_order_relaxed);
        }
    }
}

// The counterpart of writeOutput for sound that was played. It covers the last kRingFrames frames
// before the current position; anything older, not yet played or on a channel the endpoint lacks
// reads as silence.
void PhysicalEndpoint::readPlayed (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, float* const* dest) noexcept
{
    const int64_t p = played.load (std::memory_order_acquire);
    for (UInt32 c = 0; c < channels; ++c)
    {
        const UInt32 channel = firstChannel + c;
        float* ring = channel < outputChannelCount ? history.data() + (size_t) channel * kRingFrames : nullptr;
        for (UInt32 i = 0; i < frames; ++i)
        {
            const int64_t t = sampleTime + i;
            dest[c][i] = (ring != nullptr && t < p && t >= p - kRingFrames)
                           ? std::atomic_ref<float> (ring[t & (kRingFrames - 1)]).load (std::memory_order_relaxed)
                           : 0.0f;
        }
    }
}

// Plays the frames from the current position up to sampleTime: each moves from the future ring to
// the history and, if a recorder is set, into the recording. A time at or before the current
// position does nothing, so callers that share an endpoint may repeat a move.
void PhysicalEndpoint::advanceTo (int64_t sampleTime) noexcept
{
    const int64_t p = played.load (std::memory_order_relaxed);
    if (sampleTime <= p)
        return;
    const int64_t from = p;
    auto* rec = recorderBuffer.load (std::memory_order_acquire);
    // The part of this move that the recorder covers. With a start of 100, room for 50 frames and
    // a move from 90 to 120, frames 100 to 119 go to positions 0 to 19. If the ranges do not meet,
    // the end is not after the beginning and nothing is copied.
    const int64_t recordFrom = rec != nullptr ? std::max (from, rec->start) : 0;
    const int64_t recordTo = rec != nullptr ? std::min (sampleTime, rec->start + (int64_t) rec->capacity) : 0;

    for (UInt32 c = 0; c < outputChannelCount; ++c)
    {
        float* ring = future.data() + (size_t) c * kRingFrames;
        float* past = history.data() + (size_t) c * kRingFrames;
        for (int64_t t = from; t < sampleTime; ++t)
        {
            const size_t index = (size_t) (t & (kRingFrames - 1));
            std::atomic_ref<float> slot (ring[index]);
            std::atomic_ref<float> (past[index]).store (slot.load (std::memory_order_relaxed), std::memory_order_relaxed);
            // The slot will next stand for the time one ring length later. Since writers add to
            // it, it must be silent by then.
            slot.store (0.0f, std::memory_order_relaxed);
        }
        if (rec != nullptr && recordFrom < recordTo)
            for (int64_t t = recordFrom; t < recordTo; ++t)
                std::atomic_ref<float> (rec->channels[c][(size_t) (t - rec->start)])
                    .store (std::atomic_ref<float> (past[t & (kRingFrames - 1)]).load (std::memory_order_relaxed), std::memory_order_relaxed);
    }
    // The length grows and does not shrink. It is stored after the samples with release order, so
    // whoever reads it with acquire order finds them in place.
    if (rec != nullptr && recordFrom < recordTo)
        rec->length.store (std::max (rec->length.load (std::memory_order_relaxed), (uint32_t) (recordTo - rec->start)),
                           std::memory_order_release);
    // Stored last, with release order: a thread that sees the new position also sees the moved
    // history and the cleared slots.
    played.store (sampleTime, std::memory_order_release);
}

void PhysicalEndpoint::setRecorder (std::shared_ptr<RecorderBuffer> recorder)
{
    // The IO side uses only this raw pointer and does not touch the shared pointers, which belong
    // to the caller's side. A null recorder ends the recording.
    recorderBuffer.store (recorder.get(), std::memory_order_release);
    if (recorderOwner != nullptr)
        earlierRecorders.push_back (std::move (recorderOwner)); // an IO thread may still be writing to it
    recorderOwner = std::move (recorder);
}

//==============================================================================
void DevicePlan::allocate()
{
    // Makes the buffers a cycle works with, so that running a cycle needs no allocation. The inner
    // pointers refer to these vectors, so they must not be resized afterwards.
    UInt32 inChannels = 0, outChannels = 0;
    for (auto c : inputStreams)
        inChannels += c;
    for (auto c : outputStreams)
        outChannels += c;
    // The scratch buffers hold one channel after another: channel c starts at c * bufferFrames.
    // The lists handed to the procs are interleaved instead, and callProcs converts between the
    // two.
    inputScratch.assign ((size_t) inChannels * bufferFrames, 0.0f);
    outputScratch.assign ((size_t) outChannels * bufferFrames, 0.0f);
    inputChannels.resize (inChannels);
    outputChannels.resize (outChannels);
    for (UInt32 c = 0; c < inChannels; ++c)
        inputChannels[c] = inputScratch.data() + (size_t) c * bufferFrames;
    for (UInt32 c = 0; c < outChannels; ++c)
        outputChannels[c] = outputScratch.data() + (size_t) c * bufferFrames;
    inputList = buildList (inputListStorage, inputBytes, inputStreams, bufferFrames, inputFormat);
    outputList = buildList (outputListStorage, outputBytes, outputStreams, bufferFrames, outputFormat);
    if (graph)
    {
        // The graph gives every node its frames at the graph's rate: nothing to convert.
        graphInputs.assign (inChannels, nullptr);
        graphOutputs.assign (outChannels, nullptr);
        return;
    }

    for (auto* routes : { &inputs, &outputs })
        for (auto& route : *routes)
        {
            // A route at the plan's own rate, or one without a rate, is read and written directly
            // and has no conversion.
            if (route.rate <= 0.0 || route.rate == sampleRate)
                continue;
            auto c = std::make_unique<Route::Conversion>();
            const auto endpointRate = (int64_t) std::llround (route.rate), planRate = (int64_t) std::llround (sampleRate);
            // The ratio is reduced to whole numbers so that positions stay exact however long the
            // device runs. For an endpoint at 44100 and a plan at 48000 the divisor is 300, which
            // gives 147 / 160.
            const int64_t divisor = std::gcd (endpointRate, planRate);
            c->num = endpointRate / divisor;
            c->den = planRate / divisor;
            // A buffer spans at most ceil (frames * num / den) + 2 endpoint frames (both ends included).
            c->capacity = (UInt32) ((bufferFrames * c->num + c->den - 1) / c->den + 3);
            // With 512 plan frames at 147 / 160, the rounded-up share is 471 and the capacity 474
            // frames per channel.
            c->scratch.assign ((size_t) route.channels * c->capacity, 0.0f);
            for (UInt32 ch = 0; ch < route.channels; ++ch)
                c->scratchChannels.push_back (c->scratch.data() + (size_t) ch * c->capacity);
            if (routes == &outputs)
            {
                // Output alone needs a sum over the procs and a carried frame. The carry starts at
                // 0, so the first cycle interpolates from silence.
                c->sum.assign ((size_t) route.channels * bufferFrames, 0.0f);
                for (UInt32 ch = 0; ch < route.channels; ++ch)
                    c->sumChannels.push_back (c->sum.data() + (size_t) ch * bufferFrames);
                c->carry.assign (route.channels, 0.0f);
            }
            route.conversion = std::move (c);
        }
}

namespace
{
// C++ division rounds toward zero, which is wrong for times before 0. One frame before the start,
// -1 / 160 would give 0 where -1 is needed.
int64_t floorDiv (int64_t a, int64_t b)
{
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// Rounds up by way of floorDiv: for 7 and 2, floorDiv (-7, 2) is -4, and the result is 4.
int64_t ceilDiv (int64_t a, int64_t b)
{
    return -floorDiv (-a, b);
}
} // namespace

// Fills one buffer of a route's channels, either directly or by linear interpolation. Unlike
// writeConverted it needs no state between cycles, because both neighbours of each frame can
// simply be read again.
void DevicePlan::readRoute (Route& route, int64_t sampleTime, float* const* dest) noexcept
{
    auto read = [&] (int64_t time, UInt32 frames, float* const* to)
    {
        if (route.fromPlayed)
            route.endpoint->readPlayed (time, frames, route.endpointFirstChannel, route.channels, to);
        else
            route.endpoint->readInput (time, frames, route.endpointFirstChannel, route.channels, to);
    };
    auto* c = route.conversion.get();
    if (c == nullptr)
    {
        read (sampleTime, bufferFrames, dest);
        return;
    }
    // Plan frame t sits at endpoint position t * num / den, between two endpoint frames.
    const int64_t first = floorDiv (sampleTime * c->num, c->den);
    // One frame more than the last position, as its right-hand neighbour is needed. For 512 frames
    // from time 0 at 147 / 160, the last position is 469.48, so frames 0 to 470 are read.
    const int64_t last = floorDiv ((sampleTime + bufferFrames - 1) * c->num, c->den) + 1;
    // Limited to the scratch buffer's capacity, so a read cannot run past it.
    const auto count = (UInt32) std::min<int64_t> (last - first + 1, c->capacity);
    read (first, count, c->scratchChannels.data());
    for (UInt32 ch = 0; ch < route.channels; ++ch)
    {
        const float* from = c->scratchChannels[ch];
        for (UInt32 i = 0; i < bufferFrames; ++i)
        {
            const int64_t position = (sampleTime + i) * c->num;
            const int64_t frame = floorDiv (position, c->den);
            const auto index = (size_t) (frame - first);
            // The remainder of the division is the way toward the next frame. Plan frame 1 at 147
            // / 160 lies at position 147, which is endpoint frame 0 and a fraction of 0.919.
            const float fraction = (float) (position - frame * c->den) / (float) c->den;
            dest[ch][i] = index + 1 < count ? from[index] + fraction * (from[index + 1] - from[index]) : from[index];
        }
    }
}

// Resamples the summed output of a cycle to the endpoint's rate. It has to run once per cycle and
// in order, since the carry links each cycle to the one before.
void DevicePlan::writeConverted (Route& route, int64_t sampleTime, AudioDeviceIOProcID client) noexcept
{
    // Endpoint frame g sits at plan position g * den / num. Those between the previous cycle's last
    // frame (the carry) and this cycle's last are made now; the rest wait for the next cycle.
    auto& c = *route.conversion;
    // The end of one cycle is the first frame of the next, so no endpoint frame is made twice or
    // left out. At 147 / 160 with 512 frames, the cycle at time 0 makes frames 0 to 469 and the
    // one at 512 begins with 470.
    const int64_t first = ceilDiv ((sampleTime - 1) * c.num, c.den);
    const int64_t end = ceilDiv ((sampleTime + bufferFrames - 1) * c.num, c.den);
    // A slow endpoint may have no frame in a short cycle; the count is then 0, and only the carry
    // is renewed.
    const auto count = (UInt32) std::min<int64_t> (std::max<int64_t> (end - first, 0), c.capacity);
    for (UInt32 ch = 0; ch < route.channels; ++ch)
    {
        const float* x = c.sumChannels[ch];
        // The earliest frame asked for is the one right before this cycle, and that is what the
        // carry holds.
        auto at = [&] (int64_t planFrame) { return planFrame < sampleTime ? c.carry[ch] : x[planFrame - sampleTime]; };
        for (UInt32 i = 0; i < count; ++i)
        {
            const int64_t position = (first + i) * c.den;
            const int64_t frame = floorDiv (position, c.num);
            const float fraction = (float) (position - frame * c.num) / (float) c.num;
            // An endpoint frame that falls exactly on a plan frame has a fraction of 0 and takes
            // its value without looking at the next one.
            const float a = at (frame), b = fraction > 0.0f ? at (frame + 1) : a;
            c.scratchChannels[ch][i] = a + fraction * (b - a);
        }
        // Replaced only after the loop, which still needs the old value for the frames between the
        // two cycles.
        c.carry[ch] = x[bufferFrames - 1];
    }
    if (count > 0)
        route.endpoint->writeOutput (first, count, route.endpointFirstChannel, route.channels, c.scratchChannels.data(), client);
}

// Cycle k takes in the block from k * B to (k + 1) * B, where B is the buffer size, and falls due
// when that block is complete. What the procs write is meant for (k + 2) * B, one buffer ahead of
// now, so it arrives before it is played.
void DevicePlan::run() noexcept
{
    IOCycleScope cycle;
    const int64_t k = nextCycle->fetch_add (1, std::memory_order_relaxed); // moved first: a proc may rebuild the plan
    const int64_t frames = bufferFrames;
    auto& e = engine();

    auto stamp = [&] (int64_t sampleTime)
    {
        AudioTimeStamp ts {};
        ts.mSampleTime = (Float64) sampleTime;
        ts.mHostTime = e.hostTimeForTicks (sampleTime * tpf);
        ts.mRateScalar = 1.0;
        ts.mFlags = kAudioTimeStampSampleHostTimeValid | kAudioTimeStampRateScalarValid;
        return ts;
    };
    // The order is input, now, output. With buffers of 512 frames, cycle 3 has the sample times
    // 1536, 2048 and 2560.
    const AudioTimeStamp times[3] = { stamp (k * frames), stamp ((k + 1) * frames), stamp ((k + 2) * frames) };

    UInt32 channel = 0;
    for (auto& route : inputs)
    {
        // The routes share out the device's channels one after another: after a first route of 2
        // channels, the next one starts at channel 2.
        float* const* dest = inputChannels.data() + channel;
        if (route.endpoint->alive.load (std::memory_order_acquire))
            readRoute (route, k * frames, dest);
        else
        {
            // Without this the procs would hear the last buffer again and again after the endpoint
            // has died.
            for (UInt32 c = 0; c < route.channels; ++c)
                std::fill (dest[c], dest[c] + bufferFrames, 0.0f);
        }
        channel += route.channels;
    }
    callProcs (bufferFrames, times, nullptr);

    // Converted routes take the sum of every proc at once: interpolation needs the whole signal.
    if (outputFormat == SampleFormat::Float32 && ! procs.empty())
        for (auto& route : outputs)
            if (route.conversion != nullptr && route.endpoint->alive.load (std::memory_order_acquire))
                writeConverted (route, (k + 2) * frames, procs.front().id);
}

// Runs one block on the graph's clock. It must be no longer than the plan's buffer, as the scratch
// buffers have just that size; runGraphCycle cuts longer blocks up.
void DevicePlan::runGraph (UInt32 frames, int64_t sampleTime, const float* const* graphInputs, float* const* graphOutputs) noexcept
{
    IOCycleScope cycle;
    // The cycle's input is the graph's block [t, t + n), complete now; what the procs write goes to the
    // graph in this cycle and is heard from t + n on.
    const UInt64 hostNow = mach_absolute_time();
    mach_timebase_info_data_t base { 1, 1 };
    mach_timebase_info (&base);
    if (base.numer == 0)
        base = { 1, 1 };
    // At least 1, because the next line divides by it.
    const auto rate = (UInt64) std::max (1.0, sampleRate);
    // The length of the block in host ticks. With a time base of 1 / 1, 512 frames at 48000 Hz
    // last 10666666 ticks.
    const auto blockTicks = (UInt64) ((unsigned __int128) frames * 1000000000u * base.denom / ((unsigned __int128) rate * base.numer));
    auto stamp = [] (int64_t time, UInt64 host) {
        AudioTimeStamp ts {};
        ts.mSampleTime = (Float64) time;
        ts.mHostTime = host;
        ts.mRateScalar = 1.0;
        ts.mFlags = kAudioTimeStampSampleHostTimeValid | kAudioTimeStampRateScalarValid;
        return ts;
    };
    // The input began one block ago. The comparison keeps the unsigned subtraction from wrapping
    // when the host clock is still younger than a block.
    const AudioTimeStamp times[3] = { stamp (sampleTime, hostNow > blockTicks ? hostNow - blockTicks : 0), stamp (sampleTime + frames, hostNow),
                                      stamp (sampleTime + frames, hostNow) };
    for (size_t c = 0; c < inputChannels.size(); ++c)
    {
        // A null pointer means that the graph has nothing for this channel, and it is then silent.
        if (graphInputs[c] != nullptr)
            std::copy (graphInputs[c], graphInputs[c] + frames, inputChannels[c]);
        else
            std::fill (inputChannels[c], inputChannels[c] + frames, 0.0f);
    }
    callProcs (frames, times, graphOutputs);
}

// Shared by run and runGraph. All procs get the same input and the same times, but each one gets
// an output buffer of its own content, which is then added to the graph's outputs, to a route's
// sum or to the endpoint.
void DevicePlan::callProcs (UInt32 frames, const AudioTimeStamp* times, float* const* graphOutputs) noexcept
{
    if (inputFormat == SampleFormat::Float32)
    {
        UInt32 base = 0;
        for (UInt32 s = 0; s < inputList->mNumberBuffers; ++s)
        {
            const UInt32 width = inputStreams[s];
            auto* data = static_cast<float*> (inputList->mBuffers[s].mData);
            // Interleaves the channels of each stream: in a stream of 2 channels, frame 3 of
            // channel 1 goes to index 7.
            for (UInt32 i = 0; i < frames; ++i)
                for (UInt32 c = 0; c < width; ++c)
                    data[i * width + c] = inputChannels[base + c][i];
            base += width;
        }
    }
    // Set anew for every cycle, since a graph block may be shorter than the buffer the list was
    // made for.
    for (UInt32 s = 0; s < inputList->mNumberBuffers; ++s)
        inputList->mBuffers[s].mDataByteSize = inputStreams[s] * frames * bytesPerSample (inputFormat);

    // The sums gather the output of this cycle's procs, so they have to start from silence.
    for (auto& route : outputs)
        if (route.conversion != nullptr)
            std::fill (route.conversion->sum.begin(), route.conversion->sum.end(), 0.0f);

    const int64_t outputTime = (int64_t) times[2].mSampleTime;
    for (const auto& entry : procs)
    {
        // Cleared before each proc, so that one that leaves its buffer alone adds silence and not
        // the sound of the proc before it. The sizes are restored for the same reason.
        std::fill (outputBytes.begin(), outputBytes.end(), uint8_t { 0 });
        for (UInt32 s = 0; s < outputList->mNumberBuffers; ++s)
            outputList->mBuffers[s].mDataByteSize = outputStreams[s] * frames * bytesPerSample (outputFormat);

        entry.proc (device, &times[1], inputList, &times[0], outputList, &times[2], entry.clientData);

        if (outputFormat != SampleFormat::Float32 || (graphOutputs != nullptr ? outputChannels.empty() : outputs.empty()))
            continue;
        // The reverse of the input step: samples go from the interleaved streams back to separate
        // channels.
        UInt32 base = 0;
        for (UInt32 s = 0; s < outputList->mNumberBuffers; ++s)
        {
            const UInt32 width = outputStreams[s];
            const auto* data = static_cast<const float*> (outputList->mBuffers[s].mData);
            for (UInt32 i = 0; i < frames; ++i)
                for (UInt32 c = 0; c < width; ++c)
                    outputChannels[base + c][i] = data[i * width + c];
            base += width;
        }
        // Added and not assigned, because other procs may have written to the same block; a null
        // channel is skipped.
        if (graphOutputs != nullptr)
        {
            // The graph sums every proc of the cycle here; PipeWire mixes other nodes into the device.
            for (size_t c = 0; c < outputChannels.size(); ++c)
                if (graphOutputs[c] != nullptr)
                    for (UInt32 i = 0; i < frames; ++i)
                        graphOutputs[c][i] += outputChannels[c][i];
            continue;
        }
        UInt32 channel = 0;
        for (auto& route : outputs)
        {
            if (route.conversion != nullptr)
            {
                // Only added up here. The run method converts the total once, after the last proc.
                for (UInt32 c = 0; c < route.channels; ++c)
                    for (UInt32 i = 0; i < frames; ++i)
                        route.conversion->sumChannels[c][i] += outputChannels[channel + c][i];
            }
            else if (route.endpoint->alive.load (std::memory_order_acquire))
            {
                // Without a conversion each proc's output goes to the endpoint at once, under that
                // proc's own ID, and the endpoint does the mixing.
                route.endpoint->writeOutput (outputTime, frames, route.endpointFirstChannel, route.channels, outputChannels.data() + channel,
                                             entry.id);
            }
            channel += route.channels;
        }
    }
}

//==============================================================================
Engine::Engine()
{
    // The host time that belongs to tick 0; every host time stamp is counted from it.
    hostOrigin = mach_absolute_time();
}

Engine::~Engine()
{
    // The threads have to end first, because they read the list that is deleted next.
    stopThreads();
    delete current.exchange (nullptr);
}

Engine& engine()
{
    // Made at the first call, which C++ also makes safe when several threads come at once.
    static Engine instance;
    return instance;
}

bool Engine::onIOThread()
{
    return tlOnIOThread;
}

int64_t Engine::nowTicks() const
{
    // In manual mode time stands still between calls of advance. In real time it is the steady
    // clock, counted from an origin that setMode chooses.
    if (currentMode.load() == IOMode::Manual)
        return manualNow.load();
    return nsToTicks (steadyNs() - realTimeOriginNs);
}

int64_t Engine::nowTicksFor (UInt32 domain) const
{
    // A negative value means that no outside clock is set, and the engine's own time applies.
    if (domain != 0 && domain == externalDomain.load() && externalNow.load() >= 0)
        return externalNow.load();
    return nowTicks();
}

// The cycle whose block contains the present. At frame 1300 with buffers of 512 it is cycle 2,
// which falls due at 3 * 512 = 1536, so a new device starts with the next boundary and not with a
// backlog.
int64_t Engine::firstCycleFor (int64_t tpf, UInt32 bufferFrames, UInt32 domain) const
{
    const int64_t nowFrame = nowTicksFor (domain) / tpf;
    return nowFrame / (int64_t) bufferFrames;
}

namespace
{
/** Moves the clocks of the plan's endpoints that the domain's thread owns to now. */
void advanceRoutes (DevicePlan& plan, UInt32 domain, int64_t now) noexcept
{
    // Plans can share an endpoint; the second move to the same time then does nothing.
    for (auto* routes : { &plan.outputs, &plan.inputs })
        for (auto& route : *routes)
            if (route.domain == domain)
                route.endpoint->advanceTo (now / route.endpoint->ticksPerFrameValue.load (std::memory_order_relaxed));
}

/** Moves the domain's clocks that run without a plan from `from` to now, boundary by boundary, so
    that after a late wake its devices still take turns (one that writes a ring never runs a lap
    ahead of one that reads it). The time is read again after each boundary (readNow), and a
    stretch the boundaries fell behind by (more than the catch-up buffers of `period`) is dropped:
    the boundaries a stalled one made late do not run back to back behind it. Moves now on with
    the time read; returns the first boundary after it. */
template <typename ReadNow>
int64_t advanceClocked (const RunList& list, UInt32 domain, int64_t from, int64_t& now, int64_t period, ReadNow&& readNow) noexcept
{
    auto advanceAll = [&] (int64_t tick) {
        for (auto& c : list.clocked)
            if (c.domain == domain)
                c.endpoint->advanceTo (tick / c.endpoint->ticksPerFrameValue.load (std::memory_order_relaxed));
    };
    for (;;)
    {
        // With no such clock in the domain this value stays, and the loop ends at once with
        // "nothing due".
        int64_t boundary = INT64_MAX;
        for (auto& c : list.clocked)
            if (c.domain == domain)
                boundary = std::min (boundary, c.nextDueAfter (from));
        // The next boundary is still to come, so the clocks go the rest of the way to the present,
        // and the caller learns when to wake.
        if (boundary > now)
        {
            advanceAll (now);
            return boundary;
        }
        advanceAll (boundary);
        from = boundary;
        // The larger of the two, so that time does not run backwards between two readings.
        now = std::max (now, readNow());
        // INT64_MAX stands for no limit; testing for it first also keeps the product from
        // overflowing. After a longer delay the search for boundaries resumes a few buffers before
        // now, and the clocks pass over the rest in a single move.
        if (period != INT64_MAX && now - from > kCatchUpBuffers * period)
            from = now - kCatchUpBuffers * period;
    }
}
} // namespace

void Engine::setExternalDomain (UInt32 domain)
{
    if (externalDomain.load() == domain)
        return;
    stopThreads(); // a thread of the domain's own would run its cycles besides the outside clock
    std::lock_guard<std::mutex> lock (controlMutex);
    externalDomain.store (domain);
    // The domain's clock stands still until the outside clock moves it: IO started meanwhile
    // begins where it stands, and the first move runs no backlog.
    externalNow.store (domain != 0 ? nowTicks() : -1);
    if (currentMode.load() == IOMode::RealTime)
        startThreadsIfNeeded();
}

void Engine::advanceExternal (int64_t frames, Float64 rate) noexcept
{
    const UInt32 domain = externalDomain.load();
    if (domain == 0 || frames <= 0 || currentMode.load() != IOMode::RealTime)
        return;
    // The caller's thread does the IO itself. Anything it publishes from a proc therefore must not
    // wait for the cycle it is in.
    tlOnIOThread = true;
    // Makes the sequence odd. This has to come before the list is loaded, or a publisher could
    // find the context idle and free the list just as it is picked up.
    externalContext.sequence.fetch_add (1, std::memory_order_acq_rel);
    const int64_t step = frames * ticksPerFrame (rate);
    auto* list = current.load (std::memory_order_acquire);
    int64_t now = externalNow.load (std::memory_order_relaxed);
    if (now < 0)
    {
        // The clock's first move: the domain's first cycles fall due now, not a burst of those that
        // would have since their devices started.
        now = nowTicks();
        // The step is taken off because it is added right below. For a plan due at 1000 and a step
        // of 200, now becomes at most 800 and then at most 1000, so the cycle that is due is not
        // followed by older ones.
        if (list != nullptr)
            for (auto& plan : list->plans)
                if (plan->clockDomain == domain && ! plan->graph)
                    now = std::min (now, plan->dueTick() - step);
    }
    const int64_t before = now;
    now += step;
    externalNow.store (now, std::memory_order_relaxed);
    if (list != nullptr)
    {
        // A plug-in's clients doing IO, as on a domain thread of the engine's own; the outside
        // clock's time moves only with its next step.
        const int64_t stepEnd = now;
        advanceClocked (*list, domain, before, now, INT64_MAX, [stepEnd] { return stepEnd; });
    }
    if (list != nullptr)
        for (size_t i = 0; i < list->plans.size(); ++i)
        {
            auto& plan = list->plans[i];
            if (plan->clockDomain != domain || plan->graph)
                continue;
            advanceRoutes (*plan, domain, now);
            // One long step can make several cycles due, and they run one after another. The list
            // is compared each time, because a proc may have published a new one, and the plans of
            // this one are then out of date.
            while (plan->dueTick() <= now && current.load (std::memory_order_acquire) == list)
            {
                plan->run();
                cycleCount.fetch_add (1, std::memory_order_relaxed);
            }
            if (current.load (std::memory_order_acquire) != list)
                break;
        }
    // Even again: from here on the list may be freed and must not be touched.
    externalContext.sequence.fetch_add (1, std::memory_order_acq_rel);
}

UInt64 Engine::hostTimeForTicks (int64_t ticks) const
{
    mach_timebase_info_data_t base { 1, 1 };
    mach_timebase_info (&base);
    if (base.numer == 0)
        base = { 1, 1 };
    // Converts ticks to nanoseconds and those to host units; the product is formed in 128 bits so
    // that it cannot overflow on the way.
    return hostOrigin + (UInt64) ((unsigned __int128) ticksToNs (ticks) * base.denom / base.numer);
}

// Takes ownership of a new list and puts it in place of the current one. The old list cannot be
// deleted at once, as a thread may be in the middle of a cycle on it, so it is retired and freed
// after a wait.
void Engine::publish (std::unique_ptr<RunList> list, uint64_t generation)
{
    uint64_t serial = 0;
    {
        std::lock_guard<std::mutex> lock (controlMutex);
        // Lists may arrive in another order than they were made in. One that is older than the
        // current list is dropped.
        if (generation < publishedGeneration)
            return; // a newer list is out already
        publishedGeneration = generation;
        for (auto& plan : list->plans)
        {
            int64_t fresh = DevicePlan::notStarted;
            // Only a counter that has not started yet is set. A device that was already running
            // keeps its cycle number, so its sample time goes on without a jump across the change.
            plan->nextCycle->compare_exchange_strong (fresh, firstCycleFor (plan->tpf, plan->bufferFrames, plan->clockDomain));
        }
        serial = ++retireSerial;
        retired.push_back ({ serial, std::unique_ptr<RunList> (current.exchange (list.release(), std::memory_order_acq_rel)) });
        if (currentMode.load() == IOMode::RealTime)
            startThreadsIfNeeded();
    }
    // Raised after the exchange: a thread that notices the new number also finds the new list.
    wakeGeneration.fetch_add (1);
    wake.notify_all();
    // The context of this thread is odd right now, so waiting for it to change would not end.
    if (onIOThread())
        return; // freed once this thread is out of its cycle; the graph's runner hears at the next publication
    waitForQuiescence();
    {
        std::lock_guard<std::mutex> lock (controlMutex);
        // Lists retired up to our exchange are out of use now; later ones may still be in use.
        retired.erase (std::remove_if (retired.begin(), retired.end(), [serial] (const Retired& r) { return r.serial <= serial; }),
                       retired.end());
    }
    notifyRunner();
}

void Engine::notifyRunner()
{
    // Held through the call: the runner hears the lists one after another, each time the current one.
    std::lock_guard<std::mutex> runnerLock (runnerMutex);
    if (runner == nullptr)
        return;
    // The plans are copied into a form of their own, so the runner does not depend on the list
    // after the control lock is released.
    std::vector<GraphPlan> plans;
    {
        std::lock_guard<std::mutex> lock (controlMutex);
        if (auto* list = current.load (std::memory_order_acquire))
            for (auto& plan : list->plans)
            {
                if (! plan->graph)
                    continue;
                GraphPlan g;
                g.device = plan->device;
                g.bufferFrames = plan->deviceBufferFrames;
                g.sampleRate = plan->sampleRate;
                for (auto& r : plan->inputs)
                    g.inputs.push_back ({ r.endpoint, r.endpointFirstChannel, r.channels, r.fromPlayed });
                for (auto& r : plan->outputs)
                    g.outputs.push_back ({ r.endpoint, r.endpointFirstChannel, r.channels, r.fromPlayed });
                plans.push_back (std::move (g));
            }
    }
    // The control lock is free here, but the runner's is not. The runner must therefore not call
    // setGraphDomain or notifyRunner from within this call.
    runner->plansChanged (plans);
}

void Engine::setGraphDomain (UInt32 domain, GraphRunner* graphRunner)
{
    stopThreads(); // a thread of the domain's own would run its plans besides the graph
    {
        std::lock_guard<std::mutex> lock (controlMutex);
        graphDomainValue.store (domain);
    }
    {
        // The two locks are taken one after the other and not together. notifyRunner takes the
        // runner's first and the control lock inside it, and nesting them the other way round
        // could block both.
        std::lock_guard<std::mutex> lock (runnerMutex);
        runner = domain != 0 ? graphRunner : nullptr;
    }
    std::lock_guard<std::mutex> lock (controlMutex);
    if (currentMode.load() == IOMode::RealTime)
        startThreadsIfNeeded();
}

// Runs the graph plan of one device on the graph's own thread. The result is false when the device
// has no such plan at present or when its channel counts differ from the caller's; nothing was
// called or written then.
bool Engine::runGraphCycle (AudioObjectID device, UInt32 frames, int64_t sampleTime, const float* const* inputs, size_t inputCount,
                            float* const* outputs, size_t outputCount) noexcept
{
    const bool wasIOThread = tlOnIOThread;
    tlOnIOThread = true;
    graphContext.sequence.fetch_add (1, std::memory_order_acq_rel);
    bool ran = false;
    if (auto* list = current.load (std::memory_order_acquire))
        for (auto& planOwner : list->plans)
        {
            auto& plan = *planOwner;
            if (! plan.graph || plan.device != device)
                continue;
            if (plan.graphInputs.size() != inputCount || plan.graphOutputs.size() != outputCount)
                break; // its layout changed: the runner makes the graph's node anew
            // A block longer than the plan's buffer is run in pieces: 1200 frames with a buffer of
            // 512 become 512, 512 and 176. It still counts as one cycle.
            for (UInt32 done = 0; done < frames;)
            {
                const UInt32 n = std::min (frames - done, plan.bufferFrames);
                for (size_t c = 0; c < inputCount; ++c)
                    plan.graphInputs[c] = inputs[c] != nullptr ? inputs[c] + done : nullptr;
                for (size_t c = 0; c < outputCount; ++c)
                    plan.graphOutputs[c] = outputs[c] != nullptr ? outputs[c] + done : nullptr;
                plan.runGraph (n, sampleTime + done, plan.graphInputs.data(), plan.graphOutputs.data());
                done += n;
            }
            cycleCount.fetch_add (1, std::memory_order_relaxed);
            ran = true;
            break;
        }
    graphContext.sequence.fetch_add (1, std::memory_order_acq_rel);
    tlOnIOThread = wasIOThread;
    return ran;
}

// Returns once every context that was inside a cycle has left it. It must be called after the new
// list is in place: a context that enters later loads that one and is of no concern.
void Engine::waitForQuiescence()
{
    auto waitFor = [] (Context& context)
    {
        const uint64_t s = context.sequence.load (std::memory_order_acquire);
        if ((s & 1) == 0)
            return;
        // Waits for any change and not for an even number. If the sequence went from 5 to 7, the
        // cycle in question is over and the context is already in the next one.
        while (context.sequence.load (std::memory_order_acquire) == s)
            std::this_thread::yield();
    };
    waitFor (manualContext);
    waitFor (externalContext);
    waitFor (graphContext);
    waitFor (hostedContext);
    std::vector<Context*> contexts;
    {
        // The contexts are gathered under the lock but waited for without it, because a proc may
        // be publishing a list and need that lock to finish its cycle.
        std::lock_guard<std::mutex> lock (controlMutex);
        for (auto& t : threads)
            contexts.push_back (t.context.get());
    }
    for (auto* c : contexts)
        waitFor (*c);
}

// Frees every retired list without waiting, so it may be called only when no context can still be
// using one.
void Engine::freeRetired()
{
    std::lock_guard<std::mutex> lock (controlMutex);
    retired.clear();
}

// Runs the plans due exactly at this tick, in the order of the list, so devices whose boundaries
// coincide take their turn in the same step.
void Engine::runDue (RunList& list, int64_t tick, UInt32 domain, bool allDomains) noexcept
{
    for (auto& plan : list.plans)
    {
        if ((! allDomains && plan->clockDomain != domain) || plan->graph)
            continue;
        if (plan->dueTick() != tick)
            continue;
        plan->run();
        cycleCount.fetch_add (1, std::memory_order_relaxed);
        if (current.load (std::memory_order_acquire) != &list)
            return; // a proc changed the run list: the caller goes on with the new one
    }
}

// Moves manual time forward from boundary to boundary rather than in one leap, so that devices
// with different buffers run in the order in which their cycles fall due. It does nothing in
// real-time mode.
void Engine::advance (int64_t ticks)
{
    if (currentMode.load() != IOMode::Manual || ticks <= 0)
        return;
    const bool wasIOThread = tlOnIOThread;
    tlOnIOThread = true;
    manualContext.sequence.fetch_add (1, std::memory_order_acq_rel);
    const int64_t target = manualNow.load() + ticks;
    for (;;)
    {
        // Loaded again in each round, since a proc in the round before may have published another
        // list.
        RunList* list = current.load (std::memory_order_acquire);
        if (list == nullptr)
            break;
        int64_t due = INT64_MAX;
        for (auto& plan : list->plans)
            if (! plan->graph)
                due = std::min (due, plan->dueTick());
        for (auto& c : list->clocked)
            due = std::min (due, c.nextDueAfter (manualNow.load()));
        // A cycle due exactly at the target still runs; a later one is left for the next call.
        if (due > target)
            break;
        due = std::max (due, manualNow.load());
        // The clock and the endpoints move before any proc is called, so a proc that asks for the
        // time gets this boundary, and the input up to it is complete.
        manualNow.store (due);
        for (auto& endpoint : list->endpoints)
            endpoint->advanceTo (due / endpoint->ticksPerFrameValue.load (std::memory_order_relaxed));
        runDue (*list, due, 0, true);
    }
    // The last boundary usually lies before the target; this covers the remaining stretch, in
    // which nothing falls due.
    manualNow.store (target);
    if (auto* list = current.load (std::memory_order_acquire))
        for (auto& endpoint : list->endpoints)
            endpoint->advanceTo (target / endpoint->ticksPerFrameValue.load (std::memory_order_relaxed));
    manualContext.sequence.fetch_add (1, std::memory_order_acq_rel);
    tlOnIOThread = wasIOThread;
    // Lists replaced by procs during this call were kept, because the IO thread did not wait. The
    // context is idle now, so they can go. A call made from within a cycle leaves that to the
    // outer one.
    if (! wasIOThread)
        freeRetired();
}

void Engine::startThreadsIfNeeded()
{
    // controlMutex held
    if (! reporter.joinable())
        reporter = std::thread ([this] { reportOverloads(); });
    auto* list = current.load();
    if (list == nullptr)
        return;
    // A domain may appear here several times. The check against the running threads below makes
    // sure that it gets just one.
    std::vector<UInt32> domains;
    for (auto& plan : list->plans)
        domains.push_back (plan->clockDomain);
    for (auto& c : list->clocked)
        domains.push_back (c.domain);
    for (auto wanted : domains)
    {
        // A domain moved by the outside clock or by the graph gets no thread, or its cycles would
        // run twice.
        if (wanted != 0 && (wanted == externalDomain.load() || wanted == graphDomainValue.load()))
            continue;
        const bool known = std::any_of (threads.begin(), threads.end(), [&] (const DomainThread& t) { return t.domain == wanted; });
        if (known)
            continue;
        DomainThread t;
        t.domain = wanted;
        // Allocated on its own, so that the pointer the thread holds stays good when the vector
        // grows or is swapped out.
        t.context = std::make_unique<Context>();
        auto* context = t.context.get();
        const UInt32 domain = t.domain;
        t.thread = std::thread ([this, domain, context] { domainThread (domain, context); });
        threads.push_back (std::move (t));
    }
}

// Must not be called from one of these threads, as a thread cannot join itself.
void Engine::stopThreads()
{
    std::vector<DomainThread> toJoin;
    std::thread reporterToJoin;
    {
        std::lock_guard<std::mutex> lock (controlMutex);
        // Taken out under the lock and joined without it: a thread may need the lock to finish its
        // last cycle.
        toJoin.swap (threads);
        reporterToJoin.swap (reporter);
        stopping.store (true);
    }
    wake.notify_all();
    // The reporter sleeps on a semaphore and not on the condition variable, so it has to be woken
    // separately.
    reporterWake.release();
    for (auto& t : toJoin)
        if (t.thread.joinable())
            t.thread.join();
    if (reporterToJoin.joinable())
        reporterToJoin.join();
    // Cleared after the last join, so that threads started later do not end at once.
    stopping.store (false);
}

void Engine::waitForIOThreads()
{
    if (! onIOThread())
        waitForQuiescence();
}

void Engine::setOverloadHandler (std::function<void (AudioObjectID)> handler)
{
    // The reporter holds this lock while it calls the handler. After the return the old handler is
    // no longer running, and a handler must not replace itself from within its own call.
    std::lock_guard<std::mutex> lock (reporterMutex);
    overloadHandler = std::move (handler);
}

// Called in the middle of a cycle, so it takes no lock. A device that has a slot already is not
// entered twice, and if other devices fill all the slots the notice is not kept.
void Engine::noteOverload (AudioObjectID device) noexcept
{
    for (auto& slot : overloaded)
    {
        AudioObjectID expected = 0;
        if (slot.load (std::memory_order_relaxed) == device || slot.compare_exchange_strong (expected, device))
            break;
    }
    // A semaphore's release takes no lock (a futex wake at most), and once a notice is pending
    // the reporter is woken already: it sleeps without a timer while no cycle runs late.
    if (! overloadPending.exchange (true))
        reporterWake.release();
}

void Engine::reportOverloads()
{
    while (true)
    {
        reporterWake.acquire();
        if (stopping.load())
            break;
        overloadPending.store (false); // before the slots are read: a later notice wakes it again
        std::lock_guard<std::mutex> lock (reporterMutex);
        // Emptying the slot while reading it joins repeated notices into one call, and a device
        // that is late again gets a new entry.
        for (auto& slot : overloaded)
            if (const auto device = slot.exchange (0); device != 0 && overloadHandler)
                overloadHandler (device);
    }
}

void Engine::domainThread (UInt32 domain, Context* context)
{
    setRealTimePriority();
    tlOnIOThread = true;
    // Starts at the present, so a new thread does not play through the time before it existed.
    int64_t clockedUntil = nowTicks(); // how far this thread moved the clocks that run by themselves
    while (! stopping.load())
    {
        // Read before the list. If a list is published after this point, the number differs at the
        // wait below and the thread goes round again instead of sleeping through the change.
        const uint64_t generation = wakeGeneration.load();
        context->sequence.fetch_add (1, std::memory_order_acq_rel);
        int64_t nextDue = INT64_MAX;
        if (auto* list = current.load (std::memory_order_acquire))
        {
            int64_t now = nowTicks();
            // A stretch this thread fell behind by is dropped: the endpoints count what they skip.
            int64_t period = INT64_MAX;
            // The shortest buffer among the domain's self-running clocks sets how far behind the
            // thread may fall.
            for (auto& c : list->clocked)
                if (c.domain == domain)
                    period = std::min (period, (int64_t) c.bufferFrames * c.tpf);
            // After a long stall the clocks resume only a few buffers before the present, as in
            // advanceClocked.
            if (period != INT64_MAX && now - clockedUntil > kCatchUpBuffers * period)
                clockedUntil = now - kCatchUpBuffers * period;
            nextDue = std::min (nextDue, advanceClocked (*list, domain, clockedUntil, now, period, [this] { return nowTicks(); }));
            clockedUntil = std::max (clockedUntil, now);
            for (size_t i = 0; i < list->plans.size(); ++i)
            {
                auto& plan = list->plans[i];
                if (plan->clockDomain != domain || plan->graph)
                    continue;
                advanceRoutes (*plan, domain, now);
                const int64_t bufferTicks = (int64_t) plan->bufferFrames * plan->tpf;
                const auto dropLateCycles = [&] (int64_t at) {
                    if (at - plan->dueTick() <= kCatchUpBuffers * bufferTicks)
                        return;
                    // Only the cycles due within the last buffers run; cycle k falls due at (k + 1) B.
                    const int64_t from = plan->nextCycle->load (std::memory_order_relaxed);
                    // Finds the first cycle that is not too late. With 100 ticks per buffer, a
                    // limit of 4 buffers and the time 1050, the result is ceil (650 / 100) - 1 =
                    // 6. That cycle fell due at 700, which is 350 ticks ago.
                    const int64_t keep = ceilDiv (at - kCatchUpBuffers * bufferTicks, bufferTicks) - 1;
                    if (keep > from)
                    {
                        plan->nextCycle->store (keep, std::memory_order_relaxed);
                        countDropped ((uint64_t) (keep - from));
                        noteOverload (plan->device);
                    }
                };
                // The time is read again after every cycle: the cycles a stalled one made late are
                // dropped, not run back to back behind it.
                int64_t at = now;
                dropLateCycles (at);
                while (plan->dueTick() <= at && current.load (std::memory_order_acquire) == list)
                {
                    const int64_t lateness = at - plan->dueTick();
                    // More than a buffer late counts as missed, although the cycle still runs.
                    if (lateness > bufferTicks)
                    {
                        missedCount.fetch_add (1, std::memory_order_relaxed);
                        noteOverload (plan->device);
                    }
                    const int64_t latenessNs = ticksToNs (lateness);
                    int64_t seen = maxLatenessNs.load (std::memory_order_relaxed);
                    // Raises the maximum without a lock. When another thread gets in first, the
                    // exchange loads its value into seen and the comparison is made again.
                    while (latenessNs > seen && ! maxLatenessNs.compare_exchange_weak (seen, latenessNs))
                    {
                    }
                    plan->run();
                    cycleCount.fetch_add (1, std::memory_order_relaxed);
                    at = std::max (at, nowTicks());
                    dropLateCycles (at);
                }
                // A new list is out; the loop ends here, and the changed generation keeps the
                // thread from sleeping.
                if (current.load (std::memory_order_acquire) != list)
                    break;
                nextDue = std::min (nextDue, plan->dueTick());
            }
        }
        // The context has to be even before the thread sleeps, or a publisher would wait for as
        // long as the sleep lasts.
        context->sequence.fetch_add (1, std::memory_order_acq_rel);

        std::unique_lock<std::mutex> lock (wakeMutex);
        auto changed = [&] { return stopping.load() || wakeGeneration.load() != generation; };
        // Nothing is due in this domain, so the thread merely looks again after 50 ms, or sooner
        // if a list is published.
        if (nextDue == INT64_MAX)
            wake.wait_for (lock, std::chrono::milliseconds (50), changed);
        else
        {
            // Turns the tick back into a time of the steady clock, the reverse of nowTicks.
            const auto at = std::chrono::steady_clock::time_point (std::chrono::nanoseconds (realTimeOriginNs + ticksToNs (nextDue)));
            wake.wait_until (lock, at, changed);
        }
    }
}

void Engine::setMode (IOMode mode)
{
    if (currentMode.load() == mode)
        return;
    // Done before the lock is taken, because stopThreads takes the same one.
    stopThreads();
    std::lock_guard<std::mutex> lock (controlMutex);
    if (mode == IOMode::RealTime)
    {
        // The origin is chosen so that time goes on where manual mode left it. If 2 s had passed
        // and the steady clock reads 10 s, the origin is 8 s, and nowTicks starts at 2 s.
        realTimeOriginNs = steadyNs() - ticksToNs (manualNow.load());
        // hostTimeForTicks adds the origin, so it must be 0 while the next line uses it to work
        // out the new one.
        hostOrigin = 0;
        hostOrigin = mach_absolute_time() - hostTimeForTicks (manualNow.load()); // time stamps follow the host clock from here
        currentMode.store (mode);
        startThreadsIfNeeded();
    }
    else
    {
        // Manual time takes over the moment real time has reached, so that the sample clocks do
        // not jump back.
        manualNow.store (nsToTicks (steadyNs() - realTimeOriginNs));
        currentMode.store (mode);
    }
}

// Puts clocks, mode, domains and statistics back to their start. The published list is left in
// place, and the threads are stopped first, since they use all of these values.
void Engine::resetTimeline()
{
    stopThreads();
    std::lock_guard<std::mutex> lock (controlMutex);
    currentMode.store (IOMode::Manual);
    manualNow.store (0);
    externalDomain.store (0);
    externalNow.store (-1);
    graphDomainValue.store (0);
    hostOrigin = mach_absolute_time();
    cycleCount.store (0);
    missedCount.store (0);
    maxLatenessNs.store (0);
}

EngineStats Engine::stats() const
{
    // The counters are read one after another, so while cycles are running they need not belong to
    // the same instant.
    EngineStats s;
    s.cycles = cycleCount.load();
    s.missedCycles = missedCount.load();
    s.maxLatenessMs = (double) maxLatenessNs.load() / 1.0e6;
    return s;
}

} // namespace casim::detail
