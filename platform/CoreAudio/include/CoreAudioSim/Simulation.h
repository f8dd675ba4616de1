// Setting up and driving the simulated audio system behind <CoreAudio/CoreAudio.h>.
//
// Tests (and the application at run time on this platform) describe physical devices here; code
// under test only ever sees them through the Core Audio calls. The IO engine runs every started
// device on one timeline, either by itself in real time or, in manual mode, only when a test
// advances it.
#pragma once

#include <CoreAudio/CoreAudio.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace casim
{

/** Sample format of a device's streams. Only Float32 streams carry signal; the others deliver
    zeros of the right size (enough for code that checks the format and refuses it). */
enum class SampleFormat
{
    Float32,
    SInt16,
    SInt24
};

/** Where a scope's volume and mute live: on the main element (0), on every channel (1..n),
    on both, or nowhere (reads answer kAudioHardwareUnknownPropertyError). */
enum class VolumeControls
{
    None,
    MainOnly,
    PerChannel,
    MainAndPerChannel
};

struct ScopeSpec
{
    std::vector<UInt32> streams;                 // channels of each stream, in order
    SampleFormat format = SampleFormat::Float32; // stream buffers are interleaved within a stream
    VolumeControls volume = VolumeControls::None;
    Float32 initialVolume = 1.0f;
    bool hasMute = false; // mute on the same elements as the volume (the main element if None)

    UInt32 channelCount() const;
};

/** What a simulated device produces on an input channel. The value at sample time t is
    level * sin (2 pi frequency t / sampleRate), computed in double and stored as float, so a test
    can predict every sample exactly. */
struct Signal
{
    double frequency = 0.0;
    float level = 0.0f;

    static Signal silence() { return {}; }
    static Signal sine (double frequencyHz, float level) { return { frequencyHz, level }; }
    float sampleAt (double sampleTime, double sampleRate) const;
};

struct DeviceSpec
{
    std::string name;
    std::string manufacturer;
    std::string uid;
    std::string modelUID;
    ScopeSpec input;
    ScopeSpec output;
    Float64 sampleRate = 48000.0;
    std::vector<Float64> availableSampleRates { 44100.0, 48000.0, 88200.0, 96000.0 };
    UInt32 bufferFrameSize = 512;
    UInt32 transportType = kAudioDeviceTransportTypeUSB;
    UInt32 clockDomain = 0; // devices with the same non-zero domain share one IO thread in real time
    bool hidden = false;
    bool canBeDefault = true;
    bool canBeDefaultSystem = true;
};

/** "AppleUSBAudioEngine:OLVEX:<product>:<serial>:<interfaces>", the UID form under which the system's
    USB audio driver publishes the maker's devices (for example interfaces "1,2" or "2,1"). */
std::string usbAudioEngineUID (const std::string& product, const std::string& serial, const std::string& interfaces);
/** "<product>:<VVVV>:<PPPP>", the model UID of a USB audio device (upper-case hexadecimal ids). */
std::string usbModelUID (const std::string& product, uint16_t vendorId, uint16_t productId);

/** A simple stereo device of both directions with main-element volume and mute. */
DeviceSpec stereoDevice (const std::string& name, const std::string& uid);

//==============================================================================
// The device table

/** Adds a device (plugged in, alive) and announces it; returns its object id. The first device that
    can be default for a direction becomes that default. A UID that is present already fails (0). */
AudioObjectID addDevice (const DeviceSpec& setup);

/** The hardware behind a device, addressed by sample time at the device's rate. The simulated
    physical devices are one kind; a plug-in host supplies its own for the devices it publishes.
    Every call comes from an IO thread inside a cycle: no locks, no allocation, no logging. */
class DeviceEndpoint
{
public:
    virtual ~DeviceEndpoint() = default;
    /** Fills input channels [firstChannel, firstChannel + channels), frames each, from sampleTime on. */
    virtual void readInput (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, float* const* dest) noexcept = 0;
    /** Takes what one client (its IO proc) wrote for output time sampleTime; writers are summed. */
    virtual void writeOutput (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, const float* const* src,
                              AudioDeviceIOProcID client) noexcept = 0;
    /** What the device played, for process taps; silence unless overridden. */
    virtual void readPlayed (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, float* const* dest) noexcept;
    /** The device's clock has reached sampleTime (everything before it is played). */
    virtual void advanceTo (int64_t sampleTime) noexcept {}

    /** Settings the hardware keeps itself (a plug-in's devices keep their nominal rate, volume and
        mute): when true, writes of kAudioDevicePropertyNominalSampleRate, VolumeScalar and Mute go to
        setSetting and the simulation changes nothing itself; the endpoint puts the outcome into the
        device (updateDevice, setVolume, setMute). Aggregates leave such a device at its own rate.
        Control threads, without the simulation's lock. */
    virtual bool ownsSettings() const { return false; }
    virtual OSStatus setSetting (const AudioObjectPropertyAddress& address, UInt32 dataSize, const void* data)
    {
        return kAudioHardwareUnsupportedOperationError;
    }

    /** IO procs of this process started using the device (directly or through an aggregate), and
        stopped doing so. Control threads, without the simulation's lock: before the first cycle that
        reads or writes the endpoint, and after the last. */
    virtual void ioStarted() {}
    virtual void ioStopped() {}

    // Kept by the simulation.
    std::atomic<bool> alive { true };
    std::atomic<int64_t> ticksPerFrameValue { 0 };
    std::atomic<UInt32> bufferFramesValue { 0 }; // the device's IO buffer size
};

/** Adds a device whose IO is served by the given endpoint instead of a simulated physical device
    (no signals or recording through this API for it). */
AudioObjectID addDevice (const DeviceSpec& setup, std::shared_ptr<DeviceEndpoint> endpoint);

/** Adds the devices of a table: a property list (XML or binary) holding an array of dictionaries with
    "uid" (required), "name", "manufacturer", "modelUID", "inputStreams" and "outputStreams" (arrays of
    channel counts), "inputFormat"/"outputFormat" ("float32", "int16", "int24"), "inputVolume"/
    "outputVolume" ("none", "main", "channels", "both"), "inputMute"/"outputMute", "sampleRate",
    "bufferFrameSize", "hidden", "clockDomain", "alive", "signalFrequency" and "signalLevel" (a sine on
    every input channel). A table with any error adds nothing and says why in *error. */
bool loadDeviceTable (const std::string& path, std::string* error = nullptr);
bool loadDeviceTable (CFPropertyListRef table, std::string* error = nullptr);

/** Unplugs a device: it dies (kAudioDevicePropertyDeviceIsAlive becomes 0 and is announced), its IO
    stops, it leaves the device list and UID translation, and defaults that named it move on.
    Its object id keeps answering kAudioDevicePropertyDeviceIsAlive (0) until the next reset. */
bool removeDevice (const std::string& uid);

/** The device dies but stays listed (a driver crash); its IO stops. */
bool setDeviceAlive (const std::string& uid, bool alive);

/** Shows or hides a device in the device list (kAudioDevicePropertyIsHidden); a hidden device is still
    found by UID. A default device that becomes hidden hands the default on. */
bool setDeviceHidden (const std::string& uid, bool hidden);

/** Object id of a listed or hidden device with this UID, 0 when none. */
AudioObjectID deviceForUID (const std::string& uid);

/** The device's description changes (found by setup.uid; aggregates excepted): name, manufacturer,
    model UID, hidden, can-be-default flags, nominal and available rates, clock domain, transport type
    and the stream layout of each scope (streams, format, volume kind and mute). What changed is
    announced; a new stream layout gives the device new stream objects and its running IO the new
    layout. The IO buffer size stays the simulation's. False when there is no such device. */
bool updateDevice (const DeviceSpec& setup);

/** The hardware changed a volume or mute itself (a knob, a plug-in's control): stored and announced
    like a client's write. False when the device or element has no such control. */
bool setVolume (const std::string& uid, bool input, AudioObjectPropertyElement element, Float32 scalar);
bool setMute (const std::string& uid, bool input, AudioObjectPropertyElement element, bool muted);

/** Keeps the device's clock running, its endpoint advanced every buffer, even while no IO proc of
    this process uses it: a plug-in host does so while clients of its own do IO on the device. */
bool setDeviceClockRunning (const std::string& uid, bool running);

/** Sets what an input channel of a physical device produces; channel -1 sets every input channel. */
bool setInputSignal (const std::string& uid, int channel, Signal signal);

/** The audio service restarts: every object gets a new id, aggregate devices, taps, IO procs and
    listeners on devices are gone, the physical devices come back with their current state, and
    kAudioHardwarePropertyServiceRestarted then kAudioHardwarePropertyDevices are announced on the
    system object. */
void restartService();

/** Back to an empty system (no devices, no listeners, manual IO at time 0, nothing pending).
    Tests call it first. */
void reset();

/** Faults: every read, size query and write of the selector on the object answers status (any
    scope and element) until it is called again with kAudioHardwareNoError, or until reset(). */
void setPropertyFailure (AudioObjectID object, AudioObjectPropertySelector selector, OSStatus status);

//==============================================================================
// Custom properties (the plug-in host publishes its control properties through these)

struct CustomProperty
{
    AudioObjectPropertySelector selector = 0;
    UInt32 dataType = kAudioServerPlugInCustomPropertyDataTypeCFPropertyList;
    /** Returns a value the caller owns (+1), or an error. */
    std::function<OSStatus (CFTypeRef* outValue)> get;
    /** Takes a borrowed value; absent for a read-only property. */
    std::function<OSStatus (CFTypeRef value)> set;
    /** What AudioObjectIsPropertySettable answers when set is present (a write still reaches set,
        whose owner decides). */
    bool settable = true;
};

/** Adds a custom property (global scope, main element, data size one reference) to a device. The
    handlers run on the caller's thread without the simulation's lock held. */
bool addCustomProperty (AudioObjectID device, CustomProperty property);

/** Announces a change of any property of an object to its listeners (for custom properties). */
void notifyPropertyChanged (AudioObjectID object, AudioObjectPropertyAddress address);

//==============================================================================
// Notifications

/** Waits until every announced change has been delivered to its listeners (and until block
    listeners queued elsewhere have been handed over). Returns false after timeoutMs. */
bool waitForNotifications (int timeoutMs = 5000);

/** True on the simulation's notification thread. */
bool isNotificationThread();

//==============================================================================
// The IO engine

enum class IOMode
{
    Manual,  // cycles run only inside advance(); deterministic order
    RealTime // one high-priority thread per clock domain
};

/** Switches the engine. Manual is the mode after reset(); the application selects RealTime. */
void setIOMode (IOMode mode);
IOMode ioMode();

/** Real time: the cycles of one clock domain follow a clock outside the simulation (an audio
    graph's) instead of a thread of the engine's own (0: none). advanceExternalClock moves it. */
void setExternalClockDomain (UInt32 domain);
/** On the outside clock's real-time thread: that clock moved on by frames at rate; every cycle of
    the domain that fell due runs here (no lock, no allocation). */
void advanceExternalClock (int64_t frames, Float64 rate) noexcept;

/** Manual mode: moves the timeline on by a number of frames at the given rate and runs every IO
    cycle that falls due, in time order, devices in id order at equal times. The calling thread is
    the IO thread for the duration. */
void advanceFrames (uint64_t frames, Float64 rate = 48000.0);

/** Starts recording what reaches a physical device's outputs (the mix of every writer), from its
    current time on, for at most maxFrames frames. */
bool startRecording (const std::string& uid, uint32_t maxFrames);

struct Recording
{
    Float64 startSampleTime = 0.0;
    std::vector<std::vector<float>> channels; // one vector per output channel
};
Recording recording (const std::string& uid);

/** IO procs created on a device and not yet destroyed, started or not (0 for an unknown id). */
UInt32 ioProcCount (AudioObjectID device);

struct EngineStats
{
    uint64_t cycles = 0;        // IO cycles run (one per device per buffer)
    uint64_t missedCycles = 0;  // real time: cycles that ran more than a buffer late, or were dropped
    double maxLatenessMs = 0.0; // real time: the latest a cycle started after it fell due
};
EngineStats engineStats();

//==============================================================================
// Real-time check

/** While on, every allocation and every mutex lock taken on a thread inside an IO cycle is counted.
    It needs the hooks of platform_coreaudio_rtcheck linked into the program; without them
    realTimeCheckAvailable() is false and nothing is counted. Under AddressSanitizer or
    ThreadSanitizer the hooks stand aside (the sanitizer owns malloc and the mutexes):
    realTimeCheckStandsAside() is true and the check is unavailable. */
void setRealTimeCheck (bool enabled);
bool realTimeCheckAvailable();
bool realTimeCheckStandsAside();
uint64_t realTimeViolations();
void clearRealTimeViolations();

} // namespace casim
