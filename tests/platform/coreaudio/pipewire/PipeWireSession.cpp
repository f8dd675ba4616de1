/*
 * Runs a private PipeWire session for tests and supplies the means to feed and measure it. Session
 * starts a script in a process group of its own with a temporary folder, points this process's
 * environment at that folder and waits for the daemon and then the session manager. Programs
 * spawned afterwards inherit the environment and so reach the same session. StreamPlayer feeds
 * pw-cat through a pipe from its own thread, and the free functions at the end write, read and
 * measure float audio. Child processes are reaped through Child::waitFor, where -1 means still
 * running at the time limit.
 */
#include "PipeWireSession.h"

#include "../../ChildProcess.h"

#include <chrono>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace pipewire_test
{
namespace
{
using Clock = std::chrono::steady_clock;

// Walks PATH folder by folder and asks for execute permission. Empty entries are skipped, so
// "/usr/bin::/bin" tests two folders; without PATH the two usual folders are tried.
bool onPath (const std::string& program)
{
    const char* path = std::getenv ("PATH");
    std::string rest = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= rest.size())
    {
        const auto end = rest.find (':', start);
        const auto folder = rest.substr (start, end == std::string::npos ? std::string::npos : end - start);
        if (! folder.empty() && ::access ((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

using olvex::test::Child;

// Returns the child's pid, or -1 when it could not be started; the caller has to reap it. A
// negative outFd sends standard output to /dev/null, and a negative inFd leaves standard input as
// it is.
pid_t spawnWith (const std::vector<std::string>& arguments, int outFd, bool ownGroup, int inFd = -1)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (inFd >= 0)
        posix_spawn_file_actions_adddup2 (&actions, inFd, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2 (&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    if (! ownGroup) // the tools' complaints (a port not there yet) are answered by their status
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    if (ownGroup)
    {
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group numbered by the child's own pid, so a signal to -pid reaches
        // the child and the descendants that stay in the group.
        posix_spawnattr_setpgroup (&attributes, 0);
    }
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    pid_t pid = -1;
    if (::posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        pid = -1;
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    return pid;
}
} // namespace

std::string Session::missingPrograms()
{
    std::string missing;
    for (const char* program : { "pipewire", "wireplumber", "dbus-run-session", "pw-cat", "pw-cli", "pw-metadata", "pw-link" })
        if (! onPath (program))
            missing += std::string (missing.empty() ? "" : ", ") + program;
    return missing;
}

// An empty string means the tests can run.
std::string Session::skipReason()
{
    if (const auto missing = missingPrograms(); ! missing.empty())
        return "PipeWire is not installed here (missing: " + missing + "); scripts/deps.sh installs it";
    return {};
}

// On failure the constructor returns early with isReady unset and the reason in notReady, which is
// set ahead of each stage. Both waits share one deadline, so a slow daemon leaves less time for
// the session manager.
Session::Session()
{
    char pattern[] = "/tmp/olvex-pipewire-XXXXXX";
    if (::mkdtemp (pattern) == nullptr)
        return;
    dir = pattern;
    char vendor[8];
    std::snprintf (vendor, sizeof (vendor), "0x%04x", (unsigned) (OLVEX_USB_VENDOR_ID));
    group = spawnWith ({ OLVEX_PIPEWIRE_SESSION_SCRIPT, dir, vendor }, -1, true);
    notReady = "pipewire-session.sh did not start";
    if (group <= 0)
        return;
    // Set in this process's own environment, because the programs started later and a Probe made
    // here both take it from there.
    const auto runtime = dir + "/run";
    ::setenv ("PIPEWIRE_RUNTIME_DIR", runtime.c_str(), 1);
#if defined(__SANITIZE_THREAD__)
    // The processes started from here on (the plug-in's host) write their findings into the
    // session's folder, where the test reads them (sanitizerReports); this process's own findings
    // stop it as before.
    static const std::string ours = [] {
        const char* options = std::getenv ("TSAN_OPTIONS");
        return std::string (options != nullptr ? options : "");
    }();
    ::setenv ("TSAN_OPTIONS", (ours + (ours.empty() ? "" : ":") + "log_path=" + dir + "/sanitizer").c_str(), 1);
#endif
    ::unsetenv ("PIPEWIRE_REMOTE");

    // The daemon's socket appears first; the session manager's defaults tell it is ready.
    const auto deadline = Clock::now() + std::chrono::seconds (15);
    notReady = "the daemon's socket did not appear within 15 s, or the session ended";
    struct stat info {};
    while (::stat ((runtime + "/pipewire-0").c_str(), &info) != 0)
    {
        // Waiting 20 ms for the script's end also paces the loop. A result other than -1 means the
        // script has exited, so no socket is to be expected.
        if (Clock::now() > deadline || Child::waitFor (group, 20) != -1)
            return;
    }
    int fds[2];
    if (::pipe (fds) != 0)
        return;
    // The monitor prints the metadata it finds and then goes on printing changes, so defaults
    // chosen later are seen too. It does not end by itself and is ended below.
    const pid_t monitor = spawnWith ({ "pw-metadata", "-m", "-n", "default" }, fds[1], false);
    ::close (fds[1]);
    // Text is gathered across reads, since a name can be split between two chunks.
    std::string seen;
    while (monitor > 0 && Clock::now() < deadline
           && (seen.find ("default.audio.sink") == std::string::npos || seen.find ("default.audio.source") == std::string::npos))
    {
        pollfd p { fds[0], POLLIN, 0 };
        // Short polls let the loop look at the deadline while the monitor is silent.
        if (::poll (&p, 1, 200) > 0)
        {
            char chunk[512];
            const auto n = ::read (fds[0], chunk, sizeof (chunk));
            if (n <= 0)
                break;
            seen.append (chunk, (size_t) n);
        }
    }
    ::close (fds[0]);
    if (monitor > 0)
        end (monitor);
    isReady = seen.find ("default.audio.sink") != std::string::npos && seen.find ("default.audio.source") != std::string::npos;
    notReady = isReady ? "" : "the session manager chose no default sink and source within 15 s";
}

// Signals the whole group, not just the script, and removes the folder last, when the daemons have
// had time to clear their sockets.
Session::~Session()
{
    if (group > 0)
    {
        ::kill (-group, SIGTERM);
        if (Child::waitFor (group, 5000) == -1)
        {
            ::kill (-group, SIGKILL); // a session that does not end by itself must not outlive the test
            Child::waitFor (group, 5000);
        }
        // The daemons outlive the session's leader for a moment and remove their sockets as they go.
        waitUntil ([this] { return ::kill (-group, 0) != 0; }, 5000);
    }
    if (! dir.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all (dir, ignored);
    }
}

// Searches the dump as text: from the binary's name back to the start of its client object, then
// on to that client's pid. The 20 skipped at the end is the length of the searched key with its
// quotes, colon and space. Returns 0 when no such client is connected.
pid_t Session::plugInHost() const
{
    std::string dump;
    run ({ "pw-dump", "Client" }, &dump);
    const auto binary = dump.find ("\"application.process.binary\": \"olvex-audio-server\"");
    if (binary == std::string::npos)
        return 0;
    const auto client = dump.rfind ("\"type\": \"PipeWire:Interface:Client\"", binary);
    const auto pid = dump.find ("\"pipewire.sec.pid\": ", client);
    return pid == std::string::npos ? 0 : (pid_t) std::atoi (dump.c_str() + pid + 20);
}

// Signal 0 tests for existence without sending anything. The guard matters because pid 0 would
// address this process's own group.
bool Session::runs (pid_t pid)
{
    return pid > 0 && ::kill (pid, 0) == 0;
}

// The end is polled rather than waited for, as this process did not start the host through
// spawnWith and so does not reap it here. A host that is already gone counts as ended.
bool Session::endPlugInHost (pid_t host, int timeoutMs)
{
    if (runs (host))
        ::kill (host, SIGTERM);
    return waitUntil ([host] { return ! runs (host); }, timeoutMs);
}

// Joins the files that log_path makes the sanitizer write, one per process with the pid as suffix.
// An unreadable folder gives an empty string.
std::string Session::sanitizerReports() const
{
    std::string reports;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator (dir, error))
        if (entry.path().filename().string().rfind ("sanitizer.", 0) == 0)
        {
            std::ifstream in (entry.path());
            reports += entry.path().filename().string() + ":\n" + std::string (std::istreambuf_iterator<char> (in), {});
        }
    return reports;
}

// Returns full "node:port" names in the order pw-link lists them. The search for a second colon
// drops nodes whose longer name merely starts the same: for node "A", "A:out_1" is kept and
// "A:B:out_1" is not.
std::vector<std::string> Session::ports (const std::string& node, bool outputs) const
{
    std::string listing;
    run ({ "pw-link", outputs ? "-o" : "-i" }, &listing);
    std::vector<std::string> found;
    std::istringstream lines (listing);
    for (std::string line; std::getline (lines, line);)
        if (line.rfind (node + ":", 0) == 0 && line.find (':', node.size() + 1) == std::string::npos)
            found.push_back (line);
    return found;
}

// Lists the ports afresh on each try, because they may appear some time after their node's program
// starts. index counts from 0 in that listing, and pw-link wants the output port first, whichever
// side is ours.
bool Session::link (const std::string& node, bool output, size_t index, const std::string& other) const
{
    return waitUntil ([&] {
        const auto found = ports (node, output);
        return found.size() > index && run ({ "pw-link", output ? found[index] : other, output ? other : found[index] }) == 0;
    });
}

// Makes a null sink that carries the properties of a USB device, with the same vendor number the
// session script was given. object.linger keeps the node after pw-cli exits, and the last two
// properties keep it from being suspended or paused when idle. Returns pw-cli's status.
int Session::addUsbMicHeadphones (const std::string& node) const
{
    char vendor[8];
    std::snprintf (vendor, sizeof (vendor), "0x%04x", (unsigned) (OLVEX_USB_VENDOR_ID));
    return run ({ "pw-cli", "create-node", "adapter",
                  "{ factory.name=support.null-audio-sink node.name=" + node
                      + " node.description=\"USB Mic Headphones\" media.class=Audio/Sink audio.position=[FL FR] "
                        "audio.rate=48000 device.bus=usb device.vendor.id=\""
                      + vendor
                      + "\" device.product.id=\"0x0001\" device.vendor.name=OLVEX device.product.name=\"OLVEX Mic\" "
                        "device.serial=\"OLVEX_OLVEX_Mic_PWMIC01B\" object.linger=true "
                        "session.suspend-timeout-seconds=0 node.pause-on-idle=false }" });
}

// Returns the program's status, or -1 when it could not start or did not end in time; such a
// program is ended here. Output read before a timeout stays in the string.
int Session::run (const std::vector<std::string>& arguments, std::string* output, int timeoutMs) const
{
    int fds[2] = { -1, -1 };
    if (output != nullptr && ::pipe (fds) != 0)
        return -1;
    const pid_t pid = spawnWith (arguments, fds[1], false);
    // The parent's copy of the write end must go, or the read below would not see the end of the
    // output.
    if (fds[1] >= 0)
        ::close (fds[1]);
    if (pid <= 0)
    {
        if (fds[0] >= 0)
            ::close (fds[0]);
        return -1;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    if (output != nullptr)
    {
        // Output is drained before the wait for the exit: a program that fills the pipe would
        // block on it and not get to its end.
        for (;;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
            pollfd p { fds[0], POLLIN, 0 };
            if (left <= 0 || ::poll (&p, 1, (int) left) <= 0)
                break;
            char chunk[1024];
            const auto n = ::read (fds[0], chunk, sizeof (chunk));
            if (n <= 0)
                break;
            output->append (chunk, (size_t) n);
        }
        ::close (fds[0]);
    }
    // The exit gets what is left of the same limit: with 5000 ms allowed and 1200 ms spent
    // reading, 3800 ms remain. A spent limit becomes 0, a last look without waiting.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
    const int status = Child::waitFor (pid, (int) std::max<long long> (left, 0));
    if (status == -1)
        end (pid);
    return status;
}

// The caller owns the process and has to reap it with end() or ended().
pid_t Session::spawn (const std::vector<std::string>& arguments) const
{
    return spawnWith (arguments, -1, false);
}

void Session::end (pid_t pid)
{
    // A pid of 0 or -1 would make kill address this process's group or everything it may signal.
    if (pid <= 0)
        return;
    ::kill (pid, SIGTERM);
    if (Child::waitFor (pid, 5000) == -1)
    {
        ::kill (pid, SIGKILL);
        Child::waitFor (pid, 5000);
    }
}

// A true result also reaps the process, so its pid may be given to another one and must not be
// signalled afterwards.
bool Session::ended (pid_t pid, int timeoutMs)
{
    return pid > 0 && Child::waitFor (pid, timeoutMs) != -1;
}

namespace
{
/** How far a process read the file `path` it has open, or -1 when it has it open nowhere. */
long long readPosition (pid_t pid, const std::string& path)
{
    std::error_code error;
    // The links under /proc name the real file, so symbolic links in the given path are resolved
    // before comparing.
    const auto wanted = std::filesystem::canonical (path, error);
    const std::string fds = "/proc/" + std::to_string (pid) + "/fd";
    for (const auto& fd : std::filesystem::directory_iterator (fds, error))
    {
        std::error_code linkError;
        // A descriptor can be closed between the listing and this read; it is then passed over.
        if (std::filesystem::read_symlink (fd.path(), linkError) != wanted || linkError)
            continue;
        std::ifstream info ("/proc/" + std::to_string (pid) + "/fdinfo/" + fd.path().filename().string());
        for (std::string line; std::getline (info, line);)
            if (line.rfind ("pos:", 0) == 0)
                return std::atoll (line.c_str() + 4);
    }
    return -1;
}
} // namespace

// True once the player has exited by itself or its read offset has reached the file's size, in
// which case it is ended here. Either way the player is reaped. On false it still belongs to the
// caller. The offset tells what was read, which can be ahead of what has sounded.
bool Session::playedThrough (pid_t player, const std::string& path, const std::function<void()>& between, int timeoutMs, std::string* why)
{
    const long long size = (long long) fileSize (path);
    long long read = -1;
    const bool done = waitUntil ([&] {
        if (between)
            between();
        // The 20 ms wait also paces the tries, on top of waitUntil's own pause.
        if (ended (player, 20))
            return true;
        read = readPosition (player, path);
        // With an empty or missing file the offset proves nothing, so the player's own exit
        // decides.
        if (size <= 0 || read < size)
            return false;
        end (player);
        return true;
    },
                                 timeoutMs);
    if (! done && why != nullptr)
        *why = "pw-cat read " + (read < 0 ? std::string ("none") : std::to_string (read)) + " of the file's " + std::to_string (size) + " bytes";
    return done;
}

// Starts pw-cat reading raw 48 kHz stereo floats from a pipe, and the writer thread if pw-cat
// could be spawned. The copy onto descriptor 0 loses the close-on-exec flag, so the child keeps
// that one end.
StreamPlayer::StreamPlayer (const std::vector<std::string>& options)
{
    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0) // no other child may hold it open: pw-cat sees its end
        return;
    ::fcntl (fds[1], F_SETPIPE_SZ, 1 << 20); // room for a second ahead of pw-cat
    std::vector<std::string> arguments { "pw-cat", "--playback" };
    arguments.insert (arguments.end(), options.begin(), options.end());
    arguments.insert (arguments.end(), { "--format", "f32", "--rate", "48000", "--channels", "2", "--channel-map", "stereo", "-" });
    process = spawnWith (arguments, -1, false, fds[0]);
    ::close (fds[0]);
    input = fds[1];
    if (process > 0)
        writer = std::thread ([this] { feed(); });
}

StreamPlayer::~StreamPlayer()
{
    end();
}

// Replaces the samples even while others play. fromTheStart tells feed() to drop its old offset;
// what is already in the pipe still plays first.
void StreamPlayer::play (std::vector<float> interleaved, bool again)
{
    std::lock_guard<std::mutex> lock (mutex);
    samples = std::move (interleaved);
    repeat = again;
    started = fromTheStart = true;
}

// The writer thread: silence until play() is called, then the samples, once or over and over. It
// closes the pipe itself when it leaves, which pw-cat sees as the end of its input.
void StreamPlayer::feed()
{
    // A player that went makes writes fail (EPIPE) rather than end this process.
    sigset_t pipeSignal;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSignal, nullptr);
    // Whole frames in writes the pipe keeps whole (at most PIPE_BUF): pw-cat reads whole frames.
    constexpr size_t kChunk = 4096 / sizeof (float);
    const std::vector<float> silence (kChunk, 0.0f);
    size_t at = 0;
    while (! stopping.load())
    {
        // Not far ahead of what pw-cat plays: a tone starts soon after play(). Ahead, the samples
        // stand a loaded machine's delays.
        int queued = 0;
        const bool playing = [&] { std::lock_guard<std::mutex> lock (mutex); return started; }();
        // FIONREAD gives the bytes pw-cat has not read yet. The limit is 384000 bytes (1 s) while
        // playing and 38400 bytes (0.1 s) while silent, both well under the pipe's enlarged size.
        if (::ioctl (input, FIONREAD, &queued) == 0 && (size_t) queued >= (playing ? 2 * 48000 : 2 * 4800) * sizeof (float))
        {
            ::poll (nullptr, 0, 10);
            continue;
        }
        // The chunk is copied under the lock and written outside it, so play() need not wait for a
        // blocked write.
        std::vector<float> chunk;
        bool fromSamples = false;
        {
            std::lock_guard<std::mutex> lock (mutex);
            if (std::exchange (fromTheStart, false))
                at = 0;
            // Repeating samples do not get here at their end, as the offset was set back to 0
            // after the write. Empty samples stop at once, even with repeat.
            if (started && at == samples.size())
                break; // all played: the end of its input ends it
            fromSamples = started;
            if (fromSamples)
                chunk.assign (samples.begin() + (std::ptrdiff_t) at, samples.begin() + (std::ptrdiff_t) std::min (at + kChunk, samples.size()));
            else
                chunk = silence;
        }
        if (::write (input, chunk.data(), chunk.size() * sizeof (float)) < 0)
        {
            if (errno == EINTR)
                continue;
            break; // it went
        }
        std::lock_guard<std::mutex> lock (mutex);
        // If play() came during the write, the offset belongs to the old samples and is left
        // alone. Of 96000 floats, 93 chunks are full and the last has 768; the offset then equals
        // the size.
        if (fromSamples && ! fromTheStart && (at += chunk.size()) == samples.size() && repeat)
            at = 0;
    }
    std::lock_guard<std::mutex> lock (mutex);
    ::close (input);
    // Keeps end() from closing the same number again, which may by then belong to another file.
    input = -1;
}

// Forgetting the pid after the reaping keeps a later end() from signalling an unrelated process.
bool StreamPlayer::finished (int timeoutMs)
{
    if (! Session::ended (process, timeoutMs))
        return false;
    process = -1;
    return true;
}

// The order matters: the flag stops the loop, ending the player frees a blocked write, and the
// descriptor is touched after the join because the writer uses it until then. Calling it again
// does no harm, since pid and descriptor are then -1.
void StreamPlayer::end()
{
    stopping = true;
    Session::end (process); // a write waiting on it fails
    process = -1;
    if (writer.joinable())
        writer.join();
    if (input >= 0)
        ::close (input);
    input = -1;
}

// A whole frequency fits whole cycles into the second, so the tone repeats without a click. The
// peak is 0.5 on both channels, and the result holds 96000 samples.
std::vector<float> stereoToneSecond (unsigned frequency)
{
    constexpr unsigned rate = 48000;
    std::vector<float> tone;
    tone.reserve (2 * rate);
    for (unsigned i = 0; i < rate; ++i)
    {
        const auto s = (float) (0.5 * std::sin (2.0 * M_PI * frequency * i / rate));
        tone.insert (tone.end(), { s, s });
    }
    return tone;
}

// A file that cannot be examined counts as empty.
size_t fileSize (const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size (path, error);
    return error ? 0 : (size_t) size;
}

// Tests the condition at least once, even with a limit of 0. The limit is looked at between tests,
// so a slow condition can overrun it.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (Clock::now() > deadline)
            return false;
        ::poll (nullptr, 0, 5);
    }
    return true;
}

// from counts floats, not frames, so a caller can fetch what a growing recording has gained since
// its last read. Returns nothing when no data chunk starts within the first 4096 bytes.
std::vector<float> readFloatWav (const std::string& path, size_t from)
{
    std::ifstream file (path, std::ios::binary);
    std::vector<char> header (4096);
    file.read (header.data(), (std::streamsize) header.size());
    header.resize ((size_t) file.gcount());
    // The chunks begin after the 12 bytes of the RIFF header. With a 16-byte format chunk, data is
    // found at 36 and its samples start at 44.
    for (size_t at = 12; at + 8 <= header.size();)
    {
        uint32_t size = 0;
        std::memcpy (&size, header.data() + at + 4, 4);
        if (std::memcmp (header.data() + at, "data", 4) == 0)
        {
            // A recording still being written says 0 bytes: its samples so far.
            const size_t first = at + 8 + from * sizeof (float);
            const size_t total = fileSize (path), end = size == 0 ? total : std::min (total, at + 8 + (size_t) size);
            if (end <= first)
                return {};
            std::vector<float> samples ((end - first) / sizeof (float));
            // A file shorter than the header buffer has left the stream failed, and the seek would
            // not work until that is cleared.
            file.clear();
            file.seekg ((std::streamoff) first);
            file.read (reinterpret_cast<char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
            samples.resize ((size_t) file.gcount() / sizeof (float));
            return samples;
        }
        // A chunk of odd size is followed by a pad byte: size 5 moves on by 14.
        at += 8 + size + (size & 1);
    }
    return {};
}

// Writes a 44-byte header and the samples in this machine's byte order, which has to be
// little-endian for a WAV file.
bool writeFloatWav (const std::string& path, const std::vector<float>& interleaved, unsigned channels, unsigned rate)
{
    std::ofstream file (path, std::ios::binary);
    auto u32 = [&] (uint32_t v) { file.write (reinterpret_cast<const char*> (&v), 4); };
    auto u16 = [&] (uint16_t v) { file.write (reinterpret_cast<const char*> (&v), 2); };
    const auto bytes = (uint32_t) (interleaved.size() * sizeof (float));
    file.write ("RIFF", 4);
    // The size of what follows this field: the other 36 bytes of the header and the samples.
    u32 (36 + bytes);
    file.write ("WAVEfmt ", 8);
    u32 (16);
    u16 (3); // IEEE float
    u16 ((uint16_t) channels);
    u32 (rate);
    // Bytes per second, then bytes per frame below: 384000 and 8 for stereo at 48000.
    u32 (rate * channels * 4);
    u16 ((uint16_t) (channels * 4));
    u16 (32);
    file.write ("data", 4);
    u32 (bytes);
    file.write (reinterpret_cast<const char*> (interleaved.data()), bytes);
    return (bool) file;
}

std::vector<float> stereoTestTone (double frequency, double seconds)
{
    constexpr unsigned rate = 48000;
    // 48000 zeros are 24000 stereo frames, so half a second of silence comes before the tone.
    std::vector<float> tone (rate, 0.0f);
    for (unsigned i = 0; i < (unsigned) (rate * seconds); ++i)
    {
        const auto s = (float) (0.5 * std::sin (2.0 * M_PI * frequency * i / rate));
        tone.push_back (s);
        tone.push_back (s);
    }
    // Adds 8192 frames of silence behind it. One second of tone thus gives 160384 samples in all.
    tone.resize (tone.size() + 2 * 8192);
    return tone;
}

// Judges the left channel alone.
HeardTone measureStereoTone (const std::vector<float>& interleaved, float threshold)
{
    return measureTone (interleaved, 2, 0, threshold);
}

// Finds where one channel's tone starts and measures up to six windows of 0.2 s after it. The
// level and crossings reported are medians, which a few damaged windows do not move. It takes 48
// kHz for granted, and channel must be less than channels.
HeardTone measureTone (const std::vector<float>& interleaved, size_t channels, size_t channel, float threshold)
{
    constexpr std::ptrdiff_t rate = 48000;
    std::vector<float> left;
    // The condition asks for the frame's last sample too, so an incomplete frame at the end is
    // dropped.
    for (size_t i = channel; i + channels - channel - 1 < interleaved.size(); i += channels)
        left.push_back (interleaved[i]);
    const auto onset = std::find_if (left.begin(), left.end(), [&] (float s) { return std::fabs (s) > threshold; });
    HeardTone result;
    // More than 24000 samples must follow the onset. That also ensures at least two windows below,
    // so the median has something to pick from.
    result.heard = left.end() - onset > rate / 2;
    if (! result.heard)
        return result;
    std::vector<HeardTone> windows;
    // The first 4800 samples are skipped to leave out the tone's start. Each window has 9600
    // samples, in which 1000 Hz gives about 200 rising crossings.
    for (auto from = onset + rate / 10; left.end() - from >= rate / 5 && windows.size() < 6; from += rate / 5)
    {
        HeardTone w;
        double power = 0.0;
        float peak = 0.0f;
        for (auto s = from; s != from + rate / 5; ++s)
        {
            power += (double) *s * *s;
            peak = std::max (peak, std::fabs (*s));
            w.risingCrossings += s != from && *(s - 1) < 0.0f && *s >= 0.0f;
        }
        w.rms = std::sqrt (power / (double) (rate / 5));
        // The level where the tone plays: runs of four samples or more under a hundredth of the
        // window's peak (a tone crosses zero in one) are lost quanta, left out.
        double wholePower = 0.0;
        size_t whole = 0;
        for (auto s = from; s != from + rate / 5;)
        {
            auto run = s;
            while (run != from + rate / 5 && std::fabs (*run) < peak / 100.0f)
                ++run;
            // Short runs are the tone's own zero crossings and count towards the level. For a sine
            // of peak 0.5 with half the window lost, rms falls to about 0.25 while loudestRms
            // stays near 0.354.
            if (run - s < 4)
                for (; s != run; ++s)
                    wholePower += (double) *s * *s, ++whole;
            s = run;
            if (s != from + rate / 5)
                wholePower += (double) *s * *s, ++whole, ++s;
        }
        w.loudestRms = whole > 0 ? std::sqrt (wholePower / (double) whole) : 0.0;
        windows.push_back (w);
    }
    const auto middle = windows.begin() + (std::ptrdiff_t) windows.size() / 2;
    std::nth_element (windows.begin(), middle, windows.end(), [] (auto& a, auto& b) { return a.rms < b.rms; });
    result.rms = middle->rms;
    result.loudestRms = std::max_element (windows.begin(), windows.end(), [] (auto& a, auto& b) { return a.loudestRms < b.loudestRms; })->loudestRms;
    // Sorts the windows anew by another key, so middle now names a different window; the level was
    // taken before this.
    std::nth_element (windows.begin(), middle, windows.end(), [] (auto& a, auto& b) { return a.risingCrossings < b.risingCrossings; });
    result.risingCrossings = middle->risingCrossings;
    return result;
}

} // namespace pipewire_test
