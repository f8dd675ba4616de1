/*
 * A small HTTP server on the loopback address whose answers come from a handler the test supplies.
 * One thread accepts a connection, reads a single request, records it, sends the answer and closes
 * before it takes the next, so a held connection keeps later ones waiting. The test's thread and
 * the server's share the handler and the list of requests, both guarded by the lock. A response
 * may declare a false length or stay open, which lets tests play broken and slow servers.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace olvex::test
{

LoopbackHttpServer::LoopbackHttpServer (Handler h) : handler (std::move (h))
{
    listenFd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt (listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);

    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname() below reads back which it was.
    addr.sin_port = 0;
    ::bind (listenFd, reinterpret_cast<sockaddr*> (&addr), sizeof addr);
    ::listen (listenFd, 16);

    socklen_t len = sizeof addr;
    ::getsockname (listenFd, reinterpret_cast<sockaddr*> (&addr), &len);
    boundPort = ntohs (addr.sin_port);

    // Started last, because serve() uses the listening socket at once.
    thread = std::thread ([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stop = true;
    // The socket may be closed only after the thread has ended, since serve() still polls it until
    // it sees the stop flag.
    thread.join();
    ::close (listenFd);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    // The caller gets a copy, so it can look through the list while further requests arrive.
    std::lock_guard<std::mutex> l (lock);
    return received;
}

size_t LoopbackHttpServer::requestCount() const
{
    std::lock_guard<std::mutex> l (lock);
    return received.size();
}

void LoopbackHttpServer::setHandler (Handler h)
{
    // Takes effect from the next request; one being answered goes on with the copy it took.
    std::lock_guard<std::mutex> l (lock);
    handler = std::move (h);
}

void LoopbackHttpServer::serve()
{
    while (! stop)
    {
        pollfd p { listenFd, POLLIN, 0 };
        // Waking every 50 ms lets an idle server notice the stop flag, which nothing else would
        // signal.
        if (::poll (&p, 1, 50) <= 0)
            continue;

        const int fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        handle (fd);
        ::close (fd);
    }
}

void LoopbackHttpServer::handle (int fd)
{
    std::string data;
    char buf[65536];
    size_t headerEnd = std::string::npos;
    size_t contentLength = 0;

    // Adds what has arrived to data. False means 5 seconds of silence, a closed connection or an
    // error, and the request is then dropped without being recorded.
    auto readMore = [&] {
        pollfd p { fd, POLLIN, 0 };
        if (::poll (&p, 1, 5000) <= 0)
            return false;
        auto n = ::recv (fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        data.append (buf, (size_t) n);
        return true;
    };

    // The header can come in several pieces, and the last piece may already hold part of the body,
    // so the bytes are kept together in data.
    while ((headerEnd = data.find ("\r\n\r\n")) == std::string::npos)
        if (stop || ! readMore())
            return;

    Request r;
    {
        const auto head = data.substr (0, headerEnd);
        size_t lineEnd = head.find ("\r\n");
        const auto requestLine = head.substr (0, lineEnd);
        const auto sp1 = requestLine.find (' ');
        const auto sp2 = requestLine.find (' ', sp1 + 1);
        r.method = requestLine.substr (0, sp1);
        // In "GET /bucket/short HTTP/1.1" the spaces are at 3 and 17, so the path starts at 4 and
        // has 17 - 3 - 1 = 13 characters.
        r.path = requestLine.substr (sp1 + 1, sp2 - sp1 - 1);

        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size())
        {
            auto end = head.find ("\r\n", pos);
            if (end == std::string::npos)
                end = head.size();
            const auto line = head.substr (pos, end - pos);
            const auto colon = line.find (':');
            if (colon != std::string::npos)
            {
                auto name = line.substr (0, colon);
                // Header names don't depend on case, so they are stored in lower case and looked
                // up that way. A repeated header keeps its last value.
                std::transform (name.begin(), name.end(), name.begin(), ::tolower);
                auto value = line.substr (colon + 1);
                value.erase (0, value.find_first_not_of (' '));
                r.headers[name] = value;
            }
            pos = end + 2;
        }
        if (auto it = r.headers.find ("content-length"); it != r.headers.end())
            contentLength = std::stoul (it->second);
    }

    // The 4 is the blank line that ends the header. Without a Content-Length the body counts as
    // empty and the loop is skipped.
    while (data.size() < headerEnd + 4 + contentLength)
        if (stop || ! readMore())
            return;
    r.body = data.substr (headerEnd + 4, contentLength);

    Handler h;
    {
        // The request is recorded before the handler runs, so a test that sees the count rise
        // knows an answer is on its way. The handler is copied and called outside the lock, so it
        // may itself call requests() or setHandler() without a deadlock.
        std::lock_guard<std::mutex> l (lock);
        received.push_back (r);
        h = handler;
    }

    const auto response = h ? h (r) : Response { 404, "", {}, -1, {} };
    std::string out = "HTTP/1.1 " + std::to_string (response.status) + " X\r\nConnection: close\r\n";
    // A negative length means the real size. With "abc" and 10 the header says 10, and the client
    // runs out of data after 3.
    const auto length = response.declaredLength >= 0 ? (unsigned long long) response.declaredLength
                                                     : (unsigned long long) response.body.size();
    out += "Content-Length: " + std::to_string (length) + "\r\n";
    for (auto& [k, v] : response.headers)
        out += k + ": " + v + "\r\n";
    out += "\r\n";
    out += response.body;

    size_t sent = 0;
    while (sent < out.size())
    {
        // send() may take only a part, hence the loop. MSG_NOSIGNAL turns a client that has gone
        // into an error here instead of a signal that would end the test process.
        auto n = ::send (fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += (size_t) n;
    }

    if (response.keepOpen)
    {
        // At most 1000 rounds of 10 ms, so a quiet connection is held for about 10 seconds unless
        // the server stops or the callback returns false.
        for (int i = 0; i < 1000 && ! stop && response.keepOpen(); ++i)
        {
            // Anything readable now is the client hanging up (it sends nothing after its request).
            pollfd p { fd, POLLIN | POLLRDHUP, 0 };
            if (::poll (&p, 1, 10) > 0)
            {
                char probe;
                // Peeking leaves the data in place; a result of 0 or an error means that the
                // client has closed its side.
                if (::recv (fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                {
                    ++clientClosures;
                    break;
                }
            }
        }
    }

    ::shutdown (fd, SHUT_WR);
}

} // namespace olvex::test
