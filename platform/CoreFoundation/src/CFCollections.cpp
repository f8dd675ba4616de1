// CFArray, CFDictionary, CFData and CFError.

#include "CFInternal.h"

#include <algorithm>

using namespace olvexcf;

namespace
{
// Implements the containers, byte buffers and errors on top of standard containers. Public
// functions first pass their argument through a checker that aborts on a wrong type or an
// immutable target, then work on the stored vector directly. Ownership follows flags fixed at
// creation: hold takes a reference when a value is stored and drop gives it back when the value
// leaves. Dictionaries are flat lists of pairs searched from the front, so lookup time grows with
// the number of entries.
const void* hold (bool retains, const void* v)
{
    if (retains && v != nullptr) CFRetain (v);
    return v;
}

// Counterpart of hold; it must be given the same flag the value was stored under, or the reference
// count goes out of balance.
void drop (bool retains, const void* v)
{
    if (retains && v != nullptr) CFRelease (v);
}

// Returns its argument, so the check can sit inside the expression that uses the array.
const __CFArray* array (CFArrayRef a)
{
    if (! isType (a, kArrayType)) fatal ("not a CFArray");
    return a;
}

// Checks the type before reading isMutable, because that field exists only if the object really is
// an array.
__CFArray* mutableArray (CFMutableArrayRef a)
{
    array (a);
    if (! a->isMutable) fatal ("attempt to mutate an immutable CFArray");
    return a;
}

// The end may equal the size, so an empty range just past the last element passes: with 3
// elements, location 3 and length 0 is accepted, location 3 and length 1 aborts.
void checkRange (const __CFArray* a, CFRange r)
{
    if (r.location < 0 || r.length < 0 || (size_t) (r.location + r.length) > a->values.size())
        fatal ("CFArray: range out of bounds");
}

const __CFDictionary* dict (CFDictionaryRef d)
{
    if (! isType (d, kDictionaryType)) fatal ("not a CFDictionary");
    return d;
}

__CFDictionary* mutableDict (CFMutableDictionaryRef d)
{
    dict (d);
    if (! d->isMutable) fatal ("attempt to mutate an immutable CFDictionary");
    return d;
}

// Keys that are not retained may be any pointers, so they match by address alone. The null tests
// are needed because CFEqual aborts on null.
bool sameKey (const __CFDictionary* d, const void* a, const void* b)
{
    if (a == b) return true;
    return d->retainsKeys && a != nullptr && b != nullptr && CFEqual (a, b);
}

// Returns the end iterator when nothing matches. The result becomes invalid as soon as the entry
// list is changed.
std::vector<std::pair<const void*, const void*>>::const_iterator find (const __CFDictionary* d, const void* key)
{
    return std::find_if (d->entries.begin(), d->entries.end(), [&] (auto& e) { return sameKey (d, e.first, key); });
}

__CFArray* newArray (bool isMutable, bool retains)
{
    return track (new __CFArray (isMutable, retains));
}

__CFDictionary* newDict (bool isMutable, bool keys, bool values)
{
    return track (new __CFDictionary (isMutable, keys, values));
}

// Takes over the ownership flags of the source and adds its own references. Pairs are appended
// without a lookup, as the source already holds distinct keys; their order is kept.
__CFDictionary* copyDict (CFDictionaryRef source, bool isMutable)
{
    auto* d = newDict (isMutable, source->retainsKeys, source->retainsValues);
    for (auto& [k, v] : source->entries)
        d->entries.emplace_back (hold (d->retainsKeys, k), hold (d->retainsValues, v));
    return d;
}

const __CFData* data (CFDataRef d)
{
    if (! isType (d, kDataType)) fatal ("not a CFData");
    return d;
}

__CFData* mutableData (CFMutableDataRef d)
{
    data (d);
    if (! d->isMutable) fatal ("attempt to mutate an immutable CFData");
    return d;
}

__CFData* newData (bool isMutable)
{
    return track (new __CFData (isMutable));
}
} // namespace

namespace olvexcf
{
// The error keeps its own reference to the domain, which is given back when the error is
// destroyed. CFRetain aborts on a null domain.
CFErrorRef makeError (CFErrorDomain domain, CFIndex code, std::string description)
{
    auto* e = track (new __CFError());
    e->domain = (CFStringRef) CFRetain (domain);
    e->code = code;
    e->description = std::move (description);
    return e;
}
} // namespace olvexcf

extern "C" {

// The create functions below test only whether a callback pointer is null. Passing one of these
// tables means the contents are retained and compared with CFEqual; passing null means plain
// pointers compared by address.
const CFArrayCallBacks kCFTypeArrayCallBacks = { 0, nullptr, nullptr, nullptr, nullptr };
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = { 0, nullptr, nullptr, nullptr, nullptr, nullptr };
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = { 0, nullptr, nullptr, nullptr, nullptr, nullptr };
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = { 0, nullptr, nullptr, nullptr, nullptr };

// ---- Array --------------------------------------------------------------------------------------

CFTypeID CFArrayGetTypeID (void) { return kArrayType; }

// A count of zero or less gives an empty array, and values is then not read.
CFArrayRef CFArrayCreate (CFAllocatorRef, const void** values, CFIndex n, const CFArrayCallBacks* callBacks)
{
    auto* a = newArray (false, callBacks != nullptr);
    for (CFIndex i = 0; i < n; ++i) a->values.push_back (hold (a->retains, values[i]));
    return a;
}

// Copies the pointers, not the objects: both arrays share the elements, each with its own
// references if the source retains.
CFArrayRef CFArrayCreateCopy (CFAllocatorRef, CFArrayRef source)
{
    auto* a = newArray (false, array (source)->retains);
    for (auto* v : source->values) a->values.push_back (hold (a->retains, v));
    return a;
}

// The capacity argument is ignored; the array grows as needed.
CFMutableArrayRef CFArrayCreateMutable (CFAllocatorRef, CFIndex, const CFArrayCallBacks* callBacks)
{
    return newArray (true, callBacks != nullptr);
}

CFMutableArrayRef CFArrayCreateMutableCopy (CFAllocatorRef, CFIndex, CFArrayRef source)
{
    auto* a = newArray (true, array (source)->retains);
    for (auto* v : source->values) a->values.push_back (hold (a->retains, v));
    return a;
}

CFIndex CFArrayGetCount (CFArrayRef a) { return (CFIndex) array (a)->values.size(); }

// The element is returned without an added reference, so it must be retained if it has to outlive
// its place in the array.
const void* CFArrayGetValueAtIndex (CFArrayRef a, CFIndex idx)
{
    if (idx < 0 || (size_t) idx >= array (a)->values.size()) fatal ("CFArrayGetValueAtIndex: index out of bounds");
    return a->values[(size_t) idx];
}

// The caller provides room for r.length pointers, and no references are added for them.
void CFArrayGetValues (CFArrayRef a, CFRange r, const void** out)
{
    checkRange (array (a), r);
    std::copy_n (a->values.begin() + r.location, r.length, out);
}

// The result counts from the start of the array, not of the range: a match on the first element of
// a range at location 2 returns 2.
CFIndex CFArrayGetFirstIndexOfValue (CFArrayRef a, CFRange r, const void* value)
{
    checkRange (array (a), r);
    for (CFIndex i = r.location; i < r.location + r.length; ++i)
    {
        const void* v = a->values[(size_t) i];
        if (v == value || (a->retains && v != nullptr && value != nullptr && CFEqual (v, value))) return i;
    }
    return kCFNotFound;
}

Boolean CFArrayContainsValue (CFArrayRef a, CFRange r, const void* value)
{
    return CFArrayGetFirstIndexOfValue (a, r, value) != kCFNotFound;
}

// The range is checked once, before the first call, and elements are read from the live array, so
// the applier must not shorten it.
void CFArrayApplyFunction (CFArrayRef a, CFRange r, CFArrayApplierFunction applier, void* context)
{
    checkRange (array (a), r);
    for (CFIndex i = r.location; i < r.location + r.length; ++i) applier (a->values[(size_t) i], context);
}

void CFArrayAppendValue (CFMutableArrayRef a, const void* value)
{
    mutableArray (a)->values.push_back (hold (a->retains, value));
}

// An index equal to the count is allowed and appends.
void CFArrayInsertValueAtIndex (CFMutableArrayRef a, CFIndex idx, const void* value)
{
    if (idx < 0 || (size_t) idx > mutableArray (a)->values.size()) fatal ("CFArrayInsertValueAtIndex: index out of bounds");
    a->values.insert (a->values.begin() + idx, hold (a->retains, value));
}

void CFArraySetValueAtIndex (CFMutableArrayRef a, CFIndex idx, const void* value)
{
    if (idx < 0 || (size_t) idx > mutableArray (a)->values.size()) fatal ("CFArraySetValueAtIndex: index out of bounds");
    // Setting at the index just past the end extends the array by one.
    if ((size_t) idx == a->values.size()) { CFArrayAppendValue (a, value); return; }
    const void* old = a->values[(size_t) idx];
    // The new value is retained before the old one is released. If both are the same object with a
    // single reference, the reverse order would free it while it is being stored.
    a->values[(size_t) idx] = hold (a->retains, value);
    drop (a->retains, old);
}

void CFArrayRemoveValueAtIndex (CFMutableArrayRef a, CFIndex idx)
{
    if (idx < 0 || (size_t) idx >= mutableArray (a)->values.size()) fatal ("CFArrayRemoveValueAtIndex: index out of bounds");
    const void* old = a->values[(size_t) idx];
    a->values.erase (a->values.begin() + idx);
    // Released after the erase, so code that runs during destruction no longer finds the element
    // in the array.
    drop (a->retains, old);
}

void CFArrayRemoveAllValues (CFMutableArrayRef a)
{
    // The elements are moved out first and released afterwards, so a finalizer that looks at this
    // array sees it empty.
    auto old = std::move (mutableArray (a)->values);
    a->values.clear();
    for (auto* v : old) drop (a->retains, v);
}

// The range is fixed beforehand and elements are fetched by index, so appending an array to itself
// ends and survives reallocation: 1, 2 with its full range becomes 1, 2, 1, 2.
void CFArrayAppendArray (CFMutableArrayRef a, CFArrayRef other, CFRange r)
{
    checkRange (array (other), r);
    for (CFIndex i = r.location; i < r.location + r.length; ++i) CFArrayAppendValue (a, other->values[(size_t) i]);
}

// ---- Dictionary ---------------------------------------------------------------------------------

CFTypeID CFDictionaryGetTypeID (void) { return kDictionaryType; }

CFDictionaryRef CFDictionaryCreate (CFAllocatorRef, const void** keys, const void** values, CFIndex n,
                                    const CFDictionaryKeyCallBacks* keyCallBacks, const CFDictionaryValueCallBacks* valueCallBacks)
{
    // Created mutable so that CFDictionarySetValue accepts it, then locked below. For duplicate
    // keys the last value wins: a=1, a=2 leaves one entry, a=2.
    auto* d = newDict (true, keyCallBacks != nullptr, valueCallBacks != nullptr);
    for (CFIndex i = 0; i < n; ++i) CFDictionarySetValue (d, keys[i], values[i]);
    d->isMutable = false;
    return d;
}

CFDictionaryRef CFDictionaryCreateCopy (CFAllocatorRef, CFDictionaryRef source)
{
    return copyDict (dict (source), false);
}

CFMutableDictionaryRef CFDictionaryCreateMutable (CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks* keyCallBacks,
                                                  const CFDictionaryValueCallBacks* valueCallBacks)
{
    return newDict (true, keyCallBacks != nullptr, valueCallBacks != nullptr);
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy (CFAllocatorRef, CFIndex, CFDictionaryRef source)
{
    return copyDict (dict (source), true);
}

CFIndex CFDictionaryGetCount (CFDictionaryRef d) { return (CFIndex) dict (d)->entries.size(); }

// The way to tell a missing key from a stored null. On failure the output is left untouched, and
// value may be null if only presence matters.
Boolean CFDictionaryGetValueIfPresent (CFDictionaryRef d, const void* key, const void** value)
{
    auto it = find (dict (d), key);
    if (it == d->entries.end()) return false;
    if (value != nullptr) *value = it->second;
    return true;
}

// Null is returned both for a missing key and for a stored null value.
const void* CFDictionaryGetValue (CFDictionaryRef d, const void* key)
{
    const void* v = nullptr;
    return CFDictionaryGetValueIfPresent (d, key, &v) ? v : nullptr;
}

Boolean CFDictionaryContainsKey (CFDictionaryRef d, const void* key)
{
    return CFDictionaryGetValueIfPresent (d, key, nullptr);
}

// Either output may be null. Matching positions in the two arrays belong to the same entry, and
// each array given needs room for the full count.
void CFDictionaryGetKeysAndValues (CFDictionaryRef d, const void** keys, const void** values)
{
    size_t i = 0;
    for (auto& [k, v] : dict (d)->entries)
    {
        if (keys != nullptr) keys[i] = k;
        if (values != nullptr) values[i] = v;
        ++i;
    }
}

void CFDictionaryApplyFunction (CFDictionaryRef d, CFDictionaryApplierFunction applier, void* context)
{
    // Iterating over a copy lets the applier add or remove entries. The copy takes no references,
    // so a removed object must be kept alive elsewhere if a later call still needs it.
    const auto snapshot = dict (d)->entries;
    for (auto& [k, v] : snapshot) applier (k, v, context);
}

void CFDictionarySetValue (CFMutableDictionaryRef d, const void* key, const void* value)
{
    auto it = find (mutableDict (d), key);
    if (it == d->entries.end())
    {
        d->entries.emplace_back (hold (d->retainsKeys, key), hold (d->retainsValues, value));
        return;
    }
    // find returns a const iterator, so its position is turned into an index to reach a writable
    // entry. The stored key stays and the key passed in is not retained.
    auto& slot = d->entries[(size_t) (it - d->entries.cbegin())];
    const void* old = slot.second;
    // Retains before releasing the old value, so that setting the same object again cannot free
    // it.
    slot.second = hold (d->retainsValues, value);
    drop (d->retainsValues, old);
}

// An existing entry is left unchanged, whereas CFDictionarySetValue would overwrite its value.
void CFDictionaryAddValue (CFMutableDictionaryRef d, const void* key, const void* value)
{
    if (find (mutableDict (d), key) == d->entries.end()) CFDictionarySetValue (d, key, value);
}

// Does nothing if the key is missing, so the number of entries stays the same.
void CFDictionaryReplaceValue (CFMutableDictionaryRef d, const void* key, const void* value)
{
    if (find (mutableDict (d), key) != d->entries.end()) CFDictionarySetValue (d, key, value);
}

void CFDictionaryRemoveValue (CFMutableDictionaryRef d, const void* key)
{
    auto it = find (mutableDict (d), key);
    if (it == d->entries.end()) return;
    // Copied because the erase invalidates the iterator; the references are given back once the
    // entry is out of the list.
    const auto entry = *it;
    d->entries.erase (it);
    drop (d->retainsKeys, entry.first);
    drop (d->retainsValues, entry.second);
}

void CFDictionaryRemoveAllValues (CFMutableDictionaryRef d)
{
    // Detached before any release, so that code run by a destructor meets an already empty
    // dictionary.
    auto old = std::move (mutableDict (d)->entries);
    d->entries.clear();
    for (auto& [k, v] : old)
    {
        drop (d->retainsKeys, k);
        drop (d->retainsValues, v);
    }
}

// ---- Data ---------------------------------------------------------------------------------------

CFTypeID CFDataGetTypeID (void) { return kDataType; }

// Copies the bytes, so the caller's buffer can be reused afterwards. With a length of zero or
// less, bytes is not read.
CFDataRef CFDataCreate (CFAllocatorRef, const UInt8* bytes, CFIndex length)
{
    auto* d = newData (false);
    if (length > 0) d->bytes.assign (bytes, bytes + length);
    return d;
}

CFDataRef CFDataCreateCopy (CFAllocatorRef, CFDataRef source)
{
    auto* d = newData (false);
    d->bytes = data (source)->bytes;
    return d;
}

CFMutableDataRef CFDataCreateMutable (CFAllocatorRef, CFIndex) { return newData (true); }

CFMutableDataRef CFDataCreateMutableCopy (CFAllocatorRef, CFIndex, CFDataRef source)
{
    auto* d = newData (true);
    d->bytes = data (source)->bytes;
    return d;
}

CFIndex CFDataGetLength (CFDataRef d) { return (CFIndex) data (d)->bytes.size(); }
// Points into the object's own storage and is valid only until the data is resized or destroyed.
const UInt8* CFDataGetBytePtr (CFDataRef d) { return data (d)->bytes.data(); }
UInt8* CFDataGetMutableBytePtr (CFMutableDataRef d) { return mutableData (d)->bytes.data(); }

// The buffer must hold r.length bytes; a range reaching past the end aborts instead of being
// shortened.
void CFDataGetBytes (CFDataRef d, CFRange r, UInt8* buffer)
{
    if (r.location < 0 || r.length < 0 || (size_t) (r.location + r.length) > data (d)->bytes.size())
        fatal ("CFDataGetBytes: range out of bounds");
    std::copy_n (d->bytes.begin() + r.location, r.length, buffer);
}

// A negative length is treated as 0. Growing fills the new bytes with zeros, and shrinking cuts
// off the tail.
void CFDataSetLength (CFMutableDataRef d, CFIndex length) { mutableData (d)->bytes.resize ((size_t) std::max<CFIndex> (length, 0)); }

void CFDataAppendBytes (CFMutableDataRef d, const UInt8* bytes, CFIndex length)
{
    if (length > 0) mutableData (d)->bytes.insert (d->bytes.end(), bytes, bytes + length);
}

// ---- Error --------------------------------------------------------------------------------------

const CFErrorDomain kCFErrorDomainCocoa = CFSTR ("NSCocoaErrorDomain");
const CFErrorDomain kCFErrorDomainPOSIX = CFSTR ("NSPOSIXErrorDomain");

CFTypeID CFErrorGetTypeID (void) { return kErrorType; }

// Builds the description once, from domain and code, for instance ending in (NSPOSIXErrorDomain
// error 2.) when the code is 2. The dictionary argument is not used.
CFErrorRef CFErrorCreate (CFAllocatorRef, CFErrorDomain domain, CFIndex code, CFDictionaryRef)
{
    return makeError (domain, code, "The operation couldn't be completed. (" + text (domain) + " error " + std::to_string (code) + ".)");
}

// Returns the reference held by the error without adding one, so the domain must be retained to be
// kept beyond the error.
CFErrorDomain CFErrorGetDomain (CFErrorRef e)
{
    if (! isType (e, kErrorType)) fatal ("not a CFError");
    return e->domain;
}

CFIndex CFErrorGetCode (CFErrorRef e)
{
    if (! isType (e, kErrorType)) fatal ("not a CFError");
    return e->code;
}

// Makes a new string on each call, which the caller has to release.
CFStringRef CFErrorCopyDescription (CFErrorRef e)
{
    if (! isType (e, kErrorType)) fatal ("not a CFError");
    return makeString (e->description);
}

} // extern "C"
