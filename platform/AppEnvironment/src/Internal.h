// Helpers shared by the application-environment sources.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace olvex::appenv::detail
{

inline CFStringRef makeCFString (const std::string& s) { return CFStringCreateWithCString (nullptr, s.c_str(), kCFStringEncodingUTF8); }

/** The text of a CFString; empty for NULL or another type. */
inline std::string toStd (CFTypeRef value)
{
    if (value == nullptr || CFGetTypeID (value) != CFStringGetTypeID()) return {};
    auto s = (CFStringRef) value;
    if (const char* p = CFStringGetCStringPtr (s, kCFStringEncodingUTF8)) return p;
    std::vector<char> buffer ((size_t) CFStringGetMaximumSizeForEncoding (CFStringGetLength (s), kCFStringEncodingUTF8) + 1);
    return CFStringGetCString (s, buffer.data(), (CFIndex) buffer.size(), kCFStringEncodingUTF8) ? buffer.data() : "";
}

/** The bundle folder of a program lying in <name>.app/Contents/MacOS/, else the program itself. */
inline std::string bundleOfProgram (const std::string& program)
{
    const auto at = program.find (".app/Contents/MacOS/");
    return at == std::string::npos ? program : program.substr (0, at + 4);
}

/** A desktop entry is a few kilobytes; a larger file of that name is none. */
constexpr size_t maxEntryBytes = 1024 * 1024;

/** The text of a regular file of at most maxBytes; nullopt for a larger file or anything else (a
    FIFO or a device in its place is never waited on, nor read without end). */
inline std::optional<std::string> readRegularFile (const std::string& path, size_t maxBytes = maxEntryBytes)
{
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat st {};
    if (::fstat (fd, &st) == 0 && S_ISREG (st.st_mode) && (size_t) st.st_size <= maxBytes)
    {
        std::string bytes ((size_t) st.st_size, '\0');
        size_t got = 0;
        while (got < bytes.size())
        {
            const auto n = ::read (fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += (size_t) n;
        }
        bytes.resize (got);
        text = std::move (bytes);
    }
    ::close (fd);
    return text;
}

} // namespace olvex::appenv::detail
