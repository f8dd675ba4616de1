// Property lists: XML and binary ("bplist00") reading and writing, deep copies, validity.

#include "CFInternal.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

using namespace olvexcf;

namespace
{
// Property list bytes are turned into CF objects and back, in XML or binary form. Reading goes
// through parse, which picks XmlReader or BinaryReader by the leading bytes; both build containers
// from Pending lists and report bad input by throwing ParseError, which parse turns into a null
// result and a CFError. Writing goes through writeXml or BinaryWriter, which return false for a
// value they cannot express. Copying needs isValid to run before deepCopy, because deepCopy checks
// neither keys nor depth. The readers, the writers and isValid share maxDepth as their nesting
// limit.
constexpr int maxDepth = 256;
// Extra objects a binary list may expand to beyond the number it stores; parseObject counts
// against the sum of the two.
constexpr uint64_t maxSharedExpansion = 65536;

struct ParseError
{
    std::string message;
};

// Asking for mutable leaves implies mutable containers, so both options pass this test.
bool containersMutable (CFOptionFlags o) { return o == kCFPropertyListMutableContainers || o == kCFPropertyListMutableContainersAndLeaves; }
bool leavesMutable (CFOptionFlags o) { return o == kCFPropertyListMutableContainersAndLeaves; }

CFTypeRef makeLeafString (std::string s, CFOptionFlags options) { return makeString (std::move (s), leavesMutable (options)); }

CFTypeRef makeLeafData (const std::vector<UInt8>& bytes, CFOptionFlags options)
{
    if (leavesMutable (options))
    {
        auto d = CFDataCreateMutable (nullptr, 0);
        CFDataAppendBytes (d, bytes.data(), (CFIndex) bytes.size());
        return d;
    }
    return CFDataCreate (nullptr, bytes.data(), (CFIndex) bytes.size());
}

CFTypeRef makeInteger (int64_t v)
{
    return CFNumberCreate (nullptr, kCFNumberSInt64Type, &v);
}

CFTypeRef makeReal (double v)
{
    return CFNumberCreate (nullptr, kCFNumberFloat64Type, &v);
}

/** Owns the values collected for a container until it is built, so a failure frees them. */
struct Pending
{
    // Each entry is a reference this list owns. Containers take their own when they are filled, so
    // the release in the destructor is needed after success as well as after failure.
    std::vector<CFTypeRef> items;
    ~Pending()
    {
        for (auto v : items) CFRelease (v);
    }
};

// The array is filled while mutable and gets its requested mutability last, since changing an
// immutable array is a fatal error. The type callbacks make it retain its values, which lets
// Pending drop its references afterwards.
CFTypeRef makeArray (Pending& p, CFOptionFlags options)
{
    auto a = CFArrayCreateMutable (nullptr, (CFIndex) p.items.size(), &kCFTypeArrayCallBacks);
    for (auto v : p.items) CFArrayAppendValue (a, v);
    a->isMutable = containersMutable (options);
    return a;
}

// Pairs keys and values by index, so both lists must have the same length by now. Setting rather
// than adding means a repeated key keeps its last value.
CFTypeRef makeDict (Pending& keys, Pending& values, CFOptionFlags options)
{
    auto d = CFDictionaryCreateMutable (nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    for (size_t i = 0; i < keys.items.size(); ++i) CFDictionarySetValue (d, keys.items[i], values.items[i]);
    d->isMutable = containersMutable (options);
    return d;
}

// ---- base64 -------------------------------------------------------------------------------------
const char* base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits four 6-bit digits, filling a short last group with '='.
// The single byte 77 becomes 77 << 16, whose first digits are 19 and 16, giving "TQ==".
std::string base64Encode (const std::vector<UInt8>& in)
{
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3)
    {
        const uint32_t n = (uint32_t) in[i] << 16 | (i + 1 < in.size() ? (uint32_t) in[i + 1] << 8 : 0) | (i + 2 < in.size() ? in[i + 2] : 0);
        out += base64Alphabet[(n >> 18) & 63];
        out += base64Alphabet[(n >> 12) & 63];
        out += i + 1 < in.size() ? base64Alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? base64Alphabet[n & 63] : '=';
    }
    return out;
}

// Appends to out, which may hold a partial result when false is returned. Whitespace is skipped so
// that wrapped lines decode, and a digit after '=' is an error.
bool base64Decode (const std::string& in, std::vector<UInt8>& out)
{
    uint32_t acc = 0;
    int bits = 0;
    bool padding = false;
    for (unsigned char c : in)
    {
        if (std::isspace (c)) continue;
        if (c == '=') { padding = true; continue; }
        const char* at = std::strchr (base64Alphabet, c);
        // The c == 0 test is needed because strchr also finds the terminating zero of the
        // alphabet, which would otherwise count as digit 64.
        if (at == nullptr || c == 0 || padding) return false;
        // Digits shift in from the right, and a byte leaves once eight bits are waiting. For "TW"
        // the digits 19 and 22 give 1238 with 12 bits; 1238 >> 4 is 77, and 4 bits stay for the
        // next byte. Bits lost off the top have already been written.
        acc = (acc << 6) | (uint32_t) (at - base64Alphabet);
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            out.push_back ((UInt8) ((acc >> bits) & 0xFF));
        }
    }
    return true;
}

// ---- XML reading --------------------------------------------------------------------------------
class XmlReader
{
public:
    // Keeps a reference to the text, which must outlive the reader; parse holds it in a local.
    XmlReader (const std::string& d, CFOptionFlags o) : s (d), options (o) {}

    // Returns a reference the caller owns, or throws. The <plist> wrapper is optional, but once
    // opened it must be closed, and a second value after the first is an error.
    CFTypeRef parseDocument()
    {
        // A UTF-8 byte order mark is not whitespace, so skipMisc would stop at it and the first
        // tag would not be found.
        if (s.compare (0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
        skipMisc();
        bool wrapped = false;
        // The character after the name is checked so that a longer name such as <plists> does not
        // pass for the wrapper.
        if (s.compare (pos, 6, "<plist") == 0 && (pos + 6 < s.size()) && (s[pos + 6] == '>' || std::isspace ((unsigned char) s[pos + 6])))
        {
            skipPast (">");
            wrapped = true;
        }
        CFTypeRef value = parseValue (0);
        // From here this method alone owns value, so a failure in the closing checks must release
        // it before the error travels on.
        try
        {
            skipMisc();
            if (wrapped) expectClose ("plist");
            skipMisc();
            if (pos != s.size()) fail ("unexpected content after the property list");
        }
        catch (...)
        {
            CFRelease (value);
            throw;
        }
        return value;
    }

private:
    [[noreturn]] void fail (const std::string& what) const
    {
        const long line = 1 + std::count (s.begin(), s.begin() + (long) std::min (pos, s.size()), '\n');
        throw ParseError { "line " + std::to_string (line) + ": " + what };
    }

    void skipSpace()
    {
        while (pos < s.size() && std::isspace ((unsigned char) s[pos])) ++pos;
    }

    void skipPast (const char* marker)
    {
        const auto at = s.find (marker, pos);
        if (at == std::string::npos) fail (std::string ("missing \"") + marker + "\"");
        pos = at + std::strlen (marker);
    }

    /** Whitespace, comments, the XML declaration and the document type. */
    void skipMisc()
    {
        // Loops because these pieces can follow one another; it returns at the first thing that is
        // none of them, which may be the end of the text.
        for (;;)
        {
            skipSpace();
            if (s.compare (pos, 4, "<!--") == 0) skipPast ("-->");
            else if (s.compare (pos, 2, "<?") == 0) skipPast ("?>");
            else if (s.compare (pos, 9, "<!DOCTYPE") == 0) skipPast (">");
            else return;
        }
    }

    /** Reads "<name ...>" or "<name/>"; returns the name, sets selfClosing. */
    std::string openTag (bool& selfClosing)
    {
        skipMisc();
        if (pos >= s.size()) fail ("unexpected end of data");
        // A closing tag here means a value is missing, as when </dict> comes straight after a
        // <key> element.
        if (s[pos] != '<' || s.compare (pos, 2, "</") == 0) fail ("expected a value");
        const auto end = s.find ('>', pos);
        if (end == std::string::npos) fail ("unterminated tag");
        std::string tag = s.substr (pos + 1, end - pos - 1);
        pos = end + 1;
        // The slash comes off before the name is cut at the first space, so <string/> and <string
        // /> both give "string". Attributes are dropped.
        selfClosing = ! tag.empty() && tag.back() == '/';
        if (selfClosing) tag.pop_back();
        const auto space = tag.find_first_of (" \t\r\n");
        return space == std::string::npos ? tag : tag.substr (0, space);
    }

    // Allows space before the '>'. Checking the character after the name also rejects
    // </dictionary> where </dict> is due, which atClose lets through because it compares a prefix.
    void expectClose (const std::string& name)
    {
        skipMisc();
        const std::string close = "</" + name;
        if (s.compare (pos, close.size(), close) != 0) fail ("expected </" + name + ">");
        pos += close.size();
        skipSpace();
        if (pos >= s.size() || s[pos] != '>') fail ("expected </" + name + ">");
        ++pos;
    }

    bool atClose (const std::string& name)
    {
        skipMisc();
        return s.compare (pos, name.size() + 2, "</" + name) == 0;
    }

    /** Character data up to the next tag, with entities and CDATA sections resolved. */
    std::string textContent()
    {
        std::string out;
        while (pos < s.size())
        {
            // CDATA sections and comments are tested before the plain '<' below, since both begin
            // with that character. CDATA content is copied as it stands, with no entity lookup.
            if (s.compare (pos, 9, "<![CDATA[") == 0)
            {
                const auto end = s.find ("]]>", pos + 9);
                if (end == std::string::npos) fail ("unterminated CDATA section");
                out += s.substr (pos + 9, end - pos - 9);
                pos = end + 3;
                continue;
            }
            if (s.compare (pos, 4, "<!--") == 0) { skipPast ("-->"); continue; }
            const char c = s[pos];
            // The tag is left unread for expectClose. Running out of text before one is found is
            // an error, as the element was not closed.
            if (c == '<') return out;
            if (c != '&') { out += c; ++pos; continue; }
            const auto semi = s.find (';', pos);
            // The distance limit makes a bare '&' fail instead of pairing with a ';' far away; a
            // full reference such as &#x10FFFF; spans 9.
            if (semi == std::string::npos || semi - pos > 12) fail ("malformed entity");
            const std::string name = s.substr (pos + 1, semi - pos - 1);
            pos = semi + 1;
            if (name == "lt") out += '<';
            else if (name == "gt") out += '>';
            else if (name == "amp") out += '&';
            else if (name == "quot") out += '"';
            else if (name == "apos") out += '\'';
            else if (name.size() > 1 && name[0] == '#')
            {
                char* end = nullptr;
                const bool hexDigits = name[1] == 'x' || name[1] == 'X';
                const char* digits = name.c_str() + (hexDigits ? 2 : 1);
                const unsigned long cp = std::strtoul (digits, &end, hexDigits ? 16 : 10);
                // Refuses missing digits as in &#x;, trailing characters, zero, values past
                // 0x10FFFF and the surrogate range, whose codes are not characters on their own.
                if (*digits == 0 || *end != 0 || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) fail ("malformed character reference");
                std::u16string wide;
                if (cp >= 0x10000)
                {
                    // Code points from 0x10000 up need two UTF-16 units: 0x1F600 leaves 0xF600
                    // after the subtraction, which gives 0xD83D and 0xDE00.
                    wide += (char16_t) (0xD800 + ((cp - 0x10000) >> 10));
                    wide += (char16_t) (0xDC00 + ((cp - 0x10000) & 0x3FF));
                }
                else
                    wide += (char16_t) cp;
                out += toUtf8 (wide);
            }
            else
                fail ("unknown entity &" + name + ";");
        }
        fail ("unexpected end of data");
    }

    std::string elementText (const std::string& name, bool selfClosing)
    {
        if (selfClosing) return {};
        std::string t = textContent();
        expectClose (name);
        return t;
    }

    // Reads one element and returns a reference the caller owns. Containers recurse with depth +
    // 1, and children already read sit in Pending lists, so an error deep inside releases them as
    // the stack unwinds.
    CFTypeRef parseValue (int depth)
    {
        if (depth > maxDepth) fail ("nesting too deep");
        bool selfClosing = false;
        const std::string tag = openTag (selfClosing);
        if (tag == "dict")
        {
            Pending keys, values;
            if (! selfClosing)
            {
                while (! atClose ("dict"))
                {
                    bool keyClosed = false;
                    if (openTag (keyClosed) != "key") fail ("expected <key> in <dict>");
                    // The key is stored before its value is parsed, so it is released if the value
                    // fails. Keys are immutable whatever the options say.
                    keys.items.push_back (makeString (elementText ("key", keyClosed)));
                    values.items.push_back (parseValue (depth + 1));
                }
                expectClose ("dict");
            }
            return makeDict (keys, values, options);
        }
        if (tag == "array")
        {
            Pending items;
            if (! selfClosing)
            {
                while (! atClose ("array")) items.items.push_back (parseValue (depth + 1));
                expectClose ("array");
            }
            return makeArray (items, options);
        }
        if (tag == "string") return makeLeafString (elementText ("string", selfClosing), options);
        if (tag == "true" || tag == "false")
        {
            if (! selfClosing) expectClose (tag);
            // These constants are marked immortal, so they are returned without a retain even
            // though the caller treats them as owned.
            return tag == "true" ? kCFBooleanTrue : kCFBooleanFalse;
        }
        if (tag == "integer")
        {
            std::string t = elementText ("integer", selfClosing);
            // Trims both ends. For blank text the first search returns npos, so this erase empties
            // the string and the next one has nothing to do.
            t.erase (0, t.find_first_not_of (" \t\r\n"));
            t.erase (t.find_last_not_of (" \t\r\n") + 1);
            if (t.empty()) fail ("empty <integer>");
            errno = 0;
            char* end = nullptr;
            const bool negative = t[0] == '-';
            // The base is chosen here because base 0 would read a leading zero as octal: 010 stays
            // 10, while 0x1F and -0x1F are read in base 16.
            const bool hexDigits = t.compare (negative ? 1 : 0, 2, "0x") == 0 || t.compare (negative ? 1 : 0, 2, "0X") == 0;
            int64_t v;
            if (negative) v = std::strtoll (t.c_str(), &end, hexDigits ? 16 : 10);
            else
            {
                // Parsed unsigned so that a value just above INT64_MAX is seen as it is and
                // reported as out of range, such as 9223372036854775808.
                const unsigned long long u = std::strtoull (t.c_str(), &end, hexDigits ? 16 : 10);
                if (u > (unsigned long long) INT64_MAX) fail ("<integer> out of range: " + t);
                v = (int64_t) u;
            }
            // The test on end catches text such as 12abc. errno was cleared beforehand because a
            // successful conversion does not reset it.
            if (*end != 0 || errno == ERANGE) fail ("malformed <integer>: " + t);
            return makeInteger (v);
        }
        if (tag == "real")
        {
            std::string t = elementText ("real", selfClosing);
            t.erase (0, t.find_first_not_of (" \t\r\n"));
            t.erase (t.find_last_not_of (" \t\r\n") + 1);
            char* end = nullptr;
            const double v = std::strtod (t.c_str(), &end);
            if (t.empty() || *end != 0) fail ("malformed <real>: " + t);
            return makeReal (v);
        }
        if (tag == "data")
        {
            std::vector<UInt8> bytes;
            if (! base64Decode (elementText ("data", selfClosing), bytes)) fail ("malformed base64 in <data>");
            return makeLeafData (bytes, options);
        }
        if (tag == "date") fail ("<date> values are not supported");
        fail ("unknown element <" + tag + ">");
    }

    const std::string& s;
    CFOptionFlags options;
    size_t pos = 0;
};

// ---- XML writing --------------------------------------------------------------------------------
std::string escapeXml (const std::string& t)
{
    std::string out;
    // Quotes can stay as they are because the result is placed between tags, not inside an
    // attribute.
    for (char c : t)
    {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// Appends v as an indented element. On failure out keeps what was written so far, so the caller
// must discard it.
bool writeXml (CFTypeRef v, int depth, std::string& out)
{
    const std::string tabs ((size_t) depth, '\t');
    if (v == nullptr || depth > maxDepth) return false;
    switch (CFGetTypeID (v))
    {
        case kStringType: out += tabs + "<string>" + escapeXml (text ((CFStringRef) v)) + "</string>\n"; return true;
        case kBooleanType: out += tabs + (CFBooleanGetValue ((CFBooleanRef) v) ? "<true/>\n" : "<false/>\n"); return true;
        case kNumberType:
        {
            auto n = (CFNumberRef) v;
            char buf[64];
            // Seventeen significant digits are enough to read back the same finite double, at the
            // cost of longer text: 0.1 is written as 0.10000000000000001.
            if (n->isFloat) std::snprintf (buf, sizeof buf, "<real>%.17g</real>\n", n->d);
            else std::snprintf (buf, sizeof buf, "<integer>%lld</integer>\n", (long long) n->i);
            out += tabs + buf;
            return true;
        }
        case kDataType: out += tabs + "<data>" + base64Encode (((CFDataRef) v)->bytes) + "</data>\n"; return true;
        case kArrayType:
        {
            auto a = (CFArrayRef) v;
            // A container that does not retain may hold plain pointers rather than CF objects, so
            // it is refused before the type of an item is read.
            if (! a->retains) return false;
            if (a->values.empty()) { out += tabs + "<array/>\n"; return true; }
            out += tabs + "<array>\n";
            for (auto* item : a->values)
                if (! writeXml (item, depth + 1, out)) return false;
            out += tabs + "</array>\n";
            return true;
        }
        case kDictionaryType:
        {
            auto d = (CFDictionaryRef) v;
            if (! d->retainsKeys || ! d->retainsValues) return false;
            if (d->entries.empty()) { out += tabs + "<dict/>\n"; return true; }
            out += tabs + "<dict>\n";
            for (auto& [k, value] : d->entries)
            {
                if (! isType (k, kStringType)) return false;
                out += tabs + "\t<key>" + escapeXml (text ((CFStringRef) k)) + "</key>\n";
                if (! writeXml (value, depth + 1, out)) return false;
            }
            out += tabs + "</dict>\n";
            return true;
        }
        default: return false;
    }
}

// ---- Binary reading -----------------------------------------------------------------------------
class BinaryReader
{
public:
    BinaryReader (const std::vector<UInt8>& d, CFOptionFlags o) : b (d), options (o) {}

    // Reads the last 32 bytes, which give the widths of offsets and references, the object count,
    // the root's number and the start of the offset table. These must be set and checked before
    // parseObject runs, as offsetOf relies on them.
    CFTypeRef parseDocument()
    {
        if (b.size() < 8 + 32) fail ("truncated binary property list");
        const size_t t = b.size() - 32;
        offsetSize = b[t + 6];
        refSize = b[t + 7];
        const uint64_t count = readUInt (t + 8, 8);
        const uint64_t top = readUInt (t + 16, 8);
        tableOffset = readUInt (t + 24, 8);
        if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) fail ("bad trailer");
        // The order matters: tableOffset must be at most t before it is subtracted, and offsetSize
        // was tested above, so the division is not by zero. Dividing the room avoids the overflow
        // that multiplying count could bring. With 20 bytes of room and 2-byte offsets, a count
        // above 10 is refused.
        if (count == 0 || top >= count || tableOffset < 8 || tableOffset > t || count > (t - tableOffset) / offsetSize) fail ("bad trailer");
        objectCount = count;
        // Shared references let a few bytes stand for exponentially many objects: the whole
        // tree may hold only so many more objects than the file stores.
        objectLimit = count + maxSharedExpansion;
        return parseObject (top, 0);
    }

private:
    [[noreturn]] static void fail (const std::string& what) { throw ParseError { what }; }

    // Reads n bytes, highest first, so 0x01 0x2C gives 300. The second half of the test catches a
    // position so large that the sum wraps round.
    uint64_t readUInt (uint64_t at, size_t n) const
    {
        if (at + n > b.size() || at + n < at) fail ("reference past the end of the data");
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = (v << 8) | b[at + i];
        return v;
    }

    // Maps an object number to its position, which must lie after the 8-byte header and before the
    // offset table.
    uint64_t offsetOf (uint64_t ref) const
    {
        if (ref >= objectCount) fail ("object reference out of range");
        const uint64_t off = readUInt (tableOffset + ref * offsetSize, offsetSize);
        if (off < 8 || off >= tableOffset) fail ("object offset out of range");
        return off;
    }

    /** The count that follows a marker whose low nibble is 0xF. */
    uint64_t lengthAt (uint64_t& at, UInt8 marker) const
    {
        // Lengths up to 14 sit in the low nibble. Otherwise an integer follows, so 0x4F 0x10 0x14
        // means 20 bytes of data, and at is moved past it to the content.
        const UInt8 low = marker & 0x0F;
        if (low != 0x0F) return low;
        const UInt8 intMarker = (UInt8) readUInt (at, 1);
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) fail ("bad length");
        const size_t n = (size_t) 1 << (intMarker & 0x0F);
        const uint64_t len = readUInt (at + 1, n);
        at += 1 + n;
        return len;
    }

    // Returns a reference the caller owns. An object referenced twice is built twice, which is why
    // objectsBuilt counts calls and not stored objects.
    CFTypeRef parseObject (uint64_t ref, int depth)
    {
        if (depth > maxDepth) fail ("nesting too deep");
        if (++objectsBuilt > objectLimit) fail ("shared references expand to too many objects");
        // The set holds the objects on the path from the root to here, so meeting one again means
        // a cycle. The entry is erased at the end, which lets siblings share an object.
        if (! active.insert (ref).second) fail ("object refers to itself");
        uint64_t at = offsetOf (ref);
        const UInt8 marker = (UInt8) readUInt (at, 1);
        ++at;
        CFTypeRef result = nullptr;
        switch (marker >> 4)
        {
            case 0x0:
                if (marker == 0x08) result = kCFBooleanFalse;
                else if (marker == 0x09) result = kCFBooleanTrue;
                else fail ("unsupported object");
                break;
            case 0x1:
            {
                // The nibble is a power of two: 3 gives 8 bytes and 4 gives 16, of which the low 8
                // are kept.
                const size_t n = (size_t) 1 << (marker & 0x0F);
                if (n > 16) fail ("bad integer");
                const uint64_t v = readUInt (n == 16 ? at + 8 : at, n == 16 ? 8 : n);
                // Widths of 1, 2 and 4 bytes are zero-extended, so 0xC8 reads as 200. A negative
                // number needs at least 8 bytes, where the cast restores its sign.
                result = makeInteger ((int64_t) v);
                break;
            }
            case 0x2:
            {
                const size_t n = (size_t) 1 << (marker & 0x0F);
                const uint64_t v = readUInt (at, n == 4 || n == 8 ? n : 0);
                if (n == 4)
                {
                    float f;
                    const uint32_t u = (uint32_t) v;
                    std::memcpy (&f, &u, 4);
                    result = makeReal (f);
                }
                else if (n == 8)
                {
                    double d;
                    std::memcpy (&d, &v, 8);
                    result = makeReal (d);
                }
                else
                    fail ("bad real");
                break;
            }
            case 0x4:
            {
                const uint64_t len = lengthAt (at, marker);
                // The content must end by the offset table; the second test catches a sum that
                // wraps when len is huge.
                if (at + len > tableOffset || at + len < at) fail ("data past the end");
                result = makeLeafData (std::vector<UInt8> (b.begin() + (long) at, b.begin() + (long) (at + len)), options);
                break;
            }
            case 0x5:
            {
                const uint64_t len = lengthAt (at, marker);
                if (at + len > tableOffset || at + len < at) fail ("string past the end");
                std::u16string wide;
                // Each byte becomes one UTF-16 unit, so a byte of 0x80 or more turns into the
                // character with that code instead of a stray UTF-8 byte.
                for (uint64_t i = 0; i < len; ++i) wide += (char16_t) b[at + i];
                result = makeLeafString (toUtf8 (wide), options);
                break;
            }
            case 0x6:
            {
                const uint64_t len = lengthAt (at, marker);
                // The length counts 16-bit units, not bytes. The room is halved because doubling
                // len could overflow.
                if (len > (tableOffset - at) / 2) fail ("string past the end");
                std::u16string wide;
                for (uint64_t i = 0; i < len; ++i) wide += (char16_t) readUInt (at + 2 * i, 2);
                result = makeLeafString (toUtf8 (wide), options);
                break;
            }
            case 0xA:
            {
                const uint64_t len = lengthAt (at, marker);
                if (len > (tableOffset - at) / refSize) fail ("array past the end");
                Pending items;
                for (uint64_t i = 0; i < len; ++i) items.items.push_back (parseObject (readUInt (at + i * refSize, refSize), depth + 1));
                result = makeArray (items, options);
                break;
            }
            case 0xD:
            {
                const uint64_t len = lengthAt (at, marker);
                if (len > (tableOffset - at) / refSize / 2) fail ("dictionary past the end");
                Pending keys, values;
                for (uint64_t i = 0; i < len; ++i)
                {
                    // Key references come first, then as many value references: with len 3, pair 1
                    // uses positions 1 and 4. The key enters its list before its type is tested,
                    // so that the failure releases it.
                    auto k = parseObject (readUInt (at + i * refSize, refSize), depth + 1);
                    keys.items.push_back (k);
                    if (! isType (k, kStringType)) fail ("dictionary key is not a string");
                    values.items.push_back (parseObject (readUInt (at + (len + i) * refSize, refSize), depth + 1));
                }
                result = makeDict (keys, values, options);
                break;
            }
            default: fail ("unsupported object type");
        }
        active.erase (ref);
        return result;
    }

    const std::vector<UInt8>& b;
    CFOptionFlags options;
    size_t offsetSize = 0, refSize = 0;
    uint64_t objectCount = 0, tableOffset = 0;
    uint64_t objectsBuilt = 0, objectLimit = 0;
    std::set<uint64_t> active;
};

// ---- Binary writing -----------------------------------------------------------------------------
class BinaryWriter
{
public:
    // Numbers the objects first, because the width of a reference depends on how many there are,
    // then encodes them in that order while noting where each starts. The object list and position
    // are not reset, so a writer serves one call. If flatten fails, out is untouched.
    bool write (CFTypeRef root, std::vector<UInt8>& out)
    {
        if (! flatten (root, 0)) return false;
        const size_t count = objects.size();
        refSize = count < 256 ? 1 : count < 65536 ? 2 : 4;
        out.assign ({ 'b', 'p', 'l', 'i', 's', 't', '0', '0' });
        std::vector<uint64_t> offsets;
        for (size_t i = 0; i < count; ++i)
        {
            offsets.push_back (out.size());
            encode (objects[i], out);
        }
        const uint64_t tableOffset = out.size();
        // Each offset is smaller than tableOffset, so a width that holds it holds them too; a
        // table at 300 gives 2-byte offsets.
        const size_t offsetSize = tableOffset < 256 ? 1 : tableOffset < 65536 ? 2 : tableOffset < (1ull << 32) ? 4 : 8;
        for (auto o : offsets) put (out, o, offsetSize);
        // Six zero bytes, two widths and three 8-byte numbers make up the 32 bytes BinaryReader
        // looks for. The root is object 0 because flatten numbers it first.
        out.insert (out.end(), 6, 0);
        out.push_back ((UInt8) offsetSize);
        out.push_back ((UInt8) refSize);
        put (out, count, 8);
        put (out, 0, 8);
        put (out, tableOffset, 8);
        return true;
    }

private:
    static void put (std::vector<UInt8>& out, uint64_t v, size_t n)
    {
        for (size_t i = n; i-- > 0;) out.push_back ((UInt8) (v >> (8 * i)));
    }

    static void marker (std::vector<UInt8>& out, UInt8 type, uint64_t len)
    {
        // Length 15 already needs the long form, because the nibble 0xF announces it: data of 14
        // bytes starts 0x4E, data of 15 bytes 0x4F 0x10 0x0F.
        if (len < 15) { out.push_back ((UInt8) (type | len)); return; }
        out.push_back ((UInt8) (type | 0x0F));
        if (len < 256) { out.push_back (0x10); put (out, len, 1); }
        else if (len < 65536) { out.push_back (0x11); put (out, len, 2); }
        else if (len < (1ull << 32)) { out.push_back (0x12); put (out, len, 4); }
        else { out.push_back (0x13); put (out, len, 8); }
    }

    /** Numbers every object depth-first; children's indices are stored beside their parent. */
    bool flatten (CFTypeRef v, int depth)
    {
        if (v == nullptr || depth > maxDepth) return false;
        const size_t index = objects.size();
        objects.push_back (v);
        children.emplace_back();
        const auto id = CFGetTypeID (v);
        if (id == kArrayType)
        {
            auto a = (CFArrayRef) v;
            if (! a->retains) return false;
            for (auto* item : a->values)
            {
                // The next object flattened gets the number objects.size(), so it is noted before
                // the call. The list is indexed afresh each time because the recursion grows
                // children and may move its elements.
                children[index].push_back (objects.size());
                if (! flatten (item, depth + 1)) return false;
            }
        }
        else if (id == kDictionaryType)
        {
            auto d = (CFDictionaryRef) v;
            if (! d->retainsKeys || ! d->retainsValues) return false;
            // Keys and values are numbered in turn but must be referenced keys first. For {a: 1,
            // b: 2} the dictionary is 0, a and its value are 1 and 2, b and its value 3 and 4, and
            // the stored order is 1, 3, 2, 4.
            std::vector<size_t> keys, values;
            for (auto& [k, value] : d->entries)
            {
                if (! isType (k, kStringType)) return false;
                keys.push_back (objects.size());
                if (! flatten (k, depth + 1)) return false;
                values.push_back (objects.size());
                if (! flatten (value, depth + 1)) return false;
            }
            children[index] = keys;
            children[index].insert (children[index].end(), values.begin(), values.end());
        }
        else if (id != kStringType && id != kNumberType && id != kBooleanType && id != kDataType)
            return false;
        return true;
    }

    void encode (CFTypeRef v, std::vector<UInt8>& out)
    {
        // Runs in step with the loop in write: encode must be called once per object, in list
        // order, for children[index] to belong to v.
        const size_t index = current++;
        switch (CFGetTypeID (v))
        {
            case kBooleanType: out.push_back (CFBooleanGetValue ((CFBooleanRef) v) ? 0x09 : 0x08); break;
            case kNumberType:
            {
                // A non-negative integer gets the shortest width that holds it. Negatives take 8
                // bytes because shorter widths are read back unsigned: 200 is 0x10 0xC8, while -1
                // is 0x13 and eight 0xFF bytes.
                auto n = (CFNumberRef) v;
                if (n->isFloat)
                {
                    uint64_t bits;
                    std::memcpy (&bits, &n->d, 8);
                    out.push_back (0x23);
                    put (out, bits, 8);
                }
                else if (n->i >= 0 && n->i < 256) { out.push_back (0x10); put (out, (uint64_t) n->i, 1); }
                else if (n->i >= 0 && n->i < 65536) { out.push_back (0x11); put (out, (uint64_t) n->i, 2); }
                else if (n->i >= 0 && n->i < (int64_t) (1ll << 32)) { out.push_back (0x12); put (out, (uint64_t) n->i, 4); }
                else { out.push_back (0x13); put (out, (uint64_t) n->i, 8); }
                break;
            }
            case kDataType:
            {
                auto& bytes = ((CFDataRef) v)->bytes;
                marker (out, 0x40, bytes.size());
                out.insert (out.end(), bytes.begin(), bytes.end());
                break;
            }
            case kStringType:
            {
                const auto& t = text ((CFStringRef) v);
                bool ascii = true;
                // Text with no byte of 0x80 or more can be stored one byte per character. Other
                // text goes out as UTF-16, with its length counted in units.
                for (unsigned char c : t) ascii = ascii && c < 0x80;
                if (ascii)
                {
                    marker (out, 0x50, t.size());
                    out.insert (out.end(), t.begin(), t.end());
                }
                else
                {
                    const auto wide = toUtf16 (t);
                    marker (out, 0x60, wide.size());
                    for (char16_t c : wide) put (out, c, 2);
                }
                break;
            }
            case kArrayType:
                marker (out, 0xA0, children[index].size());
                for (auto c : children[index]) put (out, c, refSize);
                break;
            case kDictionaryType:
                // Halved because the length counts pairs, while children holds a key and a value
                // for each.
                marker (out, 0xD0, children[index].size() / 2);
                for (auto c : children[index]) put (out, c, refSize);
                break;
            default: break;
        }
    }

    std::vector<CFTypeRef> objects;
    std::vector<std::vector<size_t>> children;
    size_t refSize = 1;
    size_t current = 0;
};

// Data without the 8-byte binary header is treated as XML. The format is written after a
// successful parse and the error after a malformed one, so the other stays as it was.
CFPropertyListRef parse (const std::vector<UInt8>& bytes, CFOptionFlags options, CFPropertyListFormat* format, CFErrorRef* error)
{
    try
    {
        if (bytes.size() >= 8 && std::memcmp (bytes.data(), "bplist00", 8) == 0)
        {
            auto result = BinaryReader (bytes, options).parseDocument();
            if (format != nullptr) *format = kCFPropertyListBinaryFormat_v1_0;
            return result;
        }
        const std::string textData (bytes.begin(), bytes.end());
        auto result = XmlReader (textData, options).parseDocument();
        if (format != nullptr) *format = kCFPropertyListXMLFormat_v1_0;
        return result;
    }
    catch (const ParseError& e)
    {
        if (error != nullptr) *error = makeError (kCFErrorDomainCocoa, kCFPropertyListReadCorruptError, "Malformed property list: " + e.message);
        return nullptr;
    }
}

// Applies the writers' rules without producing output. The depth limit also ends the walk if a
// container holds itself.
bool isValid (CFTypeRef v, int depth)
{
    if (v == nullptr || depth > maxDepth) return false;
    switch (CFGetTypeID (v))
    {
        case kStringType: case kNumberType: case kBooleanType: case kDataType: return true;
        case kArrayType:
        {
            auto a = (CFArrayRef) v;
            if (! a->retains) return false;
            for (auto* item : a->values)
                if (! isValid (item, depth + 1)) return false;
            return true;
        }
        case kDictionaryType:
        {
            auto d = (CFDictionaryRef) v;
            if (! d->retainsKeys || ! d->retainsValues) return false;
            for (auto& [k, value] : d->entries)
                if (! isType (k, kStringType) || ! isValid (value, depth + 1)) return false;
            return true;
        }
        default: return false;
    }
}

// Numbers and booleans have no mutable form, so they are retained and shared; strings, data and
// containers are rebuilt with the requested mutability.
CFTypeRef deepCopy (CFTypeRef v, CFOptionFlags options)
{
    switch (CFGetTypeID (v))
    {
        case kStringType: return makeLeafString (text ((CFStringRef) v), options);
        case kDataType: return makeLeafData (((CFDataRef) v)->bytes, options);
        case kNumberType: case kBooleanType: return CFRetain (v);
        case kArrayType:
        {
            Pending items;
            for (auto* item : ((CFArrayRef) v)->values) items.items.push_back (deepCopy (item, options));
            return makeArray (items, options);
        }
        case kDictionaryType:
        {
            Pending keys, values;
            for (auto& [k, value] : ((CFDictionaryRef) v)->entries)
            {
                // Keys are copied as immutable strings even when leaves are to be mutable, since a
                // key whose text changed could no longer be looked up reliably.
                keys.items.push_back (makeString (text ((CFStringRef) k)));
                values.items.push_back (deepCopy (value, options));
            }
            return makeDict (keys, values, options);
        }
        default: return nullptr;
    }
}
} // namespace

extern "C" {

CFPropertyListRef CFPropertyListCreateWithData (CFAllocatorRef, CFDataRef data, CFOptionFlags options, CFPropertyListFormat* format,
                                                CFErrorRef* error)
{
    if (error != nullptr) *error = nullptr;
    if (! isType (data, kDataType)) return nullptr;
    return parse (data->bytes, options, format, error);
}

CFPropertyListRef CFPropertyListCreateWithStream (CFAllocatorRef, CFReadStreamRef stream, CFIndex streamLength, CFOptionFlags options,
                                                  CFPropertyListFormat* format, CFErrorRef* error)
{
    if (error != nullptr) *error = nullptr;
    std::vector<UInt8> bytes;
    UInt8 chunk[16384];
    for (;;)
    {
        CFIndex want = (CFIndex) sizeof chunk;
        // A positive streamLength caps the total, and zero or less reads to the end. With 20000
        // and full reads, 16384 bytes are followed by 3616, after which want is 0 and the loop
        // ends.
        if (streamLength > 0) want = std::min (want, streamLength - (CFIndex) bytes.size());
        if (want <= 0) break;
        const CFIndex n = CFReadStreamRead (stream, chunk, want);
        if (n < 0)
        {
            if (error != nullptr) *error = makeError (kCFErrorDomainCocoa, kCFPropertyListReadStreamError, "The stream could not be read.");
            return nullptr;
        }
        // A stream that ends before streamLength is not an error here; what arrived goes to the
        // parser.
        if (n == 0) break;
        bytes.insert (bytes.end(), chunk, chunk + n);
    }
    return parse (bytes, options, format, error);
}

// Returns new data the caller owns. The output is built in a local buffer, so a tree that fails
// halfway yields null and an error, not partial data; an unknown format ends the same way.
CFDataRef CFPropertyListCreateData (CFAllocatorRef, CFPropertyListRef plist, CFPropertyListFormat format, CFOptionFlags, CFErrorRef* error)
{
    if (error != nullptr) *error = nullptr;
    auto failed = [&] {
        if (error != nullptr) *error = makeError (kCFErrorDomainCocoa, kCFPropertyListWriteStreamError, "The property list could not be written.");
        return nullptr;
    };
    if (format == kCFPropertyListXMLFormat_v1_0)
    {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\">\n";
        if (! writeXml (plist, 0, out)) return failed();
        out += "</plist>\n";
        return CFDataCreate (nullptr, (const UInt8*) out.data(), (CFIndex) out.size());
    }
    if (format == kCFPropertyListBinaryFormat_v1_0)
    {
        std::vector<UInt8> out;
        if (! BinaryWriter().write (plist, out)) return failed();
        return CFDataCreate (nullptr, out.data(), (CFIndex) out.size());
    }
    return failed();
}

CFPropertyListRef CFPropertyListCreateDeepCopy (CFAllocatorRef, CFPropertyListRef plist, CFOptionFlags mutabilityOption)
{
    if (! isValid (plist, 0)) return nullptr;
    return deepCopy (plist, mutabilityOption);
}

Boolean CFPropertyListIsValid (CFPropertyListRef plist, CFPropertyListFormat format)
{
    // The format must be one that CFPropertyListCreateData writes; the rules for the tree are the
    // same for both.
    return (format == kCFPropertyListXMLFormat_v1_0 || format == kCFPropertyListBinaryFormat_v1_0) && isValid (plist, 0);
}

} // extern "C"
