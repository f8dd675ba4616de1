/*
 * Passes a device's setting writes to the backend through the shared connection, under its loop's
 * lock, and fills any input asked of it with silence.
 */
#include "PipeWireEndpoint.h"

#include <pipewire/pipewire.h>

#include <algorithm>

namespace casim::detail::pw
{

PipeWireEndpoint::PipeWireEndpoint (std::shared_ptr<Connection> c, NodeLayout l) : layout (std::move (l)), connection (std::move (c))
{
}

Connection::~Connection()
{
    // The loop stays null when none was made, and then there is nothing to destroy.
    if (loop != nullptr)
        pw_thread_loop_destroy (loop);
}

void PipeWireEndpoint::readInput (int64_t, UInt32 frames, UInt32, UInt32 channels, float* const* dest) noexcept
{
    for (UInt32 c = 0; c < channels; ++c)
        std::fill (dest[c], dest[c] + frames, 0.0f);
}

OSStatus PipeWireEndpoint::setSetting (const AudioObjectPropertyAddress& address, UInt32 dataSize, const void* data)
{
    // Held throughout (it is recursive): the backend cannot stop and go while it hears the write.
    pw_thread_loop_lock (connection->loop);
    // Both fields are read under the lock, so a write that comes while the connection is closed
    // gets an error and never reaches the backend.
    const OSStatus status = connection->open && connection->settings != nullptr
                              ? connection->settings->setNodeSetting (layout.nodeName, address, dataSize, data)
                              : kAudioHardwareNotRunningError;
    pw_thread_loop_unlock (connection->loop);
    return status;
}

} // namespace casim::detail::pw
