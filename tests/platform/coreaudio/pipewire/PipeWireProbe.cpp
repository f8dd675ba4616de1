/*
 * Plays a signal into the PipeWire graph and records what arrives on the inputs against one frame
 * counter, while counting the graph's losses from the profiler's reports. Two threads work beside
 * the caller's: the loop thread delivers registry and profiler events, and the data thread runs
 * onProcess. start() hands the signal over through the running flag, and onProcess hands recorded
 * frames back through position, so both release and acquire pairs must stay. The constructor
 * builds the connection under the loop lock, and the destructor takes it down from the node to the
 * loop.
 */
#include "PipeWireProbe.h"
#include "ProfilerReport.h"

#include <pipewire/extensions/profiler.h>
#include <pipewire/impl-module.h>
#include <pipewire/filter.h>
#include <pipewire/pipewire.h>
#include <spa/param/profiler.h>
#include <spa/pod/parser.h>

#include <cstring>
#include <map>

#include <cstdio>
#include <mutex>

namespace pipewire_test
{

// The callbacks get this object as their data pointer and reach the probe through owner, so it
// must outlive the loop thread. The destructor stops that thread before impl is released.
struct Probe::Impl
{
    Probe* owner = nullptr;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_filter* filter = nullptr;
    spa_hook hook {};
    std::vector<void*> outPorts, inPorts;
    pw_registry* registry = nullptr;
    pw_proxy* profiler = nullptr;
    spa_hook registryHook {}, profilerHook {};
    std::map<int32_t, int32_t> xruns; // each driver's count when first seen, then the latest

    static void onGlobal (void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict*)
    {
        auto& self = *static_cast<Impl*> (data);
        // A second bind would overwrite the proxy the destructor has to destroy and reuse a hook
        // that is already in a listener list.
        if (std::strcmp (type, PW_TYPE_INTERFACE_Profiler) != 0 || self.profiler != nullptr)
            return;
        self.profiler = static_cast<pw_proxy*> (pw_registry_bind (self.registry, id, type, PW_VERSION_PROFILER, 0));
        static const pw_profiler_events events = [] {
            pw_profiler_events e {};
            e.version = PW_VERSION_PROFILER_EVENTS;
            e.profile = [] (void* d, const spa_pod* pod) { static_cast<Impl*> (d)->onProfile (pod); };
            return e;
        }();
        if (self.profiler != nullptr)
            pw_profiler_add_listener (reinterpret_cast<pw_profiler*> (self.profiler), &self.profilerHook, &events, &self);
    }

    /** The loop thread: a driver's xruns and followers that had not finished their cycle. */
    void onProfile (const spa_pod* pod)
    {
        owner->losses.fetch_add (readProfile (pod, [&] (int32_t driver, int32_t count) {
            auto [it, fresh] = xruns.emplace (driver, count);
            // A driver's first count is a baseline, as its xruns may be older than the probe:
            // counts of 7, 7 and 9 add 0, 0 and 2. A falling count adds nothing and leaves the
            // higher mark.
            if (! fresh && count > it->second)
            {
                owner->losses.fetch_add ((uint64_t) (count - it->second));
                it->second = count;
            }
        }));
    }

    // Runs once per cycle in the data thread, so it takes no lock and resizes nothing: the vectors
    // have their size before running is set.
    static void onProcess (void* data, spa_io_position* position)
    {
        auto& self = *static_cast<Impl*> (data)->owner;
        auto& impl = *self.impl;
        if (position == nullptr)
            return;
        const auto frames = (uint32_t) position->clock.duration;
        self.lastQuantum.store (frames, std::memory_order_relaxed);
        // Read once, so that outputs and inputs start on the same frame.
        const bool on = self.running.load (std::memory_order_acquire);
        const size_t at = self.position.load (std::memory_order_relaxed);
        // The signal is the test thread's until start() publishes it with the running flag.
        const size_t length = on ? self.signal.size() / std::max (1u, self.outputCount) : 0;
        // Outside the signal the buffers get zeros. With 2 outputs, frame 5 of channel 1 is
        // signal[11]. A port without a buffer is skipped, yet the frame count moves on.
        for (size_t c = 0; c < impl.outPorts.size(); ++c)
            if (auto* out = static_cast<float*> (pw_filter_get_dsp_buffer (impl.outPorts[c], frames)))
                for (uint32_t i = 0; i < frames; ++i)
                    out[i] = on && at + i < length ? self.signal[(at + i) * self.outputCount + c] : 0.0f;
        // Frames beyond the kept size are dropped while position goes on counting. A missing
        // buffer is recorded as silence, so later frames keep their index.
        for (size_t c = 0; c < impl.inPorts.size(); ++c)
        {
            const auto* in = static_cast<const float*> (pw_filter_get_dsp_buffer (impl.inPorts[c], frames));
            auto& keep = self.recording[c];
            for (uint32_t i = 0; on && i < frames && at + i < keep.size(); ++i)
                keep[at + i] = in != nullptr ? in[i] : 0.0f;
        }
        // A missed cycle shows as a jump here, not in position: cycles of 1024 frames at clock
        // 4096 and 6144 give 5119 at index 1023 and 6144 at index 1024.
        for (uint32_t i = 0; on && i < frames && at + i < self.graphPositions.size(); ++i)
            self.graphPositions[at + i] = position->clock.position + i;
        // This must follow the writes above: its release publishes them to readers that stop at
        // frames().
        if (on)
            self.position.store (at + frames, std::memory_order_release);
    }
};

// An early return leaves isReady false and the handles made so far to the destructor.
Probe::Probe (const std::string& name, unsigned outputs, unsigned inputs, size_t recordFrames)
    : nodeName (name), outputCount (outputs), inputCount (inputs), recording (inputs, std::vector<float> (recordFrames, 0.0f)), graphPositions (recordFrames, 0), impl (std::make_unique<Impl>())
{
    static std::once_flag once;
    std::call_once (once, [] { pw_init (nullptr, nullptr); });
    impl->owner = this;
    impl->loop = pw_thread_loop_new ("olvex-probe", nullptr);
    if (impl->loop == nullptr)
        return;
    impl->context = pw_context_new (pw_thread_loop_get_loop (impl->loop), pw_properties_new (PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    if (impl->context == nullptr || pw_thread_loop_start (impl->loop) != 0)
        return;
    // The loop thread already runs, so the lock keeps it from dispatching events to a half-built
    // setup.
    pw_thread_loop_lock (impl->loop);
    pw_context_load_module (impl->context, PW_EXTENSION_MODULE_PROFILER, nullptr, nullptr); // its events reach us
    impl->core = pw_context_connect (impl->context, nullptr, 0);
    if (impl->core != nullptr)
    {
        impl->registry = pw_core_get_registry (impl->core, PW_VERSION_REGISTRY, 0);
        // The listener keeps a pointer to this table, so it has to be static; the same goes for
        // the other event tables.
        static const pw_registry_events registryEvents = [] {
            pw_registry_events e {};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = &Impl::onGlobal;
            return e;
        }();
        if (impl->registry != nullptr)
            pw_registry_add_listener (impl->registry, &impl->registryHook, &registryEvents, impl.get());
        if (outputs + inputs == 0)
        {
            isReady = true; // only the profiler's reports: no node of its own
            pw_thread_loop_unlock (impl->loop);
            return;
        }
        impl->filter = pw_filter_new (impl->core, name.c_str(),
                                      pw_properties_new (PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Duplex", PW_KEY_NODE_NAME, name.c_str(),
                                                         PW_KEY_NODE_ALWAYS_PROCESS, "true", nullptr));
        static const pw_filter_events events = [] {
            pw_filter_events e {};
            e.version = PW_VERSION_FILTER_EVENTS;
            e.process = &Impl::onProcess;
            return e;
        }();
        if (impl->filter != nullptr)
        {
            pw_filter_add_listener (impl->filter, &impl->hook, &events, impl.get());
            for (unsigned i = 0; i < outputs + inputs; ++i)
            {
                const bool out = i < outputs;
                // Outputs come first: 2 outputs and 2 inputs give output_1, output_2, input_1,
                // input_2. The order of adding makes outPorts[c] channel c in onProcess.
                const auto port = (out ? "output_" : "input_") + std::to_string (out ? i + 1 : i - outputs + 1);
                auto* props = pw_properties_new (PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME, port.c_str(), nullptr);
                if (void* p = pw_filter_add_port (impl->filter, out ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0, props, nullptr, 0))
                    (out ? impl->outPorts : impl->inPorts).push_back (p);
            }
            // The filter connects once its ports are complete, since onProcess indexes the
            // channels by port.
            isReady = impl->outPorts.size() == outputs && impl->inPorts.size() == inputs
                      && pw_filter_connect (impl->filter, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) == 0;
        }
    }
    pw_thread_loop_unlock (impl->loop);
}

Probe::~Probe()
{
    if (impl->loop != nullptr)
    {
        pw_thread_loop_lock (impl->loop);
        if (impl->filter != nullptr)
            pw_filter_destroy (impl->filter);
        if (impl->profiler != nullptr)
            pw_proxy_destroy (impl->profiler);
        if (impl->registry != nullptr)
            pw_proxy_destroy (reinterpret_cast<pw_proxy*> (impl->registry));
        if (impl->core != nullptr)
            pw_core_disconnect (impl->core);
        // Unlocked before the stop, which joins the loop thread: that thread may be waiting for
        // this lock.
        pw_thread_loop_unlock (impl->loop);
        pw_thread_loop_stop (impl->loop);
    }
    // The context uses the loop, so it goes after the thread has stopped and before the loop is
    // destroyed.
    if (impl->context != nullptr)
        pw_context_destroy (impl->context);
    if (impl->loop != nullptr)
        pw_thread_loop_destroy (impl->loop);
}

void Probe::start (std::vector<float> interleaved)
{
    // A second call is ignored: the data thread now reads the signal without a lock, so it may not
    // be replaced.
    if (running.load())
        return;
    signal = std::move (interleaved);
    running.store (true, std::memory_order_release);
}

std::vector<float> Probe::recorded (unsigned channel) const
{
    if (channel >= recording.size())
        return {};
    // position runs on past the kept frames: 50000 frames played with 48000 kept return 48000.
    const size_t n = std::min (frames(), recording[channel].size());
    return std::vector<float> (recording[channel].begin(), recording[channel].begin() + (std::ptrdiff_t) n);
}

std::vector<float> Probe::interleaved (size_t count, size_t step) const
{
    step = std::max<size_t> (step, 1);
    const size_t channels = recording.size();
    // frames() is read once, so the size stays fixed while recording goes on. Whole steps count:
    // 10 frames with step 3 give 3, taken from frames 0, 3 and 6.
    const size_t kept = channels == 0 ? 0 : std::min ({ count, frames(), recording.front().size() });
    std::vector<float> result ((kept / step) * channels);
    for (size_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < kept / step; ++i)
            result[i * channels + c] = recording[c][i * step];
    return result;
}

} // namespace pipewire_test
