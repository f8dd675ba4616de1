// The simulated audio server's plug-in host (<CoreAudioSim/PlugInServer.h>): loaded plug-ins, the
// devices they publish in the simulated HAL, their clients, and the host interface they call back.
// Every control operation holds the host's one (recursive) lock, also while it calls the plug-in:
// the plug-in may call back (PropertiesChanged) on the same thread.
#pragma once

#include "PlugInEndpoint.h"

#include <CoreAudioSim/PlugInServer.h>

#include <map>
#include <mutex>

namespace casim::detail
{

struct LoadedPlugIn;

/** One device of a plug-in as the server publishes it. */
struct PlugInDevice
{
    LoadedPlugIn* plugIn = nullptr;
    AudioObjectID objectID = 0; // the plug-in's id
    std::string uid;
    Float64 sampleRate = 0.0;
    UInt32 clockDomain = 0;
    std::shared_ptr<PlugInEndpoint> endpoint;

    struct Stream
    {
        AudioObjectID id = 0;
        bool input = false;
        UInt32 channels = 0;
    };
    std::vector<Stream> streams;

    struct Control
    {
        AudioObjectID id = 0;
        AudioClassID classID = 0;
        AudioObjectPropertyScope scope = 0;
        AudioObjectPropertyElement element = 0;
    };
    std::vector<Control> controls;
    std::vector<AudioServerPlugInCustomPropertyInfo> customs;

    struct Client
    {
        pid_t pid = 0;
        UInt32 id = 0;
        bool io = false;
        bool hosted = false; // its IO runs from outside (HostedIO), not in the server's cycles
        std::vector<Signal> output;
        std::shared_ptr<ClientRecorder> recorder;
        std::shared_ptr<ClientAudio> audio;
    };
    std::vector<Client> clients;
    bool hostIO = false; // this process's procs use the device
};

struct LoadedPlugIn
{
    struct HostBlock // standard layout: the host reference points at its first member
    {
        AudioServerPlugInHostInterface interface;
        LoadedPlugIn* owner;
    };
    HostBlock host {};
    std::string path, bundleID;
    CFBundleRef bundle = nullptr;
    void* module = nullptr;
    AudioServerPlugInDriverRef driver = nullptr;
    UInt32 clockDomain = 0; // all its devices run on one IO thread, as they share the plug-in's clock
    std::vector<std::shared_ptr<PlugInDevice>> devices;

    AudioServerPlugInDriverInterface& calls() const { return **driver; }
};

class PlugInHost
{
public:
    static PlugInHost& get();

    bool load (const std::string& path, std::string* error);
    void unloadAll();
    AudioServerPlugInDriverRef driverFor (const std::string& bundleID);
    void setStorage (const std::string& key, CFPropertyListRef value);
    CFPropertyListRef copyStorage (const std::string& key);
    void setHostBundleID (const std::string& bundleID);
    void hostLeaves();

    // Simulated client processes.
    bool startProcess (pid_t pid, const std::string& bundleID);
    bool open (pid_t pid, const std::string& uid);
    bool startIO (pid_t pid, const std::string& uid, std::vector<Signal> output, uint32_t recordFrames,
                  std::shared_ptr<ClientAudio> audio = nullptr, bool hosted = false);
    std::shared_ptr<HostedIO> hostedIO (pid_t pid, const std::string& uid);
    bool stopIO (pid_t pid, const std::string& uid);
    bool close (pid_t pid, const std::string& uid);
    Recording recording (pid_t pid, const std::string& uid);
    void exitProcess (pid_t pid);

    // The HAL simulation.
    void prepareReset();
    void reset();
    void serviceStopping();
    void serviceStarted();
    static bool owns (const Endpoint* endpoint) { return dynamic_cast<const PlugInEndpoint*> (endpoint) != nullptr; }

    // The devices' endpoints.
    void hostIOChanged (PlugInEndpoint& endpoint, bool started);
    OSStatus setSetting (PlugInEndpoint& endpoint, const AudioObjectPropertyAddress& address, UInt32 dataSize, const void* data);

private:
    PlugInHost() = default;

    // The host interface.
    static OSStatus propertiesChanged (AudioServerPlugInHostRef host, AudioObjectID object, UInt32 count, const AudioObjectPropertyAddress* addresses);
    static OSStatus copyFromStorage (AudioServerPlugInHostRef host, CFStringRef key, CFPropertyListRef* outData);
    static OSStatus writeToStorage (AudioServerPlugInHostRef host, CFStringRef key, CFPropertyListRef data);
    static OSStatus deleteFromStorage (AudioServerPlugInHostRef host, CFStringRef key);
    static OSStatus requestConfigurationChange (AudioServerPlugInHostRef host, AudioObjectID device, UInt64 action, void* info);

    void onPropertiesChanged (LoadedPlugIn& plugIn, AudioObjectID object, UInt32 count, const AudioObjectPropertyAddress* addresses);
    void syncDevices (LoadedPlugIn& plugIn);
    void publish (LoadedPlugIn& plugIn, AudioObjectID objectID);
    void unpublish (LoadedPlugIn& plugIn, const std::shared_ptr<PlugInDevice>& device, bool announce);
    bool describe (LoadedPlugIn& plugIn, PlugInDevice& device, DeviceSpec& description);
    /** Re-reads the device into the HAL; its IO state is rebuilt when its streams or rate changed (or always). */
    void refresh (PlugInDevice& device, bool restartIO);
    void refreshControls (PlugInDevice& device);
    void registerCustoms (PlugInDevice& device, AudioObjectID halDevice);
    void updateIO (PlugInDevice& device);
    void closeModule (LoadedPlugIn& plugIn);

    std::shared_ptr<PlugInDevice> find (const std::string& uid) const;
    std::shared_ptr<PlugInDevice> find (const PlugInEndpoint& endpoint) const;
    std::shared_ptr<PlugInDevice> owner (LoadedPlugIn& plugIn, AudioObjectID object);
    PlugInDevice::Client* client (PlugInDevice& device, pid_t pid);
    PlugInDevice::Client* addClient (PlugInDevice& device, pid_t pid, const std::string& bundleID);
    void removeClient (PlugInDevice& device, pid_t pid);
    const std::string* processBundle (pid_t pid) const;

    OSStatus customGet (const std::string& uid, AudioObjectPropertySelector selector, CFTypeRef* outValue);
    OSStatus customSet (const std::string& uid, AudioObjectPropertySelector selector, CFTypeRef value);

    mutable std::recursive_mutex mutex;
    std::vector<std::unique_ptr<LoadedPlugIn>> plugIns;
    std::map<std::string, CFPropertyListRef> storage; // owned copies
    std::string hostBundleID;
    std::map<pid_t, std::string> processes;            // simulated client processes by pid
    UInt32 nextClientID = 1;
    UInt32 nextClockDomain = 1;
    bool stopping = false; // a reset or service restart is under way: the plug-ins are being dropped
};

} // namespace casim::detail
