// Benchmark of the OlvexMixScreen plug-in (run by hand, not by ctest). Usage: plugin_bench [seconds]
//
// 1. The plug-in's own cost per IO cycle: the bundle's module driven through its driver interface
//    as the audio server drives it, without the server: 7 output devices (Chat .. Aux 2) with 16
//    clients round robin handing over 512-frame buffers, and the mix-screen mixer device reading its
//    24 inputs and writing its 12 outputs, at 96 kHz (deadline 5 333 us); CPU time of this thread.
// 2. The same load through the simulated audio server (clients playing silence, an IO proc of this
//    process on the mixer), with the real-time check on; then a few seconds in real time.
#include <CoreAudioSim/PlugInServer.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The two parts share these figures so that their results compare: 512 frames at 96 kHz make one
// cycle of about 5333 us.
constexpr UInt32 kFrames = 512;
constexpr double kRate = 96000.0;
constexpr int kClients = 16;
const char* const kOutputs[] = { "OlvexMixScreen_Chat_Out_UID",   "OlvexMixScreen_Music_Out_UID",  "OlvexMixScreen_Game_Out_UID",
                                 "OlvexMixScreen_Browser_Out_UID", "OlvexMixScreen_System_Out_UID", "OlvexMixScreen_Aux1_Out_UID",
                                 "OlvexMixScreen_Aux2_Out_UID" };
// Clients are dealt out by index modulo this count, so with 16 clients on 7 devices the first two
// devices get three each and the other five get two.
constexpr int kDevices = (int) std::size (kOutputs);
constexpr const char* kMixer = "OlvexMixScreen_Mixer_UID";

// Counts processor time of the calling thread only, so sleeping, being preempted and work done on
// other threads do not enter a figure.
double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec / 1e9;
}

[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "plugin_bench: %s\n", what.c_str());
    std::exit (1);
}

// Sets a cost against the time one buffer lasts: 53.3 us per cycle would print as about 1% of the
// 5333 us deadline.
void report (const char* label, double perCycleUs)
{
    const double deadlineUs = kFrames / kRate * 1e6;
    std::printf ("%-70s %7.2f us per cycle (deadline %.0f us): %.3f%% of it\n", label, perCycleUs, deadlineUs, perCycleUs / deadlineUs * 100.0);
}

//==============================================================================
/** A host that is told of changes and performs configuration changes at once. */
struct BenchHost
{
    // The initialisers are positional, so their order must stay that of the interface's function
    // pointers: properties changed, copy, write and delete from storage, configuration request.
    AudioServerPlugInHostInterface interface { &changed, &copy, &write, &remove, &request };
    // The callbacks are static and have no bench object to ask, so the driver they call back into
    // is kept here.
    static AudioServerPlugInDriverRef driver;

    static OSStatus changed (AudioServerPlugInHostRef, AudioObjectID, UInt32, const AudioObjectPropertyAddress*) { return noErr; }
    static OSStatus copy (AudioServerPlugInHostRef, CFStringRef, CFPropertyListRef* out)
    {
        *out = nullptr;
        // Success with a null value tells the plug-in that nothing is stored, and writes are
        // dropped below, so no run inherits settings from an earlier one.
        return noErr;
    }
    static OSStatus write (AudioServerPlugInHostRef, CFStringRef, CFPropertyListRef) { return noErr; }
    static OSStatus remove (AudioServerPlugInHostRef, CFStringRef) { return noErr; }
    static OSStatus request (AudioServerPlugInHostRef, AudioObjectID device, UInt64 action, void* info)
    {
        // The change is performed inside the request, on the caller's thread and before the
        // request returns.
        return (*driver)->PerformDeviceConfigurationChange (driver, device, action, info);
    }
};
AudioServerPlugInDriverRef BenchHost::driver = nullptr;

void* module = nullptr;

AudioServerPlugInDriverRef loadDirectly()
{
    // Symbols are bound at load time, so lazy binding cannot fall into a timed cycle. The handle
    // is kept because the module is closed after the measurement.
    module = dlopen (OLVEX_PLUGIN_BUNDLE "/Contents/MacOS/OlvexMixScreen", RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        fail (dlerror());
    auto factory = reinterpret_cast<void* (*) (CFAllocatorRef, CFUUIDRef)> (dlsym (module, "OlvexMixScreenEntryPoint"));
    auto unknown = static_cast<AudioServerPlugInDriverRef> (factory (kCFAllocatorDefault, kAudioServerPlugInTypeUUID));
    void* interface = nullptr;
    (*unknown)->QueryInterface (unknown, CFUUIDGetUUIDBytes (kAudioServerPlugInDriverInterfaceUUID), &interface);
    auto driver = static_cast<AudioServerPlugInDriverRef> (interface);
    // Set before Initialize, since the plug-in may request a configuration change from within it
    // and the callback dereferences this pointer.
    BenchHost::driver = driver;
    // Static because the plug-in is given a pointer to its interface and may use it long after
    // this function has returned.
    static BenchHost host;
    if (driver == nullptr || (*driver)->Initialize (driver, &host.interface) != noErr)
        fail ("the plug-in did not initialise");
    return driver;
}

template <typename T>
T property (AudioServerPlugInDriverRef d, AudioObjectID object, AudioObjectPropertySelector selector, AudioObjectPropertyScope scope,
            UInt32 qualifierSize = 0, const void* qualifier = nullptr)
{
    // Reads one value of type T. The status is not returned: when a call fills in nothing the
    // zero-initialised value comes back, which findDevice takes as "not found".
    const AudioObjectPropertyAddress a { selector, scope, kAudioObjectPropertyElementMain };
    T value {};
    UInt32 size = 0;
    (*d)->GetPropertyData (d, object, 0, &a, qualifierSize, qualifier, sizeof (T), &size, &value);
    return value;
}

struct Device
{
    AudioObjectID id = 0, stream = 0;         // the output stream, or the mixer's input stream
    AudioObjectID outputStream = 0;           // the mixer's output stream
    std::vector<UInt32> clients;
};

Device findDevice (AudioServerPlugInDriverRef d, const char* uid, AudioObjectPropertyScope scope)
{
    Device device;
    auto text = CFStringCreateWithCString (kCFAllocatorDefault, uid, kCFStringEncodingUTF8);
    // The qualifier is the string reference itself, so its size is that of a pointer and its
    // address is passed, not the text.
    device.id = property<AudioObjectID> (d, kAudioObjectPlugInObject, kAudioPlugInPropertyTranslateUIDToDevice, kAudioObjectPropertyScopeGlobal,
                                         sizeof (text), &text);
    CFRelease (text);
    device.stream = property<AudioObjectID> (d, device.id, kAudioDevicePropertyStreams, scope);
    // For an output device this repeats the stream found above; only for the mixer, looked up with
    // input scope, do the two differ.
    device.outputStream = property<AudioObjectID> (d, device.id, kAudioDevicePropertyStreams, kAudioObjectPropertyScopeOutput);
    if (device.id == 0 || device.stream == 0)
        fail (std::string ("no device ") + uid);
    return device;
}

// Registers the client before starting its IO, and keeps the bundle string alive until both calls
// are done. Client 1 appears as process 5001.
void addClient (AudioServerPlugInDriverRef d, Device& device, UInt32 clientID)
{
    auto bundle = CFStringCreateWithCString (kCFAllocatorDefault, ("com.example.client" + std::to_string (clientID)).c_str(), kCFStringEncodingUTF8);
    AudioServerPlugInClientInfo info { clientID, (pid_t) (5000 + clientID), true, bundle };
    if ((*d)->AddDeviceClient (d, device.id, &info) != noErr || (*d)->StartIO (d, device.id, clientID) != noErr)
        fail ("a client could not start");
    CFRelease (bundle);
    device.clients.push_back (clientID);
}

/** One operation bracketed by Begin and End, as the server runs it. */
void operation (AudioServerPlugInDriverRef d, AudioObjectID device, AudioObjectID stream, UInt32 client, UInt32 op,
                const AudioServerPlugInIOCycleInfo& info, void* buffer)
{
    (*d)->BeginIOOperation (d, device, client, op, kFrames, &info);
    (*d)->DoIOOperation (d, device, stream, client, op, kFrames, &info, buffer, nullptr);
    (*d)->EndIOOperation (d, device, client, op, kFrames, &info);
}

void measureThePlugInAlone (int cycles)
{
    auto d = loadDirectly();
    std::vector<Device> outputs;
    for (auto uid : kOutputs)
        outputs.push_back (findDevice (d, uid, kAudioObjectPropertyScopeOutput));
    // IDs run from 1 to 16, clear of the mixer's client 100. The first device gets clients 1, 8
    // and 15.
    for (UInt32 c = 0; c < kClients; ++c)
        addClient (d, outputs[c % kDevices], c + 1);
    Device mixer = findDevice (d, kMixer, kAudioObjectPropertyScopeInput);
    addClient (d, mixer, 100);

    // What the clients hand over: a sine, computed once.
    std::vector<Float32> played (2 * kFrames), scratch (2 * kFrames), mixerIn (24 * kFrames), mixerOut (12 * kFrames, 0.25f);
    for (UInt32 i = 0; i < kFrames; ++i)
        played[2 * i] = played[2 * i + 1] = 0.5f * (Float32) std::sin (2.0 * M_PI * 1000.0 * i / kRate);

    // Plays one IO cycle by hand: each device takes its clients' buffers and then one mix, and the
    // mixer follows. Input time lies one buffer behind output time, so in cycle 2 the mixer reads
    // from frame 512, where cycle 1 wrote.
    auto cycle = [&] (UInt64 k, bool withMixer)
    {
        AudioServerPlugInIOCycleInfo info {};
        info.mIOCycleCounter = k;
        info.mNominalIOBufferFrameSize = kFrames;
        info.mInputTime.mSampleTime = (Float64) ((k - 1) * kFrames);
        info.mOutputTime.mSampleTime = (Float64) (k * kFrames);
        Float64 zeroSample = 0;
        UInt64 zeroHost = 0, seed = 0;
        for (auto& device : outputs)
        {
            (*d)->GetZeroTimeStamp (d, device.id, device.clients.front(), &zeroSample, &zeroHost, &seed);
            for (auto client : device.clients)
            {
                // Refilled for each client because the operation gets a writable buffer and may
                // change it in place.
                std::copy (played.begin(), played.end(), scratch.begin());
                operation (d, device.id, device.stream, client, kAudioServerPlugInIOOperationProcessOutput, info, scratch.data());
            }
            // Once per device, after its last client. The buffer is what that client's operation
            // left, not a sum of the clients.
            operation (d, device.id, device.stream, device.clients.front(), kAudioServerPlugInIOOperationWriteMix, info, scratch.data());
        }
        if (withMixer)
        {
            (*d)->GetZeroTimeStamp (d, mixer.id, 100, &zeroSample, &zeroHost, &seed);
            operation (d, mixer.id, mixer.stream, 100, kAudioServerPlugInIOOperationReadInput, info, mixerIn.data());
            operation (d, mixer.id, mixer.outputStream, 100, kAudioServerPlugInIOOperationWriteMix, info, mixerOut.data());
        }
    };

    for (bool withMixer : { false, true })
    {
        // Starts at 1 because the input time uses k - 1, which would wrap around in unsigned
        // arithmetic at 0.
        UInt64 k = 1;
        for (; k < 1000; ++k)
            cycle (k, withMixer); // warm up
        const double start = threadCpuSeconds();
        // k runs on from the warm-up, so sample times stay contiguous: the first timed cycle is
        // 1000, with output at frame 512000.
        for (int n = 0; n < cycles; ++n, ++k)
            cycle (k, withMixer);
        report (withMixer ? "plug-in alone: 7 devices, 16 clients, the mixer reading and writing:"
                          : "plug-in alone: 7 devices, 16 clients:",
                (threadCpuSeconds() - start) / cycles * 1e6);
    }
    // Checks that the timed work carried audio. Channel 2 may not exceed the sine's peak of 0.5 in
    // frame 0, and must not be zero in frame 2, where the sine is about 0.065.
    if (std::abs (mixerIn[2]) > 0.5f || mixerIn[2 * 24 + 2] == 0.0f)
        fail ("the mixer did not read the clients' audio");
    dlclose (module); // the server loads it afresh
}

//==============================================================================
std::vector<std::shared_ptr<casim::ClientProcess>> startServer()
{
    casim::reset();
    std::string error;
    if (! casim::loadPlugIn (OLVEX_PLUGIN_BUNDLE, &error))
        fail ("cannot load the plug-in: " + error);
    std::vector<std::shared_ptr<casim::ClientProcess>> clients;
    for (int c = 0; c < kClients; ++c)
    {
        clients.push_back (casim::startClientProcess (5000 + c, "com.example.client" + std::to_string (c)));
        if (! clients.back()->startIO (kOutputs[c % kDevices], { casim::Signal::silence() }))
            fail ("a client could not start");
    }
    return clients;
}

// Leaves its buffers alone, so the figure holds next to nothing for the client's own work.
OSStatus mixerProc (AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*,
                    void*)
{
    return noErr;
}

void measureThroughTheServer (int cycles, double seconds)
{
    // Held until the function ends, so the client processes outlast both measurements.
    auto clients = startServer();
    const auto mixer = casim::deviceForUID (kMixer);
    AudioDeviceIOProcID proc = nullptr;
    AudioDeviceCreateIOProcID (mixer, mixerProc, nullptr, &proc);
    AudioDeviceStart (mixer, proc);
    casim::setRealTimeCheck (true);
    // A hundred cycles of warm-up, left out of the timing but run with the real-time check already
    // on.
    casim::advanceFrames (kFrames * 100, kRate);
    const double start = threadCpuSeconds();
    // The cast makes the product 64-bit; in 32 bits it would wrap from 8388608 cycles on.
    casim::advanceFrames ((uint64_t) kFrames * cycles, kRate);
    report ("server and plug-in: 7 devices, 16 silent clients, the mixer proc:", (threadCpuSeconds() - start) / cycles * 1e6);
    std::printf ("real-time violations: %llu\n", (unsigned long long) casim::realTimeViolations());

    casim::setIOMode (casim::IOMode::RealTime);
    // Taken after the switch to real time and subtracted later, so only cycles missed from here on
    // are reported.
    const auto missedBefore = casim::engineStats().missedCycles;
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    casim::setIOMode (casim::IOMode::Manual);
    std::printf ("real time, %.1f s: %llu cycles missed; real-time violations %llu\n", seconds,
                 (unsigned long long) (casim::engineStats().missedCycles - missedBefore), (unsigned long long) casim::realTimeViolations());
    casim::setRealTimeCheck (false);
    AudioDeviceStop (mixer, proc);
    AudioDeviceDestroyIOProcID (mixer, proc);
    casim::reset();
}
} // namespace

int main (int argc, char** argv)
{
    // Sets only the length of the real-time stretch. Text that is not a number gives 0, and the
    // sleep then ends at once.
    const double seconds = argc > 1 ? std::atof (argv[1]) : 3.0;
    // Goes first, as it closes its own copy of the module before the server loads the bundle.
    // 20000 cycles stand for about 107 s of audio.
    measureThePlugInAlone (20000);
    measureThroughTheServer (20000, seconds);
    return 0;
}
