// A process doing IO on a device, as the server announced it (AddDeviceClient).
#pragma once

#include <CoreAudio/AudioServerPlugIn.h>

#include <string>

namespace aspl
{

struct ClientInfo
{
    UInt32 ClientID = 0;
    pid_t ProcessID = 0;
    bool IsNativeEndian = true;
    std::string BundleID;

    ClientInfo() = default;
    explicit ClientInfo (const AudioServerPlugInClientInfo& info);
};

class Client
{
public:
    explicit Client (const ClientInfo& info) : info_ (info) {}
    virtual ~Client() = default;

    UInt32 GetClientID() const { return info_.ClientID; }
    pid_t GetProcessID() const { return info_.ProcessID; }
    bool GetIsNativeEndian() const { return info_.IsNativeEndian; }
    /** Empty when the process has none. */
    const std::string& GetBundleID() const { return info_.BundleID; }
    const ClientInfo& GetClientInfo() const { return info_; }

private:
    const ClientInfo info_;
};

} // namespace aspl
