// CFURL (file URLs and plain URL strings), CFReadStream over files, CFBundle over folders, CFUUID.

#include "CFInternal.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

// Implements file and plain URLs, file read streams, folder bundles and UUIDs on top of POSIX and
// C file calls. A URL is parsed once at creation, and streams and bundles then work from its
// decoded path rather than its text. Bundles build on the other parts: bundleAt makes a URL for
// the folder, reads Info.plist through a read stream and keeps the result in a registry guarded by
// bundleLock. The destroy, equal and describe functions in olvexcf supply the type-specific
// behaviour for these objects. In the public calls, Create and Copy results belong to the caller,
// while Get results are borrowed.
struct __CFURL : olvexcf::Object
{
    __CFURL() : Object (olvexcf::kURLType) {}
    std::string string;            // the URL text
    // Owned by the URL and released in destroyURL.
    CFStringRef cfString = nullptr; // the same, handed out by CFURLGetString
    bool isFile = false;
    std::string path;               // decoded path of a file URL, no trailing "/" (except "/")
};

// The status starts at not open and moves to open or error in CFReadStreamOpen, then to at end or
// error while reading. Closing is final, since opening demands the initial status. file is
// non-null exactly while a C file is held.
struct __CFReadStream : olvexcf::Object
{
    __CFReadStream() : Object (olvexcf::kReadStreamType) {}
    std::string path;
    FILE* file = nullptr;
    CFStreamStatus status = kCFStreamStatusNotOpen;
};

// Filled in by bundleAt and then kept for the life of the process, so url and info can be lent out
// without a retain.
struct __CFBundle : olvexcf::Object
{
    __CFBundle() : Object (olvexcf::kBundleType) {}
    std::string root;
    CFURLRef url = nullptr;
    CFDictionaryRef info = nullptr;
};

struct __CFUUID : olvexcf::Object
{
    explicit __CFUUID (bool constant = false) : Object (olvexcf::kUUIDType, constant) {}
    CFUUIDBytes bytes {};
};

using namespace olvexcf;

namespace
{
// isDir is written only when the path exists, so callers must set a sensible starting value. stat
// follows symbolic links, so a link to a folder counts as a folder.
bool exists (const std::string& path, bool* isDir = nullptr)
{
    struct stat st;
    if (::stat (path.c_str(), &st) != 0) return false;
    if (isDir != nullptr) *isDir = S_ISDIR (st.st_mode);
    return true;
}

std::string encodePath (const std::string& path)
{
    // Characters a path may carry unescaped in a URL. "%", "?" and "#" are absent on purpose of
    // meaning: left bare they would read as an escape, a query or a fragment, so "a?b" becomes
    // "a%3Fb".
    static const char* keep = "-._~/!$&'()*+,;=:@";
    std::string out;
    // Room for "%", two hex digits and the terminator.
    char buf[4];
    for (unsigned char c : path)
    {
        if (std::isalnum (c) != 0 || std::strchr (keep, c) != nullptr) out += (char) c;
        else
        {
            std::snprintf (buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

bool decodePercent (const std::string& s, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] != '%') { out += s[i]; continue; }
        // Both digits must be present, so "%4" at the end or "%G1" fails the whole decode. out
        // then holds only the part before the bad escape.
        if (i + 2 >= s.size() || ! std::isxdigit ((unsigned char) s[i + 1]) || ! std::isxdigit ((unsigned char) s[i + 2])) return false;
        out += (char) std::stoi (s.substr (i + 1, 2), nullptr, 16);
        i += 2;
    }
    return true;
}

// Makes a relative path absolute against the working directory at the time of the call, so a later
// chdir does not move the URL. It does not resolve "." or "..", and if getcwd fails the path stays
// relative.
std::string normalisedPath (std::string p)
{
    if (! p.empty() && p[0] != '/')
    {
        char cwd[4096];
        if (::getcwd (cwd, sizeof cwd) != nullptr) p = std::string (cwd) + "/" + p;
    }
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

CFURLRef makeFileURL (const std::string& rawPath, bool isDirectory)
{
    auto* u = track (new __CFURL());
    u->isFile = true;
    u->path = normalisedPath (rawPath);
    // The trailing slash marks a directory in the text only, never in path. Since equalURL
    // compares the text, a directory URL and a file URL for the same path are not equal. The root
    // already ends in a slash and gets no second one.
    u->string = "file://" + encodePath (u->path) + (isDirectory && u->path != "/" ? "/" : "");
    u->cfString = makeString (u->string);
    return u;
}

// Returns its argument after the type check, so the check and the first field access fit in one
// expression. Later uses of the same pointer in a function rely on that first call.
const __CFURL* url (CFURLRef u)
{
    if (! isType (u, kURLType)) fatal ("not a CFURL");
    return u;
}

__CFReadStream* stream (CFReadStreamRef s)
{
    if (! isType (s, kReadStreamType)) fatal ("not a CFReadStream");
    return s;
}

// Guards the registry. It is not recursive, so code running under it, such as readInfo called from
// bundleAt, must not call back into bundleAt or CFBundleGetBundleWithIdentifier.
std::mutex bundleLock;
std::map<std::string, __CFBundle*>& bundles()
{
    static auto* all = new std::map<std::string, __CFBundle*>(); // bundles stay for the whole process
    return *all;
}

/** The Info.plist dictionary of a bundle folder (caller releases); NULL when there is none. */
CFDictionaryRef readInfo (const std::string& root)
{
    for (auto candidate : { root + "/Contents/Info.plist", root + "/Info.plist" })
    {
        bool isDir = true;
        // isDir starts as true, but a missing file already ends the test through exists. A folder
        // named Info.plist is skipped too.
        if (! exists (candidate, &isDir) || isDir) continue;
        auto u = makeFileURL (candidate, false);
        auto s = CFReadStreamCreateWithFile (nullptr, u);
        CFPropertyListRef plist = nullptr;
        if (CFReadStreamOpen (s))
        {
            plist = CFPropertyListCreateWithStream (nullptr, s, 0, kCFPropertyListImmutable, nullptr, nullptr);
            CFReadStreamClose (s);
        }
        CFRelease (s);
        CFRelease (u);
        // The first regular file found settles the result: if it does not parse to a dictionary,
        // the function returns null without trying the second place. A parsed value of another
        // type is released first.
        if (plist != nullptr && CFGetTypeID (plist) == kDictionaryType) return (CFDictionaryRef) plist;
        if (plist != nullptr) CFRelease (plist);
        return nullptr;
    }
    return nullptr;
}

// Prefers a Contents folder, then a Resources folder, then the root itself. When Contents exists,
// Contents/Resources is returned without checking that it is there.
std::string resourcesDirectory (const __CFBundle* b)
{
    bool dir = false;
    if (exists (b->root + "/Contents", &dir) && dir) return b->root + "/Contents/Resources";
    if (exists (b->root + "/Resources", &dir) && dir) return b->root + "/Resources";
    return b->root;
}

// Gives one shared object per root string, created on first use. The key is the text of the path,
// so two spellings of one folder, for example through a symbolic link, give two bundles. The
// result is borrowed.
CFBundleRef bundleAt (const std::string& root)
{
    std::lock_guard<std::mutex> guard (bundleLock);
    auto& slot = bundles()[root];
    if (slot == nullptr)
    {
        // Stays in scope while the bundle, its URL and its dictionary are made, all of which the
        // registry keeps.
        ScopedUncounted processLifetime;
        slot = track (new __CFBundle());
        slot->root = root;
        slot->url = makeFileURL (root, true);
        slot->info = readInfo (root);
        // An empty dictionary stands in for a missing or unreadable Info.plist, so key lookups
        // need no null check.
        if (slot->info == nullptr)
            slot->info = CFDictionaryCreate (nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    }
    return slot;
}

std::string hex (const CFUUIDBytes& b)
{
    const UInt8* p = &b.byte0;
    // 32 hex digits, 4 hyphens and the terminator make 37.
    char out[37];
    std::snprintf (out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", p[0], p[1], p[2], p[3],
                   p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
    return out;
}

CFUUIDRef makeUUID (const CFUUIDBytes& bytes)
{
    auto* u = track (new __CFUUID());
    u->bytes = bytes;
    return u;
}
} // namespace

namespace olvexcf
{
void destroyURL (CFTypeRef cf)
{
    auto* u = (__CFURL*) cf;
    CFRelease (u->cfString);
    delete u;
}

void destroyStream (CFTypeRef cf)
{
    auto* s = (__CFReadStream*) cf;
    // Closes the file for callers who release a stream without closing it. CFReadStreamClose sets
    // file to null, so it is not closed twice.
    if (s->file != nullptr) std::fclose (s->file);
    delete s;
}

void destroyBundle (CFTypeRef) {} // bundles live for the whole process; the registry keeps them

void destroyUUID (CFTypeRef cf) { delete (__CFUUID*) cf; }

bool equalURL (CFTypeRef a, CFTypeRef b) { return ((CFURLRef) a)->string == ((CFURLRef) b)->string; }

bool equalUUID (CFTypeRef a, CFTypeRef b)
{
    return std::memcmp (&((CFUUIDRef) a)->bytes, &((CFUUIDRef) b)->bytes, sizeof (CFUUIDBytes)) == 0;
}

std::string describeURL (CFTypeRef cf) { return ((CFURLRef) cf)->string; }
std::string describeUUID (CFTypeRef cf) { return hex (((CFUUIDRef) cf)->bytes); }
} // namespace olvexcf

extern "C" {

// ---- URL ----------------------------------------------------------------------------------------

CFTypeID CFURLGetTypeID (void) { return kURLType; }

CFURLRef CFURLCreateWithFileSystemPath (CFAllocatorRef, CFStringRef filePath, CFURLPathStyle, Boolean isDirectory)
{
    if (filePath == nullptr || text (filePath).empty()) return nullptr;
    return makeFileURL (text (filePath), isDirectory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation (CFAllocatorRef, const UInt8* buffer, CFIndex bufLen, Boolean isDirectory)
{
    if (buffer == nullptr || bufLen <= 0) return nullptr;
    return makeFileURL (std::string ((const char*) buffer, (size_t) bufLen), isDirectory);
}

CFURLRef CFURLCreateWithString (CFAllocatorRef, CFStringRef urlString, CFURLRef baseURL)
{
    if (urlString == nullptr) return nullptr;
    std::string s = text (urlString);
    // Accepts only printable ASCII without these delimiters, so spaces and non-ASCII text must
    // already be percent-encoded by the caller.
    for (unsigned char c : s)
        if (c <= ' ' || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' || c == '|' || c == '}')
            return nullptr;
    const auto colon = s.find (':');
    // A colon counts as the end of a scheme only when something precedes it and no slash comes
    // earlier. "mailto:x" has one, since a missing slash gives npos, which is larger than any
    // index; "a/b:c" has none.
    const bool hasScheme = colon != std::string::npos && colon > 0 && s.find ('/') > colon;
    if (! hasScheme && baseURL != nullptr)
    {
        const auto& base = url (baseURL)->string;
        s = (s.size() > 0 && s[0] == '/') ? base.substr (0, base.find ('/', base.find ("//") + 2)) + s
                                          : base.substr (0, base.rfind ('/') + 1) + s;
    }
    auto* u = track (new __CFURL());
    u->string = s;
    u->cfString = makeString (s);
    if (s.rfind ("file://", 0) == 0)
    {
        std::string rest = s.substr (7);
        if (rest.rfind ("localhost", 0) == 0) rest = rest.substr (9);
        std::string decoded;
        // An encoded NUL would end the path early wherever it is used as one.
        if (! rest.empty() && rest[0] == '/' && decodePercent (rest, decoded) && decoded.find ('\0') == std::string::npos)
        {
            // If the path cannot be used, because of a bad escape or another host, the URL is
            // still returned but with isFile false, and the calls that need a path then refuse it.
            u->isFile = true;
            u->path = normalisedPath (decoded);
        }
    }
    return u;
}

CFURLRef CFURLCreateCopyAppendingPathComponent (CFAllocatorRef, CFURLRef base, CFStringRef component, Boolean isDirectory)
{
    // The component is passed unescaped because makeFileURL encodes the whole path. The root
    // counts as empty here, so "/" plus "tmp" gives "/tmp" and not "//tmp".
    if (url (base)->isFile) return makeFileURL ((base->path == "/" ? "" : base->path) + "/" + text (component), isDirectory);
    std::string s = base->string;
    if (s.empty() || s.back() != '/') s += '/';
    // Here the text is used as a URL directly, so the component must be encoded first;
    // CFURLCreateWithString would reject a space in it.
    s += encodePath (text (component)) + (isDirectory ? "/" : "");
    auto str = makeString (s);
    auto result = CFURLCreateWithString (nullptr, str, nullptr);
    CFRelease (str);
    return result;
}

CFStringRef CFURLGetString (CFURLRef u) { return url (u)->cfString; }

CFStringRef CFURLCopyFileSystemPath (CFURLRef u, CFURLPathStyle)
{
    return url (u)->isFile ? makeString (u->path) : nullptr;
}

Boolean CFURLGetFileSystemRepresentation (CFURLRef u, Boolean, UInt8* buffer, CFIndex maxBufLen)
{
    // The terminator needs room as well: "/tmp" needs a maxBufLen of 5. Nothing is written when
    // the call fails.
    if (! url (u)->isFile || buffer == nullptr || (CFIndex) u->path.size() + 1 > maxBufLen) return false;
    std::memcpy (buffer, u->path.c_str(), u->path.size() + 1);
    return true;
}

// Trailing slashes are dropped first, so "/a/b/" gives "b", and the root gives "/". For a URL that
// is not a file URL this works on the raw text, so percent escapes stay as they are.
CFStringRef CFURLCopyLastPathComponent (CFURLRef u)
{
    std::string p = url (u)->isFile ? u->path : u->string;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.rfind ('/');
    return makeString (slash == std::string::npos || p == "/" ? p : p.substr (slash + 1));
}

CFStringRef CFURLCopyScheme (CFURLRef u)
{
    const auto colon = url (u)->string.find (':');
    return colon == std::string::npos ? nullptr : makeString (u->string.substr (0, colon));
}

// ---- Read stream --------------------------------------------------------------------------------

CFTypeID CFReadStreamGetTypeID (void) { return kReadStreamType; }

// Copies the path, so the URL may be released straight away. The file is not touched until
// CFReadStreamOpen, so a missing file does not show here.
CFReadStreamRef CFReadStreamCreateWithFile (CFAllocatorRef, CFURLRef fileURL)
{
    if (fileURL == nullptr || ! url (fileURL)->isFile) return nullptr;
    auto* s = track (new __CFReadStream());
    s->path = fileURL->path;
    return s;
}

Boolean CFReadStreamOpen (CFReadStreamRef s)
{
    if (stream (s)->status != kCFStreamStatusNotOpen) return false;
    bool isDir = false;
    // Folders are ruled out before fopen, because on Linux opening a folder for reading can
    // succeed and only the later read would fail.
    if (exists (s->path, &isDir) && ! isDir) s->file = std::fopen (s->path.c_str(), "rb");
    s->status = s->file != nullptr ? kCFStreamStatusOpen : kCFStreamStatusError;
    return s->file != nullptr;
}

// Also works on a stream that was never opened or failed to open; it ends up closed and cannot be
// opened afterwards.
void CFReadStreamClose (CFReadStreamRef s)
{
    if (stream (s)->file != nullptr) std::fclose (s->file);
    s->file = nullptr;
    s->status = kCFStreamStatusClosed;
}

CFIndex CFReadStreamRead (CFReadStreamRef s, UInt8* buffer, CFIndex length)
{
    if (stream (s)->file == nullptr || length < 0) return -1;
    const size_t n = std::fread (buffer, 1, (size_t) length, s->file);
    // An error is reported only when no bytes arrived. If a read fails part way, the bytes already
    // read are returned first, so callers should keep reading until they get 0 or -1.
    if (n == 0 && std::ferror (s->file) != 0)
    {
        s->status = kCFStreamStatusError;
        return -1;
    }
    if (n == 0) s->status = kCFStreamStatusAtEnd;
    return (CFIndex) n;
}

CFStreamStatus CFReadStreamGetStatus (CFReadStreamRef s) { return stream (s)->status; }

// ---- Bundle -------------------------------------------------------------------------------------

const CFStringRef kCFBundleIdentifierKey = CFSTR ("CFBundleIdentifier");
const CFStringRef kCFBundleNameKey = CFSTR ("CFBundleName");
const CFStringRef kCFBundleVersionKey = CFSTR ("CFBundleVersion");
const CFStringRef kCFBundleInfoDictionaryVersionKey = CFSTR ("CFBundleInfoDictionaryVersion");
const CFStringRef kCFBundleExecutableKey = CFSTR ("CFBundleExecutable");

CFTypeID CFBundleGetTypeID (void) { return kBundleType; }

CFBundleRef CFBundleCreate (CFAllocatorRef, CFURLRef bundleURL)
{
    bool isDir = false;
    if (bundleURL == nullptr || ! url (bundleURL)->isFile || ! exists (bundleURL->path, &isDir) || ! isDir) return nullptr;
    // The registry's object is shared, so creating a bundle twice for one path gives the same
    // pointer, each time with a retain for the caller to balance.
    return (CFBundleRef) CFRetain (bundleAt (bundleURL->path));
}

// Searches only bundles already registered in this process and does not look on disk. If several
// share an identifier, the one whose root sorts first wins, as the map is ordered by path. The
// result is borrowed.
CFBundleRef CFBundleGetBundleWithIdentifier (CFStringRef bundleID)
{
    if (bundleID == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard (bundleLock);
    for (auto& [root, b] : bundles())
    {
        auto id = CFDictionaryGetValue (b->info, kCFBundleIdentifierKey);
        // A property list may hold any type under this key, so the type is checked before
        // comparing.
        if (isType (id, kStringType) && CFEqual (id, bundleID)) return b;
    }
    return nullptr;
}

CFBundleRef CFBundleGetMainBundle (void)
{
    char exe[4096];
    const auto n = ::readlink ("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return nullptr;
    // readlink does not add a terminator, so the length it returned is used.
    std::string path (exe, (size_t) n);
    // The bundle root is the folder holding the executable: "/opt/app/bin/tool" gives
    // "/opt/app/bin".
    return bundleAt (path.substr (0, path.rfind ('/')));
}

CFStringRef CFBundleGetIdentifier (CFBundleRef b)
{
    auto id = CFBundleGetValueForInfoDictionaryKey (b, kCFBundleIdentifierKey);
    return isType (id, kStringType) ? (CFStringRef) id : nullptr;
}

CFDictionaryRef CFBundleGetInfoDictionary (CFBundleRef b)
{
    if (! isType (b, kBundleType)) fatal ("not a CFBundle");
    return b->info;
}

// Reads the dictionary afresh and does not register a bundle. Unlike CFBundleGetInfoDictionary,
// the result belongs to the caller and is null when there is no usable Info.plist.
CFDictionaryRef CFBundleCopyInfoDictionaryForURL (CFURLRef bundleURL)
{
    if (bundleURL == nullptr || ! url (bundleURL)->isFile) return nullptr;
    return readInfo (bundleURL->path);
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey (CFBundleRef b, CFStringRef key)
{
    return key == nullptr ? nullptr : CFDictionaryGetValue (CFBundleGetInfoDictionary (b), key);
}

CFURLRef CFBundleCopyBundleURL (CFBundleRef b)
{
    if (! isType (b, kBundleType)) fatal ("not a CFBundle");
    return (CFURLRef) CFRetain (b->url);
}

CFURLRef CFBundleCopyResourcesDirectoryURL (CFBundleRef b)
{
    if (! isType (b, kBundleType)) fatal ("not a CFBundle");
    return makeFileURL (resourcesDirectory (b), true);
}

CFURLRef CFBundleCopyResourceURL (CFBundleRef b, CFStringRef name, CFStringRef type, CFStringRef subDir)
{
    if (! isType (b, kBundleType)) fatal ("not a CFBundle");
    if (name == nullptr) return nullptr;
    std::string file = text (name);
    // The type may come with or without its dot: "icon" with "png" or ".png" gives "icon.png".
    if (type != nullptr && ! text (type).empty()) file += (text (type)[0] == '.' ? "" : ".") + text (type);
    // Tested after name and type are joined, so it covers both. A name such as "a..b" is refused
    // as well.
    if (file.find ("..") != std::string::npos) return nullptr;
    std::string path = resourcesDirectory (b);
    if (subDir != nullptr && ! text (subDir).empty()) path += "/" + text (subDir);
    path += "/" + file;
    bool isDir = false;
    if (! exists (path, &isDir)) return nullptr;
    // isDir comes from the disk, so a resource that is a folder gets a URL with a trailing slash.
    return makeFileURL (path, isDir);
}

// ---- UUID ---------------------------------------------------------------------------------------

CFTypeID CFUUIDGetTypeID (void) { return kUUIDType; }

CFUUIDRef CFUUIDCreate (CFAllocatorRef)
{
    static std::mutex lock;
    static std::mt19937_64 random { std::random_device {}() };
    CFUUIDBytes b;
    {
        // The generator is shared by all threads and changes state on each draw, so both draws
        // happen under the lock. The bit changes below touch only the local copy.
        std::lock_guard<std::mutex> guard (lock);
        const uint64_t hi = random(), lo = random();
        std::memcpy (&b.byte0, &hi, 8);
        std::memcpy (&b.byte8, &lo, 8);
    }
    // Only the high bits are replaced: 0xAB here becomes 0x4B, and 0xFF in byte8 becomes 0xBF.
    b.byte6 = (UInt8) ((b.byte6 & 0x0F) | 0x40); // version 4 (random)
    b.byte8 = (UInt8) ((b.byte8 & 0x3F) | 0x80); // RFC 4122 variant
    return makeUUID (b);
}

CFUUIDRef CFUUIDCreateFromUUIDBytes (CFAllocatorRef, CFUUIDBytes bytes) { return makeUUID (bytes); }

CFUUIDRef CFUUIDCreateFromString (CFAllocatorRef, CFStringRef s)
{
    if (s == nullptr) return nullptr;
    std::string digits;
    for (char c : text (s))
    {
        // Hyphens are skipped wherever they stand, so 32 hex digits in either case are accepted
        // with or without them. Any other character, or another digit count, gives null.
        if (c == '-') continue;
        if (! std::isxdigit ((unsigned char) c)) return nullptr;
        digits += c;
    }
    if (digits.size() != 32) return nullptr;
    CFUUIDBytes b;
    auto* p = &b.byte0;
    for (size_t i = 0; i < 16; ++i) p[i] = (UInt8) std::stoi (digits.substr (i * 2, 2), nullptr, 16);
    return makeUUID (b);
}

CFUUIDRef CFUUIDGetConstantUUIDWithBytes (CFAllocatorRef, UInt8 b0, UInt8 b1, UInt8 b2, UInt8 b3, UInt8 b4, UInt8 b5, UInt8 b6,
                                          UInt8 b7, UInt8 b8, UInt8 b9, UInt8 b10, UInt8 b11, UInt8 b12, UInt8 b13, UInt8 b14,
                                          UInt8 b15)
{
    static std::mutex lock;
    static auto* constants = new std::map<std::array<UInt8, 16>, std::unique_ptr<__CFUUID>>(); // lives to process exit
    // std::array is used as the key because it has the ordering std::map needs, which a plain
    // struct of bytes lacks.
    const std::array<UInt8, 16> key { b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15 };
    std::lock_guard<std::mutex> guard (lock);
    auto& slot = (*constants)[key];
    if (slot == nullptr)
    {
        slot = std::make_unique<__CFUUID> (true);
        std::memcpy (&slot->bytes, key.data(), 16);
    }
    // The same 16 bytes give the same pointer each time. The table owns the object, so the caller
    // must not release it, unlike the result of CFUUIDCreateFromUUIDBytes.
    return slot.get();
}

CFUUIDBytes CFUUIDGetUUIDBytes (CFUUIDRef u)
{
    if (! isType (u, kUUIDType)) fatal ("not a CFUUID");
    return u->bytes;
}

CFStringRef CFUUIDCreateString (CFAllocatorRef, CFUUIDRef u)
{
    // Gives the 36-character uppercase form, which CFUUIDCreateFromString reads back to the same
    // bytes.
    return makeString (hex (CFUUIDGetUUIDBytes (u)));
}

} // extern "C"
