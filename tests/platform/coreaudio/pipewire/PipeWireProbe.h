// A node of the test process in the session's graph: it plays a signal from its output ports and
// records its input ports in PipeWire's data thread, sample-exact (no file, no tool that could be
// late between the graph and a buffer). Its ports are linked by name with the session's pw-link:
// "<name>:output_N", "<name>:input_N" (N from 1).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pipewire_test
{

class Probe
{
public:
    /** Connects to the session this process points at (PIPEWIRE_RUNTIME_DIR); recordFrames frames
        of every input are kept. Without outputs and inputs it makes no node: it only counts the
        graph's losses. */
    Probe (const std::string& name, unsigned outputs, unsigned inputs, size_t recordFrames);
    ~Probe();

    bool ready() const { return isReady; }
    const std::string& name() const { return nodeName; }

    /** Control thread, once: from the next cycle on the outputs play these interleaved frames, then
        silence; the inputs are recorded from the same cycle on, on the same count of frames. */
    void start (std::vector<float> interleaved);
    /** Frames played (and recorded) since start. */
    size_t frames() const { return position.load (std::memory_order_acquire); }
    bool finished() const { return frames() >= signal.size() / std::max (1u, outputCount); }
    /** Input channel c's samples, frame i at index i (frames since start). */
    std::vector<float> recorded (unsigned channel) const;
    /** The graph's position (its driver's sample count) of frame i since start, 0 before it ran:
        a delay counted on it is the path's, whatever cycles the probe itself missed. */
    uint64_t graphPosition (size_t frame) const { return frame < graphPositions.size() && frame < frames() ? graphPositions[frame] : 0; }
    /** Every input's samples, interleaved, from the first frame on: at most `count` frames, taking
        every `step`th one (2 halves the rate). */
    std::vector<float> interleaved (size_t count, size_t step = 1) const;
    /** The graph's quantum in the last cycle. */
    uint32_t quantum() const { return lastQuantum.load (std::memory_order_relaxed); }
    /** Cycles the graph lost since the probe began, as the daemon's profiler tells: its drivers'
        xruns and the nodes that had not finished when their cycle ended. No path can keep every
        sample across one of these; a path that loses a sample without one is at fault. */
    uint64_t graphLosses() const { return losses.load(); }

    struct Impl;

private:
    std::string nodeName;
    unsigned outputCount, inputCount;
    std::vector<float> signal;
    std::vector<std::vector<float>> recording;
    std::vector<uint64_t> graphPositions;
    std::atomic<bool> running { false };
    std::atomic<size_t> position { 0 };
    std::atomic<uint32_t> lastQuantum { 0 };
    std::atomic<uint64_t> losses { 0 };
    std::unique_ptr<Impl> impl;
    bool isReady = false;
};

} // namespace pipewire_test
