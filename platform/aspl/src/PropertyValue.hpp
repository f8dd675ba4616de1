// A property value on its way to the server: bytes, and a Core Foundation reference held until
// the caller takes it.
#pragma once

#include <CoreAudio/AudioServerPlugIn.h>

#include <cstring>
#include <string>
#include <vector>

namespace aspl::detail
{

struct PropertyValue
{
    std::vector<uint8_t> bytes;
    UInt32 elementSize = 0; // > 0: an array that may be read in part
    CFTypeRef ownedCF = nullptr;

    PropertyValue() = default;
    PropertyValue (const PropertyValue&) = delete;
    PropertyValue& operator= (const PropertyValue&) = delete;
    ~PropertyValue()
    {
        if (ownedCF != nullptr)
            CFRelease (ownedCF);
    }

    template <typename T>
    void Set (const T& value)
    {
        bytes.resize (sizeof (T));
        std::memcpy (bytes.data(), &value, sizeof (T));
        elementSize = 0;
    }

    template <typename T>
    void SetArray (const std::vector<T>& values)
    {
        bytes.resize (values.size() * sizeof (T));
        if (! values.empty())
            std::memcpy (bytes.data(), values.data(), bytes.size());
        elementSize = sizeof (T);
    }

    /** Takes ownership of a +1 reference (which may be null). */
    void SetCF (CFTypeRef owned)
    {
        ownedCF = owned;
        Set (owned);
    }

    void SetString (const std::string& text) { SetCF (CFStringCreateWithCString (kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8)); }

    /** The caller owns the reference from now on. */
    void HandOver() { ownedCF = nullptr; }
};

/** Reads a value of exactly sizeof (T) bytes. */
template <typename T>
OSStatus ReadValue (UInt32 size, const void* data, T& out)
{
    if (size != sizeof (T))
        return kAudioHardwareBadPropertySizeError;
    if (data == nullptr)
        return kAudioHardwareIllegalOperationError;
    std::memcpy (&out, data, sizeof (T));
    return kAudioHardwareNoError;
}

std::string ToString (CFStringRef string);

} // namespace aspl::detail
