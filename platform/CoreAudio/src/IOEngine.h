// The IO side of the simulation: the hardware behind each device (endpoints) and the engine that
// runs IO cycles on one timeline. Nothing here locks or allocates inside a cycle; plans are built
// on control threads, published through an atomic pointer and retired once no IO thread uses them.
#pragma once

#include <CoreAudioSim/Simulation.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace casim::detail
{

/** Timeline ticks per second: every common sample rate divides it, so frames map to whole ticks. */
constexpr int64_t kTicksPerSecond = 28224000;

int64_t ticksPerFrame (Float64 sampleRate);

/** In real time, cycles that fell due more than this many buffers ago are dropped, not replayed: a
    thread that fell behind (a loaded machine) would otherwise never catch up. */
constexpr int64_t kCatchUpBuffers = 2;

/** Marks the current thread as running an IO cycle (for the real-time check). */
struct IOCycleScope
{
    IOCycleScope();
    ~IOCycleScope();
};

/** A part of a device's cycle run from outside the engine (a plug-in client's hosted IO) on the
    outside clock's thread: control threads that publish new IO states wait for it as for the
    engine's own cycles. One thread at a time; nests. */
class HostedScope
{
public:
    HostedScope() noexcept;
    ~HostedScope();
    HostedScope (const HostedScope&) = delete;
    HostedScope& operator= (const HostedScope&) = delete;

private:
    const bool outer;
    bool wasIOThread = false;
};

/** What sits behind a device: produces its inputs and takes its outputs, by sample time. */
using Endpoint = casim::DeviceEndpoint;

/** A simulated physical device: signal generators on its inputs, a mixing ring, a history of what
    it played and an optional recorder on its outputs. */
class PhysicalEndpoint final : public Endpoint
{
public:
    PhysicalEndpoint (Float64 sampleRate, UInt32 inputChannels, UInt32 outputChannels, int64_t startSampleTime);

    void readInput (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, float* const* dest) noexcept override;
    void writeOutput (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, const float* const* src,
                      AudioDeviceIOProcID client) noexcept override;
    void readPlayed (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, float* const* dest) noexcept override;
    void advanceTo (int64_t sampleTime) noexcept override;

    void setSignal (UInt32 channel, Signal signal);
    Signal signal (UInt32 channel) const;

    struct RecorderBuffer
    {
        int64_t start = 0;
        uint32_t capacity = 0;
        std::atomic<uint32_t> length { 0 };
        std::vector<std::vector<float>> channels;
    };
    void setRecorder (std::shared_ptr<RecorderBuffer> recorder); // control thread
    std::shared_ptr<RecorderBuffer> recorder() const { return recorderOwner; }
    int64_t playedUntil() const { return played.load (std::memory_order_acquire); }

    const Float64 rate;
    const UInt32 inputChannelCount;
    const UInt32 outputChannelCount;

private:
    static constexpr int64_t kRingFrames = 32768;
    struct Generator
    {
        std::atomic<double> frequency { 0.0 };
        std::atomic<float> level { 0.0f };
    };
    std::unique_ptr<Generator[]> generators;
    std::vector<float> future;  // outputChannels x kRingFrames, summed by writers
    std::vector<float> history; // outputChannels x kRingFrames, what was played
    std::atomic<int64_t> played;
    std::shared_ptr<RecorderBuffer> recorderOwner;
    std::vector<std::shared_ptr<RecorderBuffer>> earlierRecorders;
    std::atomic<RecorderBuffer*> recorderBuffer { nullptr };
};

/** One input or output channel range of a running device, served by an endpoint. */
struct Route
{
    std::shared_ptr<Endpoint> endpoint;
    UInt32 endpointFirstChannel = 0;
    UInt32 channels = 0;
    bool fromPlayed = false; // a tap: reads what the endpoint played
    UInt32 domain = 0;       // the clock domain whose thread moves this endpoint's clock in real time
    Float64 rate = 0.0;      // the endpoint's rate; 0: the plan's

    /** An endpoint at another rate than its plan (a sub-device that cannot run at its aggregate's
        rate): its frames are converted by linear interpolation. Endpoint frame f is plan frame
        f * den / num. */
    struct Conversion
    {
        int64_t num = 1, den = 1;
        std::vector<float> scratch; // channels x capacity, endpoint frames
        std::vector<float*> scratchChannels;
        UInt32 capacity = 0;
        std::vector<float> sum;     // output: what every proc of the cycle wrote, channels x plan buffer
        std::vector<float*> sumChannels;
        std::vector<float> carry;   // output: the last plan frame of the previous cycle, per channel
    };
    std::unique_ptr<Conversion> conversion; // null at the plan's rate

    static Route make (std::shared_ptr<Endpoint> endpoint, UInt32 firstChannel, UInt32 channels, bool fromPlayed, UInt32 domain,
                       Float64 rate = 0.0)
    {
        Route r;
        r.endpoint = std::move (endpoint);
        r.endpointFirstChannel = firstChannel;
        r.channels = channels;
        r.fromPlayed = fromPlayed;
        r.domain = domain;
        r.rate = rate;
        return r;
    }
};

struct ProcEntry
{
    AudioDeviceIOProc proc = nullptr;
    void* clientData = nullptr;
    AudioDeviceIOProcID id = nullptr;
};

/** Everything an IO thread needs to run one device's cycles; immutable once published except the
    cycle counter, which only the IO thread moves. */
struct DevicePlan
{
    AudioObjectID device = 0;
    UInt32 clockDomain = 0;
    Float64 sampleRate = 48000.0;
    int64_t tpf = 0; // ticks per frame
    UInt32 bufferFrames = 512;
    std::vector<UInt32> inputStreams, outputStreams;
    SampleFormat inputFormat = SampleFormat::Float32, outputFormat = SampleFormat::Float32;
    std::vector<Route> inputs, outputs;
    std::vector<ProcEntry> procs;
    /** Cycle k covers input frames [k B, (k + 1) B) and falls due at (k + 1) B. Shared by the
        successive plans of one device while its rate and buffer size stay, so a rebuild neither
        repeats nor skips a cycle. */
    std::shared_ptr<std::atomic<int64_t>> nextCycle;
    /** A started device's counter until its plan is published; the first cycle is then taken from
        the clock of that moment, not of the rebuild, so that the start's hand-offs in between
        (an endpoint told that IO starts, a plug-in's StartIO) leave it no backlog of past cycles. */
    static constexpr int64_t notStarted = INT64_MIN;

    // Preallocated buffers.
    std::vector<float> inputScratch, outputScratch;
    std::vector<float*> inputChannels, outputChannels;
    std::vector<uint8_t> inputBytes, outputBytes;
    std::vector<uint8_t> inputListStorage, outputListStorage;
    AudioBufferList* inputList = nullptr;
    AudioBufferList* outputList = nullptr;

    /** Run by the graph it belongs to (PipeWire's), never by the engine's clocks: each cycle covers the
        frames the graph gives (at most bufferFrames, which is kGraphMaxFrames then). */
    bool graph = false;
    UInt32 deviceBufferFrames = 512; // the device's own buffer size, which a graph plan asks the graph for
    std::vector<const float*> graphInputs;
    std::vector<float*> graphOutputs; // a graph plan's channels, moved on through a long cycle

    int64_t dueTick() const { return (nextCycle->load (std::memory_order_relaxed) + 1) * (int64_t) bufferFrames * tpf; }
    void allocate();
    void run() noexcept;
    /** A graph's cycle: frames of every input channel (null: silence) from sample time sampleTime on;
        what the procs write is added to the output channels (null: dropped). */
    void runGraph (UInt32 frames, int64_t sampleTime, const float* const* graphInputs, float* const* graphOutputs) noexcept;

private:
    void callProcs (UInt32 frames, const AudioTimeStamp* times, float* const* graphOutputs) noexcept;
    void readRoute (Route& route, int64_t sampleTime, float* const* dest) noexcept;
    void writeConverted (Route& route, int64_t sampleTime, AudioDeviceIOProcID client) noexcept;
};

/** A device whose clock runs although no plan uses it (its owner's clients do IO): its endpoint is
    advanced at every buffer boundary. */
struct ClockedEndpoint
{
    std::shared_ptr<Endpoint> endpoint;
    UInt32 domain = 0;
    int64_t tpf = 0;
    UInt32 bufferFrames = 512;

    int64_t nextDueAfter (int64_t tick) const
    {
        const int64_t period = (int64_t) bufferFrames * tpf;
        return (tick / period + 1) * period;
    }
};

struct RunList
{
    std::vector<std::unique_ptr<DevicePlan>> plans;   // in device id order
    std::vector<std::shared_ptr<Endpoint>> endpoints; // every physical endpoint, advanced with the timeline
    std::vector<ClockedEndpoint> clocked;
};

/** The most frames one graph cycle hands a plan at once (PipeWire's largest quantum); a longer one
    runs as several. */
constexpr UInt32 kGraphMaxFrames = 8192;

/** One running plan of a graph domain as the graph must carry it: its channel ranges, in the plan's
    channel order, and the endpoints behind them. */
struct GraphPlan
{
    struct Range
    {
        std::shared_ptr<Endpoint> endpoint;
        UInt32 firstChannel = 0, channels = 0;
        bool fromPlayed = false; // a tap
    };
    AudioObjectID device = 0;
    UInt32 bufferFrames = 512; // the device's buffer size: what the plan asks the graph for
    Float64 sampleRate = 48000.0;
    std::vector<Range> inputs, outputs;
};

/** Runs the plans of a graph domain in the graph's own cycles (PipeWire's process callbacks, through
    Engine::runGraphCycle). Told on a control thread, after each publication, which plans run. */
class GraphRunner
{
public:
    virtual ~GraphRunner() = default;
    virtual void plansChanged (const std::vector<GraphPlan>& plans) = 0;
};

class Engine
{
public:
    Engine();
    ~Engine();

    /** Publishes a new run list and waits until no IO thread uses the old one (unless called from an
        IO thread, when the old one is freed later). */
    void publish (std::unique_ptr<RunList> list, uint64_t generation);
    void setMode (IOMode mode);
    IOMode mode() const { return currentMode.load(); }
    void advance (int64_t ticks);
    int64_t nowTicks() const;
    /** Now on the clock that moves the domain: the outside clock's for the external one once it
        moved, else the timeline's. */
    int64_t nowTicksFor (UInt32 domain) const;
    /** The cycle index a device of the clock domain started now begins with. */
    int64_t firstCycleFor (int64_t tpf, UInt32 bufferFrames, UInt32 domain = 0) const;

    /** In real time, the cycles of this clock domain (0: none) run on a clock outside the engine
        (PipeWire's graph): no thread of the engine's own, advanceExternal moves it. */
    void setExternalDomain (UInt32 domain);
    /** On the external clock's thread, a real-time one: that clock moved on by frames at rate; runs
        every cycle of the domain that fell due. */
    void advanceExternal (int64_t frames, Float64 rate) noexcept;
    /** The plans of this clock domain (0: none) run in the cycles of a graph outside the engine, for
        the frames it gives: the runner hears which run and calls runGraphCycle for each. */
    void setGraphDomain (UInt32 domain, GraphRunner* runner);
    UInt32 graphDomain() const { return graphDomainValue.load(); }
    /** On the graph's data thread (one thread): the device's plan runs one cycle of the graph, frames
        from sampleTime on; inputs and outputs in the plan's channel order (null: silence, dropped).
        False when no plan of the device runs now or its channels differ. */
    bool runGraphCycle (AudioObjectID device, UInt32 frames, int64_t sampleTime, const float* const* inputs, size_t inputCount,
                        float* const* outputs, size_t outputCount) noexcept;
    UInt64 hostTimeForTicks (int64_t ticks) const;
    void resetTimeline();
    EngineStats stats() const;
    static bool onIOThread();
    /** Waits until no IO thread is inside a cycle that began before the call; at once on an IO thread. */
    void waitForIOThreads();
    /** Called (on a thread of the engine's own, not an IO thread) for each device whose cycle ran late. */
    void setOverloadHandler (std::function<void (AudioObjectID)> handler);
    /** HostedScope's brackets. */
    void enterHosted() noexcept { hostedContext.sequence.fetch_add (1, std::memory_order_acq_rel); }
    void leaveHosted() noexcept { hostedContext.sequence.fetch_add (1, std::memory_order_acq_rel); }
    /** On an IO thread: cycles dropped after an overload, counted with the missed ones. */
    void countDropped (uint64_t cycles) noexcept { missedCount.fetch_add (cycles, std::memory_order_relaxed); }

private:
    struct Context
    {
        std::atomic<uint64_t> sequence { 0 }; // odd while an IO thread uses the run list
    };
    void waitForQuiescence();
    void freeRetired();
    void notifyRunner();
    void stopThreads();
    void startThreadsIfNeeded();
    void domainThread (UInt32 domain, Context* context);
    void runDue (RunList& list, int64_t tick, UInt32 domain, bool allDomains) noexcept;
    void noteOverload (AudioObjectID device) noexcept;
    void reportOverloads();

    std::atomic<RunList*> current { nullptr };
    std::mutex controlMutex; // serialises control operations (never taken on IO threads in a cycle)
    struct Retired
    {
        uint64_t serial;
        std::unique_ptr<RunList> list;
    };
    std::vector<Retired> retired; // lists swapped out, freed once no IO thread can hold them
    uint64_t retireSerial = 0;
    uint64_t publishedGeneration = 0;

    std::atomic<IOMode> currentMode { IOMode::Manual };
    std::atomic<int64_t> manualNow { 0 };
    int64_t realTimeOriginNs = 0;
    UInt64 hostOrigin = 0; // host time (mach_absolute_time) at timeline tick 0

    Context manualContext;
    Context externalContext;
    Context graphContext;
    std::atomic<UInt32> graphDomainValue { 0 };
    std::mutex runnerMutex; // serialises the runner's calls
    GraphRunner* runner = nullptr;
    Context hostedContext;
    std::atomic<UInt32> externalDomain { 0 };
    std::atomic<int64_t> externalNow { -1 }; // ticks; -1 until the external clock first moves
    struct DomainThread
    {
        UInt32 domain = 0;
        std::unique_ptr<Context> context;
        std::thread thread;
    };
    std::vector<DomainThread> threads;
    std::mutex wakeMutex;
    std::condition_variable wake;
    std::atomic<bool> stopping { false };
    std::atomic<uint64_t> wakeGeneration { 0 };

    std::atomic<uint64_t> cycleCount { 0 }, missedCount { 0 };
    std::atomic<int64_t> maxLatenessNs { 0 };

    // Late cycles: IO threads note the device in a free slot; the reporter thread announces them.
    static constexpr size_t kOverloadSlots = 64;
    std::atomic<AudioObjectID> overloaded[kOverloadSlots] {};
    std::function<void (AudioObjectID)> overloadHandler;
    std::thread reporter;
    std::mutex reporterMutex; // guards the handler
    std::counting_semaphore<> reporterWake { 0 };
    std::atomic<bool> overloadPending { false };
};

Engine& engine();

} // namespace casim::detail
