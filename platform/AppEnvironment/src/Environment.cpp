// What the application asks of the system, answered from Linux (/proc, folders of application
// bundles, xdg-open) or from the fakes a test installs.

#include <AVFoundation/AVFoundation.h>
#include <AppEnvironment/EnvironmentTesting.h>
#include <AppKit/AppKit.h>
#include "Internal.h"
#include <CoreServices/CoreServices.h>
#include <sys/sysctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Answers the application's questions about the system version, capture permission, running
// applications, installed bundles and processes, and opens addresses for it. Each answer first
// looks in one shared, mutex-guarded State for a fake; with a fake installed its data is the
// answer, otherwise the code reads /proc, walks the application folders, starts xdg-open or gives
// a fixed default. The fake classes at the end switch their part of that State on in the
// constructor and off in the destructor, so their other methods work only during that lifetime.
// Permission answers and microphone-mode changes reach the application on separate threads, which
// a test can wait for.
extern char** environ;

namespace fs = std::filesystem;
using olvex::appenv::detail::makeCFString;
using olvex::appenv::detail::toStd;

namespace
{
struct ProcessEntry
{
    int pid;
    int ppid;
    std::string command;
};

// Capture permission as a test sets it up. prompts counts the requests that met an undecided
// status and requests counts them all, so asking twice from an undecided start gives 1 and 2.
struct CaptureState
{
    AVAuthorizationStatus status;
    bool grant = false;
    int prompts = 0;
    int requests = 0;
};

// One registration on the capture device class. The observer is a plain pointer and is not kept
// alive here, so it must be removed before it is destroyed.
struct KeyPathObserver
{
    NSObject* observer;
    std::string keyPath;
    void* context;
};

// An engaged optional means that a fake is installed, even when its list is empty: an empty
// "running" reports no applications instead of falling back to /proc. The mutex guards all the
// other fields and is not recursive, so functions that lock it themselves must not be called with
// it held.
struct State
{
    std::mutex lock;
    AVCaptureMicrophoneMode microphoneMode = AVCaptureMicrophoneModeStandard;
    std::vector<KeyPathObserver> captureObservers;
    std::optional<NSOperatingSystemVersion> osVersion;
    std::optional<CaptureState> capture;
    std::optional<std::vector<NSRunningApplication>> running;
    std::vector<std::string> applicationFolders; // used while `running` is faked
    std::optional<std::vector<ProcessEntry>> processes;
    std::optional<std::vector<std::string>> openedURLs;
    std::vector<pid_t> openers; // opener processes not yet reaped
};

State& state()
{
    static auto* s = new State(); // process lifetime: fakes and requests may outlive statics
    return *s;
}

/** Threads that deliver capture-access answers; joined by waitForCompletions and at exit. */
class CompletionThreads
{
public:
    static CompletionThreads& get()
    {
        static CompletionThreads threads;
        return threads;
    }
    ~CompletionThreads() { joinAll(); }

    void run (std::function<void()> fn)
    {
        std::lock_guard<std::mutex> guard (lock);
        threads.emplace_back (std::move (fn));
    }

    // Joins in batches until none is left, because a handler may itself start another delivery.
    // Must be called from outside these threads, since a thread cannot join itself.
    void joinAll()
    {
        for (;;)
        {
            std::vector<std::thread> batch;
            {
                std::lock_guard<std::mutex> guard (lock);
                // Swapping the list out lets the joins run without the lock; a handler that calls
                // run() while being joined would otherwise block for ever.
                batch.swap (threads);
            }
            if (batch.empty()) return;
            for (auto& t : batch)
                if (t.joinable()) t.join();
        }
    }

private:
    std::mutex lock;
    std::vector<std::thread> threads;
};

std::string readFirstLine (const std::string& path)
{
    std::ifstream in (path);
    std::string line;
    std::getline (in, line);
    return line;
}

std::vector<ProcessEntry> procTable()
{
    std::vector<ProcessEntry> out;
    std::error_code ec;
    for (fs::directory_iterator it ("/proc", ec), end; ! ec && it != end; it.increment (ec))
    {
        const std::string name = it->path().filename().string();
        if (name.empty() || ! std::all_of (name.begin(), name.end(), [] (char c) { return std::isdigit ((unsigned char) c) != 0; }))
            continue;
        const std::string comm = readFirstLine ("/proc/" + name + "/comm");
        const std::string stat = readFirstLine ("/proc/" + name + "/stat");
        if (stat.empty()) continue; // the process ended while we looked
        int ppid = 0;
        // The command stands in parentheses and may itself contain spaces or parentheses, so
        // parsing starts after the last one. From "42 (a) b) S 7" the scan skips the state S and
        // reads 7 as the parent; a line that cannot be parsed leaves 0.
        const auto close = stat.rfind (')');
        if (close != std::string::npos) std::sscanf (stat.c_str() + close + 1, " %*c %d", &ppid);
        out.push_back ({ std::atoi (name.c_str()), ppid, comm });
    }
    std::sort (out.begin(), out.end(), [] (auto& a, auto& b) { return a.pid < b.pid; });
    return out;
}

std::vector<ProcessEntry> processTable()
{
    {
        std::lock_guard<std::mutex> guard (state().lock);
        if (state().processes) return *state().processes;
    }
    return procTable();
}

/** The Info.plist of a bundle folder, read afresh each time (caller releases); NULL if none. */
CFDictionaryRef readInfo (const std::string& bundle)
{
    auto path = makeCFString (bundle);
    auto url = CFURLCreateWithFileSystemPath (nullptr, path, kCFURLPOSIXPathStyle, true);
    auto info = url != nullptr ? CFBundleCopyInfoDictionaryForURL (url) : nullptr;
    if (url != nullptr) CFRelease (url);
    CFRelease (path);
    return info;
}

std::string infoString (CFDictionaryRef info, const char* key)
{
    return info != nullptr ? toStd (CFDictionaryGetValue (info, __CFStringMakeConstantString (key))) : std::string();
}

// Treats a process as an application when its executable lies inside a bundle's Contents/MacOS
// folder. Several processes of one bundle give several entries.
std::vector<NSRunningApplication> procRunningApplications()
{
    std::vector<NSRunningApplication> out;
    for (const auto& p : procTable())
    {
        std::error_code ec;
        // The link cannot be read for kernel threads or, without the rights, for other users'
        // processes; those are skipped.
        const std::string exe = fs::read_symlink ("/proc/" + std::to_string (p.pid) + "/exe", ec).string();
        const auto at = exe.find (".app/Contents/MacOS/");
        if (ec || at == std::string::npos) continue;
        const std::string bundle = olvex::appenv::detail::bundleOfProgram (exe);
        auto info = readInfo (bundle);
        std::string id = infoString (info, "CFBundleIdentifier");
        std::string name = infoString (info, "CFBundleDisplayName");
        // Name order: CFBundleDisplayName, then CFBundleName, then the folder name without its
        // extension, so /Applications/Foo.app with neither key is called Foo.
        if (name.empty()) name = infoString (info, "CFBundleName");
        if (info != nullptr) CFRelease (info);
        if (name.empty()) name = fs::path (bundle).stem().string();
        out.emplace_back (id, name, p.pid, bundle);
    }
    return out;
}

// While applications are faked, only the folders the test added are searched. Otherwise the user's
// own folder comes before the shared one, and LSCopyApplicationURLsForBundleIdentifier keeps that
// order in its result.
std::vector<std::string> applicationFolders()
{
    {
        std::lock_guard<std::mutex> guard (state().lock);
        if (state().running) return state().applicationFolders;
    }
    std::vector<std::string> folders;
    if (const char* home = std::getenv ("HOME")) folders.push_back (std::string (home) + "/Applications");
    folders.push_back ("/Applications");
    return folders;
}

// Drops each opener that has ended. With WNOHANG, waitpid returns 0 while the child still runs,
// the pid once it is reaped and -1 on an error such as no such child, so anything but 0 is
// removed. The caller holds the lock.
void reapOpeners (State& s)
{
    s.openers.erase (std::remove_if (s.openers.begin(), s.openers.end(), [] (pid_t pid) { return ::waitpid (pid, nullptr, WNOHANG) != 0; }),
                     s.openers.end());
}
} // namespace

// ---- Foundation ---------------------------------------------------------------------------------

NSProcessInfo& NSProcessInfo::processInfo()
{
    static NSProcessInfo info;
    return info;
}

NSOperatingSystemVersion NSProcessInfo::operatingSystemVersion() const
{
    std::lock_guard<std::mutex> guard (state().lock);
    return state().osVersion.value_or (NSOperatingSystemVersion { 14, 2, 0 });
}

std::string NSProcessInfo::operatingSystemVersionString() const
{
    const auto v = operatingSystemVersion();
    return "Version " + std::to_string (v.majorVersion) + "." + std::to_string (v.minorVersion) + "." + std::to_string (v.patchVersion);
}

// Decides on the first part that differs. On 14.2.0, asking for 13.5.0 is true by the major
// number, 14.3.0 is false by the minor, and 14.2.0 itself is true because the patch test includes
// equality.
bool NSProcessInfo::isOperatingSystemAtLeastVersion (NSOperatingSystemVersion wanted) const
{
    const auto v = operatingSystemVersion();
    if (v.majorVersion != wanted.majorVersion) return v.majorVersion > wanted.majorVersion;
    if (v.minorVersion != wanted.minorVersion) return v.minorVersion > wanted.minorVersion;
    return v.patchVersion >= wanted.patchVersion;
}

int NSProcessInfo::processIdentifier() const { return (int) ::getpid(); }

std::string NSProcessInfo::processName() const { return program_invocation_short_name; }

// ---- AVFoundation -------------------------------------------------------------------------------

const AVMediaType AVMediaTypeAudio = CFSTR ("soun");
const AVMediaType AVMediaTypeVideo = CFSTR ("vide");

// The media type is ignored: audio and video share one status. Without a fake, access counts as
// granted.
AVAuthorizationStatus AVCaptureDevice::authorizationStatusForMediaType (AVMediaType)
{
    std::lock_guard<std::mutex> guard (state().lock);
    return state().capture ? state().capture->status : (AVAuthorizationStatus) AVAuthorizationStatusAuthorized;
}

// Only an undecided status is changed by a request; later requests repeat the settled answer. For
// an undecided fake with grant true, the first call makes the status authorised and counts one
// prompt, and the second only raises the request count.
void AVCaptureDevice::requestAccessForMediaType (AVMediaType, std::function<void (bool)> completionHandler)
{
    bool granted = true;
    {
        std::lock_guard<std::mutex> guard (state().lock);
        if (auto& c = state().capture)
        {
            ++c->requests;
            if (c->status == AVAuthorizationStatusNotDetermined)
            {
                ++c->prompts;
                c->status = c->grant ? AVAuthorizationStatusAuthorized : AVAuthorizationStatusDenied;
            }
            granted = c->status == AVAuthorizationStatusAuthorized;
        }
    }
    // Started after State's lock is released and with the result passed by value, so the handler
    // can query this class again and gets the answer fixed at request time.
    if (completionHandler) CompletionThreads::get().run ([completionHandler, granted] { completionHandler (granted); });
}

const char avCaptureDeviceClass = 0; // stands for the class object in observations

AVCaptureMicrophoneMode AVCaptureDevice::activeMicrophoneMode()
{
    std::lock_guard<std::mutex> guard (state().lock);
    return state().microphoneMode;
}

// The options are ignored, so no initial notice is sent; the observer hears only of later changes.
void AVCaptureDevice::addObserver (NSObject* observer, const std::string& keyPath, NSKeyValueObservingOptions, void* context)
{
    std::lock_guard<std::mutex> guard (state().lock);
    state().captureObservers.push_back ({ observer, keyPath, context });
}

void AVCaptureDevice::removeObserver (NSObject* observer, const std::string& keyPath)
{
    std::lock_guard<std::mutex> guard (state().lock);
    auto& list = state().captureObservers;
    list.erase (std::remove_if (list.begin(), list.end(), [&] (auto& o) { return o.observer == observer && o.keyPath == keyPath; }), list.end());
}

// ---- AppKit -------------------------------------------------------------------------------------

NSRunningApplication::NSRunningApplication (std::string bundleIdentifier, std::string localizedName, int processIdentifier, std::string bundlePath)
    : identifier (std::move (bundleIdentifier)), name (std::move (localizedName)), pid (processIdentifier), path (std::move (bundlePath))
{
}

std::vector<NSRunningApplication> NSRunningApplication::runningApplicationsWithBundleIdentifier (const std::string& bundleIdentifier)
{
    std::vector<NSRunningApplication> out;
    for (auto& app : NSWorkspace::sharedWorkspace().runningApplications())
        if (app.bundleIdentifier() == bundleIdentifier) out.push_back (app);
    return out;
}

NSWorkspace& NSWorkspace::sharedWorkspace()
{
    static NSWorkspace workspace;
    return workspace;
}

std::vector<NSRunningApplication> NSWorkspace::runningApplications() const
{
    {
        std::lock_guard<std::mutex> guard (state().lock);
        if (state().running) return *state().running;
    }
    return procRunningApplications();
}

bool NSWorkspace::openURL (const std::string& url) const
{
    // xdg-open would read an address with a leading dash as an option.
    if (url.empty() || url[0] == '-') return false;
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.lock);
    if (s.openedURLs)
    {
        s.openedURLs->push_back (url);
        return true;
    }
    reapOpeners (s);
    // posix_spawnp wants writable char pointers, hence the two local copies. No shell is involved,
    // so spaces or an & in the address need no quoting.
    std::string program = "xdg-open";
    std::string address = url;
    char* argv[] = { program.data(), address.data(), nullptr };
    pid_t pid = 0;
    if (::posix_spawnp (&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    s.openers.push_back (pid); // reaped by a later call; xdg-open returns as soon as it has handed over
    return true;
}

// ---- Launch Services ----------------------------------------------------------------------------

extern "C" CFArrayRef LSCopyApplicationURLsForBundleIdentifier (CFStringRef inBundleIdentifier, CFErrorRef* outError)
{
    if (outError != nullptr) *outError = nullptr;
    // The caller releases the returned array. An empty or NULL identifier skips the search and
    // ends in the not-found error.
    const std::string wanted = toStd (inBundleIdentifier);
    auto result = CFArrayCreateMutable (nullptr, 0, &kCFTypeArrayCallBacks);
    for (const auto& folder : applicationFolders())
    {
        std::vector<std::string> found;
        std::error_code ec;
        fs::recursive_directory_iterator it (folder, fs::directory_options::skip_permission_denied, ec), end;
        for (; ! wanted.empty() && ! ec && it != end; it.increment (ec))
        {
            // Bounds the walk: entries at depth 0 to 6 are looked at, but folders at depth 6 are
            // not entered.
            if (it.depth() >= 6) it.disable_recursion_pending();
            // A separate error code, so that failing to examine one entry does not end the walk,
            // as an error in ec would.
            std::error_code typeError;
            if (it->path().extension() != ".app" || ! it->is_directory (typeError)) continue;
            auto info = readInfo (it->path().string());
            if (infoString (info, "CFBundleIdentifier") == wanted) found.push_back (it->path().string());
            if (info != nullptr) CFRelease (info);
        }
        // Directory order is arbitrary; sorting within each folder makes the result repeatable
        // while keeping the folders' own order.
        std::sort (found.begin(), found.end());
        for (const auto& path : found)
        {
            auto p = makeCFString (path);
            auto url = CFURLCreateWithFileSystemPath (nullptr, p, kCFURLPOSIXPathStyle, true);
            CFArrayAppendValue (result, url);
            CFRelease (url);
            CFRelease (p);
        }
    }
    if (CFArrayGetCount (result) > 0) return result;
    CFRelease (result);
    if (outError != nullptr) *outError = CFErrorCreate (nullptr, CFSTR ("NSOSStatusErrorDomain"), kLSApplicationNotFoundErr, nullptr);
    return nullptr;
}

// ---- Process table ------------------------------------------------------------------------------

extern "C" int sysctl (int* name, u_int namelen, void* oldp, size_t* oldlenp, void* newp, size_t newlen)
{
    if (newp != nullptr || newlen != 0)
    {
        errno = EPERM;
        return -1;
    }
    // Only four-part process queries are answered; name[3] is the pid for KERN_PROC_PID and is
    // ignored for KERN_PROC_ALL.
    if (name == nullptr || oldlenp == nullptr || namelen != 4 || name[0] != CTL_KERN || name[1] != KERN_PROC
        || (name[2] != KERN_PROC_ALL && name[2] != KERN_PROC_PID))
    {
        errno = ENOENT;
        return -1;
    }
    auto table = processTable();
    // A pid that is not found leaves an empty table; a call with a buffer then succeeds with a
    // length of 0.
    if (name[2] == KERN_PROC_PID)
        table.erase (std::remove_if (table.begin(), table.end(), [&] (auto& p) { return p.pid != name[3]; }), table.end());
    const size_t needed = table.size() * sizeof (kinfo_proc);
    // Size query: 80 processes give 80 + 80 / 8 + 8 = 98 records, since the next call reads the
    // table afresh and may find more.
    if (oldp == nullptr)
    {
        *oldlenp = needed + (table.size() / 8 + 8) * sizeof (kinfo_proc); // room for processes started meanwhile
        return 0;
    }
    // The needed size is stored before failing, so the caller can enlarge its buffer and try
    // again.
    if (*oldlenp < needed)
    {
        *oldlenp = needed;
        errno = ENOMEM;
        return -1;
    }
    auto* out = static_cast<kinfo_proc*> (oldp);
    for (size_t i = 0; i < table.size(); ++i)
    {
        kinfo_proc record {};
        record.kp_proc.p_pid = table[i].pid;
        std::strncpy (record.kp_proc.p_comm, table[i].command.c_str(), MAXCOMLEN);
        record.kp_eproc.e_ppid = table[i].ppid;
        out[i] = record;
    }
    *oldlenp = needed;
    return 0;
}

// ---- Fakes --------------------------------------------------------------------------------------

namespace olvex::appenv
{
// Affects every reader in the process until destroyed. Instances do not stack: the first one
// destroyed brings back the default.
ScopedOperatingSystemVersion::ScopedOperatingSystemVersion (NSOperatingSystemVersion version)
{
    std::lock_guard<std::mutex> guard (state().lock);
    state().osVersion = version;
}

ScopedOperatingSystemVersion::~ScopedOperatingSystemVersion()
{
    std::lock_guard<std::mutex> guard (state().lock);
    state().osVersion.reset();
}

FakeCaptureAuthorization::FakeCaptureAuthorization (AVAuthorizationStatus initial)
{
    std::lock_guard<std::mutex> guard (state().lock);
    state().capture = CaptureState { initial };
}

FakeCaptureAuthorization::~FakeCaptureAuthorization()
{
    // Waits before taking the lock: a handler still running may ask for the status, which needs
    // that lock.
    waitForCompletions();
    std::lock_guard<std::mutex> guard (state().lock);
    state().capture.reset();
    state().microphoneMode = AVCaptureMicrophoneModeStandard;
}

void FakeCaptureAuthorization::setStatus (AVAuthorizationStatus status)
{
    std::lock_guard<std::mutex> guard (state().lock);
    state().capture->status = status;
}

void FakeCaptureAuthorization::answerRequestsWith (bool grant)
{
    std::lock_guard<std::mutex> guard (state().lock);
    state().capture->grant = grant;
}

int FakeCaptureAuthorization::promptCount() const
{
    std::lock_guard<std::mutex> guard (state().lock);
    return state().capture->prompts;
}

int FakeCaptureAuthorization::requestCount() const
{
    std::lock_guard<std::mutex> guard (state().lock);
    return state().capture->requests;
}

// Notifies only on a real change; setting the current mode again is silent.
void FakeCaptureAuthorization::setMicrophoneMode (AVCaptureMicrophoneMode mode)
{
    // Matching observers are copied under the lock and called without it, so an observer may read
    // activeMicrophoneMode() or remove itself from within the call.
    std::vector<KeyPathObserver> observers;
    {
        std::lock_guard<std::mutex> guard (state().lock);
        if (state().microphoneMode == mode) return;
        state().microphoneMode = mode;
        for (auto& o : state().captureObservers)
            if (o.keyPath == "activeMicrophoneMode") observers.push_back (o);
    }
    if (! observers.empty())
        CompletionThreads::get().run ([observers] {
            for (auto& o : observers)
                o.observer->observeValueForKeyPath (o.keyPath, &avCaptureDeviceClass, nullptr, o.context);
        });
}

void FakeCaptureAuthorization::waitForCompletions() { CompletionThreads::get().joinAll(); }

FakeApplications::FakeApplications()
{
    std::lock_guard<std::mutex> guard (state().lock);
    // An engaged but empty list: from here on no real process is reported as an application.
    state().running.emplace();
    state().applicationFolders.clear();
}

FakeApplications::~FakeApplications()
{
    std::lock_guard<std::mutex> guard (state().lock);
    state().running.reset();
    state().applicationFolders.clear();
}

void FakeApplications::addRunning (const NSRunningApplication& app)
{
    std::lock_guard<std::mutex> guard (state().lock);
    state().running->push_back (app);
}

void FakeApplications::removeRunning (int pid)
{
    std::lock_guard<std::mutex> guard (state().lock);
    auto& r = *state().running;
    r.erase (std::remove_if (r.begin(), r.end(), [pid] (auto& a) { return a.processIdentifier() == pid; }), r.end());
}

void FakeApplications::addApplicationFolder (const std::string& folder)
{
    std::lock_guard<std::mutex> guard (state().lock);
    state().applicationFolders.push_back (folder);
}

FakeProcessTable::FakeProcessTable()
{
    std::lock_guard<std::mutex> guard (state().lock);
    state().processes.emplace();
}

FakeProcessTable::~FakeProcessTable()
{
    std::lock_guard<std::mutex> guard (state().lock);
    state().processes.reset();
}

// Cuts the command to MAXCOMLEN characters, the same limit sysctl copies. Rows keep the order of
// adding and are not sorted by pid.
void FakeProcessTable::add (int pid, const std::string& command, int parentPid)
{
    std::lock_guard<std::mutex> guard (state().lock);
    state().processes->push_back ({ pid, parentPid, command.substr (0, MAXCOMLEN) });
}

void FakeProcessTable::remove (int pid)
{
    std::lock_guard<std::mutex> guard (state().lock);
    auto& p = *state().processes;
    p.erase (std::remove_if (p.begin(), p.end(), [pid] (auto& e) { return e.pid == pid; }), p.end());
}

FakeURLOpener::FakeURLOpener()
{
    std::lock_guard<std::mutex> guard (state().lock);
    state().openedURLs.emplace();
}

FakeURLOpener::~FakeURLOpener()
{
    std::lock_guard<std::mutex> guard (state().lock);
    state().openedURLs.reset();
}

// Returns a copy, in the order opened; addresses refused by openURL do not appear.
std::vector<std::string> FakeURLOpener::opened() const
{
    std::lock_guard<std::mutex> guard (state().lock);
    return *state().openedURLs;
}
} // namespace olvex::appenv
