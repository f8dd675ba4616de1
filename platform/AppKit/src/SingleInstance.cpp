// One instance per user: a lock file and a local socket in the user's runtime folder.

#include <AppKit/SingleInstance.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace olvex::appkit
{

namespace
{
bool ownedPrivateFolder (const std::string& path, bool requirePrivate)
{
    struct stat st {};
    if (::lstat (path.c_str(), &st) != 0 || ! S_ISDIR (st.st_mode) || st.st_uid != ::getuid()) return false;
    return ! requirePrivate || (st.st_mode & 077) == 0;
}

/** A socket address for `path`; a path too long for one is reached through the folder's
    descriptor (/proc/self/fd/<n>/<file>), which the caller keeps open meanwhile. */
bool socketAddress (const std::string& path, int folderFd, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    std::string usable = path;
    if (usable.size() >= sizeof (address.sun_path) && folderFd >= 0)
        usable = "/proc/self/fd/" + std::to_string (folderFd) + path.substr (path.rfind ('/'));
    if (usable.size() >= sizeof (address.sun_path)) return false;
    std::memcpy (address.sun_path, usable.c_str(), usable.size() + 1);
    return true;
}

bool peerIsThisUser (int fd)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

/** Connects to the instance listening at `path`; true when it is this user's and took the call. */
bool askToComeForward (const std::string& path, int folderFd)
{
    sockaddr_un address;
    if (! socketAddress (path, folderFd, address)) return false;
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool reached = ::connect (fd, (const sockaddr*) &address, sizeof address) == 0 && peerIsThisUser (fd);
    ::close (fd);
    return reached;
}
} // namespace

/** Accepts connections on its own thread and hands one activation at a time to the message thread. */
struct SingleInstance::Listener
{
    struct Shared
    {
        std::mutex lock;
        std::function<void()> handler;
        std::atomic<bool> pending { false };
    };

    Listener (int socket, std::string socketPath) : listenFd (socket), path (std::move (socketPath))
    {
        if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) == 0)
            thread = std::thread ([this] { run(); });
    }

    ~Listener()
    {
        {
            std::lock_guard<std::mutex> guard (shared->lock);
            shared->handler = nullptr;
        }
        if (thread.joinable())
        {
            [[maybe_unused]] auto written = ::write (wakePipe[1], "x", 1);
            thread.join();
        }
        for (int fd : wakePipe)
            if (fd >= 0) ::close (fd);
        ::close (listenFd);
        ::unlink (path.c_str());
    }

    void run()
    {
        for (;;)
        {
            pollfd fds[2] = { { listenFd, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
            if (::poll (fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents != 0) return;
            if ((fds[0].revents & POLLIN) == 0) continue;
            const int peer = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) continue;
            const bool sameUser = peerIsThisUser (peer);
            ::close (peer); // nothing the peer sends is read
            if (sameUser) requestActivation();
        }
    }

    void requestActivation()
    {
        // Before the message loop exists there is nothing to bring forward yet.
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr) return;
        if (shared->pending.exchange (true)) return;
        juce::MessageManager::callAsync ([s = shared] {
            s->pending = false;
            std::function<void()> handler;
            {
                std::lock_guard<std::mutex> guard (s->lock);
                handler = s->handler;
            }
            if (handler) handler();
        });
    }

    const int listenFd;
    const std::string path;
    int wakePipe[2] = { -1, -1 };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::thread thread;
};

std::string SingleInstance::runtimeFolder (const std::string& name)
{
    const char* runtime = std::getenv ("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && ownedPrivateFolder (runtime, false)) return runtime;
    return "/tmp/" + name + "-" + std::to_string (::getuid());
}

SingleInstance::SingleInstance (const std::string& name)
{
    const std::string folder = runtimeFolder (name);
    const bool sharedTemporary = folder == "/tmp/" + name + "-" + std::to_string (::getuid());
    if (sharedTemporary) ::mkdir (folder.c_str(), 0700);
    if (! ownedPrivateFolder (folder, sharedTemporary)) return; // someone else's folder: trust nothing in it
    const int folderFd = ::open (folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const std::string lockPath = folder + "/" + name + ".lock";
    const std::string socketPath = folder + "/" + name + ".socket";

    // The lock holder may be between taking the lock and listening: try again for a while.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    for (;;)
    {
        lockFd = ::open (lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd >= 0 && ::flock (lockFd, LOCK_EX | LOCK_NB) == 0) break;
        if (lockFd >= 0) ::close (lockFd);
        lockFd = -1;
        if (askToComeForward (socketPath, folderFd))
        {
            result = Claim::forwarded;
            break;
        }
        if (std::chrono::steady_clock::now() > giveUp) break;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    if (lockFd >= 0)
    {
        sockaddr_un address;
        const int fd = socketAddress (socketPath, folderFd, address) ? ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
        ::unlink (socketPath.c_str()); // left by an instance that ended without removing it
        if (fd >= 0 && ::bind (fd, (const sockaddr*) &address, sizeof address) == 0 && ::chmod (socketPath.c_str(), 0600) == 0
            && ::listen (fd, 4) == 0)
            listener = std::make_unique<Listener> (fd, socketPath);
        else if (fd >= 0)
            ::close (fd);
        result = Claim::first; // even without the socket this process is the only instance
    }
    if (folderFd >= 0) ::close (folderFd);
}

SingleInstance::~SingleInstance()
{
    listener.reset();
    if (lockFd >= 0) ::close (lockFd);
}

void SingleInstance::setActivationHandler (std::function<void()> handler)
{
    if (listener == nullptr) return;
    std::lock_guard<std::mutex> guard (listener->shared->lock);
    listener->shared->handler = std::move (handler);
}

} // namespace olvex::appkit
