// What a device does with audio; install one with Device::SetIOHandler. Every call runs on an IO
// thread: no locks, no allocation, no logging. Sample times are those of the cycle the server runs:
// the input's start for reads, the output's start for everything else.
#pragma once

#include <aspl/Client.hpp>

#include <memory>

namespace aspl
{

class Stream;

class IORequestHandler
{
public:
    virtual ~IORequestHandler() = default;

    /** Fill one client's input buffer (the stream's format, interleaved); silence unless overridden. */
    virtual void OnReadClientInput (const std::shared_ptr<Client>& client, const std::shared_ptr<Stream>& stream, Float64 zeroTimestamp,
                                    Float64 timestamp, void* bytes, UInt32 bytesCount);

    /** One client's input after reading, to change in place. */
    virtual void OnProcessClientInput (const std::shared_ptr<Client>& client, const std::shared_ptr<Stream>& stream, Float64 zeroTimestamp,
                                       Float64 timestamp, Float32* frames, UInt32 frameCount)
    {
    }

    /** One client's output before the server mixes the clients, to use or change in place. */
    virtual void OnProcessClientOutput (const std::shared_ptr<Client>& client, const std::shared_ptr<Stream>& stream, Float64 zeroTimestamp,
                                        Float64 timestamp, Float32* frames, UInt32 frameCount)
    {
    }

    /** The mix of every client's output, to change in place before it is written. */
    virtual void OnProcessMixedOutput (const std::shared_ptr<Stream>& stream, Float64 zeroTimestamp, Float64 timestamp, Float32* frames,
                                       UInt32 frameCount)
    {
    }

    /** The mix of every client's output, to take. */
    virtual void OnWriteMixedOutput (const std::shared_ptr<Stream>& stream, Float64 zeroTimestamp, Float64 timestamp, const void* bytes,
                                     UInt32 bytesCount)
    {
    }
};

} // namespace aspl
