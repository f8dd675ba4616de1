// The machine's audio devices through PipeWire: the registry's audio nodes become HAL devices of the
// simulation (with PipeWireEndpoint as their hardware), the session manager's default nodes its
// defaults, the nodes' Props their volume and mute. PipeWire's events arrive on its loop thread and
// only update a model there; a publisher thread of ours carries the model into the HAL, so the loop
// never waits on the HAL's lock. The devices of a plug-in that olvex-audio-server hosts are its nodes
// joined under the host's descriptions, their custom properties requests through the host's metadata.
#include "PipeWireBackendInternal.h"

#include "PipeWireCounters.h"
#include "PipeWireRequests.h"

#include <CoreAudioSim/AudioBackend.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace casim::detail::pw
{
bool Backend::start (int timeoutMs, std::string& error)
{
    connection = std::make_shared<Connection>();
    connection->settings = this;
    context.loop = pw_thread_loop_new ("olvex-pipewire", nullptr);
    if (context.loop == nullptr)
        return fail (error, "PipeWire: no loop");
    connection->loop = context.loop;
    // The real-time client configuration: the data thread, where IO cycles run, gets a
    // real-time priority where the system grants one.
    context.context = pw_context_new (pw_thread_loop_get_loop (context.loop), pw_properties_new (PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    if (context.context == nullptr || pw_thread_loop_start (context.loop) != 0)
        return fail (error, "PipeWire: no context");
    pw_thread_loop_lock (context.loop);
    context.core = pw_context_connect (context.context, nullptr, 0);
    if (context.core == nullptr)
    {
        pw_thread_loop_unlock (context.loop);
        return fail (error, "no PipeWire daemon answers in this session");
    }
    connection->core = context.core;
    connection->open = true;
    channel = std::make_shared<ControlChannel> (connection, *this);
    static const pw_core_events coreEvents = [] {
        pw_core_events e {};
        e.version = PW_VERSION_CORE_EVENTS;
        e.done = &Backend::onCoreDone;
        e.error = &Backend::onCoreError;
        return e;
    }();
    pw_core_add_listener (context.core, &coreHook, &coreEvents, this);
    static const pw_registry_events registryEvents = [] {
        pw_registry_events e {};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = &Backend::onGlobal;
        e.global_remove = &Backend::onGlobalRemove;
        return e;
    }();
    registry = pw_core_get_registry (context.core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener (registry, &registryHook, &registryEvents, this);
    const bool answered = roundTripLocked (timeoutMs) && roundTripLocked (timeoutMs);
    pw_thread_loop_unlock (context.loop);
    if (! answered)
        return fail (error, "the PipeWire daemon does not answer");

    auto made = std::make_unique<ProcNodes> (connection, *this);
    pw_thread_loop_lock (context.loop); // the loop thread reads it
    procs = std::move (made);
    pw_thread_loop_unlock (context.loop);
    engine().setGraphDomain (kPipeWireClockDomain, procs.get());
    publisher = std::thread ([this] { publish(); });
    System::get().defaultObserver.store (this);
    if (! waitForSync (timeoutMs))
        return fail (error, "PipeWire's devices were not published in time");
    return true;
}

void Backend::stop()
{
    if (connection == nullptr)
        return;
    DefaultDeviceObserver* self = this;
    System::get().defaultObserver.compare_exchange_strong (self, nullptr);
    {
        std::lock_guard<std::mutex> lock (publishMutex);
        stopping = true;
    }
    publishWake.notify_all();
    if (publisher.joinable())
        publisher.join();
    if (context.loop != nullptr)
    {
        // No try to start the host again from here on (one under way ends first).
        pw_thread_loop_lock (context.loop);
        auto ended = std::move (supervisor);
        pw_thread_loop_unlock (context.loop);
        ended.reset();
    }
    if (channel != nullptr)
        channel->close();
    if (returning.joinable())
        returning.join(); // its writes give up now
    for (auto& [uid, entry] : published)
        casim::removeDevice (uid); // their IO stops; the nodes that ran it go
    published.clear();
    engine().setGraphDomain (0, nullptr);
    if (procs != nullptr)
        procs->closeAll();

    if (context.loop != nullptr)
    {
        pw_thread_loop_lock (context.loop);
        connection->open = false;
        for (auto& [id, node] : nodes)
            dropProxy (node->proxy, node->hook);
        for (auto& [id, device] : devices)
            dropProxy (device->proxy, device->hook);
        dropProxy (metadata, metadataHook);
        if (channel != nullptr && channel->proxy != nullptr)
        {
            // This connection's keys go with it.
            for (const char* prefix : { control::kRequestPrefix, control::kReplyPrefix })
                pw_metadata_set_property (reinterpret_cast<pw_metadata*> (channel->proxy), PW_ID_CORE, (prefix + channel->tag).c_str(), nullptr,
                                          nullptr);
            dropProxy (channel->proxy, controlHook);
        }
        nodes.clear();
        devices.clear();
        if (registry != nullptr)
        {
            spa_hook_remove (&registryHook);
            pw_proxy_destroy (reinterpret_cast<pw_proxy*> (registry));
            registry = nullptr;
        }
        if (context.core != nullptr)
        {
            spa_hook_remove (&coreHook);
            pw_core_disconnect (context.core);
            context.core = nullptr;
        }
        pw_thread_loop_unlock (context.loop);
        pw_thread_loop_stop (context.loop);
    }
    if (context.context != nullptr)
        pw_context_destroy (context.context);
    context.context = nullptr;
    procs.reset();
    connection.reset(); // the loop goes with the last endpoint that holds it
}

/** Every change announced before the call is in the HAL. */
bool Backend::waitForSync (int timeoutMs)
{
    if (connection == nullptr)
        return false;
    pw_thread_loop_lock (context.loop);
    // Two trips: the first brings the globals, the second what the proxies bound to them said.
    const bool answered = roundTripLocked (timeoutMs) && roundTripLocked (timeoutMs);
    const uint64_t target = version.load();
    pw_thread_loop_unlock (context.loop);
    if (! answered)
        return false;
    std::unique_lock<std::mutex> lock (publishMutex);
    publishWake.notify_all();
    return publishedWake.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return publishedVersion >= target || stopping; })
        && ! stopping;
}

/** Until the HAL shows every device the host describes as the host describes it (its nodes
    there, hidden or not): the host's nodes follow a write a little after its answer. */
bool Backend::waitForPlugInDevices (int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (waitForSync (timeoutMs))
    {
        std::unique_lock<std::mutex> lock (publishMutex);
        if (publishedUnsettled == 0)
            return true;
        // The publisher runs again when the daemon announces more.
        if (! publishedWake.wait_until (lock, deadline, [&] { return publishedUnsettled == 0 || stopping; }))
            return false;
        if (stopping)
            return false;
    }
    return false;
}

bool Backend::fail (std::string& error, const char* why)
{
    error = why;
    stop();
    return false;
}

void Backend::dropProxy (pw_proxy*& proxy, spa_hook& hook)
{
    if (proxy == nullptr)
        return;
    spa_hook_remove (&hook);
    pw_proxy_destroy (proxy);
    proxy = nullptr;
}

/** Loop lock held: a core sync and its answer. */
bool Backend::roundTripLocked (int timeoutMs)
{
    return pw::roundTripLocked (context.loop, context.core, lastDone, timeoutMs, [this] { return coreFailed; });
}

void Backend::changed()
{
    version.fetch_add (1);
    publishWake.notify_all();
}

namespace
{
std::mutex backendMutex;
std::unique_ptr<Backend> running;
}

} // namespace casim::detail::pw

namespace casim
{
using namespace casim::detail::pw;

static void initialisePipeWire()
{
    static std::once_flag once;
    std::call_once (once, [] { pw_init (nullptr, nullptr); });
}

bool startPipeWireBackend (std::string* error, int timeoutMs)
{
    initialisePipeWire();
    std::lock_guard<std::mutex> lock (backendMutex);
    if (running != nullptr)
        running->stop();
    running.reset();
    setIOMode (IOMode::RealTime);
    auto backend = std::make_unique<Backend>();
    std::string why;
    if (! backend->start (timeoutMs, why))
    {
        if (error != nullptr)
            *error = why;
        return false;
    }
    running = std::move (backend);
    counters.cycles = counters.busyNanoseconds = 0;
    return true;
}

void stopAudioBackend()
{
    std::unique_ptr<Backend> stopped;
    {
        std::lock_guard<std::mutex> lock (backendMutex);
        stopped = std::move (running);
    }
    if (stopped != nullptr)
        stopped->stop();
}

AudioBackend audioBackend()
{
    std::lock_guard<std::mutex> lock (backendMutex);
    return running != nullptr ? AudioBackend::PipeWire : AudioBackend::Simulation;
}

bool waitForPipeWireSync (int timeoutMs)
{
    std::lock_guard<std::mutex> lock (backendMutex);
    return running != nullptr && running->waitForSync (timeoutMs);
}

bool pipeWireAnswers (int timeoutMs)
{
    initialisePipeWire();
    auto* loop = pw_thread_loop_new ("olvex-pipewire-probe", nullptr);
    if (loop == nullptr)
        return false;
    auto* context = pw_context_new (pw_thread_loop_get_loop (loop), nullptr, 0);
    bool answered = false;
    if (context != nullptr && pw_thread_loop_start (loop) == 0)
    {
        pw_thread_loop_lock (loop);
        if (auto* core = pw_context_connect (context, nullptr, 0))
        {
            struct Probe
            {
                pw_thread_loop* loop;
                int done = -1;
            } probe { loop };
            spa_hook hook {};
            static const pw_core_events events = [] {
                pw_core_events e {};
                e.version = PW_VERSION_CORE_EVENTS;
                e.done = [] (void* data, uint32_t id, int seq) {
                    auto& p = *static_cast<Probe*> (data);
                    p.done = seq;
                    pw_thread_loop_signal (p.loop, false);
                };
                return e;
            }();
            pw_core_add_listener (core, &hook, &events, &probe);
            const int seq = pw_core_sync (core, PW_ID_CORE, 0);
            timespec deadline {};
            pw_thread_loop_get_time (loop, &deadline, (int64_t) timeoutMs * SPA_NSEC_PER_MSEC);
            while (probe.done < seq && pw_thread_loop_timed_wait_full (loop, &deadline) == 0)
            {
            }
            answered = probe.done >= seq;
            spa_hook_remove (&hook);
            pw_core_disconnect (core);
        }
        pw_thread_loop_unlock (loop);
        pw_thread_loop_stop (loop);
    }
    if (context != nullptr)
        pw_context_destroy (context);
    pw_thread_loop_destroy (loop);
    return answered;
}

bool plugInHostRunning()
{
    std::lock_guard<std::mutex> lock (backendMutex);
    return running != nullptr && running->plugInHost (nullptr);
}

bool startPlugInHost (const std::string& serverPath, const std::string& bundlePath, const std::string& controllerBundleID, std::string* error,
                      int timeoutMs)
{
    auto fail = [&] (std::string why)
    {
        if (error != nullptr)
            *error = std::move (why);
        return false;
    };
    if (audioBackend() != AudioBackend::PipeWire)
        return fail ("the PipeWire backend does not run");
    {
        std::lock_guard<std::mutex> lock (backendMutex);
        if (running == nullptr)
            return fail ("the PipeWire backend stopped");
        running->superviseHost ({ serverPath, bundlePath, "--controller", controllerBundleID });
        // One that serves already is not started again, but its devices are awaited all the same.
        if (std::string why; ! running->plugInHost (nullptr) && ! running->launch (why))
            return fail (why);
    }

    // Its metadata first, then the descriptions of its devices, then those devices in the HAL.
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds (timeoutMs);
    auto nextRebind = start + std::chrono::seconds (1);
    while (std::chrono::steady_clock::now() < deadline)
    {
        size_t described = 0;
        {
            std::lock_guard<std::mutex> lock (backendMutex);
            if (running == nullptr)
                return fail ("the PipeWire backend stopped");
            if (running->plugInHost (&described) && described > 0)
                return running->waitForSync (timeoutMs);
            // The host describes its devices within moments of serving; silence this long is a bind
            // that lost them.
            if (std::chrono::steady_clock::now() > nextRebind)
            {
                running->rebindSilentPlugInHost();
                nextRebind = std::chrono::steady_clock::now() + std::chrono::seconds (1);
            }
        }
        waitForPipeWireSync (100);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return fail ("olvex-audio-server did not appear in time");
}

PipeWireStats pipeWireStats()
{
    PipeWireStats s;
    s.cycles = counters.cycles.load();
    s.busyNanoseconds = counters.busyNanoseconds.load();
    return s;
}

AudioBackend startAudioBackend()
{
    const char* forced = std::getenv ("OLVEX_AUDIO_BACKEND");
    const std::string choice = forced != nullptr ? forced : "";
    if (choice != "simulation")
    {
        std::string error;
        if (startPipeWireBackend (&error, 1000))
        {
            std::fprintf (stderr, "Audio: the machine's audio devices, through PipeWire\n");
            return AudioBackend::PipeWire;
        }
        if (choice == "pipewire")
            std::fprintf (stderr, "Audio: PipeWire was asked for but %s; the simulated audio system stands in\n", error.c_str());
    }
    setIOMode (IOMode::RealTime);
    std::fprintf (stderr, "Audio: the simulated audio system (no sound reaches the machine's devices)\n");
    return AudioBackend::Simulation;
}

} // namespace casim
