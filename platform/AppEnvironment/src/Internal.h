// Helpers shared by the application-environment sources.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <string>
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

} // namespace olvex::appenv::detail
