// Who a PipeWire client is to the plug-in: a process id and the identifier standing for its bundle
// identifier. Both come from properties a client sets about itself, so they are checked as outside
// input; what does not pass is left out rather than passed on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace casim::server
{

/** The kernel's largest process id: ids above it are never a real process. */
inline constexpr pid_t kLargestPid = 4194304;
/** Stand-in ids, one per PipeWire client without a usable process id, start above the kernel's. */
inline constexpr pid_t kFirstStandInPid = kLargestPid + 2;
/** Longest identifier passed on, in bytes (the plug-in takes 255 and a terminator). */
inline constexpr size_t kLongestBundleID = 255;

/** A process id written in decimal, nothing else: 1 to kLargestPid. */
inline std::optional<pid_t> parsePid (const char* text)
{
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    int64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c < '0' || *c > '9' || value > kLargestPid)
            return std::nullopt;
        value = value * 10 + (*c - '0');
    }
    if (value < 1 || value > kLargestPid)
        return std::nullopt;
    return (pid_t) value;
}

/** Well-formed UTF-8 of 1 to kLongestBundleID bytes without control characters. */
inline bool isIdentifierText (const char* text)
{
    if (text == nullptr)
        return false;
    size_t length = 0;
    for (auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0;)
    {
        const unsigned char c = *p;
        int trailing = 0;
        uint32_t code = 0;
        if (c < 0x80)
            code = c;
        else if (c >= 0xc2 && c <= 0xdf)
            trailing = 1, code = c & 0x1fu;
        else if (c >= 0xe0 && c <= 0xef)
            trailing = 2, code = c & 0x0fu;
        else if (c >= 0xf0 && c <= 0xf4)
            trailing = 3, code = c & 0x07u;
        else
            return false;
        for (int i = 1; i <= trailing; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            code = code << 6 | (p[i] & 0x3fu);
        }
        const bool overlong = (trailing == 2 && code < 0x800) || (trailing == 3 && code < 0x10000);
        if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || code < 0x20 || (code >= 0x7f && code < 0xa0))
            return false;
        p += trailing + 1;
        length += (size_t) trailing + 1;
        if (length > kLongestBundleID)
            return false;
    }
    return length > 0;
}

/** What a client and the node it plays through say about themselves (null: not said). */
struct ClientProperties
{
    const char* securityPid = nullptr;     // pipewire.sec.pid: the daemon's, from the socket's credentials
    const char* processID = nullptr;       // application.process.id: the client's own claim
    const char* nodeApplicationID = nullptr; // application.id of the node
    const char* applicationID = nullptr;     // application.id of the client
    const char* binary = nullptr;            // application.process.binary
};

struct ClientIdentity
{
    pid_t pid = 0;
    std::string bundleID; // empty: none usable
};

/** The process id the daemon saw on the socket, else the one the client gives, else a stand-in
    for the PipeWire client (this process's own id is no client's). The bundle identifier: the
    node's application id, the client's, else its program's name. */
inline ClientIdentity clientIdentity (const ClientProperties& p, uint32_t clientID, pid_t self)
{
    ClientIdentity identity;
    for (const char* text : { p.securityPid, p.processID })
        if (auto pid = parsePid (text); pid && *pid != self && identity.pid == 0)
            identity.pid = *pid;
    if (identity.pid == 0)
        identity.pid = kFirstStandInPid + (pid_t) (clientID % (uint32_t) (INT32_MAX - kFirstStandInPid));
    for (const char* text : { p.nodeApplicationID, p.applicationID, p.binary })
        if (identity.bundleID.empty() && isIdentifierText (text))
            identity.bundleID = text;
    return identity;
}

} // namespace casim::server
