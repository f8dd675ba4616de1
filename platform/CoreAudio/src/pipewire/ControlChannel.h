// A process's requests to the custom properties of the devices of a plug-in that olvex-audio-server
// hosts, and their replies, through the host's metadata (PlugInControl.h).
#pragma once

#include "PipeWireEndpoint.h"
#include "PlugInControl.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace casim::detail::pw
{

/** How long a custom property's request waits for the host's reply (a write's reply comes once
    the host's nodes follow it, which a host built with ThreadSanitizer takes seconds for). */
#if defined(__SANITIZE_THREAD__)
constexpr int kRequestTimeoutMs = 15000;
#else
constexpr int kRequestTimeoutMs = 1000;
#endif
/** A reply not here by then may have gone to another client's bind alone: the host's metadata is
    bound afresh, whose first dump holds the latest reply. */
constexpr int kReplyResyncMs = 250;
/** How often a write replayed to a host that came back is sent while no reply comes. */
constexpr int kRewriteAttempts = 4;

/** Requests to the custom properties of a hosted plug-in's devices and their replies. The HAL's
    handlers hold it, so it outlives the backend while a request is under way. */
class ControlChannel
{
public:
    /** What a write waits for: the HAL follows the devices it showed or hid. */
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual bool waitForPlugInDevices (int timeoutMs) = 0;
        /** Binds the host's metadata afresh: a reply may have reached another client's bind alone. */
        virtual void resyncControl() = 0;
    };

    ControlChannel (std::shared_ptr<Connection> c, Owner& o) : connection (std::move (c)), owner (&o)
    {
        static std::atomic<int> connections { 0 };
        tag = std::to_string (getpid()) + "." + std::to_string (++connections);
    }

    /** Any thread but PipeWire's loop: sends the request and waits for its reply. */
    OSStatus request (control::Request r, std::string& value)
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            if (closed)
                return kAudioHardwareNotRunningError;
            r.serial = ++nextSerial;
            waiting[r.serial];
        }
        const auto text = control::encode (r);
        const auto key = control::kRequestPrefix + tag;
        pw_thread_loop_lock (connection->loop);
        const bool sent = connection->open && proxy != nullptr;
        if (sent)
            pw_metadata_set_property (reinterpret_cast<pw_metadata*> (proxy), PW_ID_CORE, key.c_str(), "Spa:String", text.c_str());
        pw_thread_loop_unlock (connection->loop);

        std::unique_lock<std::mutex> lock (mutex);
        const auto answered = [&] { return closed || waiting[r.serial].has_value(); };
        if (sent && ! replied.wait_for (lock, std::chrono::milliseconds (kReplyResyncMs), answered))
        {
            lock.unlock();
            {
                std::lock_guard<std::mutex> ownerLock (ownerMutex);
                if (owner != nullptr)
                    owner->resyncControl();
            }
            lock.lock();
            replied.wait_for (lock, std::chrono::milliseconds (kRequestTimeoutMs - kReplyResyncMs), answered);
        }
        const auto reply = waiting[r.serial];
        waiting.erase (r.serial);
        if (! reply)
            return kAudioHardwareNotRunningError; // no host, or it did not answer in time
        value = reply->value;
        return reply->status;
    }

    /** PipeWire's loop thread. */
    void replyArrived (const control::Reply& reply)
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            auto it = waiting.find (reply.serial);
            if (it == waiting.end())
                return;
            it->second = reply;
        }
        replied.notify_all();
    }

    bool isClosed()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return closed;
    }

    /** Waiting requests give up; no new one is sent. Returns once no write waits for the owner. */
    void close()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            closed = true;
        }
        replied.notify_all();
        std::lock_guard<std::mutex> lock (ownerMutex);
        owner = nullptr;
    }

    OSStatus get (const std::string& uid, AudioObjectPropertySelector selector, CFTypeRef* out)
    {
        if (out == nullptr)
            return kAudioHardwareIllegalOperationError;
        std::string value;
        const OSStatus status = request ({ 0, false, uid, selector, {} }, value);
        if (status != kAudioHardwareNoError)
            return status;
        *out = control::propertyListFromText (value);
        return *out != nullptr ? kAudioHardwareNoError : kAudioHardwareIllegalOperationError;
    }

    OSStatus set (const std::string& uid, AudioObjectPropertySelector selector, CFTypeRef in)
    {
        auto text = control::propertyListText (in);
        if (text.empty())
            return kAudioHardwareIllegalOperationError;
        std::string unused;
        const OSStatus status = request ({ 0, true, uid, selector, text }, unused);
        if (status == kAudioHardwareNoError)
            remember (uid, selector, std::move (text));
        // The host answers once its nodes follow the write; so do our devices before we return, as
        // the plug-in's own announcements precede the end of a write on the platform.
        std::lock_guard<std::mutex> lock (ownerMutex);
        if (status == kAudioHardwareNoError && owner != nullptr)
            owner->waitForPlugInDevices (kRequestTimeoutMs);
        return status;
    }

    /** A host started again has lost the plug-in's state: it gets what this process wrote, the last
        value of each property in the order they were written. Any thread but the loop's. */
    void writeAgain()
    {
        std::vector<Written> writes;
        {
            std::lock_guard<std::mutex> lock (mutex);
            writes = written;
        }
        for (auto& w : writes)
        {
            // A host just started may answer its first requests late on a busy machine: a write
            // that found no answer is sent again, a few times at most.
            std::string unused;
            OSStatus status = kAudioHardwareNotRunningError;
            for (int attempt = 0; attempt < kRewriteAttempts && status == kAudioHardwareNotRunningError; ++attempt)
                status = request ({ 0, true, w.uid, w.selector, w.value }, unused);
            if (status != kAudioHardwareNoError)
                std::fprintf (stderr, "Audio: %s could not be written again to olvex-audio-server: %d\n",
                              control::propertyKey (w.uid, w.selector).c_str(), (int) status);
        }
    }

    const std::shared_ptr<Connection> connection;
    std::string tag;
    pw_proxy* proxy = nullptr; // the host's metadata, under the loop's lock

private:
    struct Written
    {
        std::string uid;
        AudioObjectPropertySelector selector;
        std::string value;
    };

    void remember (const std::string& uid, AudioObjectPropertySelector selector, std::string value)
    {
        std::lock_guard<std::mutex> lock (mutex);
        written.erase (std::remove_if (written.begin(), written.end(), [&] (auto& w) { return w.uid == uid && w.selector == selector; }),
                       written.end());
        written.push_back ({ uid, selector, std::move (value) });
    }

    std::mutex ownerMutex; // never taken on the loop thread
    Owner* owner;
    std::mutex mutex;
    std::condition_variable replied;
    uint64_t nextSerial = 0;
    std::map<uint64_t, std::optional<control::Reply>> waiting;
    bool closed = false;
    std::vector<Written> written;
};

} // namespace casim::detail::pw
