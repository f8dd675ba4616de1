/*
 * Supplies the default handlers' behaviour: new clients are accepted, removals need no work and
 * client input is silence.
 */
#include <aspl/ControlRequestHandler.hpp>
#include <aspl/IORequestHandler.hpp>
#include <aspl/Stream.hpp>

#include "PropertyValue.hpp"

#include <cstring>

namespace aspl
{

// A null bundle ID becomes an empty string, since building a std::string from a null reference
// would fail.
ClientInfo::ClientInfo (const AudioServerPlugInClientInfo& info)
    : ClientID (info.mClientID), ProcessID (info.mProcessID), IsNativeEndian (info.mIsNativeEndian != 0),
      BundleID (info.mBundleID != nullptr ? detail::ToString (info.mBundleID) : std::string())
{
}

std::shared_ptr<Client> ControlRequestHandler::OnAddClient (const ClientInfo& clientInfo)
{
    return std::make_shared<Client> (clientInfo);
}

void ControlRequestHandler::OnRemoveClient (std::shared_ptr<Client>)
{
}

void IORequestHandler::OnReadClientInput (const std::shared_ptr<Client>&, const std::shared_ptr<Stream>&, Float64, Float64, void* bytes,
                                          UInt32 bytesCount)
{
    // All-zero bytes are 0.0f in Float32, so the reader gets silence, not old buffer contents.
    std::memset (bytes, 0, bytesCount);
}

} // namespace aspl
