// The simulated audio system: the object table, defaults, listeners and their notification thread.
#pragma once

#include "Objects.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace casim::detail
{

struct Listener
{
    uint64_t token = 0;
    AudioObjectID object = 0;
    AudioObjectPropertyAddress address {};
    AudioObjectPropertyListenerProc proc = nullptr;
    void* clientData = nullptr;
    AudioObjectPropertyListenerBlock block;
    dispatch_queue_t queue = nullptr;
};

/** Delivers announced changes to listeners on a thread of its own, one batch at a time. */
class Notifier
{
public:
    ~Notifier();
    void post (Changes changes);
    bool waitIdle (int timeoutMs);
    bool onThread() const { return std::this_thread::get_id() == threadId; }
    /** After a listener's registration is gone: waits until a call to it in progress has returned. */
    void waitForCallToEnd (uint64_t token);

private:
    void run();
    void deliver (const Changes& batch);

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<Changes> queue;
    bool busy = false, stopping = false;
    std::thread thread;
    std::thread::id threadId;

    std::mutex callMutex;
    std::condition_variable callDone;
    uint64_t inFlight = 0;
};

/** Hears a client of this process choose a default device (a backend keeps the real system's
    default with it). Called on the client's thread, without the system's lock. */
class DefaultDeviceObserver
{
public:
    virtual ~DefaultDeviceObserver() = default;
    virtual void defaultChosen (AudioObjectPropertySelector which, const std::string& uid) = 0;
};

class System
{
public:
    static System& get();

    /** State changes that follow an operation: announced and published after the lock is released. */
    struct Update
    {
        Changes changes;
        std::unique_ptr<RunList> runList;
        uint64_t generation = 0;
        std::vector<std::shared_ptr<Endpoint>> ioStarted, ioStopped; // endpoints procs of this process began or ceased to use
    };
    void finish (Update& update);

    // All of the below with mutex held.
    std::shared_ptr<Object> find (AudioObjectID id) const;
    std::shared_ptr<Device> findDevice (AudioObjectID id) const;
    std::shared_ptr<Device> deviceWithUID (const std::string& uid) const;
    AudioObjectID addDeviceLocked (const DeviceSpec& setup, Update& update, AudioClassID cls = kAudioDeviceClassID,
                                   std::shared_ptr<Endpoint> endpoint = nullptr);
    void createStreams (Device& device);
    void retire (const std::shared_ptr<Device>& device, Update& update, bool announce);
    void killIO (Device& device, Update& update);
    void reconcileDefaults (Update& update);
    bool qualifiesAsDefault (const Device& device, AudioObjectPropertySelector which) const;
    void rebuild (Update& update);
    /** A device that came back takes its place again in the aggregates it was part of. */
    void rejoinAggregates (const std::shared_ptr<Device>& device, Update& update);
    /** Whether the device can run at the rate (else an aggregate converts it). */
    static bool runsAt (const Device& device, Float64 rate);
    /** Sets the device to an aggregate's rate where it can run at it (else it keeps its own). */
    void followRate (Device& device, Float64 rate, Changes& changes);
    /** After a device's nominal rate changed: an aggregate's sub-devices follow it, aggregates follow
        their main sub-device, the hardware restarts at the new rate. The caller rebuilds. */
    void rateChanged (Device& device, Changes& changes);
    std::shared_ptr<PhysicalEndpoint> makeEndpoint (const Device& device) const;
    /** After a rate change: the device's hardware restarts at the new rate, keeping its signals. */
    void refreshEndpoint (Device& device);
    OSStatus setDefault (AudioObjectPropertySelector which, UInt32 size, const void* data, Update& update);
    bool isLiveListener (uint64_t token) const;

    std::mutex mutex;
    std::map<AudioObjectID, std::shared_ptr<Object>> objects;
    std::vector<std::shared_ptr<Device>> devices; // present devices in the order they appeared
    std::vector<std::shared_ptr<Tap>> taps;
    AudioObjectID nextObjectID = 2;
    AudioObjectID defaultInput = 0, defaultOutput = 0, defaultSystemOutput = 0;
    std::vector<Listener> listeners;
    uint64_t nextToken = 1;
    uint64_t generation = 0;
    std::map<std::pair<AudioObjectID, AudioObjectPropertySelector>, OSStatus> failingProperties;
    std::vector<std::shared_ptr<Endpoint>> endpointsInUse; // by the published run list's plans
    std::atomic<DefaultDeviceObserver*> defaultObserver { nullptr };
    Notifier notifier;
};

} // namespace casim::detail
