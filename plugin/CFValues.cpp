/*
 * Checks a Core Foundation value's type ID before casting it, so null or a value of the wrong type
 * yields an empty string, null or false instead of a bad cast.
 */
#include "CFValues.h"
#include "AutoCF.h"

#include <cstring>
#include <vector>

namespace olvex::mixscreen
{

std::string boundedText (CFTypeRef value, int bound)
{
    if (! isString (value) || bound <= 0)
        return {};
    const auto string = (CFStringRef) value;
    // The direct pointer may be null even for a valid string, so the copy below covers that case.
    // With a bound of 4, "abc" passes and "abcd" gives the empty string on either path.
    if (const char* text = CFStringGetCStringPtr (string, kCFStringEncodingUTF8))
        return std::strlen (text) < (size_t) bound ? std::string (text) : std::string();
    std::vector<char> buffer ((size_t) bound);
    return CFStringGetCString (string, buffer.data(), bound, kCFStringEncodingUTF8) ? std::string (buffer.data()) : std::string();
}

CFTypeRef dictionaryValue (CFTypeRef dictionary, const char* key)
{
    if (! isDictionary (dictionary))
        return nullptr;
    auto_cf<CFStringRef> name (makeCFString (key));
    // The value is borrowed from the dictionary: it must not be released, nor used after the
    // dictionary goes.
    return CFDictionaryGetValue ((CFDictionaryRef) dictionary, name.get());
}

bool isDictionary (CFTypeRef value)
{
    return value != nullptr && CFGetTypeID (value) == CFDictionaryGetTypeID();
}

bool isArray (CFTypeRef value)
{
    return value != nullptr && CFGetTypeID (value) == CFArrayGetTypeID();
}

bool isString (CFTypeRef value)
{
    return value != nullptr && CFGetTypeID (value) == CFStringGetTypeID();
}

bool exactSInt32 (CFTypeRef value, SInt32& out)
{
    // A lossy conversion, such as from 1.5, returns false but may still leave an approximation in
    // out.
    return value != nullptr && CFGetTypeID (value) == CFNumberGetTypeID() && CFNumberGetValue ((CFNumberRef) value, kCFNumberSInt32Type, &out);
}

bool exactSInt8 (CFTypeRef value, SInt8& out)
{
    return value != nullptr && CFGetTypeID (value) == CFNumberGetTypeID() && CFNumberGetValue ((CFNumberRef) value, kCFNumberSInt8Type, &out);
}

CFStringRef makeCFString (const std::string& text)
{
    return CFStringCreateWithCString (kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
}

} // namespace olvex::mixscreen
