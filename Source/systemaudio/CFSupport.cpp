/*
 * Wraps CoreFoundation's create functions so that their results are released automatically, and
 * reads dictionary entries with a check of their type. What the make functions return is owned by
 * the caller, while the lookups return borrowed pointers that stay valid only as long as the
 * dictionary keeps the value.
 */
#include "CFSupport.h"

namespace olvex::cf
{

Owned<CFStringRef> makeString (std::string_view utf8)
{
    // The length is passed explicitly, so the view needs no terminator. Bytes that are not valid
    // UTF-8 give a null result.
    return Owned<CFStringRef> (CFStringCreateWithBytes (kCFAllocatorDefault, reinterpret_cast<const UInt8*> (utf8.data()),
                                                        (CFIndex) utf8.size(), kCFStringEncodingUTF8, false));
}

Owned<CFNumberRef> makeNumber (SInt32 value)
{
    return Owned<CFNumberRef> (CFNumberCreate (kCFAllocatorDefault, kCFNumberSInt32Type, &value));
}

Owned<CFDictionaryRef> makeDictionary (std::initializer_list<std::pair<const char*, CFTypeRef>> entries)
{
    // Keeps the key strings alive until CFDictionaryCreate has retained them; keys holds only
    // their raw pointers, which stay valid when this vector grows.
    std::vector<Owned<CFStringRef>> ownedKeys;
    std::vector<const void*> keys, values;
    for (auto& [key, value] : entries)
    {
        if (value == nullptr)
            continue;
        ownedKeys.push_back (makeString (key));
        keys.push_back (ownedKeys.back().get());
        values.push_back (value);
    }
    return Owned<CFDictionaryRef> (CFDictionaryCreate (kCFAllocatorDefault, keys.data(), values.data(), (CFIndex) keys.size(),
                                                       &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
}

Owned<CFArrayRef> makeArray (const std::vector<CFTypeRef>& values)
{
    std::vector<const void*> items (values.begin(), values.end());
    return Owned<CFArrayRef> (CFArrayCreate (kCFAllocatorDefault, items.data(), (CFIndex) items.size(), &kCFTypeArrayCallBacks));
}

CFTypeRef valueOf (CFDictionaryRef dictionary, const char* key, CFTypeID type)
{
    if (dictionary == nullptr)
        return nullptr;
    auto k = makeString (key);
    auto value = (CFTypeRef) CFDictionaryGetValue (dictionary, k.get());
    // A value of another type is reported as absent, which makes the casts in the typed lookups
    // below valid.
    return value != nullptr && CFGetTypeID (value) == type ? value : nullptr;
}

CFStringRef stringOf (CFDictionaryRef dictionary, const char* key)
{
    return (CFStringRef) valueOf (dictionary, key, CFStringGetTypeID());
}

CFDictionaryRef dictionaryOf (CFDictionaryRef dictionary, const char* key)
{
    return (CFDictionaryRef) valueOf (dictionary, key, CFDictionaryGetTypeID());
}

CFArrayRef arrayOf (CFDictionaryRef dictionary, const char* key)
{
    return (CFArrayRef) valueOf (dictionary, key, CFArrayGetTypeID());
}

} // namespace olvex::cf
