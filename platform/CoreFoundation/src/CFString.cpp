// CFString: UTF-8 text, lengths and ranges counted in UTF-16 units as on the real platform.

#include "CFInternal.h"

#include <CoreFoundation/CFPlatformSupport.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace olvexcf
{
namespace
{
    // Keeps each string as UTF-8 bytes inside the object, while the positions and lengths callers
    // see count UTF-16 units. Outside bytes go through decode, which refuses what is invalid in
    // the named encoding, and makeString wraps the result; on the way out, encode converts the
    // stored bytes. Calls that take or return a position expand the text with toUtf16, work on the
    // units and, where text is returned, go back through toUtf8. text and mutableString check the
    // object's type before its bytes are used, and misuse ends in fatal. This flag is shared
    // between threads and decides whether CFStringGetCStringPtr may hand out a direct pointer.
    std::atomic<bool> cStringPtrAvailable { true };

    /** Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF. */
    bool validUtf8 (const std::string& s)
    {
        size_t i = 0;
        while (i < s.size())
        {
            const auto c = (unsigned char) s[i];
            if (c < 0x80)
            {
                ++i;
                continue;
            }
            size_t extra;
            char32_t cp, smallest;
            // The lead byte fixes the number of continuation bytes and the smallest code point
            // allowed at that length. Comparing with smallest later catches overlong forms: C0 80
            // decodes to 0, which is below 0x80.
            if ((c >> 5) == 0x6) { extra = 1; cp = c & 0x1F; smallest = 0x80; }
            else if ((c >> 4) == 0xE) { extra = 2; cp = c & 0x0F; smallest = 0x800; }
            else if ((c >> 3) == 0x1E) { extra = 3; cp = c & 0x07; smallest = 0x10000; }
            else return false;
            // Written as a subtraction so that it cannot overflow. A trailing E2 82 has extra 2
            // and two bytes left, so the missing third byte is caught before the loop reads it.
            if (extra >= s.size() - i) return false;
            for (size_t k = 1; k <= extra; ++k)
            {
                const auto next = (unsigned char) s[i + k];
                if ((next >> 6) != 0x2) return false;
                cp = (cp << 6) | (next & 0x3F);
            }
            // The lead pattern for four bytes also admits F5 to F7, whose values lie above
            // 0x10FFFF, so the upper limit has to be tested here.
            if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
            i += extra + 1;
        }
        return true;
    }

    bool isAscii (const std::string& s)
    {
        for (unsigned char c : s)
            if (c >= 0x80) return false;
        return true;
    }

    /** Text from bytes in an encoding; false when the bytes are not valid in it. */
    bool decode (const char* bytes, size_t n, CFStringEncoding encoding, std::string& out)
    {
        std::string raw (bytes, n);
        switch (encoding)
        {
            // out is assigned even when the check fails, so callers must look at the result before
            // using it.
            case kCFStringEncodingUTF8: out = raw; return validUtf8 (raw);
            case kCFStringEncodingASCII: out = raw; return isAscii (raw);
            case kCFStringEncodingISOLatin1:
            case kCFStringEncodingMacRoman:
            {
                std::u16string wide;
                // Each byte becomes the code point of the same number, so no input can fail here:
                // byte E9 becomes U+00E9, stored as C3 A9.
                for (unsigned char c : raw) wide += (char16_t) c;
                out = toUtf8 (wide);
                return true;
            }
            default: return false;
        }
    }

    /** Bytes of the text in an encoding; false when it cannot be represented. */
    bool encode (const std::string& s, CFStringEncoding encoding, std::string& out)
    {
        switch (encoding)
        {
            case kCFStringEncodingUTF8: out = s; return true;
            case kCFStringEncodingASCII: out = s; return isAscii (s);
            case kCFStringEncodingISOLatin1:
            case kCFStringEncodingMacRoman:
            {
                out.clear();
                for (char16_t c : toUtf16 (s))
                {
                    // Works on UTF-16 units, so a character beyond U+FFFF fails too, as both of
                    // its surrogates are above 0xFF. out may already hold part of the text by
                    // then.
                    if (c > 0xFF) return false;
                    out += (char) c;
                }
                return true;
            }
            default: return false;
        }
    }

    // Gate for the calls that change a string: both a wrong type and an immutable string are
    // fatal, so the caller can write to the returned object directly.
    __CFString* mutableString (CFMutableStringRef s)
    {
        if (! isType (s, kStringType)) fatal ("not a CFString");
        if (! s->isMutable) fatal ("attempt to mutate an immutable CFString");
        return s;
    }

    std::string lower (std::string s)
    {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes of 0x80 and above would be where char is signed.
        for (auto& c : s) c = (char) std::tolower ((unsigned char) c);
        return s;
    }

    // Changes ASCII units one for one, so the length stays the same and a position found in the
    // lowered text is also right for the original. CFStringFind depends on this.
    std::u16string lower16 (std::u16string s)
    {
        for (auto& c : s)
            if (c < 0x80) c = (char16_t) std::tolower ((int) c);
        return s;
    }
} // namespace

// Does not check that the input is well formed; that is the job of validUtf8 at the point of
// entry.
std::u16string toUtf16 (const std::string& s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size();)
    {
        const auto c = (unsigned char) s[i];
        char32_t cp;
        int extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c >> 5) == 0x6) { cp = c & 0x1F; extra = 1; }
        else if ((c >> 4) == 0xE) { cp = c & 0x0F; extra = 2; }
        else { cp = c & 0x07; extra = 3; }
        // The bound on s.size() stops a sequence cut off at the end of the text from reading past
        // it.
        for (int k = 1; k <= extra && i + (size_t) k < s.size(); ++k)
            cp = (cp << 6) | (((unsigned char) s[i + (size_t) k]) & 0x3F);
        i += (size_t) extra + 1;
        if (cp >= 0x10000)
        {
            // Splits the code point into a surrogate pair. For U+1F600 the remainder is 0xF600,
            // whose top bits give 0xD83D and whose low ten bits give 0xDE00.
            cp -= 0x10000;
            out += (char16_t) (0xD800 + (cp >> 10));
            out += (char16_t) (0xDC00 + (cp & 0x3FF));
        }
        else
            out += (char16_t) cp;
    }
    return out;
}

std::string toUtf8 (const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        char32_t cp = s[i];
        // A high surrogate is joined with the next unit only when that is a low surrogate, and ++i
        // then consumes both. An unpaired surrogate falls through to the three-byte branch.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (cp < 0x80) out += (char) cp;
        else if (cp < 0x800) { out += (char) (0xC0 | (cp >> 6)); out += (char) (0x80 | (cp & 0x3F)); }
        else if (cp < 0x10000)
        {
            out += (char) (0xE0 | (cp >> 12));
            out += (char) (0x80 | ((cp >> 6) & 0x3F));
            out += (char) (0x80 | (cp & 0x3F));
        }
        else
        {
            out += (char) (0xF0 | (cp >> 18));
            out += (char) (0x80 | ((cp >> 12) & 0x3F));
            out += (char) (0x80 | ((cp >> 6) & 0x3F));
            out += (char) (0x80 | (cp & 0x3F));
        }
    }
    return out;
}


// Stores the text without checking it, so callers must pass UTF-8.
CFStringRef makeString (std::string t, bool isMutable)
{
    return track (new __CFString (std::move (t), isMutable));
}

// The reference points into the object, so it holds only while the string is alive and unchanged.
const std::string& text (CFStringRef s)
{
    if (! isType (s, kStringType)) fatal ("not a CFString");
    return s->utf8;
}

} // namespace olvexcf

using namespace olvexcf;

extern "C" {

CFTypeID CFStringGetTypeID (void) { return kStringType; }

CFStringRef __CFStringMakeConstantString (const char* cStr)
{
    static std::mutex lock;
    static auto* constants = new std::map<std::string, std::unique_ptr<__CFString>>(); // lives to process exit
    std::lock_guard<std::mutex> guard (lock);
    // Equal text gives the same object on each call. References into a std::map stay valid as it
    // grows, and the lock covers both lookup and creation.
    auto& slot = (*constants)[cStr];
    if (slot == nullptr) slot = std::make_unique<__CFString> (cStr, true);
    return slot.get();
}

CFStringRef CFStringCreateWithCString (CFAllocatorRef, const char* cStr, CFStringEncoding encoding)
{
    if (cStr == nullptr) return nullptr;
    std::string t;
    if (! decode (cStr, std::strlen (cStr), encoding, t)) return nullptr;
    return makeString (std::move (t));
}

CFStringRef CFStringCreateWithBytes (CFAllocatorRef, const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding, Boolean)
{
    // A null pointer is accepted when the count is zero, which yields an empty string. The count
    // is explicit, so embedded NUL bytes are kept.
    if (numBytes < 0 || (bytes == nullptr && numBytes > 0)) return nullptr;
    std::string t;
    if (! decode ((const char*) bytes, (size_t) numBytes, encoding, t)) return nullptr;
    return makeString (std::move (t));
}

CFStringRef CFStringCreateWithFormatAndArguments (CFAllocatorRef, CFDictionaryRef, CFStringRef format, va_list arguments)
{
    return makeString (formatC (text (format).c_str(), arguments));
}

CFStringRef CFStringCreateWithFormat (CFAllocatorRef alloc, CFDictionaryRef options, CFStringRef format, ...)
{
    va_list args;
    va_start (args, format);
    auto result = CFStringCreateWithFormatAndArguments (alloc, options, format, args);
    va_end (args);
    return result;
}

CFStringRef CFStringCreateCopy (CFAllocatorRef, CFStringRef s)
{
    // An immutable string can be shared, so the copy is the same object with one more reference. A
    // mutable one must be duplicated, or later edits would show in the copy.
    if (! s->isMutable) return (CFStringRef) CFRetain (s);
    return makeString (text (s));
}

CFStringRef CFStringCreateWithSubstring (CFAllocatorRef, CFStringRef s, CFRange range)
{
    const auto wide = toUtf16 (text (s));
    // The location is tested before it is subtracted from the size; otherwise the unsigned
    // difference could wrap and let a bad length through.
    if (range.location < 0 || range.length < 0 || (size_t) range.location > wide.size()
        || (size_t) range.length > wide.size() - (size_t) range.location)
        fatal ("CFStringCreateWithSubstring: range out of bounds");
    return makeString (toUtf8 (wide.substr ((size_t) range.location, (size_t) range.length)));
}

CFArrayRef CFStringCreateArrayBySeparatingStrings (CFAllocatorRef, CFStringRef s, CFStringRef separator)
{
    const auto& all = text (s);
    const auto& sep = text (separator);
    auto result = CFArrayCreateMutable (nullptr, 0, &kCFTypeArrayCallBacks);
    auto add = [&] (std::string part) {
        auto str = makeString (std::move (part));
        CFArrayAppendValue (result, str);
        // The array holds its own reference through kCFTypeArrayCallBacks, so the one from
        // makeString is given up here.
        CFRelease (str);
    };
    if (sep.empty()) add (all);
    else
    {
        size_t start = 0;
        // Adjacent separators give empty parts: "a,,b" split at "," yields "a", "" and "b". The
        // text after the last separator is added after the loop, so "a," ends with an empty part.
        for (size_t at; (at = all.find (sep, start)) != std::string::npos; start = at + sep.size())
            add (all.substr (start, at - start));
        add (all.substr (start));
    }
    // The array is built as mutable and sealed before it is returned.
    result->isMutable = false;
    return result;
}

CFMutableStringRef CFStringCreateMutable (CFAllocatorRef, CFIndex)
{
    return const_cast<CFMutableStringRef> (makeString ({}, true));
}

CFMutableStringRef CFStringCreateMutableCopy (CFAllocatorRef, CFIndex, CFStringRef s)
{
    return const_cast<CFMutableStringRef> (makeString (text (s), true));
}

void CFStringAppend (CFMutableStringRef s, CFStringRef appended)
{
    mutableString (s)->utf8 += text (appended);
}

void CFStringAppendCString (CFMutableStringRef s, const char* cStr, CFStringEncoding encoding)
{
    std::string t;
    // A null or undecodable cStr leaves the string unchanged, and in that case the mutability
    // check is not reached.
    if (cStr != nullptr && decode (cStr, std::strlen (cStr), encoding, t)) mutableString (s)->utf8 += t;
}

void CFStringAppendFormat (CFMutableStringRef s, CFDictionaryRef, CFStringRef format, ...)
{
    va_list args;
    va_start (args, format);
    mutableString (s)->utf8 += formatC (text (format).c_str(), args);
    va_end (args);
}

// Counts from lead bytes without building the UTF-16 text. C3 A9 counts 1, while F0 9F 98 80 meets
// both tests on its first byte and counts 2, matching toUtf16.
CFIndex CFStringGetLength (CFStringRef s)
{
    CFIndex n = 0;
    for (unsigned char c : text (s))
    {
        if ((c & 0xC0) != 0x80) ++n;  // a code point starts here
        if ((c & 0xF8) == 0xF0) ++n;  // four-byte sequences are surrogate pairs in UTF-16
    }
    return n;
}

UniChar CFStringGetCharacterAtIndex (CFStringRef s, CFIndex idx)
{
    // Converts the whole text on each call, so a loop over every index costs quadratic time.
    const auto wide = toUtf16 (text (s));
    if (idx < 0 || (size_t) idx >= wide.size()) fatal ("CFStringGetCharacterAtIndex: index out of bounds");
    return wide[(size_t) idx];
}

// The pointer leads into the string's own storage and ends with it or with its next change.
// Callers must handle null, the answer for other encodings, for non-ASCII text asked for as ASCII,
// and while the switch is off.
const char* CFStringGetCStringPtr (CFStringRef s, CFStringEncoding encoding)
{
    const auto& t = text (s);
    if (! cStringPtrAvailable.load()) return nullptr;
    if (encoding == kCFStringEncodingUTF8) return t.c_str();
    if (encoding == kCFStringEncodingASCII && isAscii (t)) return t.c_str();
    return nullptr;
}

Boolean CFStringGetCString (CFStringRef s, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    if (buffer == nullptr || bufferSize <= 0) return false;
    std::string bytes;
    // The terminator needs room too: "hello" needs a bufferSize of 6. On failure the buffer is
    // left as an empty string, never a cut-off one.
    if (! encode (text (s), encoding, bytes) || bytes.size() + 1 > (size_t) bufferSize)
    {
        buffer[0] = 0;
        return false;
    }
    std::memcpy (buffer, bytes.c_str(), bytes.size() + 1);
    return true;
}

CFIndex CFStringGetMaximumSizeForEncoding (CFIndex length, CFStringEncoding encoding)
{
    if (encoding != kCFStringEncodingUTF8) return length;
    // One UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair takes four for its two
    // units. The terminator is not counted. The limit is tested before multiplying, as length * 3
    // could overflow.
    return length < 0 || length > std::numeric_limits<CFIndex>::max() / 3 ? (CFIndex) kCFNotFound : length * 3;
}

CFComparisonResult CFStringCompare (CFStringRef a, CFStringRef b, CFStringCompareFlags options)
{
    // Compares UTF-8 bytes as unsigned values, which for well-formed text is code point order.
    // Case-insensitive is the one option looked at here.
    const int c = (options & kCFCompareCaseInsensitive) != 0 ? lower (text (a)).compare (lower (text (b)))
                                                             : text (a).compare (text (b));
    return c < 0 ? kCFCompareLessThan : c > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

Boolean CFStringHasPrefix (CFStringRef s, CFStringRef prefix)
{
    // compare limits the count to the text available, so a text shorter than the prefix simply
    // compares unequal, and an empty prefix matches.
    return text (s).compare (0, text (prefix).size(), text (prefix)) == 0;
}

Boolean CFStringHasSuffix (CFStringRef s, CFStringRef suffix)
{
    const auto& t = text (s);
    const auto& x = text (suffix);
    // The size test must come first, because the unsigned subtraction after it would wrap for a
    // suffix longer than the text.
    return t.size() >= x.size() && t.compare (t.size() - x.size(), x.size(), x) == 0;
}

CFRange CFStringFind (CFStringRef s, CFStringRef toFind, CFStringCompareFlags options)
{
    auto hay = toUtf16 (text (s));
    auto needle = toUtf16 (text (toFind));
    if ((options & kCFCompareCaseInsensitive) != 0)
    {
        hay = lower16 (hay);
        needle = lower16 (needle);
    }
    // An empty needle counts as not found. Refusing a needle longer than the text also keeps the
    // subtraction in the anchored case from wrapping.
    if (needle.empty() || needle.size() > hay.size()) return CFRangeMake (kCFNotFound, 0);
    const bool backwards = (options & kCFCompareBackwards) != 0;
    const bool anchored = (options & kCFCompareAnchored) != 0;
    size_t at;
    if (anchored)
    {
        // Anchored means one position is tried: the start, or with backwards the end. Looking for
        // "c" in "abc" backwards tries index 2.
        at = backwards ? hay.size() - needle.size() : 0;
        if (hay.compare (at, needle.size(), needle) != 0) at = std::u16string::npos;
    }
    else
        at = backwards ? hay.rfind (needle) : hay.find (needle);
    if (at == std::u16string::npos) return CFRangeMake (kCFNotFound, 0);
    return CFRangeMake ((CFIndex) at, (CFIndex) needle.size());
}

SInt32 CFStringGetIntValue (CFStringRef s)
{
    // Parsing stops at the first character that does not fit, so "12abc" gives 12, and text
    // without a leading number gives 0.
    return (SInt32) std::strtol (text (s).c_str(), nullptr, 10);
}

double CFStringGetDoubleValue (CFStringRef s)
{
    return std::strtod (text (s).c_str(), nullptr);
}

void OlvexCFSetCStringPtrAvailable (Boolean available)
{
    cStringPtrAvailable.store (available != 0);
}

} // extern "C"
