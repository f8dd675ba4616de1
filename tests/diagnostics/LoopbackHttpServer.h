#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace olvex::test
{

/** A small HTTP/1.1 server on 127.0.0.1 with a port of the system's choosing, for tests of
    code that sends reports or downloads. One request per connection; the handler answers. */
class LoopbackHttpServer
{
public:
    struct Request
    {
        std::string method, path;
        std::map<std::string, std::string> headers;   // names in lower case
        std::string body;
    };

    struct Response
    {
        Response (int code = 200, std::string text = {}, std::map<std::string, std::string> extraHeaders = {},
                  long long declared = -1, std::function<bool()> stayOpen = {})
            : status (code), body (std::move (text)), headers (std::move (extraHeaders)), declaredLength (declared),
              keepOpen (std::move (stayOpen))
        {
        }

        int status = 200;
        std::string body;
        std::map<std::string, std::string> headers;
        /** When set, Content-Length names this many bytes but only the body is sent before
            the connection closes (a download cut short). */
        long long declaredLength = -1;
        /** While this answers true (at most 10 s) and the client stays connected, the
            connection stays open after the body: a transfer that is still running. */
        std::function<bool()> keepOpen;
    };

    using Handler = std::function<Response (const Request&)>;

    explicit LoopbackHttpServer (Handler handler);
    ~LoopbackHttpServer();

    int port() const { return boundPort; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string (boundPort); }

    std::vector<Request> requests() const;
    size_t requestCount() const;

    /** Connections the client closed while they were being kept open. */
    size_t closedByClient() const { return clientClosures.load(); }

    /** Replaces the handler (for the next request). */
    void setHandler (Handler h);

private:
    void serve();
    void handle (int fd);

    int listenFd = -1;
    int boundPort = 0;
    std::atomic<bool> stop { false };
    std::atomic<size_t> clientClosures { 0 };
    mutable std::mutex lock;
    Handler handler;
    std::vector<Request> received;
    std::thread thread;
};

} // namespace olvex::test
