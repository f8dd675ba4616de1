// The main bundle and the session's login items, kept as desktop autostart entries.

#include "Internal.h"

#include <CoreServices/CoreServices.h>
#include <Foundation/Foundation.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;
using olvex::appenv::detail::bundleOfProgram;
using olvex::appenv::detail::makeCFString;
using olvex::appenv::detail::toStd;

// Keeps the session's login items as .desktop files in the user's autostart folder. A list
// reference is really the folder's path as a CFString and an item reference is the CFURL of its
// entry file, so nothing is cached and each call goes back to the disk. Inserting picks a file
// name, builds the Exec line and writes it; reading takes the line apart again with the reverse
// steps, so execLineFor and escapeString must stay matched with programOf and readEntry. The main
// bundle's path comes from the running executable by the same bundle rule.
std::string NSBundle::bundlePath() const
{
    std::error_code ec;
    const auto program = fs::read_symlink ("/proc/self/exe", ec).string();
    return bundleOfProgram (program);
}

NSBundle& NSBundle::mainBundle()
{
    static NSBundle bundle;
    return bundle;
}

const CFStringRef kLSSharedFileListSessionLoginItems = CFSTR ("com.apple.LSSharedFileList.SessionLoginItems");
// Fixed non-NULL markers, not CFURLs: they must not be passed to pathOf or CFRelease. Insertion
// ignores its position argument, and snapshots are sorted by path.
const LSSharedFileListItemRef kLSSharedFileListItemBeforeFirst = (LSSharedFileListItemRef) 1;
const LSSharedFileListItemRef kLSSharedFileListItemLast = (LSSharedFileListItemRef) 2;

namespace
{
// A list is the CFString of its folder; an item is the CFURL of its entry file.
std::string folderOf (LSSharedFileListRef list) { return toStd ((CFStringRef) list); }

std::string pathOf (CFURLRef url)
{
    if (url == nullptr) return {};
    auto path = CFURLCopyFileSystemPath (url, kCFURLPOSIXPathStyle);
    std::string s = toStd (path);
    if (path != nullptr) CFRelease (path);
    return s;
}

// The caller releases the result. The last argument marks a folder, which gives the URL a trailing
// slash; a missing path counts as a file.
CFURLRef fileURL (const std::string& path)
{
    auto s = makeCFString (path);
    auto url = CFURLCreateWithFileSystemPath (nullptr, s, kCFURLPOSIXPathStyle, fs::is_directory (path));
    CFRelease (s);
    return url;
}

fs::path autostartFolder()
{
    const char* config = std::getenv ("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, and without HOME the folder is /.config/autostart.
    if (config != nullptr && config[0] == '/') return fs::path (config) / "autostart";
    const char* home = std::getenv ("HOME");
    return fs::path (home != nullptr ? home : "/") / ".config" / "autostart";
}

/** Key=value lines of the [Desktop Entry] group, values unescaped. */
std::vector<std::pair<std::string, std::string>> readEntry (const fs::path& file)
{
    std::istringstream in (olvex::appenv::detail::readRegularFile (file.string()).value_or (std::string()));
    std::vector<std::pair<std::string, std::string>> out;
    std::string line;
    bool inGroup = false;
    while (std::getline (in, line))
    {
        if (! line.empty() && line.back() == '\r') line.pop_back();
        if (! line.empty() && line[0] == '[')
        {
            inGroup = line.rfind ("[Desktop Entry]", 0) == 0;
            continue;
        }
        const auto eq = line.find ('=');
        if (! inGroup || eq == std::string::npos || line[0] == '#') continue;
        std::string key = line.substr (0, eq), raw = line.substr (eq + 1), value;
        while (! key.empty() && key.back() == ' ') key.pop_back();
        for (size_t i = 0; i < raw.size(); ++i)
        {
            if (raw[i] != '\\' || i + 1 == raw.size()) { value += raw[i]; continue; }
            const char c = raw[++i];
            // An unknown escape yields its second character, which also turns a doubled backslash
            // into one.
            value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        }
        out.emplace_back (key, value);
    }
    return out;
}

// The first line with the key wins; a missing key and an empty value look the same.
std::string valueOf (const std::vector<std::pair<std::string, std::string>>& entry, const std::string& key)
{
    for (auto& [k, v] : entry)
        if (k == key) return v;
    return {};
}

bool isHidden (const fs::path& file) { return valueOf (readEntry (file), "Hidden") == "true"; }

/** The program an Exec line starts: its first argument, unquoted, found on PATH when bare. */
std::string programOf (const std::string& exec)
{
    std::string program;
    size_t i = 0;
    while (i < exec.size() && exec[i] == ' ') ++i;
    if (i < exec.size() && exec[i] == '"')
    {
        // Inside quotes a backslash makes the next character literal. The line "/opt/My App/run"
        // --x gives /opt/My App/run, where an unquoted path would end at the first space.
        for (++i; i < exec.size() && exec[i] != '"'; ++i)
            program += (exec[i] == '\\' && i + 1 < exec.size()) ? exec[++i] : exec[i];
    }
    else
    {
        for (; i < exec.size() && exec[i] != ' '; ++i) program += exec[i];
    }
    // Undoes the doubling done by execLineFor. Stepping past each kept % turns %%%% into %% and
    // not into a single %.
    for (size_t at = 0; (at = program.find ("%%", at)) != std::string::npos; ++at) program.erase (at, 1);
    if (program.empty() || program.find ('/') != std::string::npos) return program;

    const char* pathVariable = std::getenv ("PATH");
    std::stringstream folders (pathVariable != nullptr ? pathVariable : "/usr/bin:/bin");
    for (std::string folder; std::getline (folders, folder, ':');)
        if (! folder.empty() && ::access ((folder + "/" + program).c_str(), X_OK) == 0)
            return folder + "/" + program;
    // When no folder on PATH has it, the bare name is returned, so the result is still not empty.
    return program;
}

/** The program as one quoted Exec argument, then escaped as a desktop-entry string. */
std::string execLineFor (const std::string& program)
{
    std::string quoted = "\"";
    for (char c : program)
    {
        // Quoting comes first and escaping second: a $ in the path gets one backslash here and has
        // two in the file. On reading, readEntry removes one and programOf the other.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // A % starts a field code in an Exec line, so a literal one is doubled.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    for (char c : quoted)
        escaped += c == '\\' ? std::string ("\\\\") : std::string (1, c);
    return escaped;
}

// Keeps a name with line breaks on one line, since a raw newline would end the value and could
// begin another key.
std::string escapeString (const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\\' ? std::string ("\\\\") : c == '\n' ? std::string ("\\n") : c == '\r' ? std::string ("\\r") : std::string (1, c);
    return out;
}

/** The program an item at `path` starts: the bundle folder for a program inside a bundle. */
std::string resolvedPathOf (const fs::path& entry)
{
    return bundleOfProgram (programOf (valueOf (readEntry (entry), "Exec")));
}

bool writeAtomically (const fs::path& file, const std::string& text)
{
    const fs::path temporary = file.string() + ".tmp";
    {
        std::ofstream out (temporary, std::ios::trunc);
        out << text;
        out.flush();
        if (! out) return false;
    }
    std::error_code ec;
    fs::rename (temporary, file, ec);
    if (ec) fs::remove (temporary, ec);
    return ! ec;
}
} // namespace

// Only session login items are supported; another type gives NULL. The autostart folder is created
// if needed, and the caller releases the list.
LSSharedFileListRef LSSharedFileListCreate (CFAllocatorRef, CFStringRef inListType, CFTypeRef)
{
    if (inListType == nullptr || CFStringCompare (inListType, kLSSharedFileListSessionLoginItems, 0) != kCFCompareEqualTo)
        return nullptr;
    const auto folder = autostartFolder();
    std::error_code ec;
    fs::create_directories (folder, ec);
    if (! fs::is_directory (folder, ec)) return nullptr;
    return (LSSharedFileListRef) makeCFString (folder.string());
}

// A NULL list or an unreadable folder gives an empty array, not NULL. The caller releases the
// array.
CFArrayRef LSSharedFileListCopySnapshot (LSSharedFileListRef inList, UInt32* outSnapshotSeed)
{
    if (outSnapshotSeed != nullptr) *outSnapshotSeed = 0;
    std::vector<std::string> entries;
    std::error_code ec;
    for (fs::directory_iterator it (folderOf (inList), ec), end; ! ec && it != end; it.increment (ec))
        if (it->path().extension() == ".desktop" && it->is_regular_file() && ! isHidden (it->path()))
            entries.push_back (it->path().string());
    std::sort (entries.begin(), entries.end());

    auto items = CFArrayCreateMutable (nullptr, 0, &kCFTypeArrayCallBacks);
    for (auto& e : entries)
    {
        auto url = fileURL (e);
        CFArrayAppendValue (items, url);
        CFRelease (url);
    }
    return items;
}

LSSharedFileListItemRef LSSharedFileListInsertItemURL (LSSharedFileListRef inList, LSSharedFileListItemRef, CFStringRef, IconRef,
                                                       CFURLRef inURL, CFDictionaryRef, CFArrayRef)
{
    const fs::path target = pathOf (inURL);
    if (target.empty() || inList == nullptr) return nullptr;
    std::string program = target.string();
    // /Applications/Foo.app is started through /Applications/Foo.app/Contents/MacOS/Foo: the
    // program is taken to have the bundle's name.
    if (target.extension() == ".app") program = (target / "Contents" / "MacOS" / target.stem()).string();

    // An entry of that name for another program stays; this one takes the next free name.
    const fs::path folder = folderOf (inList);
    const std::string name = target.extension() == ".app" ? target.stem().string() : target.filename().string();
    fs::path entry = folder / (name + ".desktop");
    // Inserting the same target again reuses its entry. If Foo.desktop starts something else, "Foo
    // 2.desktop" is tried next, then "Foo 3.desktop". The comparison works for bundles because
    // resolvedPathOf cuts the program back to the .app folder.
    for (int n = 2; fs::exists (entry) && resolvedPathOf (entry) != target.string(); ++n)
        entry = folder / (name + " " + std::to_string (n) + ".desktop");

    const std::string text = "[Desktop Entry]\nType=Application\nName=" + escapeString (name) + "\nExec=" + execLineFor (program)
                             + "\nX-GNOME-Autostart-enabled=true\n";
    return writeAtomically (entry, text) ? (LSSharedFileListItemRef) fileURL (entry.string()) : nullptr;
}

CFURLRef LSSharedFileListItemCopyResolvedURL (LSSharedFileListItemRef inItem, LSSharedFileListResolutionFlags, CFErrorRef* outError)
{
    const fs::path entry = pathOf ((CFURLRef) inItem);
    std::error_code ec;
    // An entry with no Exec line ends in the same ENOENT error as a missing file.
    const std::string program = fs::is_regular_file (entry, ec) ? resolvedPathOf (entry) : std::string();
    if (program.empty())
    {
        if (outError != nullptr) *outError = CFErrorCreate (nullptr, kCFErrorDomainPOSIX, ENOENT, nullptr);
        return nullptr;
    }
    return fileURL (program);
}

OSStatus LSSharedFileListItemRemove (LSSharedFileListRef, LSSharedFileListItemRef inItem)
{
    const fs::path entry = pathOf ((CFURLRef) inItem);
    std::error_code ec;
    if (! fs::exists (entry, ec)) return fnfErr;
    return fs::remove (entry, ec) ? (OSStatus) noErr : (OSStatus) ioErr;
}
