// What every object of one driver shares: the tracer, the host the server handed over at
// initialisation, and the object ids.
#pragma once

#include <aspl/Tracer.hpp>

#include <CoreAudio/AudioServerPlugIn.h>

#include <atomic>
#include <memory>

namespace aspl
{

class Context
{
public:
    explicit Context (std::shared_ptr<aspl::Tracer> tracer = std::make_shared<aspl::Tracer>());

    const std::shared_ptr<aspl::Tracer> Tracer;

    /** Null until the server initialised the driver; objects tell the host about changes only after. */
    AudioServerPlugInHostRef GetHost() const { return host_.load (std::memory_order_acquire); }
    void SetHost (AudioServerPlugInHostRef host) { host_.store (host, std::memory_order_release); }

    /** A fresh id; the plug-in object is kAudioObjectPlugInObject, every other object counts up from 2. */
    AudioObjectID NewObjectID() const { return nextObjectID_.fetch_add (1); }

private:
    std::atomic<AudioServerPlugInHostRef> host_ { nullptr };
    mutable std::atomic<AudioObjectID> nextObjectID_ { kAudioObjectPlugInObject + 1 };
};

} // namespace aspl
