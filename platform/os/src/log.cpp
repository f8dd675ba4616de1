/*
 * Turns os_log and NSLog calls into one Entry per message and either stores it for a live Capture
 * or prints it to standard error. The variadic functions expand their arguments through format and
 * pass the result to emit, which makes that choice. The emit function and Capture share the
 * captured pointer, so both take sinkLock before touching it.
 */
#include <Foundation/NSLog.h>
#include <os/log_capture.h>

#include <CoreFoundation/CFPlatformSupport.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

struct os_log_s
{
    std::string subsystem;
    std::string category;
};

struct os_log_s _os_log_default;

namespace
{
std::mutex sinkLock;
std::vector<olvex::oslog::Entry>* captured = nullptr; // set while a Capture is alive

// Tries the string's own UTF-8 storage first, then a stack buffer, and allocates only for text
// that does not fit in 1024 bytes with its terminator.
std::string utf8 (CFStringRef text)
{
    if (const char* p = CFStringGetCStringPtr (text, kCFStringEncodingUTF8)) return p;
    char stackBuffer[1024];
    if (CFStringGetCString (text, stackBuffer, sizeof stackBuffer, kCFStringEncodingUTF8)) return stackBuffer;
    std::vector<char> big ((size_t) CFStringGetMaximumSizeForEncoding (CFStringGetLength (text), kCFStringEncodingUTF8) + 1);
    CFStringGetCString (text, big.data(), (CFIndex) big.size(), kCFStringEncodingUTF8);
    return big.data();
}

std::string format (const char* fmt, va_list args)
{
    // The created string belongs to this function, so its text is copied out before the release.
    CFStringRef text = OlvexCFCreateStringWithCFormat (fmt, args);
    std::string out = utf8 (text);
    CFRelease (text);
    return out;
}

void emit (olvex::oslog::Entry entry)
{
    std::lock_guard<std::mutex> guard (sinkLock);
    if (captured != nullptr)
    {
        captured->push_back (std::move (entry));
        return;
    }
    // An entry from subsystem audio and category engine prints as [audio:engine] ready; the
    // default log and NSLog have no subsystem and print the bare message.
    if (! entry.subsystem.empty()) std::fprintf (stderr, "[%s:%s] %s\n", entry.subsystem.c_str(), entry.category.c_str(), entry.message.c_str());
    else std::fprintf (stderr, "%s\n", entry.message.c_str());
}
} // namespace

extern "C" {

os_log_t os_log_create (const char* subsystem, const char* category)
{
    static std::mutex lock;
    // Never deleted, so a log handle stays valid even while static objects are destroyed at exit.
    static auto* logs = new std::map<std::pair<std::string, std::string>, std::unique_ptr<os_log_s>>(); // process lifetime
    std::lock_guard<std::mutex> guard (lock);
    // Null names count as empty ones, so both spellings share one log.
    auto& slot = (*logs)[{ subsystem != nullptr ? subsystem : "", category != nullptr ? category : "" }];
    if (slot == nullptr) slot.reset (new os_log_s { subsystem != nullptr ? subsystem : "", category != nullptr ? category : "" });
    return slot.get();
}

bool os_log_type_enabled (os_log_t, os_log_type_t) { return true; }

void _os_log_impl_olvex (os_log_t log, os_log_type_t type, const char* fmt, ...)
{
    va_list args;
    va_start (args, fmt);
    std::string message = format (fmt, args);
    va_end (args);
    const auto* l = log != nullptr ? log : OS_LOG_DEFAULT;
    emit ({ l->subsystem, l->category, type, false, std::move (message) });
}

} // extern "C"

void NSLog (const char* fmt, ...)
{
    va_list args;
    va_start (args, fmt);
    std::string message = format (fmt, args);
    va_end (args);
    emit ({ {}, {}, OS_LOG_TYPE_DEFAULT, true, std::move (message) });
}

void NSLog (CFStringRef fmt, ...)
{
    const std::string f = utf8 (fmt);
    va_list args;
    va_start (args, fmt);
    std::string message = format (f.c_str(), args);
    va_end (args);
    emit ({ {}, {}, OS_LOG_TYPE_DEFAULT, true, std::move (message) });
}

namespace olvex::oslog
{
Capture::Capture()
{
    std::lock_guard<std::mutex> guard (sinkLock);
    delete captured; // a second capture replaces the first
    captured = new std::vector<Entry>();
}

Capture::~Capture()
{
    std::lock_guard<std::mutex> guard (sinkLock);
    delete captured;
    captured = nullptr;
}

std::vector<Entry> Capture::entries() const
{
    std::lock_guard<std::mutex> guard (sinkLock);
    // Returns a copy made under the lock, so the caller can read it while other threads keep
    // logging.
    return captured != nullptr ? *captured : std::vector<Entry>();
}

std::vector<std::string> Capture::messages() const
{
    std::vector<std::string> out;
    for (auto& e : entries()) out.push_back (e.message);
    return out;
}

bool Capture::contains (const std::string& text) const
{
    // Goes through messages and entries, which lock sinkLock themselves; do not call it with that
    // lock held.
    const auto all = messages();
    return std::find (all.begin(), all.end(), text) != all.end();
}

void Capture::clear()
{
    std::lock_guard<std::mutex> guard (sinkLock);
    if (captured != nullptr) captured->clear();
}
} // namespace olvex::oslog
