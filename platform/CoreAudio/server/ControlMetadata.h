// The plug-in's control across the process boundary: the host's metadata object "olvex-audio-server"
// describes every device of the plug-in, answers clients' requests to the devices' custom
// properties, takes plain writes ("<UID>/<selector>" = property list, as tools make them) and
// announces the plug-in's changes of custom properties (src/pipewire/PlugInControl.h). Requests are
// made as this process with the controller's bundle id; when every process that made them has left
// the session, this process leaves the plug-in's devices, as the controller would have.
#pragma once

#include "../src/pipewire/PlugInControl.h"

#include <CoreAudioSim/PlugInServer.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct pw_context;
struct pw_core;
struct pw_thread_loop;
struct pw_proxy;
struct pw_impl_metadata;
struct pw_registry;
struct spa_dict;
struct spa_hook;

namespace casim::server
{

namespace control = casim::detail::pw::control;

/** Name of the metadata object. */
inline constexpr const char* kControlMetadataName = control::kMetadataName;

/** Every device of the plug-in, in its order, as the HAL of this process shows it. */
std::vector<control::DeviceDescription> describePlugInDevices (AudioServerPlugInDriverRef driver);

class ControlMetadata
{
public:
    /** Told, on any thread, that work waits for serve(). */
    class Waker
    {
    public:
        virtual ~Waker() = default;
        virtual void wake() {}
    };

    ControlMetadata (AudioServerPlugInDriverRef driver, Waker& waker);
    ~ControlMetadata();

    /** Under the loop's lock: creates the metadata and exports it to the daemon. */
    bool create (pw_context* context, pw_core* core);
    /** The daemon went away (the session ended): nothing here reaches anyone any more. */
    bool lost() const { return connectionLost.load(); }
    /** Under the loop's lock: withdraws it. */
    void destroy();

    /** The control thread: applies writes, answers gets, and brings the descriptions and change
        notices up to date. Takes the loop's lock itself to write the metadata. */
    void serve (pw_thread_loop* loop);
    /** The control thread, once the nodes follow what the writes changed: answers the sets, so
        that a client sees the devices a write shows or hides by the time its answer arrives. */
    void answerSets (pw_thread_loop* loop);
    /** The control thread: the plug-in's devices as serve() last described them, in its order. */
    const std::vector<control::DeviceDescription>& descriptions() const { return latest; }

private:
    struct Pending
    {
        std::string tag; // empty: a plain write
        std::string key, value;
    };

    static void onCoreError (void* data, uint32_t id, int seq, int res, const char* message);
    static void onGlobal (void* data, uint32_t id, uint32_t permissions, const char* type, uint32_t version, const spa_dict* props);
    static void onGlobalRemove (void* data, uint32_t id);
    static void onProperty (void* data, uint32_t subject, const char* key, const char* type, const char* value);
    static OSStatus onDeviceChanged (AudioObjectID object, UInt32 count, const AudioObjectPropertyAddress* addresses, void* data);
    void publishDescriptions (pw_thread_loop* loop);
    void publishState (pw_thread_loop* loop);
    void set (pw_thread_loop* loop, const std::string& key, const char* value);

    const AudioServerPlugInDriverRef driver;
    Waker& waker;
    pw_impl_metadata* impl = nullptr;
    pw_proxy* exported = nullptr;
    std::unique_ptr<spa_hook> hook, coreHook, registryHook;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;

    // The loop thread's: the session's clients (process ids) and those of them that made requests.
    std::map<uint32_t, pid_t> clients;
    std::set<pid_t> controllers;
    std::atomic<bool> connectionLost { false };

    // The control thread's.
    std::map<std::string, control::DeviceDescription> described;
    std::vector<control::DeviceDescription> latest; // the latest description, in the plug-in's order
    std::map<std::string, uint64_t> changeCounts;
    std::map<std::string, std::string> describedTexts; // as written, by UID
    std::string listText;
    std::string stateDigest; // the last one written
    uint64_t stateCount = 0;
    std::chrono::steady_clock::time_point stateWrittenAt;
    std::vector<std::pair<std::string, std::string>> setReplies; // key, value

    std::mutex mutex; // guards what follows (the loop thread, the notification thread, the control thread)
    std::vector<Pending> pending;
    std::map<AudioObjectID, std::pair<std::string, std::set<AudioObjectPropertySelector>>> watched; // device -> UID, its custom selectors
    std::vector<std::pair<std::string, AudioObjectPropertySelector>> changes;
    bool controllersLeft = false;
    bool stale = true; // a notice came that the descriptions may not show
};

} // namespace casim::server
