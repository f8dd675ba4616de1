// What a device does when clients come and go; install one with Device::SetControlHandler. Runs on
// the server's request threads, never on IO threads.
#pragma once

#include <aspl/Client.hpp>

#include <memory>

namespace aspl
{

class ControlRequestHandler
{
public:
    virtual ~ControlRequestHandler() = default;

    /** A process became a client of the device; the object returned stands for it in IO calls. */
    virtual std::shared_ptr<Client> OnAddClient (const ClientInfo& clientInfo);

    /** The client is leaving; the device forgets it once this returns. */
    virtual void OnRemoveClient (std::shared_ptr<Client> client);
};

} // namespace aspl
