// Object lifetime, equality, hashing, descriptions and the shared printf-style formatter.

#include "CFInternal.h"

#include <CoreFoundation/CFPlatformSupport.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace olvexcf
{
namespace
{
    // Gives the CF object types their shared behaviour: reference counting, type-dependent
    // destruction, comparison, hashing and text output. Most functions switch on the type tag
    // stored in the object before casting to a concrete struct. CFRelease passes an object to
    // destroy when its last reference goes, and destroy releases the children of retaining
    // containers, so freeing can recurse through a tree. noteCreated and destroy share this live
    // count, while describe serves both the description functions and the %@ conversion of
    // formatC. Relaxed ordering is enough for the counter, because no other data is published
    // through it.
    std::atomic<long> liveObjects { 0 };

    // Runs once the last reference is gone. The tag selects the concrete type, so that the
    // matching destructor runs; a new type needs its own case here or its release ends in fatal.
    void destroy (CFTypeRef cf)
    {
        auto* o = const_cast<Object*> (obj (cf));
        // Read now because the object no longer exists after the switch.
        const bool counted = o->counted;
        switch (o->type)
        {
            case kStringType: delete static_cast<__CFString*> (o); break;
            case kNumberType: delete static_cast<__CFNumber*> (o); break;
            case kArrayType:
            {
                auto* a = static_cast<__CFArray*> (o);
                // Without this flag the elements are plain pointers that the array never retained,
                // so they must not be released.
                if (a->retains)
                    for (auto* v : a->values)
                        CFRelease (v);
                delete a;
                break;
            }
            case kDictionaryType:
            {
                auto* d = static_cast<__CFDictionary*> (o);
                for (auto& [k, v] : d->entries)
                {
                    // Keys and values have separate flags, since a dictionary may own one side and
                    // hold the other as plain pointers.
                    if (d->retainsKeys) CFRelease (k);
                    if (d->retainsValues) CFRelease (v);
                }
                delete d;
                break;
            }
            case kDataType: delete static_cast<__CFData*> (o); break;
            case kErrorType:
            {
                auto* e = static_cast<__CFError*> (o);
                if (e->domain != nullptr) CFRelease (e->domain);
                delete e;
                break;
            }
            case kURLType: destroyURL (cf); break;
            case kBundleType: destroyBundle (cf); break;
            case kReadStreamType: destroyStream (cf); break;
            case kUUIDType: destroyUUID (cf); break;
            case kExternalType:
            {
                auto* e = static_cast<__OlvexCFExternal*> (o);
                // Must run before the delete, as the payload pointer is stored in the wrapper.
                if (e->finalize != nullptr)
                    e->finalize (e->payload);
                delete e;
                break;
            }
            default: fatal ("CFRelease: not a CF object");
        }
        // Subtracts only what noteCreated added; an uncounted object would otherwise push the
        // total too low.
        if (counted) liveObjects.fetch_sub (1, std::memory_order_relaxed);
    }

    // CFEqual and CFHash both convert through this, which keeps integer 1 and floating 1.0 equal
    // with the same hash. Integers beyond 2^53 can lose precision: 9007199254740993 becomes
    // 9007199254740992.
    double numberAsDouble (CFNumberRef n) { return n->isFloat ? n->d : (double) n->i; }

    // Decides whether a nested string can be printed without quotes. An empty string is refused,
    // so it shows up as a pair of quotes instead of vanishing. The unsigned char matters because
    // isalnum is undefined for negative values.
    bool plainWord (const std::string& s)
    {
        if (s.empty()) return false;
        for (unsigned char c : s)
            if (! (std::isalnum (c) || c == '_' || c == '.' || c == '$' || c == '/' || c == ':' || c == '-'))
                return false;
        return true;
    }

    // Used for strings inside containers: abc stays bare, while a b gains quotes. Quotes and
    // backslashes get a backslash, and a line break becomes a backslash and n, keeping the entry
    // on one line.
    std::string quoted (const std::string& s)
    {
        if (plainWord (s)) return s;
        std::string out = "\"";
        for (char c : s)
        {
            if (c == '"' || c == '\\') out += '\\';
            if (c == '\n') { out += "\\n"; continue; }
            out += c;
        }
        return out + "\"";
    }
} // namespace

namespace
{
    // A depth and not a flag, so nested scopes work; being per thread, it leaves objects created
    // on other threads counted.
    thread_local int uncountedDepth = 0;
}

// Records the decision in the object itself, so destroy balances the total even if the release
// happens after the scope ended or on another thread.
void noteCreated (Object* o)
{
    o->counted = uncountedDepth == 0;
    if (o->counted) liveObjects.fetch_add (1, std::memory_order_relaxed);
}

// Objects passed to noteCreated on this thread stay out of the live count until the matching
// destructor runs.
ScopedUncounted::ScopedUncounted() { ++uncountedDepth; }
ScopedUncounted::~ScopedUncounted() { --uncountedDepth; }

// Does not return. Callers rely on that and use the pointer or index right after their check
// without an else branch.
void fatal (const char* what)
{
    std::fprintf (stderr, "CoreFoundation: %s\n", what);
    std::abort();
}

// An indent of -1 marks the outermost call, where a string is returned raw. Containers pass level
// + 1 to their children, so nested strings arrive with a non-negative indent and go through
// quoted.
std::string describe (CFTypeRef cf, int indent)
{
    if (cf == nullptr) return "(null)";
    const int level = indent < 0 ? 0 : indent;
    // Children sit one step deeper than the closing bracket: level 0 gives 4 and 0 spaces, level 1
    // gives 8 and 4.
    const std::string pad (size_t (level + 1) * 4, ' ');
    const std::string closePad (size_t (level) * 4, ' ');
    switch (obj (cf)->type)
    {
        case kStringType: return indent < 0 ? text ((CFStringRef) cf) : quoted (text ((CFStringRef) cf));
        case kNumberType:
        {
            auto n = (CFNumberRef) cf;
            char buf[64];
            // Seventeen significant digits let a double be read back exactly, at the price of 0.1
            // printing as 0.10000000000000001.
            if (n->isFloat) std::snprintf (buf, sizeof buf, "%.17g", n->d);
            else std::snprintf (buf, sizeof buf, "%lld", (long long) n->i);
            return buf;
        }
        case kBooleanType: return ((CFBooleanRef) cf)->value ? "1" : "0";
        case kArrayType:
        {
            auto a = (CFArrayRef) cf;
            std::string out = "(\n";
            for (size_t i = 0; i < a->values.size(); ++i)
                out += pad + describe (a->values[i], level + 1) + (i + 1 < a->values.size() ? ",\n" : "\n");
            return out + closePad + ")";
        }
        case kDictionaryType:
        {
            auto d = (CFDictionaryRef) cf;
            std::string out = "{\n";
            for (auto& [k, v] : d->entries)
                out += pad + describe (k, level + 1) + " = " + describe (v, level + 1) + ";\n";
            return out + closePad + "}";
        }
        case kDataType:
        {
            auto d = (CFDataRef) cf;
            std::string out = "<";
            char buf[4];
            for (size_t i = 0; i < d->bytes.size(); ++i)
            {
                // Groups the hex digits by four bytes: 01 02 03 04 05 becomes <01020304 05>.
                if (i > 0 && i % 4 == 0) out += ' ';
                std::snprintf (buf, sizeof buf, "%02x", d->bytes[i]);
                out += buf;
            }
            return out + ">";
        }
        case kErrorType: return ((CFErrorRef) cf)->description;
        case kURLType: return describeURL (cf);
        case kUUIDType: return describeUUID (cf);
        case kBundleType: return "<CFBundle>";
        case kReadStreamType: return "<CFReadStream>";
        case kExternalType: return std::string ("<") + static_cast<const __OlvexCFExternal*> (cf)->className + ">";
        default: return "<unknown>";
    }
}

// Splits each conversion into flags, width, precision, length and letter, rebuilds it as a
// one-argument format and lets snprintf do the work. %@ is the exception and goes to describe.
std::string formatC (const char* format, va_list args)
{
    std::string out;
    va_list ap;
    // Reads from a copy, so the arguments consumed here do not advance the caller's list.
    va_copy (ap, args);
    for (const char* p = format; *p != 0;)
    {
        if (*p != '%') { out += *p++; continue; }
        if (p[1] == '%') { out += '%'; p += 2; continue; }

        std::string conversion = "%";
        ++p;
        if (*p == '{') // privacy annotation of the log format: dropped
        {
            while (*p != 0 && *p != '}') ++p;
            if (*p == '}') ++p;
        }
        while (*p != 0 && std::strchr ("-+ #0'", *p) != nullptr) conversion += *p++;
        // Handles width and precision alike. A star is replaced by its argument at once, which
        // keeps the reading order right: %*d with 5 and 42 becomes %5d applied to 42.
        auto number = [&] {
            if (*p == '*') { conversion += std::to_string (va_arg (ap, int)); ++p; }
            else while (std::isdigit ((unsigned char) *p)) conversion += *p++;
        };
        number();
        if (*p == '.') { conversion += *p++; number(); }
        // Kept apart from the conversion text, because the cases below add back the length that
        // fits the type they read.
        std::string length;
        while (*p != 0 && std::strchr ("hlqjztL", *p) != nullptr) length += *p++;
        const char conv = *p;
        // The format ended inside a conversion, or inside an unclosed brace; the partial
        // conversion is dropped.
        if (conv == 0) break;
        ++p;

        char buf[512];
        // Captures conversion by reference, so a length appended just before the call is included.
        // A result of 512 or more characters does not fit with its terminator: 600 characters are
        // formatted again into 601 bytes and trimmed to 600.
        auto emit = [&] (auto value) {
            const std::string full = conversion + conv;
            const int n = std::snprintf (buf, sizeof buf, full.c_str(), value);
            if (n >= (int) sizeof buf)
            {
                std::string big ((size_t) n + 1, '\0');
                std::snprintf (big.data(), big.size(), full.c_str(), value);
                big.resize ((size_t) n);
                out += big;
            }
            else if (n > 0)
                out.append (buf, (size_t) n);
        };
        switch (conv)
        {
            // Flags and width are ignored here; -1 inserts a string without quotes.
            case '@': out += describe (va_arg (ap, CFTypeRef), -1); break;
            case 'd': case 'i':
                // q and j are read as long long, so %qd is passed on as %lld; z and t are read as
                // long. h and hh need no case, since variadic calls promote short and char to int.
                if (length == "ll" || length == "q" || length == "j") { conversion += "ll"; emit (va_arg (ap, long long)); }
                else if (length == "l" || length == "z" || length == "t") { conversion += "l"; emit (va_arg (ap, long)); }
                else emit (va_arg (ap, int));
                break;
            case 'u': case 'x': case 'X': case 'o': case 'c':
                if (length == "ll" || length == "q" || length == "j") { conversion += "ll"; emit (va_arg (ap, unsigned long long)); }
                else if (length == "l" || length == "z" || length == "t") { conversion += "l"; emit (va_arg (ap, unsigned long)); }
                else emit (va_arg (ap, unsigned int));
                break;
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
                if (length == "L") { conversion += "L"; emit (va_arg (ap, long double)); }
                else emit (va_arg (ap, double));
                break;
            case 's':
            {
                const char* s = va_arg (ap, const char*);
                // Passing null to %s is undefined in printf, hence the substitute text.
                emit (s != nullptr ? s : "(null)");
                break;
            }
            case 'p': emit (va_arg (ap, void*)); break;
            // An unknown letter is copied to the output and consumes no argument, so the next
            // conversion reads the argument that follows.
            default: out += conversion + conv; break;
        }
    }
    va_end (ap);
    return out;
}

} // namespace olvexcf

using namespace olvexcf;

extern "C" {

// Returns its argument so that it can be used inside an expression. Relaxed ordering suffices
// because the caller must already hold a reference.
CFTypeRef CFRetain (CFTypeRef cf)
{
    if (cf == nullptr) fatal ("CFRetain called with NULL");
    auto* o = const_cast<Object*> (obj (cf));
    if (! o->immortal) o->refs.fetch_add (1, std::memory_order_relaxed);
    return cf;
}

void CFRelease (CFTypeRef cf)
{
    if (cf == nullptr) fatal ("CFRelease called with NULL");
    auto* o = const_cast<Object*> (obj (cf));
    if (o->immortal) return;
    // fetch_sub yields the count before the decrement, so 1 means this was the last reference.
    // Acquire-release ordering makes other threads' earlier writes visible before the object is
    // destroyed.
    const long before = o->refs.fetch_sub (1, std::memory_order_acq_rel);
    if (before == 1) destroy (cf);
    else if (before <= 0) fatal ("CFRelease of an object already freed");
}

CFIndex CFGetRetainCount (CFTypeRef cf)
{
    if (cf == nullptr) fatal ("CFGetRetainCount called with NULL");
    // Immortal objects are not counted by CFRetain and CFRelease, so a fixed large number stands
    // in.
    return obj (cf)->immortal ? (CFIndex) 0x7fffffff : obj (cf)->refs.load();
}

CFTypeID CFGetTypeID (CFTypeRef cf)
{
    if (cf == nullptr) fatal ("CFGetTypeID called with NULL");
    // External objects share one internal tag; the identifier given at creation tells them apart.
    if (obj (cf)->type == kExternalType)
        return static_cast<const __OlvexCFExternal*> (cf)->typeID;
    return obj (cf)->type;
}

// Identity is tested first, then the tags. Types without a case, such as errors and streams, are
// equal only to themselves.
Boolean CFEqual (CFTypeRef a, CFTypeRef b)
{
    if (a == nullptr || b == nullptr) fatal ("CFEqual called with NULL");
    if (a == b) return true;
    if (obj (a)->type != obj (b)->type) return false;
    switch (obj (a)->type)
    {
        case kStringType: return text ((CFStringRef) a) == text ((CFStringRef) b);
        case kNumberType:
        {
            auto x = (CFNumberRef) a, y = (CFNumberRef) b;
            // Two integers are compared exactly, avoiding the rounding that the conversion to
            // double would bring.
            if (! x->isFloat && ! y->isFloat) return x->i == y->i;
            return numberAsDouble (x) == numberAsDouble (y);
        }
        case kBooleanType: return ((CFBooleanRef) a)->value == ((CFBooleanRef) b)->value;
        case kArrayType:
        {
            auto x = (CFArrayRef) a, y = (CFArrayRef) b;
            if (x->values.size() != y->values.size()) return false;
            for (size_t i = 0; i < x->values.size(); ++i)
            {
                const void* u = x->values[i];
                const void* v = y->values[i];
                if (u == v) continue;
                // CFEqual may be applied only to CF objects, so if either array does not retain,
                // differing pointers count as unequal.
                if (! x->retains || ! y->retains || u == nullptr || v == nullptr || ! CFEqual (u, v)) return false;
            }
            return true;
        }
        case kDictionaryType:
        {
            auto x = (CFDictionaryRef) a, y = (CFDictionaryRef) b;
            if (x->entries.size() != y->entries.size()) return false;
            for (auto& [k, v] : x->entries)
            {
                const void* other = nullptr;
                // With equal entry counts, finding each key of x in y is enough; the order of
                // entries does not matter.
                if (! CFDictionaryGetValueIfPresent (y, k, &other)) return false;
                if (other == v) continue;
                if (! x->retainsValues || ! y->retainsValues || v == nullptr || other == nullptr || ! CFEqual (v, other)) return false;
            }
            return true;
        }
        case kDataType: return ((CFDataRef) a)->bytes == ((CFDataRef) b)->bytes;
        case kURLType: return equalURL (a, b);
        case kUUIDType: return equalUUID (a, b);
        default: return false;
    }
}

// Equal objects must hash alike. Containers therefore use just their size, so two arrays of three
// elements collide, and types compared by identity use their address.
CFHashCode CFHash (CFTypeRef cf)
{
    if (cf == nullptr) fatal ("CFHash called with NULL");
    switch (obj (cf)->type)
    {
        case kStringType: return std::hash<std::string>() (text ((CFStringRef) cf));
        case kNumberType: return std::hash<double>() (numberAsDouble ((CFNumberRef) cf));
        case kBooleanType: return ((CFBooleanRef) cf)->value ? 1 : 0;
        case kArrayType: return ((CFArrayRef) cf)->values.size();
        case kDictionaryType: return ((CFDictionaryRef) cf)->entries.size();
        case kDataType:
        {
            auto& b = ((CFDataRef) cf)->bytes;
            return std::hash<std::string>() (std::string (b.begin(), b.end()));
        }
        case kURLType: return std::hash<std::string>() (describeURL (cf));
        case kUUIDType: return std::hash<std::string>() (describeUUID (cf));
        default: return (CFHashCode) cf;
    }
}

CFStringRef CFCopyDescription (CFTypeRef cf)
{
    if (cf == nullptr) fatal ("CFCopyDescription called with NULL");
    return makeString (describe (cf, -1));
}

// Accepts null, which describe prints as (null), unlike the neighbouring functions that abort.
void CFShow (CFTypeRef cf)
{
    std::fprintf (stderr, "%s\n", describe (cf, -1).c_str());
}

void OlvexCFSetCStringPtrAvailable (Boolean available);

CFIndex OlvexCFGetLiveObjectCount (void) { return liveObjects.load(); }

CFStringRef OlvexCFCreateStringWithCFormat (const char* format, va_list arguments)
{
    return makeString (formatC (format, arguments));
}

} // extern "C"

// The wrapper keeps the payload and runs finalize on it when destroyed; a null finalize is
// skipped. Permanent objects stay out of the live count.
CFTypeRef OlvexCFCreateExternalObject (CFTypeID typeID, const char* className, void* payload, void (*finalize) (void*), Boolean permanent)
{
    auto* object = new __OlvexCFExternal (typeID, className, payload, finalize, permanent);
    if (! permanent)
        olvexcf::noteCreated (object);
    return object;
}

// The tag must be checked before the cast. A mismatch gives null instead of aborting, so callers
// can use this to probe an object's type.
void* OlvexCFGetExternalPayload (CFTypeRef cf, CFTypeID typeID)
{
    if (cf == nullptr || olvexcf::obj (cf)->type != olvexcf::kExternalType)
        return nullptr;
    auto* e = static_cast<const __OlvexCFExternal*> (cf);
    return e->typeID == typeID ? e->payload : nullptr;
}
