// The simulated audio server's side for audio-server plug-ins: it loads a plug-in bundle as the
// platform's server does, publishes the plug-in's devices in the simulated HAL (so that this process
// sees them like any device, by UID, hidden ones included) and runs their IO for this process and for
// simulated client processes, on the simulation's clock.
#pragma once

#include <CoreAudio/AudioServerPlugIn.h>
#include <CoreAudioSim/Simulation.h>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace casim
{

namespace detail
{
class PlugInEndpoint;
}

/** Loads the plug-in bundle at bundlePath: reads its Info.plist, opens its module
    (Contents/MacOS/<CFBundleExecutable>) with dlopen, calls the factory that CFPlugInTypes names for
    kAudioServerPlugInTypeUUID (the function CFPlugInFactories gives), asks it for the driver
    interface, initialises the driver with the server's host and publishes every device the plug-in
    lists. Reloaded by a service restart; unloaded by reset(). False, with the reason in *error, when
    the bundle, module, factory, interface or initialisation fails (nothing stays loaded then). */
bool loadPlugIn (const std::string& bundlePath, std::string* error = nullptr);

/** Unloads every plug-in: clients leave, its devices go (as when unplugged), the module is closed. */
void unloadPlugIns();

/** The driver of a loaded plug-in, found by bundle identifier, for tests that call it directly. */
AudioServerPlugInDriverRef plugInDriver (const std::string& bundleID);

/** The server's storage (CopyFromStorage, WriteToStorage, DeleteFromStorage): a copy of the value is
    kept; null removes the key. It lasts across service restarts; reset() empties it. */
void setPlugInStorage (const std::string& key, CFPropertyListRef value);
/** A copy the caller releases, or null. */
CFPropertyListRef copyPlugInStorage (const std::string& key);

/** This process as a plug-in's client: its process id, and the bundle identifier the plug-in sees
    (empty until set). It becomes a client of a plug-in device when it first reads or writes one of
    the device's custom properties or starts IO on it (directly or through an aggregate). */
void setHostProcessBundleID (const std::string& bundleID);
/** This process quits: it leaves every plug-in device it was a client of. */
void hostProcessLeaves();

/** Audio a client process exchanges with a device from outside the simulation (a real process's
    stream, crossing through rings). Called on the device's IO thread inside its cycle: no lock, no
    allocation, no log. Blocks are one stream's channels, interleaved. */
class ClientAudio
{
public:
    virtual ~ClientAudio() = default;
    /** The client's output for [sampleTime, sampleTime + frames) on output channels
        [firstChannel, firstChannel + channels). */
    virtual void render (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, float* interleaved) noexcept = 0;
    /** What the client's input received for [sampleTime, sampleTime + frames). */
    virtual void capture (int64_t sampleTime, UInt32 frames, UInt32 firstChannel, UInt32 channels, const float* interleaved) noexcept = 0;
};

/** A client's IO on a device run from outside the server's clock: the caller's own callbacks (the
    graph's, in the host on Linux) each run the client's part of the device's IO cycle for the
    sample times and frames they give, so the device's cycles follow that clock with no buffer of
    the server's in between. While the client's hosted IO runs (ClientProcess::startHostedIO until
    stopIO) calls reach the plug-in; otherwise they do nothing and input is silence. Called on one
    thread at a time (the outside clock's), never with a lock, allocation or log; a control thread
    that changes the device's IO waits until no call is inside. Blocks are interleaved, the
    device's channels of that direction wide, at the device's rate. A device's IO is hosted or run
    by the server's clock, not both. */
class HostedIO
{
public:
    /** The server's. */
    HostedIO (std::shared_ptr<detail::PlugInEndpoint> endpoint, UInt32 clientID, UInt32 inputChannels, UInt32 outputChannels);

    /** The client's output for [sampleTime, sampleTime + frames): processed (ProcessOutput) and
        added to the device's mix of those sample times, which is processed and written (ProcessMix,
        WriteMix) at once; another client's output for the same times adds to it and writes it again. */
    void output (int64_t sampleTime, UInt32 frames, const float* interleaved) noexcept;
    /** The device's input of [sampleTime, sampleTime + frames) as this client reads it (ReadInput,
        ProcessInput). */
    void input (int64_t sampleTime, UInt32 frames, float* interleaved) noexcept;

    UInt32 inputChannels() const { return inputs; }
    UInt32 outputChannels() const { return outputs; }

private:
    const std::shared_ptr<detail::PlugInEndpoint> endpoint;
    const UInt32 client, inputs, outputs;
};

/** A process of its own that uses plug-in devices: the server adds it as a client of a device when
    it first opens the device, runs its IO in the device's cycles, and removes it when it exits. */
class ClientProcess
{
public:
    ~ClientProcess();
    ClientProcess (const ClientProcess&) = delete;
    ClientProcess& operator= (const ClientProcess&) = delete;

    pid_t pid() const { return processID; }
    const std::string& bundleID() const { return bundle; }

    /** Becomes a client of the plug-in device (its AddDeviceClient) without doing IO. */
    bool open (const std::string& deviceUID);
    /** Starts IO on the device, opening it first: the device's output channel c plays output[c] (the
        last signal repeats; none: silence) at the device's sample times, and up to recordFrames
        frames per input channel are recorded from the next cycle on. */
    bool startIO (const std::string& deviceUID, std::vector<Signal> output = {}, uint32_t recordFrames = 0);
    /** Starts IO on the device, its audio exchanged through audio instead of signals and recording. */
    bool startIO (const std::string& deviceUID, std::shared_ptr<ClientAudio> audio);
    /** Opens the device: the handle through which the caller runs this client's hosted IO on it
        (null when the device or process is unknown or the plug-in refuses the client). */
    std::shared_ptr<HostedIO> hostedIO (const std::string& deviceUID);
    /** Starts IO on the device, opening it first, as hosted IO: no cycle of the server's clock
        runs for it; the caller runs it through hostedIO's handle. */
    bool startHostedIO (const std::string& deviceUID);
    bool stopIO (const std::string& deviceUID);
    /** Leaves the device (its RemoveDeviceClient), stopping IO first; false when not its client. */
    bool close (const std::string& deviceUID);
    /** What its inputs received on the device; channels[c][i] is sample time startSampleTime + i. */
    Recording recording (const std::string& deviceUID) const;
    /** The process ends: its IO stops and it leaves every device it opened. */
    void exit();

private:
    friend std::shared_ptr<ClientProcess> startClientProcess (pid_t, const std::string&);
    ClientProcess (pid_t pid, std::string bundleID) : processID (pid), bundle (std::move (bundleID)) {}
    const pid_t processID;
    const std::string bundle;
};

/** A new client process; null when the pid is this process's or another live client's. */
std::shared_ptr<ClientProcess> startClientProcess (pid_t pid, const std::string& bundleID);

} // namespace casim
