#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/** Ownership and building of the CoreFoundation values that cross the audio HAL and the plug-in's
    custom properties. */
namespace olvex::cf
{

/** Holds the one reference that a Create or Copy call handed out, and releases it. */
template <typename Ref>
class Owned
{
public:
    Owned() noexcept = default;
    /** Adopts a reference the caller owns (+1). */
    explicit Owned (Ref adopted) noexcept : ref (adopted) {}
    /** Takes a reference of its own to a borrowed object. */
    static Owned retained (Ref borrowed) noexcept
    {
        if (borrowed != nullptr)
            CFRetain (borrowed);
        return Owned (borrowed);
    }

    ~Owned() { reset(); }
    Owned (Owned&& other) noexcept : ref (std::exchange (other.ref, nullptr)) {}
    Owned& operator= (Owned&& other) noexcept
    {
        if (this != &other)
            reset (std::exchange (other.ref, nullptr));
        return *this;
    }
    Owned (const Owned& other) noexcept : Owned (retained (other.ref).release()) {}
    Owned& operator= (const Owned& other) noexcept { return *this = retained (other.ref); }

    Ref get() const noexcept { return ref; }
    explicit operator bool() const noexcept { return ref != nullptr; }
    /** Gives the reference to the caller, who then releases it. */
    Ref release() noexcept { return std::exchange (ref, nullptr); }
    void reset (Ref adopted = nullptr) noexcept
    {
        if (ref != nullptr)
            CFRelease (ref);
        ref = adopted;
    }

private:
    Ref ref = nullptr;
};

Owned<CFStringRef> makeString (std::string_view utf8);
Owned<CFNumberRef> makeNumber (SInt32 value);

/** An immutable dictionary with string keys; the values are retained, null values left out. */
Owned<CFDictionaryRef> makeDictionary (std::initializer_list<std::pair<const char*, CFTypeRef>> entries);
Owned<CFArrayRef> makeArray (const std::vector<CFTypeRef>& values);

/** The value under a key when it has the given type, else null (borrowed). */
CFTypeRef valueOf (CFDictionaryRef dictionary, const char* key, CFTypeID type);
CFStringRef stringOf (CFDictionaryRef dictionary, const char* key);
CFDictionaryRef dictionaryOf (CFDictionaryRef dictionary, const char* key);
CFArrayRef arrayOf (CFDictionaryRef dictionary, const char* key);

} // namespace olvex::cf
