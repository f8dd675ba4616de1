/*
 * Keeps the simulated audio objects and turns changes to them into listener calls and new run
 * lists for the engine. A caller locks system.mutex, lets the functions here alter the tables and
 * gather the results in an Update, releases the lock and passes the Update to finish. From there
 * the run list goes to the engine and the changes go to the notifier, whose thread finds the
 * matching listeners and calls them batch by batch. The mutex guards the tables of devices,
 * objects and listeners and the three defaults; rebuild derives each run list from the devices.
 */
#include "System.h"

#include <algorithm>
#include <chrono>

namespace casim::detail
{

namespace
{
// Wildcards count on the listener's side only. A listener for any selector at global scope on the
// main element hears a name change there, but not a volume change at input scope.
bool matches (const AudioObjectPropertyAddress& listener, const AudioObjectPropertyAddress& change)
{
    return (listener.mSelector == kAudioObjectPropertySelectorWildcard || listener.mSelector == change.mSelector)
        && (listener.mScope == kAudioObjectPropertyScopeWildcard || listener.mScope == change.mScope)
        && (listener.mElement == kAudioObjectPropertyElementWildcard || listener.mElement == change.mElement);
}

void addChange (Changes& changes, AudioObjectID object, AudioObjectPropertySelector selector,
                AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal)
{
    changes.push_back ({ object, { selector, scope, kAudioObjectPropertyElementMain } });
}

/** The system object answers from the system's tables. */
class SystemObject final : public Object
{
public:
    explicit SystemObject (System& s) : Object (kAudioObjectSystemObject, kAudioSystemObjectClassID, kAudioObjectClassID, kAudioObjectUnknown), system (s) {}

    // For the selectors listed here scope and element are not looked at; anything else is left to
    // the base class.
    bool has (const AudioObjectPropertyAddress& a) const override
    {
        switch (a.mSelector)
        {
            case kAudioHardwarePropertyDevices:
            case kAudioHardwarePropertyDefaultInputDevice:
            case kAudioHardwarePropertyDefaultOutputDevice:
            case kAudioHardwarePropertyDefaultSystemOutputDevice:
            case kAudioHardwarePropertyTranslateUIDToDevice:
            case kAudioHardwarePropertyServiceRestarted:
            case kAudioHardwarePropertyTapList:
            case kAudioHardwarePropertyTranslateUIDToTap:
            case kAudioHardwarePropertyPlugInList:
            case kAudioHardwarePropertyProcessIsMain:
            case kAudioHardwarePropertyIsInitingOrExiting:
                return true;
            default:
                return Object::has (a);
        }
    }

    // Writes result only for a property that exists. The three defaults are the settable ones, the
    // same three that setDefault handles.
    OSStatus settable (const AudioObjectPropertyAddress& a, bool& result) const override
    {
        if (! has (a))
            return kAudioHardwareUnknownPropertyError;
        result = a.mSelector == kAudioHardwarePropertyDefaultInputDevice || a.mSelector == kAudioHardwarePropertyDefaultOutputDevice
              || a.mSelector == kAudioHardwarePropertyDefaultSystemOutputDevice;
        return kAudioHardwareNoError;
    }

    // Reads the system's tables without locking, so the caller must hold system.mutex. The
    // qualifier q and its size qs matter here only to the two UID translations.
    OSStatus get (const AudioObjectPropertyAddress& a, UInt32 qs, const void* q, Value& out) const override
    {
        switch (a.mSelector)
        {
            case kAudioHardwarePropertyDevices:
            {
                std::vector<AudioObjectID> ids;
                // Devices that are not listed are left out here, yet deviceWithUID does not filter
                // them, so a client that knows the UID can still translate it to an ID.
                for (auto& d : system.devices)
                    if (d->listed())
                        ids.push_back (d->id);
                out.setArray (ids);
                return kAudioHardwareNoError;
            }
            case kAudioHardwarePropertyDefaultInputDevice: out.set (system.defaultInput); return kAudioHardwareNoError;
            case kAudioHardwarePropertyDefaultOutputDevice: out.set (system.defaultOutput); return kAudioHardwareNoError;
            case kAudioHardwarePropertyDefaultSystemOutputDevice: out.set (system.defaultSystemOutput); return kAudioHardwareNoError;
            case kAudioHardwarePropertyTranslateUIDToDevice:
            case kAudioHardwarePropertyTranslateUIDToTap:
            {
                // The qualifier is a raw pointer from the client that has to lead to one
                // CFStringRef. Size, pointer, string and type are tested in this order, so nothing
                // is read before it is known to be there.
                if (qs != sizeof (CFStringRef))
                    return kAudioHardwareBadPropertySizeError;
                if (q == nullptr)
                    return kAudioHardwareIllegalOperationError;
                const auto uidString = *static_cast<const CFStringRef*> (q);
                if (uidString == nullptr || CFGetTypeID (uidString) != CFStringGetTypeID())
                    return kAudioHardwareIllegalOperationError;
                const auto uid = toStdString (uidString);
                // An unknown UID is no error: the call succeeds and returns kAudioObjectUnknown.
                AudioObjectID found = kAudioObjectUnknown;
                if (a.mSelector == kAudioHardwarePropertyTranslateUIDToDevice)
                {
                    if (auto d = system.deviceWithUID (uid))
                        found = d->id;
                }
                else
                {
                    for (auto& t : system.taps)
                        if (t->uuid == uid)
                            found = t->id;
                }
                out.set (found);
                return kAudioHardwareNoError;
            }
            case kAudioHardwarePropertyTapList:
            {
                std::vector<AudioObjectID> ids;
                for (auto& t : system.taps)
                    ids.push_back (t->id);
                out.setArray (ids);
                return kAudioHardwareNoError;
            }
            case kAudioHardwarePropertyPlugInList: out.setArray (std::vector<AudioObjectID> {}); return kAudioHardwareNoError;
            case kAudioHardwarePropertyProcessIsMain: out.set<UInt32> (1); return kAudioHardwareNoError;
            case kAudioHardwarePropertyServiceRestarted:
            case kAudioHardwarePropertyIsInitingOrExiting: out.set<UInt32> (0); return kAudioHardwareNoError;
            default: return Object::get (a, qs, q, out);
        }
    }

    // A plain reference is enough, since System::get never deletes the instance.
    System& system;
};
} // namespace

//==============================================================================
Notifier::~Notifier()
{
    {
        // The flag is set under the mutex so that the thread cannot miss the wake-up between
        // testing it and going to sleep. The lock is released before join, because run needs it to
        // leave its wait. Batches still queued are dropped.
        std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
}

// Queues one batch and returns without waiting for its delivery. The thread is started by the
// first batch that is not empty, so a process without changes never has one.
void Notifier::post (Changes changes)
{
    if (changes.empty())
        return;
    std::lock_guard<std::mutex> lock (mutex);
    queue.push_back (std::move (changes));
    if (! thread.joinable())
    {
        // Starting the thread under the mutex keeps two posts from both doing it. The new thread
        // blocks on that mutex in run, so threadId is set before the first listener runs and
        // onThread can be relied on there.
        thread = std::thread ([this] { run(); });
        threadId = thread.get_id();
    }
    wake.notify_all();
}

bool Notifier::waitIdle (int timeoutMs)
{
    // A listener that waited here would wait for its own call to end and always run into the
    // timeout, so on the notifier thread the answer is true at once.
    if (onThread())
        return true;
    std::unique_lock<std::mutex> lock (mutex);
    // An empty queue is not enough: run takes a batch off the queue before delivering it, and busy
    // covers the time until its listeners have returned.
    return idle.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return queue.empty() && ! busy; });
}

// Blocks while the listener with this token is being called, so its client data can be released
// afterwards. The token must already be off the listener table, or another call could begin. The
// caller must not hold system.mutex, because deliver takes it while holding callMutex.
void Notifier::waitForCallToEnd (uint64_t token)
{
    // A listener that removes itself from within its own call would otherwise wait for itself
    // forever.
    if (onThread())
        return;
    std::unique_lock<std::mutex> lock (callMutex);
    callDone.wait (lock, [&] { return inFlight != token; });
}

// Delivers the batches one after another in the order they were posted, so listeners called on
// this thread never overlap.
void Notifier::run()
{
    std::unique_lock<std::mutex> lock (mutex);
    for (;;)
    {
        wake.wait (lock, [this] { return stopping || ! queue.empty(); });
        if (stopping)
            return;
        Changes batch = std::move (queue.front());
        queue.pop_front();
        // Set before the mutex is released, so that waitIdle cannot see an empty queue and an idle
        // thread while a batch is on its way. Delivering without the mutex lets listeners post
        // further changes.
        busy = true;
        lock.unlock();
        deliver (batch);
        lock.lock();
        busy = false;
        if (queue.empty())
            idle.notify_all();
    }
}

void Notifier::deliver (const Changes& batch)
{
    auto& system = System::get();

    // One call per listener and object, with every changed address that it listens to.
    std::vector<AudioObjectID> objects;
    // Collects the objects in the order of their first change. A batch with a name and a rate
    // change on device 5 and a list change on object 1 serves object 5 first, with both addresses
    // in one call.
    for (auto& c : batch)
        if (std::find (objects.begin(), objects.end(), c.object) == objects.end())
            objects.push_back (c.object);

    for (auto object : objects)
    {
        // The calls are gathered as copies under system.mutex and made after it is released, so a
        // listener may use the simulation and even change the listener table.
        std::vector<std::pair<Listener, std::vector<AudioObjectPropertyAddress>>> calls;
        {
            std::lock_guard<std::mutex> lock (system.mutex);
            for (auto& l : system.listeners)
            {
                if (l.object != object)
                    continue;
                std::vector<AudioObjectPropertyAddress> addresses;
                for (auto& c : batch)
                    if (c.object == object && matches (l.address, c.address))
                        addresses.push_back (c.address);
                if (! addresses.empty())
                    calls.emplace_back (l, std::move (addresses));
            }
        }
        for (auto& [listener, addresses] : calls)
        {
            {
                // Testing the token and marking it as in flight happen under callMutex in one
                // step. Whoever removes a listener and then waits in waitForCallToEnd either finds
                // its token in flight or can be sure that this call will not be made.
                std::lock_guard<std::mutex> callLock (callMutex);
                {
                    std::lock_guard<std::mutex> lock (system.mutex);
                    // The listener may have been removed since the calls were gathered, for
                    // instance by a listener called just before it.
                    if (! system.isLiveListener (listener.token))
                        continue;
                }
                inFlight = listener.token;
            }
            const auto count = (UInt32) addresses.size();
            if (listener.block)
            {
#if OLVEX_COREAUDIO_HAS_DISPATCH
                if (listener.queue != nullptr)
                {
                    // The block runs later on the client's queue, so it takes its own copies of
                    // the block and the addresses. The token is cleared as soon as the block is
                    // queued, so waitForCallToEnd does not wait for it to run.
                    auto block = listener.block;
                    auto copy = addresses;
                    dispatch_async (listener.queue, [block, copy] { block ((UInt32) copy.size(), copy.data()); });
                }
                else
#endif
                    listener.block (count, addresses.data());
            }
            else
            {
                listener.proc (object, count, addresses.data(), listener.clientData);
            }
            {
                std::lock_guard<std::mutex> callLock (callMutex);
                // 0 stands for no call in flight. The waiters are woken after callMutex is
                // released and then compare the token again.
                inFlight = 0;
            }
            callDone.notify_all();
        }
    }
}

//==============================================================================
System& System::get()
{
    // The initialiser of a static runs once even if several threads arrive together, and the
    // object map has its system object before anyone gets the instance.
    static System* instance = []
    {
        auto* s = new System(); // lives for the whole process: listeners may run during exit
        s->objects[kAudioObjectSystemObject] = std::make_shared<SystemObject> (*s);
        // An overload alters no table, so it goes straight to the notifier without system.mutex,
        // an Update or finish.
        engine().setOverloadHandler ([s] (AudioObjectID device)
        {
            s->notifier.post ({ { device, { kAudioDeviceProcessorOverload, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain } } });
        });
        return s;
    }();
    return *instance;
}

// Carries out what an Update gathered, after the caller has released system.mutex. Endpoints are
// started before the run list that uses them is published and stopped after the list that drops
// them is. Changes are posted last, so a listener is called when the new list is already with the
// engine.
void System::finish (Update& update)
{
    for (auto& endpoint : update.ioStarted)
        endpoint->ioStarted();
    // There is a list only if rebuild ran. Two threads may get here in another order than they
    // held the lock, and the generation tells which list was built later.
    if (update.runList != nullptr)
        engine().publish (std::move (update.runList), update.generation);
    for (auto& endpoint : update.ioStopped)
        endpoint->ioStopped();
    update.ioStarted.clear();
    update.ioStopped.clear();
    notifier.post (std::move (update.changes));
    update.changes.clear();
}

std::shared_ptr<Object> System::find (AudioObjectID id) const
{
    auto it = objects.find (id);
    return it != objects.end() ? it->second : nullptr;
}

// Also null when the ID belongs to another kind of object, such as a stream. retire takes a device
// out of devices but leaves its ID in objects, so the result may be a device that is gone, and
// callers have to test for that.
std::shared_ptr<Device> System::findDevice (AudioObjectID id) const
{
    return std::dynamic_pointer_cast<Device> (find (id));
}

// Searches the present devices only, so the UID of a retired device is free to be used again.
std::shared_ptr<Device> System::deviceWithUID (const std::string& uid) const
{
    for (auto& d : devices)
        if (d->setup.uid == uid)
            return d;
    return nullptr;
}

bool System::isLiveListener (uint64_t token) const
{
    return std::any_of (listeners.begin(), listeners.end(), [&] (const Listener& l) { return l.token == token; });
}

// Starts the endpoint at the frame the engine's clock has reached, not at 0. With 10 ticks per
// frame and the clock at tick 4805, start is 480.
std::shared_ptr<PhysicalEndpoint> System::makeEndpoint (const Device& device) const
{
    const int64_t start = engine().nowTicks() / ticksPerFrame (device.setup.sampleRate);
    return std::make_shared<PhysicalEndpoint> (device.setup.sampleRate, device.channels (true), device.channels (false), start);
}

// Brings the endpoint in line with the device's sample rate after that rate was stored in setup.
void System::refreshEndpoint (Device& device)
{
    if (device.endpoint == nullptr)
        return;
    auto physical = device.physical();
    if (physical == nullptr)
    {
        // Other kinds of endpoint stay in place and only learn the new length of a frame.
        device.endpoint->ticksPerFrameValue = ticksPerFrame (device.setup.sampleRate);
        return;
    }
    // rateChanged calls this for all devices, so an endpoint whose rate already fits must be left
    // alone, or it would lose its position and recorder.
    if (physical->rate == device.setup.sampleRate)
        return;
    // The rate of a PhysicalEndpoint is set when it is made, so a new rate takes a new one. The
    // input signals move over, and the old one is flagged as dead for a run list that may still
    // hold it.
    auto fresh = makeEndpoint (device);
    for (UInt32 c = 0; c < device.channels (true); ++c)
        fresh->setSignal (c, physical->signal (c));
    physical->alive = false;
    device.endpoint = fresh;
}

// Makes the stream objects of both directions from the device's layout. The lists are cleared here
// but the old IDs are not taken out of objects, so a caller that replaces streams must do that
// first.
void System::createStreams (Device& device)
{
    for (bool input : { true, false })
    {
        auto& list = input ? device.inputStreams : device.outputStreams;
        list.clear();
        UInt32 first = 0;
        for (auto channels : device.streamChannels (input))
        {
            auto stream = std::make_shared<Stream> (nextObjectID++, device.id, input, first, channels, device);
            objects[stream->id] = stream;
            list.push_back (stream);
            // Streams of 2 and 4 channels start at channels 0 and 2 of their direction.
            first += channels;
        }
    }
}

// Enters a device into the tables; the caller holds system.mutex and finishes the Update later.
AudioObjectID System::addDeviceLocked (const DeviceSpec& setup, Update& update, AudioClassID cls, std::shared_ptr<Endpoint> endpoint)
{
    // Refused before an ID is used up or a table is altered, which keeps the UIDs of present
    // devices unique.
    if (setup.uid.empty() || deviceWithUID (setup.uid) != nullptr)
        return kAudioObjectUnknown;
    auto device = std::make_shared<Device> (nextObjectID++, cls, setup);
    objects[device->id] = device;
    createStreams (*device);
    if (endpoint != nullptr)
    {
        // An endpoint handed in takes on the device's rate and counts as alive, even if retiring
        // an earlier device had marked it as dead.
        endpoint->ticksPerFrameValue = ticksPerFrame (setup.sampleRate);
        endpoint->alive = true;
        device->endpoint = std::move (endpoint);
    }
    else if (cls == kAudioDeviceClassID)
    {
        // Devices of another class, such as aggregates, stay without an endpoint unless one is
        // handed in.
        device->endpoint = makeEndpoint (*device);
    }
    devices.push_back (device);
    addChange (update.changes, kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
    reconcileDefaults (update);
    // Has to come before rebuild, so that the plans of aggregates already lead to the endpoint of
    // the device that came back.
    if (cls == kAudioDeviceClassID)
        rejoinAggregates (device, update);
    rebuild (update);
    return device->id;
}

// The present rate is accepted even if the list of available rates lacks it. An endpoint that owns
// its settings accepts no other.
bool System::runsAt (const Device& device, Float64 rate)
{
    if (device.setup.sampleRate == rate)
        return true;
    if (device.endpoint != nullptr && device.endpoint->ownsSettings())
        return false;
    const auto& rates = device.setup.availableSampleRates;
    return std::find (rates.begin(), rates.end(), rate) != rates.end();
}

// Does nothing for a device that cannot run at the rate: it keeps its own and rebuild passes that
// on to its route. The caller has to rebuild the run list afterwards.
void System::followRate (Device& device, Float64 rate, Changes& changes)
{
    if (device.setup.sampleRate == rate || ! runsAt (device, rate))
        return;
    const AudioObjectPropertyAddress address { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, 0 };
    device.set (address, 0, nullptr, sizeof (Float64), &rate, changes);
    // Follows the set, since it compares the endpoint with the rate stored in the device.
    refreshEndpoint (device);
}

// Spreads a new rate that is already stored in device.setup, first down to the sub-devices of an
// aggregate, then up to the aggregates. The caller has to rebuild the run list.
void System::rateChanged (Device& device, Changes& changes)
{
    // An aggregate runs every sub-device that can at its own rate and converts the others.
    if (device.isAggregate())
        for (auto& sub : device.activeSubDevices)
            if (! sub->gone)
                followRate (*sub, device.setup.sampleRate, changes);
    for (auto& d : devices)
        refreshEndpoint (*d);
    // An aggregate runs at the rate of its main sub-device: when that goes from 44100 to 48000, so
    // does the aggregate. It works the other way round too, as an aggregate set to a rate its main
    // sub-device cannot run at is put back to that device's rate.
    for (auto& d : devices)
        if (d->isAggregate())
            if (auto main = deviceWithUID (d->mainSubDeviceUID); main != nullptr && main->setup.sampleRate != d->setup.sampleRate)
            {
                d->setup.sampleRate = main->setup.sampleRate;
                addChange (changes, d->id, kAudioDevicePropertyNominalSampleRate);
            }
}

// Puts a returned device back into the aggregates it was part of. retire leaves the old device in
// activeSubDevices, and that entry, marked as gone and with the same UID, shows where the new one
// belongs.
void System::rejoinAggregates (const std::shared_ptr<Device>& device, Update& update)
{
    for (auto& aggregate : devices)
    {
        if (! aggregate->isAggregate())
            continue;
        for (auto& slot : aggregate->activeSubDevices)
        {
            // Only into the channels it had: a device that comes back with another layout stays out.
            if (slot == device || ! slot->gone || slot->setup.uid != device->setup.uid
                || slot->streamChannels (true) != device->streamChannels (true) || slot->streamChannels (false) != device->streamChannels (false))
                continue;
            // slot refers into the list, so the new device takes the very place of the old one and
            // the aggregate's channel order stays as it was.
            slot = device;
            followRate (*device, aggregate->setup.sampleRate, update.changes);
            addChange (update.changes, aggregate->id, kAudioAggregateDevicePropertyActiveSubDeviceList);
        }
    }
}

// A device needs channels in the direction asked for as well as the flag in its setup. Any
// selector other than the input and output defaults is judged as the system output.
bool System::qualifiesAsDefault (const Device& d, AudioObjectPropertySelector which) const
{
    if (! d.listed())
        return false;
    if (which == kAudioHardwarePropertyDefaultInputDevice)
        return d.setup.canBeDefault && d.channels (true) > 0;
    if (which == kAudioHardwarePropertyDefaultOutputDevice)
        return d.setup.canBeDefault && d.channels (false) > 0;
    return d.setup.canBeDefaultSystem && d.channels (false) > 0;
}

// Keeps the three defaults on devices that qualify. One that still does is left alone, even if a
// device further up the list would qualify as well, so adding a device does not take the default
// away from another.
void System::reconcileDefaults (Update& update)
{
    for (auto which : { kAudioHardwarePropertyDefaultInputDevice, kAudioHardwarePropertyDefaultOutputDevice,
                        kAudioHardwarePropertyDefaultSystemOutputDevice })
    {
        AudioObjectID& current = which == kAudioHardwarePropertyDefaultInputDevice    ? defaultInput
                               : which == kAudioHardwarePropertyDefaultOutputDevice ? defaultOutput
                                                                                     : defaultSystemOutput;
        auto d = findDevice (current);
        if (d != nullptr && ! d->gone && qualifiesAsDefault (*d, which))
            continue;
        AudioObjectID replacement = kAudioObjectUnknown;
        // The first plain device that qualifies takes over. Aggregates are passed over here and
        // become a default only through setDefault. Without a candidate the default becomes
        // kAudioObjectUnknown.
        for (auto& candidate : devices)
            if (! candidate->isAggregate() && qualifiesAsDefault (*candidate, which))
            {
                replacement = candidate->id;
                break;
            }
        if (replacement != current)
        {
            current = replacement;
            addChange (update.changes, kAudioObjectSystemObject, which);
        }
    }
}

OSStatus System::setDefault (AudioObjectPropertySelector which, UInt32 size, const void* data, Update& update)
{
    if (size != sizeof (AudioObjectID))
        return kAudioHardwareBadPropertySizeError;
    if (data == nullptr)
        return kAudioHardwareIllegalOperationError;
    AudioObjectID id = 0;
    // The client's data need not be aligned for an AudioObjectID, so it is copied out byte by
    // byte.
    std::memcpy (&id, data, sizeof (id));
    auto d = findDevice (id);
    // A retired device can still be found by its ID, hence the second test.
    if (d == nullptr || d->gone)
        return kAudioHardwareBadDeviceError;
    if (! qualifiesAsDefault (*d, which))
        return kAudioHardwareIllegalOperationError;
    AudioObjectID& current = which == kAudioHardwarePropertyDefaultInputDevice    ? defaultInput
                           : which == kAudioHardwarePropertyDefaultOutputDevice ? defaultOutput
                                                                                 : defaultSystemOutput;
    // Choosing the present default again succeeds without calling listeners.
    if (current != id)
    {
        current = id;
        addChange (update.changes, kAudioObjectSystemObject, which);
    }
    return kAudioHardwareNoError;
}

void System::killIO (Device& device, Update& update)
{
    // Has to be asked before the loop clears the started flags, or the stop would never be
    // announced.
    if (device.running())
        addChange (update.changes, device.id, kAudioDevicePropertyDeviceIsRunning);
    for (auto& p : device.procs)
        p.started = false;
    // The next start gets a fresh counter from rebuild. A run list still in use holds its own
    // reference to the old one.
    device.cycleCounter.reset();
}

// Takes a device out for good. The caller must pass a shared_ptr of its own, not a reference to an
// element of devices: the erase below would shift or destroy that element while device is still in
// use.
void System::retire (const std::shared_ptr<Device>& device, Update& update, bool announce)
{
    killIO (*device, update);
    if (device->endpoint != nullptr)
        device->endpoint->alive = false;
    // Remembered so that a device that had already died is not announced as dead a second time.
    const bool wasAlive = device->alive;
    device->alive = false;
    device->gone = true;
    for (auto* streams : { &device->inputStreams, &device->outputStreams })
        for (auto& s : *streams)
        {
            s->gone = true;
            objects.erase (s->id);
        }
    devices.erase (std::remove (devices.begin(), devices.end(), device), devices.end());
    if (announce)
    {
        if (wasAlive)
            addChange (update.changes, device->id, kAudioDevicePropertyDeviceIsAlive);
        addChange (update.changes, kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
        // These aggregates keep the device in their list, but clients are told to read it again
        // because one of its members is gone.
        for (auto& d : devices)
            if (d->isAggregate() && std::find (d->activeSubDevices.begin(), d->activeSubDevices.end(), device) != d->activeSubDevices.end())
                addChange (update.changes, d->id, kAudioAggregateDevicePropertyActiveSubDeviceList);
    }
    // Aggregates keep their layout: the channels of a sub-device that is gone read as silence.
    reconcileDefaults (update);
    rebuild (update);
}

// Builds a complete new run list from the device table and never alters the one the engine is
// using. The caller holds system.mutex, and finish hands the list over.
void System::rebuild (Update& update)
{
    auto list = std::make_unique<RunList>();
    for (auto& d : devices)
    {
        if (d->endpoint != nullptr)
        {
            list->endpoints.push_back (d->endpoint);
            d->endpoint->bufferFramesValue.store (d->setup.bufferFrameSize);
            // Such a clock moves on even if no IO proc of the device is started and it gets no
            // plan below.
            if (d->clockRunning && d->alive)
                list->clocked.push_back ({ d->endpoint, d->clockDomainKey(), ticksPerFrame (d->setup.sampleRate), d->setup.bufferFrameSize });
        }
        if (! d->running() || ! d->alive)
            continue;

        auto plan = std::make_unique<DevicePlan>();
        plan->device = d->id;
        plan->sampleRate = d->setup.sampleRate;
        plan->tpf = ticksPerFrame (d->setup.sampleRate);
        plan->bufferFrames = d->setup.bufferFrameSize;
        plan->inputStreams = d->streamChannels (true);
        plan->outputStreams = d->streamChannels (false);
        plan->inputFormat = d->setup.input.format;
        plan->outputFormat = d->setup.output.format;

        if (d->isAggregate())
        {
            // Without a main sub-device, the clock of the first sub-device or tapped device drives it.
            auto main = deviceWithUID (d->mainSubDeviceUID);
            if (main == nullptr && ! d->activeSubDevices.empty() && ! d->activeSubDevices.front()->gone)
                main = d->activeSubDevices.front();
            if (main == nullptr && ! d->taps.empty())
                main = d->taps.front()->tappedDevice;
            plan->clockDomain = main != nullptr ? main->clockDomainKey() : d->clockDomainKey();
            // A sub-device that cannot run at the aggregate's rate keeps its own and is converted. The
            // aggregate's layout was fixed when it was made: a sub-device never adds channels to it.
            UInt32 inputsLeft = d->channels (true), outputsLeft = d->channels (false);
            // A sub-device that is gone still has its dead endpoint and so gets its route as
            // before, which keeps the channels of those after it in place.
            for (auto& sub : d->activeSubDevices)
            {
                if (sub->endpoint == nullptr)
                    continue;
                // Example: an aggregate made with 4 inputs whose sub-devices now have 3 and 2 gets
                // routes for 3 and 1 channels.
                if (auto n = std::min (sub->channels (true), inputsLeft))
                    plan->inputs.push_back (Route::make (sub->endpoint, 0, n, false, sub->clockDomainKey(), sub->setup.sampleRate));
                if (auto n = std::min (sub->channels (false), outputsLeft))
                    plan->outputs.push_back (Route::make (sub->endpoint, 0, n, false, sub->clockDomainKey(), sub->setup.sampleRate));
                // Subtracting the smaller of the two keeps the unsigned count from wrapping below
                // 0.
                inputsLeft -= std::min (sub->channels (true), inputsLeft);
                outputsLeft -= std::min (sub->channels (false), outputsLeft);
            }
            // Taps come after the sub-devices, so their channels follow those of the hardware in
            // the plan's inputs.
            for (auto& tap : d->taps)
                if (tap->tappedDevice->endpoint != nullptr)
                    plan->inputs.push_back (Route::make (tap->tappedDevice->endpoint, tap->firstChannel, tap->channelCount, true,
                                                         tap->tappedDevice->clockDomainKey(), tap->tappedDevice->setup.sampleRate));
        }
        else
        {
            plan->clockDomain = d->clockDomainKey();
            // No rate is given for these routes, because the plan runs at the device's own rate
            // and has nothing to convert.
            if (auto n = d->channels (true))
                plan->inputs.push_back (Route::make (d->endpoint, 0, n, false, plan->clockDomain));
            if (auto n = d->channels (false))
                plan->outputs.push_back (Route::make (d->endpoint, 0, n, false, plan->clockDomain));
        }

        // The plan copies the callback and its data, so it does not depend on the device's proc
        // list, which may change while the engine uses the plan.
        for (auto& p : d->procs)
            if (p.started)
                plan->procs.push_back ({ p.proc, p.clientData, reinterpret_cast<AudioDeviceIOProcID> (p.token.get()) });

        // A graph's device (PipeWire's) runs in the graph's cycles for the frames they bring.
        plan->deviceBufferFrames = plan->bufferFrames;
        // Domain 0 never counts as the graph's. For a graph's device the frame count is raised to
        // the largest cycle before allocate is called, while deviceBufferFrames keeps the size the
        // device was set to.
        plan->graph = plan->clockDomain != 0 && plan->clockDomain == engine().graphDomain();
        if (plan->graph)
            plan->bufferFrames = kGraphMaxFrames;

        // The counter is handed from one list to the next, so a change elsewhere does not disturb
        // the cycles of a running device. It counts cycles of one length: number 100 is frame
        // 51200 with 512 frames but 25600 with 256, so a new rate or size needs a new counter.
        if (d->cycleCounter == nullptr || d->cycleCounterTpf != plan->tpf || d->cycleCounterFrames != plan->bufferFrames)
        {
            d->cycleCounter = std::make_shared<std::atomic<int64_t>> (DevicePlan::notStarted);
            d->cycleCounterTpf = plan->tpf;
            d->cycleCounterFrames = plan->bufferFrames;
        }
        plan->nextCycle = d->cycleCounter;
        plan->allocate();
        list->plans.push_back (std::move (plan));
    }

    // In real time each endpoint's clock is moved by one thread: that of its own clock domain when its
    // clock runs by itself or a plan runs there, otherwise that of the first plan that uses it (an
    // output device played only through an aggregate still plays).
    std::map<Endpoint*, UInt32> owners;
    for (auto& c : list->clocked)
        owners[c.endpoint.get()] = c.domain;
    for (auto& plan : list->plans)
        for (auto* routes : { &plan->inputs, &plan->outputs })
            for (auto& route : *routes)
            {
                // An endpoint of domain 7 used first by an aggregate's plan in domain 3 goes to 3;
                // if a later plan runs in domain 7 itself, it takes the endpoint over.
                auto [it, fresh] = owners.try_emplace (route.endpoint.get(), plan->clockDomain);
                if (! fresh && plan->clockDomain == route.domain)
                    it->second = route.domain;
            }
    std::vector<std::shared_ptr<Endpoint>> inUse;
    for (auto& plan : list->plans)
        for (auto* routes : { &plan->inputs, &plan->outputs })
            for (auto& route : *routes)
            {
                // This needs a second pass, since the comparison above relies on the endpoint's
                // own domain, which is overwritten here.
                route.domain = owners[route.endpoint.get()];
                if (std::find (inUse.begin(), inUse.end(), route.endpoint) == inUse.end())
                    inUse.push_back (route.endpoint);
            }
    // Comparing with the last list tells which endpoints begin or end their IO. An endpoint
    // replaced because of a new rate shows up in both groups: the new one starts and the old one
    // stops.
    for (auto& endpoint : inUse)
        if (std::find (endpointsInUse.begin(), endpointsInUse.end(), endpoint) == endpointsInUse.end())
            update.ioStarted.push_back (endpoint);
    for (auto& endpoint : endpointsInUse)
        if (std::find (inUse.begin(), inUse.end(), endpoint) == inUse.end())
            update.ioStopped.push_back (endpoint);
    // Replaced only after both comparisons, which need the former list.
    endpointsInUse = std::move (inUse);

    // If rebuild runs several times for one Update the last list wins, while the started and
    // stopped endpoints of all runs add up.
    update.runList = std::move (list);
    update.generation = ++generation;
}

} // namespace casim::detail
