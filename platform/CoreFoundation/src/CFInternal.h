// Object layout shared by the implementation files.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace olvexcf
{

enum TypeId : CFTypeID
{
    kStringType = 7,
    kDictionaryType = 18,
    kArrayType = 19,
    kDataType = 20,
    kBooleanType = 21,
    kNumberType = 22,
    kURLType = 29,
    kBundleType = 31,
    kUUIDType = 34,
    kReadStreamType = 38,
    kErrorType = 41,
    kExternalType = 1000   // objects of types another stand-in defines (OlvexCFCreateExternalObject)
};

struct Object
{
    constexpr explicit Object (CFTypeID t, bool constant = false) : type (t), immortal (constant) {}
    std::atomic<long> refs { 1 };
    CFTypeID type;
    bool immortal;
    bool counted = false;
};

/** Counts a new object towards OlvexCFGetLiveObjectCount, unless made under ScopedUncounted. */
void noteCreated (Object* o);
template <typename T>
T* track (T* o)
{
    noteCreated (o);
    return o;
}

/** Objects made on this thread while one is alive live for the whole process (bundles and what
    they hold) and are left out of the live-object count. */
struct ScopedUncounted
{
    ScopedUncounted();
    ~ScopedUncounted();
};

inline const Object* obj (CFTypeRef cf) { return static_cast<const Object*> (cf); }
inline bool isType (CFTypeRef cf, CFTypeID t) { return cf != nullptr && obj (cf)->type == t; }

/** Programming errors that the real library also stops on (mutating an immutable object, an index
    out of range, a wrong type). */
[[noreturn]] void fatal (const char* what);

std::string describe (CFTypeRef cf, int indent = 0);
std::string formatC (const char* format, va_list args);

// Strings keep UTF-8 text.
CFStringRef makeString (std::string text, bool isMutable = false);
const std::string& text (CFStringRef s);
std::u16string toUtf16 (const std::string& s);
std::string toUtf8 (const std::u16string& s);

} // namespace olvexcf

struct __CFString : olvexcf::Object
{
    __CFString (std::string t, bool m) : Object (olvexcf::kStringType), utf8 (std::move (t)), isMutable (m) {}
    __CFString (const char* t, bool constant) : Object (olvexcf::kStringType, constant), utf8 (t), isMutable (false) {}
    std::string utf8;
    bool isMutable;
};

struct __CFNumber : olvexcf::Object
{
    __CFNumber() : Object (olvexcf::kNumberType) {}
    CFNumberType storage = kCFNumberSInt64Type; // one of SInt8..SInt64, Float32, Float64
    bool isFloat = false;
    int64_t i = 0;
    double d = 0.0;
};

struct __CFBoolean : olvexcf::Object
{
    constexpr explicit __CFBoolean (bool v) : Object (olvexcf::kBooleanType, true), value (v) {}
    bool value;
};

struct __CFArray : olvexcf::Object
{
    __CFArray (bool m, bool r) : Object (olvexcf::kArrayType), isMutable (m), retains (r) {}
    std::vector<const void*> values;
    bool isMutable;
    bool retains;
};

struct __CFDictionary : olvexcf::Object
{
    __CFDictionary (bool m, bool rk, bool rv) : Object (olvexcf::kDictionaryType), isMutable (m), retainsKeys (rk), retainsValues (rv) {}
    std::vector<std::pair<const void*, const void*>> entries; // in insertion order
    bool isMutable;
    bool retainsKeys;
    bool retainsValues;
};

struct __CFData : olvexcf::Object
{
    explicit __CFData (bool m) : Object (olvexcf::kDataType), isMutable (m) {}
    std::vector<UInt8> bytes;
    bool isMutable;
};

struct __CFError : olvexcf::Object
{
    __CFError() : Object (olvexcf::kErrorType) {}
    CFStringRef domain = nullptr;
    CFIndex code = 0;
    std::string description;
};

/** An object of a CF type defined outside this library: its own type id, a payload it owns and
    the finaliser the last release calls. */
struct __OlvexCFExternal : olvexcf::Object
{
    __OlvexCFExternal (CFTypeID t, const char* n, void* p, void (*f) (void*), bool permanent)
        : Object (olvexcf::kExternalType, permanent), typeID (t), className (n), payload (p), finalize (f)
    {
    }
    CFTypeID typeID;
    const char* className;
    void* payload;
    void (*finalize) (void*);
};

namespace olvexcf
{
CFErrorRef makeError (CFErrorDomain domain, CFIndex code, std::string description);
void destroyURL (CFTypeRef);
void destroyBundle (CFTypeRef);
void destroyStream (CFTypeRef);
void destroyUUID (CFTypeRef);
bool equalURL (CFTypeRef, CFTypeRef);
bool equalUUID (CFTypeRef, CFTypeRef);
std::string describeURL (CFTypeRef);
std::string describeUUID (CFTypeRef);
} // namespace olvexcf
