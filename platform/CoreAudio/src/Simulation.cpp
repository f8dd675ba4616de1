// The set-up and control side of the simulation (CoreAudioSim/Simulation.h).
#include "PlugInHost.h"
#include "System.h"

#include <CoreAudioSim/AudioBackend.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

using namespace casim::detail;

namespace casim
{

namespace
{
// Adds a change at global scope on the main element; a change to one scope or channel needs its
// address built by hand, as updateDevice and setControl do.
void addChange (Changes& changes, AudioObjectID object, AudioObjectPropertySelector selector)
{
    changes.push_back ({ object, { selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain } });
}

/** Runs a change on the present device with this UID under the lock, then announces and publishes
    what it did. False when there is no such device or the change refuses. */
template <typename Change>
bool changeDevice (const std::string& uid, Change&& change)
{
    auto& system = System::get();
    System::Update update;
    {
        std::lock_guard<std::mutex> lock (system.mutex);
        auto device = system.deviceWithUID (uid);
        // A refusal drops the local Update, so whatever the change had gathered is neither
        // announced nor published. A change must therefore refuse before it alters the device, as
        // the ones below do.
        if (device == nullptr || ! change (system, device, update))
            return false;
    }
    // The scope above has released system.mutex by now, so the engine's publish and the endpoints'
    // ioStarted and ioStopped run without it.
    system.finish (update);
    return true;
}

/** The simulated hardware behind the present device with this UID; null for none or an aggregate. */
std::shared_ptr<PhysicalEndpoint> physicalEndpoint (const std::string& uid)
{
    auto& system = System::get();
    std::lock_guard<std::mutex> lock (system.mutex);
    auto device = system.deviceWithUID (uid);
    return device != nullptr ? device->physical() : nullptr;
}
} // namespace

// Adds up the channels of the streams: streams of 2 and 4 channels give 6, and a scope without
// streams gives 0.
UInt32 ScopeSpec::channelCount() const
{
    UInt32 n = 0;
    for (auto c : streams)
        n += c;
    return n;
}

// The parts go in as given, without escaping: product "Box", serial "12" and interfaces "1,2" make
// the UID end in Box:12:1,2.
std::string usbAudioEngineUID (const std::string& product, const std::string& serial, const std::string& interfaces)
{
    return "AppleUSBAudioEngine:OLVEX:" + product + ":" + serial + ":" + interfaces;
}

std::string usbModelUID (const std::string& product, uint16_t vendorId, uint16_t productId)
{
    // Two 16-bit numbers take at most four hex digits each, so the text needs 10 characters and a
    // terminator and fits. Vendor 0x12AB with product 0x0001 gives ":12AB:0001", padded with zeros
    // and in capitals.
    char ids[16];
    std::snprintf (ids, sizeof (ids), ":%04X:%04X", vendorId, productId);
    return product + ids;
}

// Gives a device one two-channel stream in each direction, with a main volume and mute on both.
// The model UID is the name, so two devices may share it, but their UIDs must differ or addDevice
// refuses the second. Fields not set here keep the defaults of DeviceSpec.
DeviceSpec stereoDevice (const std::string& name, const std::string& uid)
{
    DeviceSpec setup;
    setup.name = name;
    setup.uid = uid;
    setup.manufacturer = "Simulated";
    setup.modelUID = name;
    setup.input.streams = { 2 };
    setup.output.streams = { 2 };
    setup.input.volume = setup.output.volume = VolumeControls::MainOnly;
    setup.input.hasMute = setup.output.hasMute = true;
    return setup;
}

AudioObjectID addDevice (const DeviceSpec& setup)
{
    // With a null endpoint addDeviceLocked makes a PhysicalEndpoint itself.
    return addDevice (setup, nullptr);
}

// Returns kAudioObjectUnknown when the UID is empty or already present. The Update is then still
// empty, and finish has nothing to publish or announce.
AudioObjectID addDevice (const DeviceSpec& setup, std::shared_ptr<DeviceEndpoint> endpoint)
{
    auto& system = System::get();
    System::Update update;
    AudioObjectID id;
    {
        std::lock_guard<std::mutex> lock (system.mutex);
        id = system.addDeviceLocked (setup, update, kAudioDeviceClassID, std::move (endpoint));
    }
    system.finish (update);
    return id;
}

bool removeDevice (const std::string& uid)
{
    return changeDevice (uid, [] (System& system, const std::shared_ptr<Device>& device, System::Update& update)
    {
        if (device->isAggregate())
            return false;
        // retire also picks new defaults and rebuilds the run list, so nothing else is needed
        // here. The shared_ptr held by changeDevice keeps the device object valid after it has
        // left the device table.
        system.retire (device, update, true);
        return true;
    });
}

bool setDeviceAlive (const std::string& uid, bool alive)
{
    return changeDevice (uid, [alive] (System& system, const std::shared_ptr<Device>& device, System::Update& update)
    {
        // Already in the wanted state counts as success; the Update stays empty and no listener is
        // called.
        if (device->alive == alive)
            return true;
        device->alive = alive;
        // Killing IO clears the started flags of the procs but keeps the procs themselves. Making
        // the device alive again does not set the flags, so clients have to start their IO anew.
        if (! alive)
            system.killIO (*device, update);
        if (device->endpoint != nullptr)
            device->endpoint->alive = alive;
        addChange (update.changes, device->id, kAudioDevicePropertyDeviceIsAlive);
        if (! device->setup.hidden)
            addChange (update.changes, kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
        system.reconcileDefaults (update);
        system.rebuild (update);
        return true;
    });
}

bool setDeviceHidden (const std::string& uid, bool hidden)
{
    return changeDevice (uid, [hidden] (System& system, const std::shared_ptr<Device>& device, System::Update& update)
    {
        if (device->setup.hidden == hidden)
            return true;
        device->setup.hidden = hidden;
        addChange (update.changes, device->id, kAudioDevicePropertyIsHidden);
        addChange (update.changes, kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
        // There is no rebuild here because the run list does not depend on the hidden flag: IO
        // that runs on the device goes on.
        system.reconcileDefaults (update);
        return true;
    });
}

// Compares the new setup with the present one field by field, so that the device keeps its object
// ID, IO procs and custom properties and only real differences are announced. The UID finds the
// device and so cannot be changed this way. Fields that are not compared, such as bufferFrameSize,
// keep the device's own value.
bool updateDevice (const DeviceSpec& setup)
{
    return changeDevice (setup.uid, [&setup] (System& system, const std::shared_ptr<Device>& device, System::Update& update)
    {
        if (device->isAggregate())
            return false;
        auto& d = *device;
        auto& now = d.setup;
        auto announce = [&] (AudioObjectPropertySelector selector, AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal)
        { update.changes.push_back ({ d.id, { selector, scope, kAudioObjectPropertyElementMain } }); };
        // Stores and announces a value only when it differs, and tells the caller so, which
        // decides whether a rebuild or a further announcement has to follow.
        auto change = [&] (auto& field, const auto& value, AudioObjectPropertySelector selector)
        {
            if (field == value)
                return false;
            field = value;
            announce (selector);
            return true;
        };

        change (now.name, setup.name, kAudioObjectPropertyName);
        change (now.manufacturer, setup.manufacturer, kAudioObjectPropertyManufacturer);
        change (now.modelUID, setup.modelUID, kAudioDevicePropertyModelUID);
        change (now.transportType, setup.transportType, kAudioDevicePropertyTransportType);
        change (now.availableSampleRates, setup.availableSampleRates, kAudioDevicePropertyAvailableNominalSampleRates);
        change (now.canBeDefault, setup.canBeDefault, kAudioDevicePropertyDeviceCanBeDefaultDevice);
        change (now.canBeDefaultSystem, setup.canBeDefaultSystem, kAudioDevicePropertyDeviceCanBeDefaultSystemDevice);
        if (change (now.hidden, setup.hidden, kAudioDevicePropertyIsHidden))
            addChange (update.changes, kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
        // Plans and clock entries in the run list carry the clock domain, so a new one needs a new
        // list.
        bool rebuild = change (now.clockDomain, setup.clockDomain, kAudioDevicePropertyClockDomain);
        if (change (now.sampleRate, setup.sampleRate, kAudioDevicePropertyNominalSampleRate))
        {
            // The new rate must be stored in d.setup before this call, which reads it there to
            // replace the endpoint and to pull along aggregates that have this device as their
            // main sub-device.
            system.rateChanged (d, update.changes);
            rebuild = true;
        }

        bool newLayout = false;
        for (bool input : { true, false })
        {
            auto& was = input ? now.input : now.output;
            const auto& next = input ? setup.input : setup.output;
            const auto scope = input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
            // Stream sizes and sample format make up the layout, and a change to either replaces
            // the stream objects and the endpoint. A change to the volume or mute controls alone
            // leaves both in place.
            const bool layout = was.streams != next.streams || was.format != next.format;
            if (! layout && was.volume == next.volume && was.hasMute == next.hasMute)
                continue;
            was = next;
            d.resetVolume (input);
            if (layout)
            {
                newLayout = true;
                announce (kAudioDevicePropertyStreamConfiguration, scope);
                announce (kAudioDevicePropertyStreams, scope);
            }
            else
            {
                announce (kAudioDevicePropertyVolumeScalar, scope);
                announce (kAudioDevicePropertyMute, scope);
            }
        }
        if (newLayout)
        {
            for (auto* streams : { &d.inputStreams, &d.outputStreams })
                for (auto& stream : *streams)
                {
                    // Someone may still hold a pointer to an old stream, so it is marked as gone
                    // besides losing its ID. This has to come before createStreams, which clears
                    // the lists that lead to the old IDs.
                    stream->gone = true;
                    system.objects.erase (stream->id);
                }
            system.createStreams (d);
            announce (kAudioDevicePropertyStreams);
            if (auto physical = d.physical())
            {
                // A PhysicalEndpoint gets its channel counts when it is made, so a new layout
                // takes a new endpoint, to which the input signals are copied. A recorder is not
                // carried over: after a layout change startRecording has to be called again.
                auto fresh = system.makeEndpoint (d);
                for (UInt32 c = 0; c < d.channels (true); ++c)
                    fresh->setSignal (c, physical->signal (c));
                // The engine's current run list may hold the old endpoint until finish publishes
                // the next one, so it is flagged as dead and left to its remaining owners.
                physical->alive = false;
                d.endpoint = fresh;
            }
            rebuild = true;
        }
        system.reconcileDefaults (update);
        if (rebuild)
            system.rebuild (update);
        return true;
    });
}

namespace
{
/** Stores a volume or mute the hardware changed itself and announces a real change. */
template <typename Store>
bool setControl (const std::string& uid, bool input, AudioObjectPropertyElement element, AudioObjectPropertySelector selector, Store&& store)
{
    // The store callback writes the value and returns whether it differed. An unchanged value
    // still makes the whole call succeed, just without an announcement.
    return changeDevice (uid, [&] (System&, const std::shared_ptr<Device>& device, System::Update& update)
    {
        auto& volume = input ? device->inputVolume : device->outputVolume;
        const auto scope = input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
        // This test has to come before store, which uses element - 1 as an index into the channel
        // values.
        if (device->isAggregate() || ! device->has ({ selector, scope, element }))
            return false;
        if (store (volume))
            update.changes.push_back ({ device->id, { selector, scope, element } });
        return true;
    });
}
} // namespace

bool setVolume (const std::string& uid, bool input, AudioObjectPropertyElement element, Float32 scalar)
{
    // A NaN would pass through clamp unchanged and, being unequal even to itself, would count as a
    // change on each call.
    if (std::isnan (scalar))
        return false;
    // Values out of range are limited, not refused: 1.4 becomes 1.0 and -0.2 becomes 0.
    scalar = std::clamp (scalar, 0.0f, 1.0f);
    return setControl (uid, input, element, kAudioDevicePropertyVolumeScalar, [&] (VolumeState& v)
    {
        // Element 0 is the main control and channels count from 1, so element 1 lands in
        // perChannel[0].
        auto& slot = element == kAudioObjectPropertyElementMain ? v.main : v.perChannel[element - 1];
        // exchange stores the new value and returns the old one, so a volume of 0.5 set to 0.5
        // again gives false and announces nothing.
        return std::exchange (slot, scalar) != scalar;
    });
}

bool setMute (const std::string& uid, bool input, AudioObjectPropertyElement element, bool muted)
{
    return setControl (uid, input, element, kAudioDevicePropertyMute, [&] (VolumeState& v)
    {
        auto& slot = element == kAudioObjectPropertyElementMain ? v.mainMute : v.channelMute[element - 1];
        const UInt32 value = muted ? 1 : 0;
        return std::exchange (slot, value) != value;
    });
}

// Lets a device's clock run without any IO proc: rebuild puts such a device on the run list's
// clocked entries. A device without an endpoint has no clock to run and is refused.
bool setDeviceClockRunning (const std::string& uid, bool running)
{
    return changeDevice (uid, [running] (System& system, const std::shared_ptr<Device>& device, System::Update& update)
    {
        if (device->endpoint == nullptr)
            return false;
        if (device->clockRunning != running)
        {
            // Running somewhere means that IO runs or the clock runs, so only a flip of the two
            // together is announced. Starting the clock of an idle device goes from false to true
            // and is told; with IO already running it stays true and is not.
            const bool wasRunning = device->running() || device->clockRunning;
            device->clockRunning = running;
            if (wasRunning != (device->running() || running))
                addChange (update.changes, device->id, kAudioDevicePropertyDeviceIsRunningSomewhere);
            system.rebuild (update);
        }
        return true;
    });
}

AudioObjectID deviceForUID (const std::string& uid)
{
    auto& system = System::get();
    std::lock_guard<std::mutex> lock (system.mutex);
    auto device = system.deviceWithUID (uid);
    return device != nullptr ? device->id : (AudioObjectID) kAudioObjectUnknown;
}

// A negative channel sets the signal on all input channels. On a device with 2 inputs, channel 1
// sets the second one alone and channel 2 is refused. Devices without simulated hardware,
// aggregates among them, are refused too.
bool setInputSignal (const std::string& uid, int channel, Signal signal)
{
    auto& system = System::get();
    std::lock_guard<std::mutex> lock (system.mutex);
    auto device = system.deviceWithUID (uid);
    auto physical = device != nullptr ? device->physical() : nullptr;
    if (physical == nullptr || channel >= (int) device->channels (true))
        return false;
    for (UInt32 c = 0; c < device->channels (true); ++c)
        if (channel < 0 || (UInt32) channel == c)
            physical->setSignal (c, signal);
    return true;
}

// Plays through a restart of the audio service: all objects except the system object go, then
// plain devices return under new IDs with their controls and signals. Aggregates, taps and IO
// procs are not brought back. The plug-in host is told before and after, both times without
// system.mutex held.
void restartService()
{
    auto& system = System::get();
    auto& plugIns = PlugInHost::get();
    plugIns.serviceStopping();
    System::Update update;
    {
        std::lock_guard<std::mutex> lock (system.mutex);
        // The devices themselves are kept, as their IDs mean nothing after the restart and only
        // their UIDs can lead to the new ones.
        const auto inputUID = system.findDevice (system.defaultInput);
        const auto outputUID = system.findDevice (system.defaultOutput);
        const auto systemUID = system.findDevice (system.defaultSystemOutput);

        // A copy is needed because retire erases from system.devices. The alive flags are noted
        // for the same reason: retire clears them.
        auto old = system.devices;
        std::vector<bool> wasAlive;
        for (auto& d : old)
            wasAlive.push_back (d->alive);
        System::Update quiet; // listeners of the old objects are dropped, not told
        for (auto& d : old)
            system.retire (d, quiet, false);
        for (auto& t : system.taps)
            t->gone = true;
        system.taps.clear();
        for (auto it = system.objects.begin(); it != system.objects.end();)
            it = it->first == kAudioObjectSystemObject ? std::next (it) : system.objects.erase (it);
        // Listeners on the system object stay, so that they can hear of the restart below.
        system.listeners.erase (std::remove_if (system.listeners.begin(), system.listeners.end(),
                                                [] (const Listener& l) { return l.object != kAudioObjectSystemObject; }),
                                system.listeners.end());

        system.defaultInput = system.defaultOutput = system.defaultSystemOutput = kAudioObjectUnknown;
        // Takes what adding the devices would announce and is never finished; clients are told of
        // the restart through the fixed set of changes in update.
        System::Update added;
        for (size_t i = 0; i < old.size(); ++i)
        {
            auto& d = old[i];
            if (d->isAggregate() || PlugInHost::owns (d->endpoint.get()))
                continue; // a plug-in's devices come back when the new server loads it
            DeviceSpec setup = d->setup;
            auto before = d->physical();
            // A simulated device gets a new endpoint, any other kind of endpoint is handed on as
            // it is. The add cannot be refused, since the UIDs were accepted before and their old
            // devices are retired. nextObjectID is not set back, so a client's old ID never names
            // a new device.
            const auto id = system.addDeviceLocked (setup, added, kAudioDeviceClassID, before == nullptr ? d->endpoint : nullptr);
            auto fresh = system.findDevice (id);
            // Comes after the add, which marks a handed-over endpoint as alive whatever it was
            // before.
            fresh->alive = wasAlive[i];
            fresh->endpoint->alive = wasAlive[i];
            fresh->inputVolume = d->inputVolume;
            fresh->outputVolume = d->outputVolume;
            fresh->customProperties = d->customProperties;
            if (auto after = fresh->physical(); after != nullptr && before != nullptr)
                for (UInt32 c = 0; c < d->channels (true); ++c)
                    after->setSignal (c, before->signal (c));
        }
        // Defaults follow their devices by UID.
        auto restore = [&] (const std::shared_ptr<Device>& before, AudioObjectID& current)
        {
            // A default that was unset, or whose device did not come back, keeps what
            // reconcileDefaults chose while the devices were added.
            if (before != nullptr)
                if (auto now = system.deviceWithUID (before->setup.uid))
                    current = now->id;
        };
        restore (inputUID, system.defaultInput);
        restore (outputUID, system.defaultOutput);
        restore (systemUID, system.defaultSystemOutput);
        // restore assigns the IDs without asking whether the devices still qualify, so the
        // defaults are checked once more.
        system.reconcileDefaults (added);

        // These changes share one batch, so a listener with a wildcard selector gets them in a
        // single call.
        addChange (update.changes, kAudioObjectSystemObject, kAudioHardwarePropertyServiceRestarted);
        addChange (update.changes, kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
        for (auto which : { kAudioHardwarePropertyDefaultInputDevice, kAudioHardwarePropertyDefaultOutputDevice,
                            kAudioHardwarePropertyDefaultSystemOutputDevice })
            addChange (update.changes, kAudioObjectSystemObject, which);
        // The lists built during the adds went into added; this one goes into update, where finish
        // finds it.
        system.rebuild (update);
    }
    system.finish (update);
    plugIns.serviceStarted();
}

// Empties the simulation without announcing the removals, unlike removeDevice. The flags on each
// device are still cleared, for those who hold a pointer to it.
void reset()
{
    stopAudioBackend(); // its devices go with the others; tests start from the simulation alone
    auto& system = System::get();
    PlugInHost::get().prepareReset();
    System::Update update;
    {
        std::lock_guard<std::mutex> lock (system.mutex);
        for (auto& d : system.devices)
        {
            d->gone = true;
            d->alive = false;
            d->procs.clear();
            if (d->endpoint != nullptr)
                d->endpoint->alive = false;
        }
        system.devices.clear();
        system.taps.clear();
        for (auto it = system.objects.begin(); it != system.objects.end();)
            it = it->first == kAudioObjectSystemObject ? std::next (it) : system.objects.erase (it);
        system.listeners.clear();
        system.failingProperties.clear();
        system.defaultInput = system.defaultOutput = system.defaultSystemOutput = kAudioObjectUnknown;
        // ID 1 is the system object, so the first device added after a reset gets 2 again and
        // tests see the same IDs in each run.
        system.nextObjectID = 2;
        // With no devices left this gives an empty run list, and endpoints that were in use are
        // told that their IO has stopped.
        system.rebuild (update);
    }
    system.finish (update);
    // Waits at most 5 seconds for listener calls under way; the result is ignored, so the reset
    // goes on after a timeout.
    system.notifier.waitIdle (5000);
    engine().resetTimeline();
    PlugInHost::get().reset();
    setRealTimeCheck (false);
    clearRealTimeViolations();
}

// The failure is kept by object and selector, whatever the scope or element, and the object need
// not exist. kAudioHardwareNoError takes it away again; reset clears all of them, restartService
// does not.
void setPropertyFailure (AudioObjectID object, AudioObjectPropertySelector selector, OSStatus status)
{
    auto& system = System::get();
    std::lock_guard<std::mutex> lock (system.mutex);
    if (status == kAudioHardwareNoError)
        system.failingProperties.erase ({ object, selector });
    else
        system.failingProperties[{ object, selector }] = status;
}

// A property with a selector the device already has replaces the old one, so selectors stay
// unique. Nothing is announced; notifyPropertyChanged can do that.
bool addCustomProperty (AudioObjectID deviceID, CustomProperty property)
{
    auto& system = System::get();
    std::lock_guard<std::mutex> lock (system.mutex);
    auto device = system.findDevice (deviceID);
    if (device == nullptr || device->gone || property.selector == 0)
        return false;
    for (auto& p : device->customProperties)
        if (p.selector == property.selector)
        {
            p = std::move (property);
            return true;
        }
    device->customProperties.push_back (std::move (property));
    return true;
}

// Posts the change without comparing values, so matching listeners are called even if nothing is
// different.
void notifyPropertyChanged (AudioObjectID object, AudioObjectPropertyAddress address)
{
    System::get().notifier.post ({ { object, address } });
}

// Returns false on a timeout. Blocks that listeners receive on their own dispatch queue are
// counted as done once they are queued, not when they have run.
bool waitForNotifications (int timeoutMs)
{
    return System::get().notifier.waitIdle (timeoutMs);
}

bool isNotificationThread()
{
    return System::get().notifier.onThread();
}

void setIOMode (IOMode mode)
{
    engine().setMode (mode);
}

IOMode ioMode()
{
    return engine().mode();
}

void setExternalClockDomain (UInt32 domain)
{
    engine().setExternalDomain (domain);
}

void advanceExternalClock (int64_t frames, Float64 rate) noexcept
{
    engine().advanceExternal (frames, rate);
}

void advanceFrames (uint64_t frames, Float64 rate)
{
    // The engine counts in ticks: 480 frames at 48000 Hz move it by 480 times the ticks of one
    // frame, which is 10 ms.
    engine().advance ((int64_t) frames * ticksPerFrame (rate));
}

// Records from the position up to which the endpoint has played. The whole buffer is allocated
// here: 48000 frames on 2 channels take 384,000 bytes of samples.
bool startRecording (const std::string& uid, uint32_t maxFrames)
{
    auto endpoint = physicalEndpoint (uid);
    if (endpoint == nullptr)
        return false;
    auto buffer = std::make_shared<PhysicalEndpoint::RecorderBuffer>();
    buffer->start = endpoint->playedUntil();
    buffer->capacity = maxFrames;
    buffer->channels.assign (endpoint->outputChannelCount, std::vector<float> (maxFrames, 0.0f));
    // The endpoint gets the buffer last, when its start, capacity and channels are set, because an
    // IO thread may use it from then on.
    endpoint->setRecorder (std::move (buffer));
    return true;
}

// Returns a copy of what has been recorded so far and leaves the recording running. An unknown
// device, or one without a recorder, gives an empty result.
Recording recording (const std::string& uid)
{
    Recording result;
    auto endpoint = physicalEndpoint (uid);
    if (endpoint == nullptr)
        return result;
    auto buffer = endpoint->recorder();
    if (buffer == nullptr)
        return result;
    // The length is read once, before the samples, and fixes how much is copied from each channel;
    // frames recorded meanwhile are left for a later call.
    const auto length = buffer->length.load (std::memory_order_acquire);
    result.startSampleTime = (Float64) buffer->start;
    for (auto& channel : buffer->channels)
    {
        auto& copy = result.channels.emplace_back (length);
        for (uint32_t i = 0; i < length; ++i) // an IO thread may be recording still
            copy[i] = std::atomic_ref<float> (channel[i]).load (std::memory_order_relaxed);
    }
    return result;
}

// Counts the registered procs whether or not they are started, and gives 0 for an unknown device.
UInt32 ioProcCount (AudioObjectID device)
{
    auto& system = System::get();
    std::lock_guard<std::mutex> lock (system.mutex);
    auto d = system.findDevice (device);
    return d == nullptr ? 0 : (UInt32) d->procs.size();
}

EngineStats engineStats()
{
    return engine().stats();
}

} // namespace casim
