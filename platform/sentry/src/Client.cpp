// Options, scope, envelopes on disk, the sending worker, consent, the fatal-signal handler and
// app-hang tracking.

#include "Value.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace sentry_standin;

// Settings gathered before start. sentry_init copies them into Client and destroys this object, so
// the pointer must not be used after that call.
struct sentry_options_s
{
    std::string dsn, release, environment, handlerPath, databasePath;
    std::vector<std::string> attachments;
    bool sessionTracking = true;
    bool requireConsent = false;
    bool appHangTracking = false;
    uint64_t appHangTimeoutMs = 5000;
    // Zero turns breadcrumbs off: sentry_add_breadcrumb then releases each one at once.
    size_t maxBreadcrumbs = 100;
    uint64_t shutdownTimeoutMs = 2000;
};

namespace
{
    using Clock = std::chrono::steady_clock;

    // ---- DSN ------------------------------------------------------------------------------

    struct Dsn
    {
        // Set only after parseDsn has accepted the text. A refused DSN does not make sentry_init
        // fail: events are still written to disk, but nextToSend offers nothing to the worker.
        bool valid = false;
        std::string endpoint, publicKey;
    };

    bool isLoopbackHost (const std::string& host)
    {
        return host == "localhost" || host == "[::1]" || host.rfind ("127.", 0) == 0;
    }

    // scheme://key@host[:port]/[path/]project  ->  scheme://host[:port]/[path/]api/project/envelope/
    Dsn parseDsn (const std::string& text)
    {
        Dsn d;
        const auto schemeEnd = text.find ("://");
        if (schemeEnd == std::string::npos)
            return d;

        const auto scheme = text.substr (0, schemeEnd);
        auto rest = text.substr (schemeEnd + 3);
        // The key has to end before the first slash. An '@' that appears only later belongs to the
        // path, so such text is refused, as is text without a slash.
        const auto at = rest.find ('@');
        const auto slash = rest.find ('/');
        if (at == std::string::npos || slash == std::string::npos || at > slash)
            return d;

        d.publicKey = rest.substr (0, at);
        auto hostPort = rest.substr (at + 1, slash - at - 1);
        auto path = rest.substr (slash + 1);
        // Trailing slashes go first, so that 42/ still yields the project 42 and not an empty one.
        while (! path.empty() && path.back() == '/')
            path.pop_back();

        // The last path segment is the project and the rest is kept as a prefix. The path sub/42
        // gives project 42 and prefix sub/, so the endpoint path becomes sub/api/42/envelope/.
        const auto lastSlash = path.rfind ('/');
        const auto project = lastSlash == std::string::npos ? path : path.substr (lastSlash + 1);
        const auto prefix = lastSlash == std::string::npos ? std::string() : path.substr (0, lastSlash + 1);

        // The port is cut off for the host check only; the endpoint keeps hostPort whole. A
        // bracketed IPv6 host contains colons itself, so it is cut after its closing bracket
        // instead.
        auto host = hostPort;
        if (host.front() != '[')
            host = host.substr (0, host.find (':'));
        else
            host = host.substr (0, host.find (']') + 1);

        const bool schemeOk = scheme == "https" || (scheme == "http" && isLoopbackHost (host));
        const bool projectOk = ! project.empty() && std::all_of (project.begin(), project.end(), ::isdigit);
        const bool keyOk = ! d.publicKey.empty() && d.publicKey.find_first_of (":/?#") == std::string::npos;
        if (! schemeOk || ! projectOk || ! keyOk || host.empty()
            || hostPort.find_first_of ("?# \r\n") != std::string::npos)
            return d;

        d.endpoint = scheme + "://" + hostPort + "/" + prefix + "api/" + project + "/envelope/";
        d.valid = true;
        return d;
    }

    // ---- ids and time ----------------------------------------------------------------------

    sentry_uuid_t newUuid()
    {
        static std::mutex m;
        // One generator serves all threads, so the mutex below has to be held while it is
        // advanced.
        static std::mt19937_64 rng { std::random_device{}() ^ (uint64_t) Clock::now().time_since_epoch().count() };
        std::lock_guard<std::mutex> l (m);
        sentry_uuid_t u;
        for (int i = 0; i < 16; i += 8)
        {
            auto r = rng();
            std::memcpy (u.bytes + i, &r, 8);
        }
        // Marks the random bytes as a version 4 UUID. Byte 6 keeps its low four bits, so 0xAB
        // becomes 0x4B; byte 8 keeps its low six, so 0xFF becomes 0xBF.
        u.bytes[6] = (char) ((u.bytes[6] & 0x0f) | 0x40);
        u.bytes[8] = (char) ((u.bytes[8] & 0x3f) | 0x80);
        return u;
    }

    // Gives 32 lowercase digits without dashes, the form used for event ids and file names. The
    // bytes are read as unsigned, since a negative char would index before the digit table.
    std::string hexId (const sentry_uuid_t& u)
    {
        static const char* digits = "0123456789abcdef";
        std::string s;
        for (unsigned char c : u.bytes)
        {
            s += digits[c >> 4];
            s += digits[c & 15];
        }
        return s;
    }

    // Envelope files sort by name in the order they were made.
    std::string envelopeName (const std::string& id)
    {
        static std::atomic<unsigned> counter { 0 };
        timespec ts {};
        clock_gettime (CLOCK_REALTIME, &ts);
        char buf[64];
        // Fixed widths make text order equal number order. Second 12, nanosecond 34 and counter 3
        // give 00000000012000000034-000003- before the id. The counter separates names made within
        // one clock step.
        std::snprintf (buf, sizeof buf, "%011lld%09ld-%06u-", (long long) ts.tv_sec, ts.tv_nsec, counter++ % 1000000u);
        return buf + id + ".envelope";
    }

    // UTC with milliseconds cut, not rounded: 987654321 ns prints as .987Z.
    std::string isoNow()
    {
        timespec ts {};
        clock_gettime (CLOCK_REALTIME, &ts);
        tm t {};
        gmtime_r (&ts.tv_sec, &t);
        char buf[64]; // room for any field values, so the text is never cut
        std::snprintf (buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", t.tm_year + 1900, t.tm_mon + 1,
                       t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ts.tv_nsec / 1000000);
        return buf;
    }

    // ---- the crash snapshot, readable from a signal handler --------------------------------

    // The event part of a crash envelope is kept pre-rendered in one of two fixed buffers; the
    // handler reads the active one without locking or allocating.
    constexpr size_t snapshotCapacity = 256 * 1024;
    // refreshCrashSnapshot fills the buffer that is not active and then switches activeSnapshot to
    // it.
    char snapshotBuffers[2][snapshotCapacity];
    size_t snapshotSizes[2] = { 0, 0 };
    // -1 means that nothing has been published yet; the handler then writes no envelope.
    std::atomic<int> activeSnapshot { -1 };
    char crashEnvelopePath[2][4096];
    std::atomic<int> activeCrashPath { -1 };
    // Fixed copies of the attachment options, because the handler cannot walk the vector in
    // Client. Attachments travel with crash envelopes only; sentry_capture_event does not add
    // them.
    char attachmentPaths[8][4096];
    char attachmentNames[8][256];
    std::atomic<int> attachmentCount { 0 };
    std::atomic<bool> handlerInstalled { false };
    std::atomic<bool> crashed { false };   // the process is going down: the worker stops sending
    // Uses the same index as crashEnvelopePath, so activeCrashPath selects both names together.
    char crashTempPath[2][4096];
    // Indexed by signal number, so a signal added to fatalSignals must have a number below 32.
    struct sigaction previousActions[32];
    const int fatalSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
    // The kernel keeps a pointer into this storage once it is registered, so the vector must not
    // be resized or freed afterwards.
    std::vector<char> alternateStack;

    // Loops because write may take only part of the data. On an error it stops silently, since its
    // caller is a signal handler with nobody to report to.
    void writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            auto n = ::write (fd, data, size);
            if (n <= 0)
                return;
            data += n;
            size -= (size_t) n;
        }
    }

    void writeString (int fd, const char* s) { writeAll (fd, s, std::strlen (s)); }

    // Fills the buffer from its end: 305 stores 5, then 0, then 3, and the output starts at pos.
    // The do loop lets zero print as one digit, and 24 bytes exceed the 20 digits of the largest
    // 64-bit value.
    void writeNumber (int fd, unsigned long long value)
    {
        char buf[24];
        int pos = (int) sizeof buf;
        do
        {
            buf[--pos] = (char) ('0' + value % 10);
            value /= 10;
        } while (value > 0 && pos > 0);
        writeAll (fd, buf + pos, sizeof buf - (size_t) pos);
    }

    // Completes the envelope that refreshCrashSnapshot prepared and leaves it for a later run with
    // the same database to send. The interrupted thread may hold the heap's lock or Client's, so
    // nothing here may allocate or lock; only plain system calls and static buffers are used.
    void onFatalSignal (int signal)
    {
        crashed = true;
        const int snap = activeSnapshot.load();
        const int pathIndex = activeCrashPath.load();

        if (snap >= 0 && pathIndex >= 0)
        {
            // Written under a temporary name and renamed when complete, so no reader ever
            // sees half an envelope.
            const int fd = ::open (crashTempPath[pathIndex], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0)
            {
                // The snapshot holds the envelope header and the event up to its last field.
                writeAll (fd, snapshotBuffers[snap], snapshotSizes[snap]);
                // The prepared event object is still open, so these writes add its last fields and
                // the closing brace. Signal 11 at second 1000 appends
                // ,"timestamp":1000,"signal":11} and a newline.
                timespec now {};
                ::clock_gettime (CLOCK_REALTIME, &now);
                writeString (fd, ",\"timestamp\":");
                writeNumber (fd, (unsigned long long) now.tv_sec);
                writeString (fd, ",\"signal\":");
                writeNumber (fd, (unsigned long long) signal);
                writeString (fd, "}\n");

                for (int i = 0; i < attachmentCount.load(); ++i)
                {
                    // An attachment that is missing, or whose last path component is a symbolic
                    // link, fails to open and is skipped; the event is still reported.
                    const int in = ::open (attachmentPaths[i], O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
                    if (in < 0)
                        continue;
                    struct stat st {};
                    if (::fstat (in, &st) == 0 && S_ISREG (st.st_mode))
                    {
                        // The length is stated before the content, so exactly st_size bytes must
                        // follow or a reader would lose its place in the envelope.
                        writeString (fd, "{\"type\":\"attachment\",\"length\":");
                        writeNumber (fd, (unsigned long long) st.st_size);
                        writeString (fd, ",\"filename\":\"");
                        writeString (fd, attachmentNames[i]);
                        writeString (fd, "\"}\n");

                        // Static, to spare the 64 KiB alternate stack this handler may be running
                        // on.
                        static char chunk[16384];
                        // Counts the bytes still owed. A 20000-byte file is read as 16384 and then
                        // 3616; if it had shrunk to 16384 by then, 3616 spaces would follow. Bytes
                        // added after fstat are not read.
                        off_t left = st.st_size;
                        while (left > 0)
                        {
                            auto n = ::read (in, chunk, (size_t) std::min<off_t> (left, (off_t) sizeof chunk));
                            if (n <= 0)
                                break;
                            writeAll (fd, chunk, (size_t) n);
                            left -= n;
                        }
                        // Keep the declared length even if the file shrank meanwhile.
                        while (left-- > 0)
                            writeAll (fd, " ", 1);
                        writeString (fd, "\n");
                    }
                    ::close (in);
                }
                ::fsync (fd);
                ::close (fd);
                ::rename (crashTempPath[pathIndex], crashEnvelopePath[pathIndex]);
            }
        }

        // Let the default action end the process.
        ::signal (signal, SIG_DFL);
        ::raise (signal);
    }

    // ---- client state ----------------------------------------------------------------------

    struct Client
    {
        // Guards the state shared by callers, the worker and the hang thread. It is not recursive,
        // so code that holds it must not call public functions such as sentry_capture_event, which
        // lock it themselves.
        std::mutex lock;
        bool initialised = false;
        sentry_options_s options;
        Dsn dsn;
        fs::path envelopes, consentFile;

        std::vector<std::pair<std::string, std::string>> tags;
        // Client owns one reference to the user and to each breadcrumb, and releases it when the
        // value is replaced, dropped or cleared by sentry_close.
        sentry_value_t user = sentry_value_new_null();
        std::deque<sentry_value_t> breadcrumbs;

        // sending
        std::thread worker;
        // wake tells the worker to look at the folder, the consent and stopping again; idle tells
        // sentry_close and sentry_flush that the worker has run out of work.
        std::condition_variable wake, idle;
        bool stopping = false;
        // Stays true from one envelope to the next and falls only when the worker finds nothing to
        // send or ends.
        bool busy = false;
        // File names already attempted since sentry_init. Without it a failing envelope, which
        // stays on disk, would be picked again at once and for ever.
        std::set<std::string> triedThisRun;
        // Atomic because curl's progress callback reads it during a transfer, when the worker does
        // not hold the lock.
        std::atomic<bool> abortTransfer { false };

        // app-hang tracking
        std::thread hangThread;
        std::condition_variable hangWake;
        Clock::time_point lastHeartbeat = Clock::now();
        bool hangPaused = false;
        // Limits a hang to one report; the next heartbeat clears it.
        bool hangReported = false;
    };

    // Made on first use and destroyed at normal exit. sentry_close has to run before that, because
    // destroying a std::thread that is still joinable terminates the program.
    Client& client()
    {
        static Client c;
        return c;
    }

    /** Up to maxBytes of a regular file; nullopt for anything else (a FIFO or a device in its
        place is never waited on) or a larger file. */
    std::optional<std::string> readRegularFile (const fs::path& file, size_t maxBytes)
    {
        const int fd = ::open (file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return std::nullopt;
        std::optional<std::string> text;
        struct stat st {};
        // Type and size are taken from the open descriptor, so they describe the very file that is
        // read below, even if the name is replaced meanwhile.
        if (::fstat (fd, &st) == 0 && S_ISREG (st.st_mode) && (size_t) st.st_size <= maxBytes)
        {
            std::string bytes ((size_t) st.st_size, '\0');
            size_t got = 0;
            while (got < bytes.size())
            {
                // A read may return fewer bytes than asked for, so each pass continues at got. An
                // interrupted call is repeated; end of file or another error ends the loop, and
                // the text is cut to what arrived.
                const auto n = ::read (fd, bytes.data() + got, bytes.size() - got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += (size_t) n;
            }
            bytes.resize (got);
            text = std::move (bytes);
        }
        ::close (fd);
        return text;
    }

    constexpr size_t maxEnvelopeBytes = 20 * 1024 * 1024;   // the service's own limit for one envelope

    // Only the first character that is not white space counts: a file holding 1 and a newline
    // means given, 0 means revoked. A missing, empty or other text, or a file over 64 bytes, reads
    // as unknown.
    sentry_user_consent_t readConsent (const fs::path& file)
    {
        const auto text = readRegularFile (file, 64);
        const auto at = text ? text->find_first_not_of (" \t\r\n") : std::string::npos;
        if (at == std::string::npos)
            return SENTRY_USER_CONSENT_UNKNOWN;
        const char c = (*text)[at];
        return c == '1' ? SENTRY_USER_CONSENT_GIVEN : c == '0' ? SENTRY_USER_CONSENT_REVOKED : SENTRY_USER_CONSENT_UNKNOWN;
    }

    // Caller holds the lock.
    bool mayUpload (Client& c)
    {
        // Read from disk at each check, so a change takes effect with the next envelope. A revoked
        // consent blocks sending even when consent is not required; an unknown one blocks it only
        // when it is.
        const auto consent = readConsent (c.consentFile);
        if (consent == SENTRY_USER_CONSENT_REVOKED)
            return false;
        return ! c.options.requireConsent || consent == SENTRY_USER_CONSENT_GIVEN;
    }

    // Caller holds the lock. The event with the scope merged in.
    std::string renderEvent (Client& c, sentry_value_t event, const std::string& eventId, const char* level, bool stamp = true)
    {
        // Later settings win over earlier ones: first the defaults, then the fields of the event,
        // then the merged tags and the scope's user and breadcrumbs. A null level leaves the
        // choice to the event, as sentry_capture_event wants.
        auto e = sentry_value_new_object();
        sentry_value_set_by_key (e, "event_id", sentry_value_new_string (eventId.c_str()));
        if (stamp)
            sentry_value_set_by_key (e, "timestamp", sentry_value_new_string (isoNow().c_str()));
        sentry_value_set_by_key (e, "platform", sentry_value_new_string ("native"));
        if (level != nullptr)
            sentry_value_set_by_key (e, "level", sentry_value_new_string (level));
        if (! c.options.release.empty())
            sentry_value_set_by_key (e, "release", sentry_value_new_string (c.options.release.c_str()));
        if (! c.options.environment.empty())
            sentry_value_set_by_key (e, "environment", sentry_value_new_string (c.options.environment.c_str()));

        // Tags are gathered apart so that both sources survive. The scope goes in first and the
        // event's tags after it: scope mode=a with event mode=b ends as mode=b.
        auto tags = sentry_value_new_object();
        for (auto& [k, v] : c.tags)
            sentry_value_set_by_key (tags, k.c_str(), sentry_value_new_string (v.c_str()));

        if (auto* p = unwrap (event))
            for (auto& [k, v] : p->object)
            {
                if (k == "tags" && sentry_value_get_type (v) == SENTRY_VALUE_TYPE_OBJECT)
                {
                    for (auto& [tk, tv] : unwrap (v)->object)
                        sentry_value_set_by_key (tags, tk.c_str(), deepCopy (tv));
                    continue;
                }
                // sentry_value_set_by_key takes over the reference it is given, while the event
                // still belongs to the caller. A copy keeps the two lifetimes apart.
                sentry_value_set_by_key (e, k.c_str(), deepCopy (v));
            }

        sentry_value_set_by_key (e, "tags", tags);
        // Comes after the event's own fields, so a user in the scope takes the place of one in the
        // event.
        if (! sentry_value_is_null (c.user))
            sentry_value_set_by_key (e, "user", deepCopy (c.user));

        auto crumbs = sentry_value_new_list();
        for (auto& b : c.breadcrumbs)
            sentry_value_append (crumbs, deepCopy (b));
        auto values = sentry_value_new_object();
        sentry_value_set_by_key (values, "values", crumbs);
        sentry_value_set_by_key (e, "breadcrumbs", values);

        auto sdk = sentry_value_new_object();
        sentry_value_set_by_key (sdk, "name", sentry_value_new_string ("sentry.native.standin"));
        sentry_value_set_by_key (sdk, "version", sentry_value_new_string ("0.16.0"));
        sentry_value_set_by_key (e, "sdk", sdk);

        std::string out;
        appendJson (out, e);
        // The tags, breadcrumbs and sdk objects were handed over to e, so this one release covers
        // them as well.
        sentry_value_decref (e);
        return out;
    }

    // The first line of an envelope, ending in a newline. The DSN is left out if parseDsn refused
    // it.
    std::string envelopeHeader (Client& c, const std::string& eventId)
    {
        std::string h = "{\"event_id\":";
        appendJsonString (h, eventId);
        if (c.dsn.valid)
        {
            h += ",\"dsn\":";
            appendJsonString (h, c.options.dsn);
        }
        h += "}\n";
        return h;
    }

    // Caller holds the lock. Renders the crash envelope prefix for the signal handler.
    void refreshCrashSnapshot (Client& c)
    {
        // Scope changes made before sentry_init stop here. They are not lost: sentry_init calls
        // this again once initialised is set, and the stored tags and user are rendered then.
        if (! c.initialised)
            return;

        // A new id for each snapshot, used in the event and in the file name below, so the two
        // buffers never describe the same event.
        const auto id = hexId (newUuid());
        std::string text = envelopeHeader (c, id) + "{\"type\":\"event\"}\n";
        // Rendered without a timestamp, because the handler adds the time of the crash itself. The
        // time in the file name is that of this refresh.
        auto event = renderEvent (c, wrap (nullptr), id, "fatal", false);
        event.pop_back();   // the handler closes the object after adding the signal
        event += ",\"message\":{\"formatted\":\"Fatal signal\"}";
        text += event;

        if (text.size() > snapshotCapacity)
            return;   // keep the previous snapshot rather than a cut one

        // Picks the inactive buffer: -1 or 1 leads to 0, and 0 leads to 1. Text and size must be
        // complete before the index is stored, since a signal can arrive between any two of these
        // lines.
        const int next = activeSnapshot.load() == 0 ? 1 : 0;
        std::memcpy (snapshotBuffers[next], text.data(), text.size());
        snapshotSizes[next] = text.size();
        activeSnapshot.store (next);

        const auto path = (c.envelopes / envelopeName (id)).string();
        const int nextPath = activeCrashPath.load() == 0 ? 1 : 0;
        if (path.size() + 8 < sizeof crashEnvelopePath[0])
        {
            std::strcpy (crashEnvelopePath[nextPath], path.c_str());
            // Swaps the nine characters of .envelope for .crash. nextToSend looks only at
            // .envelope files, so a crash file that was never completed is not sent.
            std::strcpy (crashTempPath[nextPath], (path.substr (0, path.size() - 9) + ".crash").c_str());
            activeCrashPath.store (nextPath);
        }
    }

    // ---- transport -------------------------------------------------------------------------

    size_t discardBody (char*, size_t size, size_t n, void*) { return size * n; }

    // A non-zero result makes curl abort the transfer, which lets sentry_close end a send that
    // outlasts its time-out.
    int progress (void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<std::atomic<bool>*> (flag)->load() ? 1 : 0;
    }

    // Sends one envelope and blocks until it is answered, fails, times out after 30 seconds or is
    // aborted. Must run without Client's lock, or every scope call would wait as long.
    bool post (const Dsn& dsn, const std::string& body, std::atomic<bool>& abortFlag)
    {
        CURL* curl = curl_easy_init();
        if (curl == nullptr)
            return false;

        const auto auth = "X-Sentry-Auth: Sentry sentry_version=7, sentry_client=sentry.native.standin/0.16.0, sentry_key=" + dsn.publicKey;
        curl_slist* headers = nullptr;
        headers = curl_slist_append (headers, auth.c_str());
        headers = curl_slist_append (headers, "Content-Type: application/x-sentry-envelope");
        // An empty value removes the Expect header that curl may add to larger posts, avoiding a
        // wait for the server's go-ahead.
        headers = curl_slist_append (headers, "Expect:");

        curl_easy_setopt (curl, CURLOPT_URL, dsn.endpoint.c_str());
        curl_easy_setopt (curl, CURLOPT_PROTOCOLS_STR, "https,http");
        // Redirects are not followed, so a 3xx answer counts as a failure below and the envelope
        // stays on disk.
        curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps curl from using signals for its time-outs, which is needed in a program with
        // several threads.
        curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt (curl, CURLOPT_POST, 1L);
        // curl keeps only the pointer, so body must outlive curl_easy_perform. The explicit size
        // matters because attachments may contain zero bytes.
        curl_easy_setopt (curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) body.size());
        curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
        curl_easy_setopt (curl, CURLOPT_TIMEOUT_MS, 30000L);
        curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, discardBody);
        // Despite its name, 0 switches progress calls on; without it the abort flag would not be
        // looked at.
        curl_easy_setopt (curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt (curl, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt (curl, CURLOPT_XFERINFODATA, &abortFlag);

        const auto result = curl_easy_perform (curl);
        long status = 0;
        curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all (headers);
        curl_easy_cleanup (curl);
        return result == CURLE_OK && status >= 200 && status < 300;
    }

    // Caller holds the lock: the oldest envelope not yet tried in this run, if sending is allowed.
    std::optional<fs::path> nextToSend (Client& c)
    {
        // The worker and sentry_flush share this test, so missing consent or an invalid DSN makes
        // the queue look empty to both.
        if (crashed || ! c.dsn.valid || ! mayUpload (c))
            return std::nullopt;

        std::error_code ec;
        std::optional<fs::path> oldest;
        for (auto& entry : fs::directory_iterator (c.envelopes, ec))
            if (entry.is_regular_file (ec) && entry.path().extension() == ".envelope"
                && ! c.triedThisRun.count (entry.path().filename().string())
                && (! oldest || entry.path().filename() < oldest->filename()))
                oldest = entry.path();
        return oldest;
    }

    // Sends envelopes one at a time, oldest first, and sleeps on wake when there are none. The
    // folder is the queue, so files left by an earlier run need no special handling. The lock is
    // held except while a file is read and posted.
    void workerLoop()
    {
        auto& c = client();
        std::unique_lock<std::mutex> l (c.lock);

        while (! c.stopping)
        {
            auto next = nextToSend (c);
            if (! next)
            {
                c.busy = false;
                c.idle.notify_all();
                // No predicate is needed: after any wake-up, even a spurious one, the loop tests
                // stopping and searches the folder again.
                c.wake.wait (l);
                continue;
            }

            c.busy = true;
            // Marked before the attempt, so success, failure and an unreadable file all count as
            // tried.
            c.triedThisRun.insert (next->filename().string());
            // Copied under the lock, because the post below runs without it.
            const auto dsn = c.dsn;
            l.unlock();

            // Only a regular file of an envelope's size is sent; anything else stays untried.
            const auto body = readRegularFile (*next, maxEnvelopeBytes).value_or (std::string());

            const bool sent = ! body.empty() && post (dsn, body, c.abortTransfer);
            if (sent)
            {
                std::error_code ec;
                fs::remove (*next, ec);
            }

            l.lock();
        }

        c.busy = false;
        c.idle.notify_all();
    }

    // ---- app-hang tracking -----------------------------------------------------------------

    void hangLoop()
    {
        auto& c = client();
        std::unique_lock<std::mutex> l (c.lock);

        while (! c.stopping)
        {
            // Checks four times per time-out, but at least about every 250 ms. A time-out of 400
            // ms gives waits of 101 ms; the default 5000 ms would give 1251 and is capped at 250,
            // so a hang is noticed soon after 5 seconds.
            const auto timeout = std::chrono::milliseconds (c.options.appHangTimeoutMs);
            c.hangWake.wait_for (l, std::min<std::chrono::milliseconds> (timeout / 4 + std::chrono::milliseconds (1),
                                                                          std::chrono::milliseconds (250)));
            if (c.stopping)
                break;

            // Heartbeats do not wake this thread; they only move lastHeartbeat, which is compared
            // here at the next check.
            if (c.hangPaused || c.hangReported || Clock::now() - c.lastHeartbeat < timeout)
                continue;

            // Set before unlocking, so a heartbeat that arrives while the report is written can
            // clear it again.
            c.hangReported = true;
            l.unlock();

            auto event = sentry_value_new_message_event (SENTRY_LEVEL_ERROR, "app-hang",
                                                         ("App hanging for at least " + std::to_string (c.options.appHangTimeoutMs) + " ms").c_str());
            // A fixed fingerprint makes the service group these reports as one issue.
            auto fingerprint = sentry_value_new_list();
            sentry_value_append (fingerprint, sentry_value_new_string ("app-hang-tracking"));
            sentry_value_set_by_key (event, "fingerprint", fingerprint);
            sentry_capture_event (event);

            l.lock();
        }
    }

    // Caller holds the lock. Copies what the handler needs into fixed storage first and installs
    // the handler last. At most eight attachments are taken.
    void installCrashHandler (Client& c)
    {
        int count = 0;
        for (auto& path : c.options.attachments)
        {
            // A path that is too long is left out, since a shortened one would name a different
            // file.
            if (count >= 8 || path.size() >= sizeof attachmentPaths[0])
                continue;
            const auto name = fs::path (path).filename().string();
            std::string safeName;
            // The handler writes this name between quotes without escaping it, so quotes,
            // backslashes and control characters are dropped here. A file called a"b.log is
            // reported as ab.log.
            for (char ch : name)
                if (ch != '"' && ch != '\\' && (unsigned char) ch >= 0x20)
                    safeName += ch;
            // strncpy fills the rest of the slot with zeros, which clears a longer path from an
            // earlier start. The last byte is never written and stays zero, so the text is
            // terminated.
            std::strncpy (attachmentPaths[count], path.c_str(), sizeof attachmentPaths[0] - 1);
            std::strncpy (attachmentNames[count], safeName.substr (0, 200).c_str(), sizeof attachmentNames[0] - 1);
            ++count;
        }
        // Stored after the slots are filled, as the handler reads only this many.
        attachmentCount = count;

        if (alternateStack.empty())
        {
            // A separate stack lets the handler run when the thread's own stack has overflowed.
            // sigaltstack applies to the calling thread, here the one in the first sentry_init.
            alternateStack.resize (65536);
            stack_t ss {};
            ss.ss_sp = alternateStack.data();
            ss.ss_size = alternateStack.size();
            ::sigaltstack (&ss, nullptr);
        }

        struct sigaction action {};
        action.sa_handler = onFatalSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_ONSTACK;
        for (int s : fatalSignals)
            ::sigaction (s, &action, &previousActions[s]);
        handlerInstalled = true;
    }

    void removeCrashHandler()
    {
        // The exchange makes a second call do nothing, so previousActions is restored once per
        // installation.
        if (! handlerInstalled.exchange (false))
            return;
        for (int s : fatalSignals)
            ::sigaction (s, &previousActions[s], nullptr);
        // Unpublishes the snapshot and its path, so a later start cannot report the scope of the
        // closed one.
        activeSnapshot = -1;
        activeCrashPath = -1;
    }
}

extern "C" {

// ---- options -----------------------------------------------------------------------------

sentry_options_t* sentry_options_new (void) { return new sentry_options_s(); }
void sentry_options_free (sentry_options_t* o) { delete o; }

static std::string text (const char* s) { return s != nullptr ? s : ""; }

void sentry_options_set_dsn (sentry_options_t* o, const char* dsn)               { o->dsn = text (dsn); }
void sentry_options_set_release (sentry_options_t* o, const char* release)       { o->release = text (release); }
void sentry_options_set_environment (sentry_options_t* o, const char* env)       { o->environment = text (env); }
void sentry_options_set_auto_session_tracking (sentry_options_t* o, int enabled) { o->sessionTracking = enabled != 0; }
void sentry_options_set_require_user_consent (sentry_options_t* o, int required) { o->requireConsent = required != 0; }
void sentry_options_set_enable_app_hang_tracking (sentry_options_t* o, int e)    { o->appHangTracking = e != 0; }
// At least 1 ms, since a time-out of zero would make each check look like a hang.
void sentry_options_set_app_hang_timeout (sentry_options_t* o, uint64_t ms)      { o->appHangTimeoutMs = std::max<uint64_t> (ms, 1); }
void sentry_options_set_handler_path (sentry_options_t* o, const char* path)     { o->handlerPath = text (path); }
void sentry_options_set_database_path (sentry_options_t* o, const char* path)    { o->databasePath = text (path); }
void sentry_options_add_attachment (sentry_options_t* o, const char* path)       { if (path != nullptr) o->attachments.push_back (path); }
void sentry_options_set_max_breadcrumbs (sentry_options_t* o, size_t n)          { o->maxBreadcrumbs = n; }
void sentry_options_set_shutdown_timeout (sentry_options_t* o, uint64_t ms)      { o->shutdownTimeoutMs = ms; }

// ---- life cycle --------------------------------------------------------------------------

int sentry_init (sentry_options_t* options)
{
    if (options == nullptr)
        return 1;

    // Ends an earlier session first: its threads must be joined before new ones are assigned
    // below. If a later step fails, that session remains closed.
    sentry_close();

    // Takes ownership at this point, so the options are freed on each return below.
    std::unique_ptr<sentry_options_s> owned (options);
    auto& c = client();

    // Without a path, the folder .sentry-native in the working directory is used.
    const fs::path database = owned->databasePath.empty() ? fs::path (".sentry-native") : fs::path (owned->databasePath);
    std::error_code ec;
    fs::create_directories (database / "envelopes", ec);
    if (ec || ! fs::is_directory (database / "envelopes"))
        return 1;
    // Limits the database folder to its owner; a failure here is not treated as an error.
    fs::permissions (database, fs::perms::owner_all, fs::perm_options::replace, ec);

    static std::once_flag curlOnce;
    // curl's global set-up belongs to the process, so it runs once however often the library is
    // started.
    std::call_once (curlOnce, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });

    {
        std::lock_guard<std::mutex> l (c.lock);
        c.options = *owned;
        c.dsn = parseDsn (c.options.dsn);
        c.envelopes = database / "envelopes";
        c.consentFile = database / "user-consent";
        c.stopping = false;
        c.abortTransfer = false;
        // Forgetting the tried names gives envelopes that failed in the previous session another
        // attempt.
        c.triedThisRun.clear();
        c.lastHeartbeat = Clock::now();
        c.hangPaused = false;
        c.hangReported = false;
        // Must precede refreshCrashSnapshot, which does nothing while this is false.
        c.initialised = true;
        installCrashHandler (c);
        refreshCrashSnapshot (c);
    }

    // Started after stopping has been reset, because the loop would otherwise end at once.
    c.worker = std::thread (workerLoop);
    if (c.options.appHangTracking)
        c.hangThread = std::thread (hangLoop);
    return 0;
}

int sentry_close (void)
{
    auto& c = client();
    {
        std::unique_lock<std::mutex> l (c.lock);
        if (! c.initialised)
            return 0;

        // Give a send in progress the shutdown time-out, then cut it short.
        c.wake.notify_all();
        // Waits only while the worker is busy. An envelope it has not picked up yet is not waited
        // for and stays on disk for the next start.
        c.idle.wait_for (l, std::chrono::milliseconds (c.options.shutdownTimeoutMs), [&] { return ! c.busy; });
        c.stopping = true;
        c.abortTransfer = true;
        c.wake.notify_all();
        c.hangWake.notify_all();
    }

    // Joined without the lock, which both threads need to take again before they can see stopping
    // and end.
    if (c.worker.joinable())
        c.worker.join();
    if (c.hangThread.joinable())
        c.hangThread.join();

    // From here no worker or hang thread exists. The scope is released, so tags, user and
    // breadcrumbs do not carry over to the next sentry_init.
    std::lock_guard<std::mutex> l (c.lock);
    removeCrashHandler();
    c.initialised = false;
    c.tags.clear();
    sentry_value_decref (c.user);
    c.user = sentry_value_new_null();
    for (auto& b : c.breadcrumbs)
        sentry_value_decref (b);
    c.breadcrumbs.clear();
    return 0;
}

int sentry_flush (uint64_t timeout_ms)
{
    auto& c = client();
    std::unique_lock<std::mutex> l (c.lock);
    if (! c.initialised)
        return 0;
    c.wake.notify_all();
    // The folder is checked as well as busy, because an envelope may be waiting before the worker
    // has woken. Failed envelopes count as done, so 0 means tried, not delivered.
    const bool done = c.idle.wait_for (l, std::chrono::milliseconds (timeout_ms),
                                       [&] { return ! c.busy && ! nextToSend (c); });
    return done ? 0 : 1;
}

// ---- consent -----------------------------------------------------------------------------

static void storeConsent (const char* value)
{
    auto& c = client();
    {
        std::lock_guard<std::mutex> l (c.lock);
        // The consent file lies in the database folder, which is known only after sentry_init; an
        // earlier call is dropped.
        if (! c.initialised)
            return;
        std::error_code ec;
        if (value == nullptr)
            fs::remove (c.consentFile, ec);
        else
            std::ofstream (c.consentFile, std::ios::trunc) << value << "\n";
    }
    // Envelopes held back for lack of consent can go out now, so the worker is told to look again.
    c.wake.notify_all();
}

void sentry_user_consent_give (void)   { storeConsent ("1"); }
void sentry_user_consent_revoke (void) { storeConsent ("0"); }
void sentry_user_consent_reset (void)  { storeConsent (nullptr); }

sentry_user_consent_t sentry_user_consent_get (void)
{
    auto& c = client();
    std::lock_guard<std::mutex> l (c.lock);
    return c.initialised ? readConsent (c.consentFile) : SENTRY_USER_CONSENT_UNKNOWN;
}

// ---- scope -------------------------------------------------------------------------------

void sentry_set_tag (const char* key, const char* value)
{
    if (key == nullptr)
        return;
    auto& c = client();
    std::lock_guard<std::mutex> l (c.lock);
    const std::string v = text (value);
    // A known key is overwritten in place, so each key appears once in the list.
    auto it = std::find_if (c.tags.begin(), c.tags.end(), [&] (auto& t) { return t.first == key; });
    if (it != c.tags.end())
        it->second = v;
    else
        c.tags.emplace_back (key, v);
    refreshCrashSnapshot (c);
}

void sentry_remove_tag (const char* key)
{
    if (key == nullptr)
        return;
    auto& c = client();
    std::lock_guard<std::mutex> l (c.lock);
    c.tags.erase (std::remove_if (c.tags.begin(), c.tags.end(), [&] (auto& t) { return t.first == key; }), c.tags.end());
    refreshCrashSnapshot (c);
}

void sentry_set_user (sentry_value_t user)
{
    auto& c = client();
    std::lock_guard<std::mutex> l (c.lock);
    // Takes the new reference whether or not the library has started; a user set before
    // sentry_init is kept for it.
    sentry_value_decref (c.user);
    c.user = user;
    refreshCrashSnapshot (c);
}

void sentry_remove_user (void) { sentry_set_user (sentry_value_new_null()); }

void sentry_add_breadcrumb (sentry_value_t breadcrumb)
{
    auto& c = client();
    std::lock_guard<std::mutex> l (c.lock);
    // The reference was handed over in any case, so a breadcrumb that is not stored has to be
    // released here.
    if (! c.initialised || c.options.maxBreadcrumbs == 0)
    {
        sentry_value_decref (breadcrumb);
        return;
    }
    c.breadcrumbs.push_back (breadcrumb);
    while (c.breadcrumbs.size() > c.options.maxBreadcrumbs)
    {
        sentry_value_decref (c.breadcrumbs.front());
        c.breadcrumbs.pop_front();
    }
    refreshCrashSnapshot (c);
}

// ---- events ------------------------------------------------------------------------------

sentry_uuid_t sentry_capture_event (sentry_value_t event)
{
    auto& c = client();
    std::unique_lock<std::mutex> l (c.lock);
    if (! c.initialised)
    {
        l.unlock();
        sentry_value_decref (event);
        return sentry_uuid_nil();
    }

    const auto uuid = newUuid();
    const auto id = hexId (uuid);
    // The scope is merged under the lock, so the event shows one consistent state of tags, user
    // and breadcrumbs.
    const auto payload = renderEvent (c, event, id, nullptr);
    const auto envelope = envelopeHeader (c, id) + "{\"type\":\"event\",\"length\":" + std::to_string (payload.size())
                        + "}\n" + payload + "\n";

    // Written under a temporary name first, so the worker never reads half an envelope.
    const auto finalPath = c.envelopes / envelopeName (id);
    const auto tempPath = c.envelopes / (id + ".tmp");
    bool written = false;
    {
        // O_EXCL refuses an existing file, and mode 0600 keeps the event private to its owner.
        const int fd = ::open (tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
        {
            size_t done = 0;
            while (done < envelope.size())
            {
                auto n = ::write (fd, envelope.data() + done, envelope.size() - done);
                if (n <= 0)
                    break;
                done += (size_t) n;
            }
            // The content has to reach the disk before the rename, so that the final name does not
            // stand for an incomplete file after a power cut.
            written = done == envelope.size() && ::fsync (fd) == 0;
            ::close (fd);
        }
        std::error_code ec;
        if (written)
            fs::rename (tempPath, finalPath, ec);
        // Covers a failed write and a failed rename: the temporary file is removed and the caller
        // gets the nil id.
        if (! written || ec)
        {
            fs::remove (tempPath, ec);
            written = false;
        }
    }
    l.unlock();
    sentry_value_decref (event);

    if (! written)
        return sentry_uuid_nil();

    // The worker finds the new file by searching the folder, so a signal without data is enough.
    c.wake.notify_all();
    return uuid;
}

sentry_uuid_t sentry_uuid_nil (void)
{
    sentry_uuid_t u;
    std::memset (u.bytes, 0, sizeof u.bytes);
    return u;
}

int sentry_uuid_is_nil (const sentry_uuid_t* uuid)
{
    for (char b : uuid->bytes)
        if (b != 0)
            return 0;
    return 1;
}

void sentry_uuid_as_string (const sentry_uuid_t* uuid, char str[37])
{
    const auto hex = hexId (*uuid);
    // Groups the 32 digits as 8-4-4-4-12. With four dashes that makes 36 characters, and the copy
    // of 37 includes the terminating zero.
    std::string s = hex.substr (0, 8) + "-" + hex.substr (8, 4) + "-" + hex.substr (12, 4) + "-" + hex.substr (16, 4) + "-" + hex.substr (20);
    std::memcpy (str, s.c_str(), 37);
}

// ---- app-hang tracking -------------------------------------------------------------------

void sentry_app_hang_heartbeat (void)
{
    auto& c = client();
    std::lock_guard<std::mutex> l (c.lock);
    // Restarts the hang timer as well as ending a pause, so the time spent paused does not count
    // towards the time-out.
    c.lastHeartbeat = Clock::now();
    c.hangPaused = false;
    c.hangReported = false;
}

void sentry_app_hang_pause (void)
{
    auto& c = client();
    std::lock_guard<std::mutex> l (c.lock);
    c.hangPaused = true;
}

int sentry_standin_app_hang_paused (void)
{
    auto& c = client();
    std::lock_guard<std::mutex> l (c.lock);
    return c.hangPaused ? 1 : 0;
}

} // extern "C"
