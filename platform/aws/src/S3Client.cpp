/*
 * Fetches S3 objects with one blocking libcurl transfer per call. GetObject checks the settings
 * and the bucket, has the endpoint provider build the URL, runs the transfer and turns the result
 * into an object or an S3Error. Each call has its own curl handle and buffers, so concurrent calls
 * share only the client's configuration and its disabled flag. InitAPI should come before the
 * first request, as it sets up libcurl for the process.
 */
#include <aws/core/Aws.h>
#include <aws/s3/S3Client.h>

#include <curl/curl.h>

#include <atomic>
#include <mutex>

namespace
{
    std::mutex sdkLock;
    int sdkUsers = 0;

    // The port is cut off first: "[::1]:9000" becomes "[::1]" and "localhost:9000" becomes
    // "localhost". A bracket that is never closed leaves an empty host, which doesn't match.
    bool isLoopbackHost (const std::string& hostPort)
    {
        std::string host = hostPort;
        if (! host.empty() && host.front() == '[')
            host = host.substr (0, host.find (']') + 1);
        else
            host = host.substr (0, host.find (':'));
        return host == "localhost" || host == "[::1]" || host.rfind ("127.", 0) == 0;
    }

    // Tells whether a bucket name can't be put in front of this host as a subdomain. The argument
    // must not be empty, because front() is read.
    bool looksLikeAddress (const std::string& hostPort)
    {
        if (isLoopbackHost (hostPort) || hostPort.front() == '[')
            return true;
        const auto host = hostPort.substr (0, hostPort.find (':'));
        return host.find_first_not_of ("0123456789.") == std::string::npos;
    }

    // Each path segment of the key percent-encoded; "/" kept.
    std::string encodeKey (const std::string& key)
    {
        static const char* hex = "0123456789ABCDEF";
        std::string out;
        // Unsigned bytes matter here: a negative char would be invalid for isalnum and would index
        // hex out of range. A space (0x20) becomes "%20", and a two-byte UTF-8 character becomes
        // two escapes.
        for (unsigned char c : key)
        {
            if (std::isalnum (c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/')
                out += (char) c;
            else
            {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    }

    // Returns the text between the first open and the next close, or an empty string if either is
    // missing. For "<Code>NoSuchKey</Code>", a is 0 and b is 15, so 9 characters are taken from
    // position 6.
    std::string between (const std::string& text, const std::string& open, const std::string& close)
    {
        const auto a = text.find (open);
        if (a == std::string::npos)
            return {};
        const auto b = text.find (close, a + open.size());
        return b == std::string::npos ? std::string() : text.substr (a + open.size(), b - a - open.size());
    }

    // A nonzero return makes curl end the transfer, which is how DisableRequestProcessing reaches
    // requests already running.
    int abortWhenDisabled (void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<std::atomic<bool>*> (flag)->load() ? 1 : 0;
    }

    size_t collect (char* data, size_t size, size_t n, void* target)
    {
        auto* body = static_cast<std::string*> (target);
        constexpr size_t limit = 256u * 1024u * 1024u;
        if (body->size() + size * n > limit)
            return 0;   // refuse absurd bodies; curl reports a write error
        body->append (data, size * n);
        return size * n;
    }
}

namespace Aws
{

void InitAPI (const SDKOptions&)
{
    std::lock_guard<std::mutex> l (sdkLock);
    // Only a count of 0 triggers initialisation; nested calls just raise it.
    if (sdkUsers++ == 0)
        curl_global_init (CURL_GLOBAL_DEFAULT);
}

void ShutdownAPI (const SDKOptions&)
{
    std::lock_guard<std::mutex> l (sdkLock);
    // Surplus calls leave the count at 0, so a later InitAPI still initialises.
    if (sdkUsers > 0)
        --sdkUsers;
    // libcurl stays initialised: other parts of the process use it too.
}

namespace S3
{

// Only the key is encoded; the bucket goes in as it is, so callers must check it beforehand. With
// override "localhost:9000", bucket "b" and key "a b", the result is the scheme, then
// "localhost:9000/b/a%20b".
Aws::String Endpoint::S3EndpointProvider::resolve (const Aws::String& bucket, const Aws::String& key, const Aws::String& region,
                                                   const Aws::String& endpointOverride, bool https, bool virtualAddressing) const
{
    const std::string scheme = https ? "https://" : "http://";
    const auto path = "/" + encodeKey (key);

    if (! endpointOverride.empty())
    {
        if (virtualAddressing && ! looksLikeAddress (endpointOverride))
            return scheme + bucket + "." + endpointOverride + path;
        return scheme + endpointOverride + "/" + bucket + path;
    }

    if (virtualAddressing)
        return scheme + bucket + ".s3." + region + ".amazonaws.com" + path;
    return scheme + "s3." + region + ".amazonaws.com/" + bucket + path;
}

S3Client::S3Client (std::shared_ptr<Aws::Auth::AWSCredentialsProvider> c,
                    std::shared_ptr<Endpoint::S3EndpointProvider> e,
                    const S3ClientConfiguration& configuration)
    : credentials (std::move (c)), endpoints (std::move (e)), config (configuration)
{
    // A null provider means the built-in rules, so GetObject can use endpoints without a check.
    if (endpoints == nullptr)
        endpoints = std::make_shared<Endpoint::S3EndpointProvider>();
}

// Copies of a client share this flag through the shared_ptr, so disabling one disables them all. A
// request stopped midway reports "NetworkError"; one refused at the start reports
// "RequestCancelled".
void S3Client::DisableRequestProcessing() { disabled->store (true); }
void S3Client::EnableRequestProcessing()  { disabled->store (false); }

Model::GetObjectOutcome S3Client::GetObject (const Model::GetObjectRequest& request) const
{
    using Code = Aws::Http::HttpResponseCode;

    if (disabled->load())
        return S3Error (Code::REQUEST_NOT_MADE, "RequestCancelled", "request processing is disabled");

    const bool https = config.scheme == Aws::Http::Scheme::HTTPS;
    if (! https && ! (config.endpointOverride.size() > 0 && isLoopbackHost (config.endpointOverride)))
        return S3Error (Code::REQUEST_NOT_MADE, "InvalidEndpoint", "plain http is only allowed for a loopback endpoint");

    // These characters would end the host part or otherwise change the meaning of the URL, into
    // which the bucket goes unencoded.
    if (request.GetBucket().empty() || request.GetBucket().find_first_of ("/?#@: ") != std::string::npos)
        return S3Error (Code::REQUEST_NOT_MADE, "InvalidParameterValue", "bad bucket name");

    const auto url = endpoints->resolve (request.GetBucket(), request.GetKey(), config.region, config.endpointOverride,
                                         https, config.useVirtualAddressing);

    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return S3Error (Code::REQUEST_NOT_MADE, "NetworkError", "could not create a request");

    std::string body;
    // Zeroed so that an empty string afterwards means curl left no details.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt (curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt (curl, CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
    // A redirect therefore comes back as a 3xx status and is reported as an error below.
    curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for timeouts, which would disturb a process with several
    // threads.
    curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, config.connectTimeoutMs);
    curl_easy_setopt (curl, CURLOPT_TIMEOUT_MS, config.requestTimeoutMs);
    curl_easy_setopt (curl, CURLOPT_SSL_VERIFYPEER, config.verifySSL ? 1L : 0L);
    curl_easy_setopt (curl, CURLOPT_SSL_VERIFYHOST, config.verifySSL ? 2L : 0L);
    curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt (curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt (curl, CURLOPT_ERRORBUFFER, errorText);
    // Progress must be switched on, or curl never calls abortWhenDisabled.
    curl_easy_setopt (curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (curl, CURLOPT_XFERINFOFUNCTION, abortWhenDisabled);
    curl_easy_setopt (curl, CURLOPT_XFERINFODATA, disabled.get());

    const auto result = curl_easy_perform (curl);
    long status = 0;
    curl_off_t declared = -1;
    // Both values must be read before the cleanup, which frees the handle.
    curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo (curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    curl_easy_cleanup (curl);

    if (result != CURLE_OK)
    {
        const std::string text = errorText[0] != 0 ? errorText : curl_easy_strerror (result);
        // A status may already have arrived when the transfer fails, for instance on a timeout in
        // the middle of the body; it is then kept. The enum has int as its underlying type, so
        // codes without an enumerator survive the cast.
        return S3Error (status > 0 ? (Code) status : Code::REQUEST_NOT_MADE, "NetworkError",
                        "curlCode: " + std::to_string ((int) result) + ", " + text);
    }

    if (status < 200 || status >= 300)
    {
        auto name = between (body, "<Code>", "</Code>");
        auto message = between (body, "<Message>", "</Message>");
        // An answer without an XML error code still gets a usable name, chosen from the status.
        if (name.empty())
            name = status == 404 ? "NoSuchKey" : status == 403 ? "AccessDenied" : "HttpError";
        return S3Error ((Code) status, name, message);
    }

    Model::GetObjectResult r;
    // The declared length is -1 when the server sent none; the number of bytes received then
    // stands in.
    r.SetContentLength (declared >= 0 ? (long long) declared : (long long) body.size());
    r.SetBody (body);
    return r;
}

} // namespace S3
} // namespace Aws
