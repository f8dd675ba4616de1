/*
 * Turns property requests, their replies, device descriptions and a state digest into plain text
 * and back, and property lists into XML text. Requests and replies put a header on the first line,
 * led by a serial number, and the raw value after the first line break, so the value needs no
 * escaping. A description is one key=value per line, so its free text is escaped first. The
 * decoders return false on text they can't parse and may by then have filled part of their output,
 * so a caller uses it only after true. Nothing here keeps state between calls.
 */
#include "PlugInControl.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace casim::detail::pw::control
{
namespace
{
// The selector's four bytes as characters, highest byte first: 0x766f6c6d gives "volm".
// parsePropertyKey shifts them back in the same order.
std::string selectorText (AudioObjectPropertySelector selector)
{
    std::string s (4, ' ');
    for (int i = 0; i < 4; ++i)
        s[(size_t) i] = (char) ((selector >> (8 * (3 - i))) & 0xff);
    return s;
}

/** One value per line: a backslash and a line break are escaped. */
std::string escaped (const std::string& s)
{
    std::string out;
    for (char c : s)
    {
        // The backslash is escaped too, or a name holding a backslash followed by an n would come
        // back with a line break in their place.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Undoes escaped(): a backslash before an n becomes a line break, before another character it
// gives that character. A lone backslash at the end stays as it is.
std::string unescaped (const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == '\\' && i + 1 < s.size())
            out += s[++i] == 'n' ? '\n' : s[i];
        else
            out += s[i];
    }
    return out;
}

// Decimal digits only. The check comes first because strtoull itself would accept leading spaces
// and a sign, and turn "-1" into a huge number.
bool parseUnsigned (const std::string& s, uint64_t& value)
{
    if (s.empty() || s.find_first_not_of ("0123456789") != std::string::npos)
        return false;
    // strtoull reports overflow only through errno and doesn't reset it on success, so an old
    // ERANGE would otherwise fail a good number.
    errno = 0;
    value = std::strtoull (s.c_str(), nullptr, 10);
    return errno != ERANGE;
}
} // namespace

std::string propertyKey (const std::string& uid, AudioObjectPropertySelector selector)
{
    return uid + "/" + selectorText (selector);
}

// Splits at the last slash, so the UID may hold slashes itself: "a/b/volm" gives "a/b" and the
// selector "volm". An empty UID or a selector part that isn't four bytes long is refused, with
// both outputs untouched.
bool parsePropertyKey (const std::string& key, std::string& uid, AudioObjectPropertySelector& selector)
{
    const auto slash = key.rfind ('/');
    if (slash == std::string::npos || slash == 0 || key.size() - slash - 1 != 4)
        return false;
    uid = key.substr (0, slash);
    selector = 0;
    for (size_t i = slash + 1; i < key.size(); ++i)
        selector = selector << 8 | (unsigned char) key[i];
    return true;
}

// On a match, what follows the prefix goes to rest, which may be null when only the test matters;
// without a match rest keeps its content.
bool hasPrefix (const std::string& key, const char* prefix, std::string* rest)
{
    const size_t n = std::strlen (prefix);
    if (key.compare (0, n, prefix) != 0)
        return false;
    if (rest != nullptr)
        *rest = key.substr (n);
    return true;
}

//==============================================================================
std::string encode (const Request& r)
{
    // For example "7 set dev/volm", then a line break and the value. A get leaves out the value
    // even if the request holds one.
    auto text = std::to_string (r.serial) + (r.set ? " set " : " get ") + propertyKey (r.uid, r.selector);
    return r.set ? text + "\n" + r.value : text;
}

bool decode (const std::string& text, Request& r)
{
    const auto firstLine = text.substr (0, text.find ('\n'));
    const auto space = firstLine.find (' ');
    // The verb takes four characters with its trailing space, so the header must reach at least
    // five past the first space; this keeps the substr calls below in range.
    if (space == std::string::npos || firstLine.size() < space + 5 || ! parseUnsigned (firstLine.substr (0, space), r.serial))
        return false;
    const auto verb = firstLine.substr (space + 1, 4);
    if (verb != "get " && verb != "set ")
        return false;
    r.set = verb == "set ";
    if (! parsePropertyKey (firstLine.substr (space + 5), r.uid, r.selector))
        return false;
    r.value = firstLine.size() < text.size() ? text.substr (firstLine.size() + 1) : std::string();
    // A set without a value is refused; a get needs none.
    return ! r.set || ! r.value.empty();
}

std::string encode (const Reply& r)
{
    // The status is written as a signed number, so an error of -50 to request 7 reads "7 -50". An
    // empty value adds no line break and decodes as empty again.
    auto text = std::to_string (r.serial) + " " + std::to_string ((int32_t) r.status);
    return r.value.empty() ? text : text + "\n" + r.value;
}

bool decode (const std::string& text, Reply& r)
{
    const auto firstLine = text.substr (0, text.find ('\n'));
    const auto space = firstLine.find (' ');
    if (space == std::string::npos || ! parseUnsigned (firstLine.substr (0, space), r.serial))
        return false;
    char* end = nullptr;
    const auto statusText = firstLine.substr (space + 1);
    const long status = std::strtol (statusText.c_str(), &end, 10);
    // The number must fill the rest of the line: "12x" stops at the x and is refused.
    if (statusText.empty() || end == nullptr || *end != '\0')
        return false;
    r.status = (OSStatus) status;
    r.value = firstLine.size() < text.size() ? text.substr (firstLine.size() + 1) : std::string();
    return true;
}

//==============================================================================
std::string encode (const DeviceDescription& d)
{
    std::ostringstream out;
    out << "uid=" << escaped (d.uid) << "\nname=" << escaped (d.name) << "\nmanufacturer=" << escaped (d.manufacturer)
        << "\nmodelUID=" << escaped (d.modelUID) << "\ntransport=" << d.transportType << "\nhidden=" << (d.hidden ? 1 : 0)
        << "\ndefault=" << (d.canBeDefault ? 1 : 0) << "\nsystemDefault=" << (d.canBeDefaultSystem ? 1 : 0);
    char rate[48];
    // 17 significant digits bring back the same double from strtod; a plain rate stays short,
    // 48000 as "48000".
    std::snprintf (rate, sizeof (rate), "%.17g", d.sampleRate);
    out << "\nrate=" << rate << "\ninputs=" << d.inputChannels << "\noutputs=" << d.outputChannels << "\ninputVolume=" << (d.inputVolume ? 1 : 0)
        << "\ninputMute=" << (d.inputMute ? 1 : 0) << "\noutputVolume=" << (d.outputVolume ? 1 : 0) << "\noutputMute=" << (d.outputMute ? 1 : 0);
    // The key repeats, one line for each property; decode appends them in the same order.
    for (auto& p : d.customProperties)
        out << "\ncustom=" << p.selector << ":" << p.dataType << ":" << (p.settable ? 1 : 0);
    return out.str();
}

bool decode (const std::string& text, DeviceDescription& d)
{
    // Starts from the defaults, so keys absent from the text don't keep values of an earlier
    // decode and custom properties don't pile up.
    d = {};
    std::istringstream in (text);
    std::string line;
    while (std::getline (in, line))
    {
        // The first equals sign divides, so a value may contain more of them. A line without one,
        // even a blank line, fails the whole decode.
        const auto equals = line.find ('=');
        if (equals == std::string::npos)
            return false;
        const auto key = line.substr (0, equals), value = line.substr (equals + 1);
        // Keys that aren't text, rate or custom must hold an unsigned number. An unknown key with
        // a number is skipped, but one with other text makes the decode fail.
        uint64_t number = 0;
        if (key == "uid")
            d.uid = unescaped (value);
        else if (key == "name")
            d.name = unescaped (value);
        else if (key == "manufacturer")
            d.manufacturer = unescaped (value);
        else if (key == "modelUID")
            d.modelUID = unescaped (value);
        else if (key == "rate")
            d.sampleRate = std::strtod (value.c_str(), nullptr);
        else if (key == "custom")
        {
            // <selector>:<data type>[:<settable 0 or 1>]
            const auto colon = value.find (':'), second = value.find (':', colon == std::string::npos ? colon : colon + 1);
            // Without the third field a property counts as settable: "5:7" and "5:7:1" mean the
            // same, "5:7:0" is read-only, "5:7:2" and "5:7:" are refused.
            uint64_t type = 0, settable = 1;
            if (colon == std::string::npos || ! parseUnsigned (value.substr (0, colon), number)
                || ! parseUnsigned (value.substr (colon + 1, second == std::string::npos ? std::string::npos : second - colon - 1), type)
                || (second != std::string::npos && (! parseUnsigned (value.substr (second + 1), settable) || settable > 1)))
                return false;
            d.customProperties.push_back ({ (AudioObjectPropertySelector) number, (UInt32) type, settable == 1 });
        }
        else if (! parseUnsigned (value, number))
            return false;
        else if (key == "transport")
            d.transportType = (UInt32) number;
        else if (key == "hidden")
            d.hidden = number != 0;
        else if (key == "default")
            d.canBeDefault = number != 0;
        else if (key == "systemDefault")
            d.canBeDefaultSystem = number != 0;
        else if (key == "inputs")
            d.inputChannels = (UInt32) number;
        else if (key == "outputs")
            d.outputChannels = (UInt32) number;
        else if (key == "inputVolume" || key == "inputMute" || key == "outputVolume" || key == "outputMute")
            (key == "inputVolume" ? d.inputVolume : key == "inputMute"  ? d.inputMute
                                                : key == "outputVolume" ? d.outputVolume
                                                                        : d.outputMute) = number != 0;
    }
    return ! d.uid.empty();
}

//==============================================================================
std::string stateDigest (const std::map<std::string, std::string>& descriptions, const std::string& list)
{
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    auto add = [&] (const std::string& s) {
        for (unsigned char c : s)
            hash = (hash ^ c) * 1099511628211ull;
        // Without it the texts "ab", "c" and "a", "bc" would hash alike.
        hash = (hash ^ 0xffu) * 1099511628211ull; // a separator no text holds
    };
    for (auto& [uid, text] : descriptions)
    {
        add (uid);
        add (text);
    }
    add (list);
    // 16 hex digits, padded with zeros, and the terminator.
    char digest[17];
    std::snprintf (digest, sizeof (digest), "%016llx", (unsigned long long) hash);
    return digest;
}

std::string encodeState (uint64_t count, const std::string& digest)
{
    return std::to_string (count) + " " + digest;
}

// The count must be a number but isn't handed back; only the digest is. A missing or empty digest
// is refused.
bool decodeState (const std::string& text, std::string& digest)
{
    const auto space = text.find (' ');
    uint64_t count = 0;
    if (space == std::string::npos || ! parseUnsigned (text.substr (0, space), count) || text.size() == space + 1)
        return false;
    digest = text.substr (space + 1);
    return true;
}

//==============================================================================
std::string propertyListText (CFPropertyListRef value)
{
    // Null gives empty text, as does a value that can't be written as a property list;
    // propertyListFromText turns empty text back into null.
    if (value == nullptr)
        return {};
    auto* data = CFPropertyListCreateData (nullptr, value, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    if (data == nullptr)
        return {};
    std::string text (reinterpret_cast<const char*> (CFDataGetBytePtr (data)), (size_t) CFDataGetLength (data));
    // The Create call made this data ours; the string holds its own copy by now.
    CFRelease (data);
    return text;
}

// The caller owns the list returned and must release it. Empty text or text that doesn't parse
// gives null.
CFPropertyListRef propertyListFromText (const std::string& text)
{
    if (text.empty())
        return nullptr;
    auto* bytes = CFDataCreate (nullptr, reinterpret_cast<const UInt8*> (text.data()), (CFIndex) text.size());
    CFPropertyListRef list = CFPropertyListCreateWithData (nullptr, bytes, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease (bytes);
    return list;
}

} // namespace casim::detail::pw::control
