// The hardware behind a plug-in device in the simulated HAL: the server's IO cycle for the device,
// run through the plug-in's driver interface. Nothing here locks or allocates on an IO thread.
#pragma once

#include "IOEngine.h"

#include <CoreAudio/AudioServerPlugIn.h>
#include <CoreAudioSim/PlugInServer.h>

#include <algorithm>

namespace casim::detail
{

/** What a simulated client process received on a device's inputs, from its first cycle on. */
struct ClientRecorder
{
    explicit ClientRecorder (UInt32 channels, uint32_t frames) : capacity (frames), samples (channels, std::vector<float> (frames, 0.0f)) {}
    std::atomic<int64_t> start { -1 };
    const uint32_t capacity;
    std::atomic<uint32_t> length { 0 };
    std::vector<std::vector<float>> samples;
};

/** What an IO thread needs for a device's cycles; immutable once published except the scratch,
    which only the thread that moves the device's clock uses. */
struct PlugInIOState
{
    AudioServerPlugInDriverRef driver = nullptr;
    AudioObjectID device = 0;
    Float64 sampleRate = 48000.0;
    UInt32 clockDomain = 0; // its cycles follow this domain's clock

    struct Stream
    {
        AudioObjectID id = 0;
        UInt32 firstChannel = 0; // in the device's scope
        UInt32 channels = 0;
    };
    std::vector<Stream> inputs, outputs;
    UInt32 inputChannels = 0, outputChannels = 0;

    // What the plug-in said it does, asked when IO started.
    bool cycle = false, readInput = false, processInput = false, processOutput = false, processMix = false, writeMix = false;

    struct Client
    {
        UInt32 id = 0;
        std::vector<Signal> output; // per output channel; the last one repeats
        std::shared_ptr<ClientRecorder> recorder;
        std::shared_ptr<ClientAudio> audio; // instead of output and recorder
    };
    std::vector<Client> clients; // simulated processes doing IO in the server's cycles
    std::vector<UInt32> hosted;  // clients whose IO runs from outside (HostedIO)
    UInt32 hostClient = 0;       // this process while its procs do IO on the device, else 0
    UInt32 cycleClient = 0;      // whom the cycle's zero time stamp and mix are asked for

    /** What this process's procs wrote, summed, by sample time; read out by the cycles. */
    struct HostRing
    {
        static constexpr int64_t kFrames = 32768;
        explicit HostRing (UInt32 channelCount) : channels (channelCount), samples ((size_t) channelCount * kFrames, 0.0f) {}
        const UInt32 channels;
        std::vector<float> samples;
        std::atomic<int64_t> consumed { 0 }; // everything before it went to the plug-in
    };
    std::shared_ptr<HostRing> hostRing;

    /** Hosted clients' output summed by sample time, over a window of the latest times, so that
        each client's output for times already written adds to what the others wrote. Only the
        outside clock's thread uses it. */
    struct HostedMix
    {
        static constexpr UInt32 kLongestCall = 8192; // frames a hosted call hands over at once
        static constexpr int64_t kFrames = 2 * kLongestCall;
        explicit HostedMix (UInt32 channelCount) : channels (channelCount), samples ((size_t) channelCount * kFrames, 0.0f) {}
        /** Makes [t, t + frames) part of the window, keeping the sums of the times it still covers. */
        void reserve (int64_t t, UInt32 frames) noexcept;
        float* channel (UInt32 c) { return samples.data() + (size_t) c * kFrames; }

        const UInt32 channels;
        std::vector<float> samples; // planar, channel c at c * kFrames, frame t at t - start
        int64_t start = 0, end = 0; // sample times that hold sums
    };
    std::shared_ptr<HostedMix> hostedMix;

    UInt32 capacity = 0;              // frames of scratch
    std::vector<float> streamScratch; // one stream, interleaved
    std::vector<float> mix;           // the mix, one interleaved block per output stream

    /** Clients whose IO the server's own cycles run. */
    bool engineRuns() const { return hostClient != 0 || ! clients.empty(); }
    bool doingIO() const { return engineRuns() || ! hosted.empty(); }
    bool isHosted (UInt32 client) const { return std::find (hosted.begin(), hosted.end(), client) != hosted.end(); }
};

class PlugInEndpoint final : public Endpoint
{
public:
    explicit PlugInEndpoint (std::string deviceUID) : uid (std::move (deviceUID)) {}

    // IO threads.
    void readInput (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, float* const* dest) noexcept override;
    void writeOutput (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, const float* const* src,
                      AudioDeviceIOProcID client) noexcept override;
    void advanceTo (int64_t sampleTime) noexcept override;
    /** The outside clock's thread: a hosted client's parts of the device's cycle (HostedIO), in
        blocks `channels` wide. A block laid out for other streams than the device's now is left
        out; an input block is then silence, as when the client does no IO. */
    void hostedOutput (UInt32 client, int64_t sampleTime, UInt32 frames, UInt32 channels, const float* interleaved) noexcept;
    void hostedInput (UInt32 client, int64_t sampleTime, UInt32 frames, UInt32 channels, float* interleaved) noexcept;

    // Control threads.
    bool ownsSettings() const override { return true; }
    OSStatus setSetting (const AudioObjectPropertyAddress& address, UInt32 dataSize, const void* data) override;
    void ioStarted() override;
    void ioStopped() override;

    /** Makes the state current and waits until no IO thread uses the one before (null: no IO). The
        first cycle after IO starts falls due at the next buffer boundary. */
    void publish (std::shared_ptr<const PlugInIOState> next);
    const PlugInIOState* current() const { return state.load (std::memory_order_acquire); }

    const std::string uid;

private:
    /** Real time, after an overload: skips the cycles due before keepFrom; returns the next one due. */
    int64_t dropLateCycles (const PlugInIOState& s, int64_t due, int64_t keepFrom, UInt32 frames) noexcept;
    void runCycle (const PlugInIOState& s, int64_t due, UInt32 frames) noexcept;
    void runChunk (const PlugInIOState& s, int64_t inputStart, int64_t outputStart, UInt32 frames) noexcept;
    void hostedOutputChunk (const PlugInIOState& s, UInt32 client, int64_t t, UInt32 frames, const float* interleaved) noexcept;
    void hostedInputChunk (const PlugInIOState& s, UInt32 client, int64_t t, UInt32 frames, float* interleaved) noexcept;

    std::atomic<const PlugInIOState*> state { nullptr };
    std::shared_ptr<const PlugInIOState> owned;
    std::vector<std::shared_ptr<const PlugInIOState>> retired; // freed once no IO thread can hold them
    std::atomic<int64_t> nextDue { -1 };                       // frames; the next cycle's due time
    std::atomic<uint64_t> cycleCounter { 0 };
};

} // namespace casim::detail
