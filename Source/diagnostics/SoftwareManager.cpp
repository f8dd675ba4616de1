/*
 * Runs a thread that starts the AWS SDK, builds an S3 client without credentials and downloads
 * manifest.xml, then posts a notice to the message thread. The manifest pointer has no lock: the
 * thread body fills it before it triggers the notice, and getOlvexAppInfo may read it only
 * afterwards. The client pointer goes through the atomic shared_ptr functions, so another thread
 * finds either no client or a finished one. Both kinds of read, manifest and further objects, end
 * in readObjectAsText, which checks the length before it allocates.
 */
#include "diagnostics/SoftwareManager.h"

#include "common/Clock.h"
#include "common/XmlFiles.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"
#include "diagnostics/UpdateSettings.h"

#include <aws/core/Aws.h>
#include <aws/core/auth/AWSCredentialsProvider.h>
#include <aws/s3/S3Client.h>

#include <algorithm>
#include <string>

namespace
{
    // The largest signed 32-bit value, one byte short of 2 GiB; it is the only size limit for
    // readFileAsString.
    constexpr juce::int64 anyObjectMaxBytes = 2147483647LL;

    /** Each byte one character whose code point is the byte's value (no UTF-8 decoding), up to
        the first zero byte; built in one pass. */
    juce::String latin1Text (const std::string& bytes)
    {
        std::string utf8;
        // A byte above 127 takes two bytes of UTF-8, so twice the input is the worst case and the
        // text never has to grow.
        utf8.reserve (bytes.size() * 2);
        for (const auto b : bytes)
        {
            const auto byte = (unsigned char) b;
            if (byte == 0)
                break;
            if (byte < 0x80)
            {
                utf8 += (char) byte;
            }
            else
            {
                // Splits the byte into its top two and low six bits: 0xE9 gives 0xC0 | 3 = 0xC3
                // and 0x80 | 0x29 = 0xA9, the UTF-8 form of U+00E9.
                utf8 += (char) (0xC0 | (byte >> 6));
                utf8 += (char) (0x80 | (byte & 0x3F));
            }
        }
        return juce::String (juce::CharPointer_UTF8 (utf8.data()), juce::CharPointer_UTF8 (utf8.data() + utf8.size()));
    }
}

SoftwareManager::SoftwareManager()
    : juce::Thread ("AWSInitThread"), sdkOptions (std::make_unique<Aws::SDKOptions>())
{
}

SoftwareManager::~SoftwareManager()
{
    // A request in progress is cut short; the SDK is shut down only after the thread body has
    // returned.
    signalThreadShouldExit();
    // The wait below has no time limit, so a request in flight must be made to fail first; the
    // local shared_ptr keeps the client alive during the call.
    if (auto c = std::atomic_load (&client))
        c->DisableRequestProcessing();
    wake.signal();
    waitForThreadToExit (-1);
    // Comes after the thread has ended, since run() could otherwise post its notice after the
    // cancel.
    cancelPendingUpdate();

    // The SDK requires its clients to be gone before ShutdownAPI. That call is skipped when the
    // thread never ran and so never called InitAPI.
    std::atomic_store (&client, std::shared_ptr<Aws::S3::S3Client>());
    if (sdkStarted)
        Aws::ShutdownAPI (*sdkOptions);
    listeners.clear();
    manifest.reset();
}

juce::String SoftwareManager::channelName (Release channel)
{
    switch (channel)
    {
        case publicBeta:   return "public-beta";
        case privateBeta:  return "private-beta";
        case test:         return "test";
        case internalTest: return "internal-test";
        // Leaves the switch for the shared return, so a value outside the enum is also named
        // "release".
        case release:      break;
    }
    return "release";
}

void SoftwareManager::addListener (Listener* listener)
{
    listeners.push_back (listener);
}

void SoftwareManager::removeListener (Listener* listener)
{
    if (auto it = std::find (listeners.begin(), listeners.end(), listener); it != listeners.end())
        listeners.erase (it);
}

void SoftwareManager::run()
{
    // InitAPI has to precede other use of the SDK, and ShutdownAPI later needs these same options,
    // which is why they are a member.
    Aws::InitAPI (*sdkOptions);
    sdkStarted = true;

    Aws::Client::ClientConfiguration config;
    config.region = UpdateSettings::region().toStdString();
    config.connectTimeoutMs = 5000;
    config.requestTimeoutMs = 30000;

    auto endpoint = UpdateSettings::endpoint();
    // The SDK takes scheme and host apart: an http endpoint ending in "host:9000/" sets the HTTP
    // scheme and leaves "host:9000" as the override. Without a scheme the SDK's default, HTTPS,
    // stays.
    if (endpoint.startsWithIgnoreCase ("http://"))
    {
        config.scheme = Aws::Http::Scheme::HTTP;
        endpoint = endpoint.fromFirstOccurrenceOf ("://", false, false);
    }
    else if (endpoint.startsWithIgnoreCase ("https://"))
    {
        endpoint = endpoint.fromFirstOccurrenceOf ("://", false, false);
    }
    config.endpointOverride = endpoint.trimCharactersAtEnd ("/").toStdString();

    // Written before the client is published, so a thread that loads a non-null client also sees
    // the bucket name.
    bucketName = UpdateSettings::bucket();
    // Anonymous credentials mean the bucket must allow public reads. The true asks for virtual
    // addressing, which puts the bucket name into the host name.
    std::atomic_store (&client, std::make_shared<Aws::S3::S3Client> (
        std::make_shared<Aws::Auth::AnonymousAWSCredentialsProvider>(),
        std::make_shared<Aws::S3::Endpoint::S3EndpointProvider>(),
        Aws::S3::S3ClientConfiguration (config, Aws::Client::AWSAuthV4Signer::PayloadSigningPolicy::Never, true,
                                        Aws::S3::US_EAST_1_REGIONAL_ENDPOINT_OPTION::NOT_SET)));

    juce::String error;
    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        if (threadShouldExit())
            break;

        // A stop request cuts the wait short; the attempt after it still runs.
        if (attempt > 1)
            olvex::Clock::get().waitFor (wake, retryWaitMs);

        if (readManifestFile (error))
            break;

        OlvexLog::write ("update", "manifest.xml from " + bucketName + " failed (attempt " + juce::String (attempt) + "): " + error);
    }

    // Reported once after the loop rather than per attempt; each failure overwrites error, so it
    // carries the latest reason.
    if (manifest == nullptr)
        CrashReporting::reportUpdateManifestUnavailable (error);

    // The notice goes out with or without a manifest; listeners then get a blank entry from
    // getOlvexAppInfo.
    awsInitComplete = true;
    triggerAsyncUpdate();
}

// Walks a copy, so a removal cannot invalidate the loop, and looks each pointer up in the live
// list first, so a listener already removed, and perhaps deleted, is not called.
void SoftwareManager::handleAsyncUpdate()
{
    // A listener may leave while it is told.
    for (auto* l : std::vector<Listener*> (listeners))
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            l->SWManagerAWSInitComplete();
}

bool SoftwareManager::readManifestFile (juce::String& error)
{
    juce::String text;
    if (! readObjectAsText ("manifest.xml", manifestMaxBytes, text, &error))
        return false;
    if (threadShouldExit())
    {
        error = "stopped";
        return false;
    }

    // Downloaded text: measured (size, nesting, no document type) before the framework's
    // recursive parser sees it.
    olvex::xml::Limits limits;
    limits.maxBytes = 2 * manifestMaxBytes;   // each byte above 127 is two bytes of UTF-8
    limits.maxDepth = manifestMaxDepth;
    auto parsed = olvex::xml::parseDocument (text, limits);
    if (parsed.problem == olvex::xml::Problem::tooDeep)
    {
        error = "manifest.xml is nested deeper than " + juce::String (manifestMaxDepth) + " elements";
        return false;
    }
    // The manifest is stored only after every check has passed, so a non-null pointer means a
    // <products> root. Any other result leaves it null and lets run() try again.
    if (parsed.element != nullptr && parsed.element->getTagName().equalsIgnoreCase ("products"))
    {
        manifest = std::move (parsed.element);
        return true;
    }

    error = "manifest.xml did not parse as <products>";
    return false;
}

bool SoftwareManager::readFileAsString (juce::String key, juce::String& text, juce::String* error)
{
    return readObjectAsText (key, anyObjectMaxBytes, text, error);
}

bool SoftwareManager::readObjectAsText (const juce::String& key, juce::int64 maxLength, juce::String& text, juce::String* error)
{
    auto c = std::atomic_load (&client);
    if (c == nullptr)
        return false;

    Aws::S3::Model::GetObjectRequest request;
    request.SetBucket (bucketName.toStdString());
    request.SetKey (key.toStdString());

    auto outcome = c->GetObject (request);
    if (! outcome.IsSuccess())
    {
        if (error != nullptr)
        {
            const auto& e = outcome.GetError();
            *error = "HTTP " + juce::String ((int) e.GetResponseCode()) + " " + juce::String (e.GetExceptionName())
                   + ": " + juce::String (e.GetMessage());
        }
        return false;
    }

    const auto length = outcome.GetResult().GetContentLength();
    // An empty object counts as a failure. Negative lengths must be caught here too, because the
    // cast to size_t below would turn them into a huge allocation.
    if (length < 1 || length > anyObjectMaxBytes)
    {
        if (error != nullptr)
            *error = "bad content length " + juce::String (length);
        return false;
    }
    // The limit itself is allowed: a manifest of 65536 bytes passes, one of 65537 is refused.
    if (length > maxLength)
    {
        if (error != nullptr)
            *error = key + " is larger than " + juce::String (maxLength) + " bytes";
        return false;
    }

    std::string buffer ((size_t) length, '\0');
    auto& body = outcome.GetResult().GetBody();
    body.read (buffer.data(), (std::streamsize) length);
    const auto got = (juce::int64) body.gcount();
    // A body that ends early is dropped whole, so callers never get part of an object as if it
    // were complete.
    if (got != length)
    {
        if (error != nullptr)
            *error = "short read " + juce::String (got) + "/" + juce::String (length);
        return false;
    }

    text = latin1Text (buffer);
    return true;
}

// Follows olvexApp, the channel's element and appInfo down from the root. firstNamed returns null
// for a null parent, so a gap at any level falls through the nested calls to the single test
// below. A blank result carries the default release channel, not the one asked for.
SoftwareManager::AppInfo SoftwareManager::getOlvexAppInfo (Release channel) const
{
    AppInfo info;
    if (manifest == nullptr)
        return info;

    // Only the first element of each name (case ignored) is read at every depth.
    auto firstNamed = [] (juce::XmlElement* parent, const juce::String& name) -> juce::XmlElement*
    {
        for (auto* e = parent != nullptr ? parent->getFirstChildElement() : nullptr; e != nullptr; e = e->getNextElement())
            if (e->getTagName().equalsIgnoreCase (name))
                return e;
        return nullptr;
    };

    auto* entry = firstNamed (firstNamed (firstNamed (manifest.get(), "olvexApp"), channelName (channel)), "appInfo");
    if (entry == nullptr)
        return info;

    info.version = AppVersion::fromString (entry->getStringAttribute ("version"));
    info.latestDriverInstalledWithVersion = AppVersion::fromString (entry->getStringAttribute ("latestDriverInstalledWithVersion"));
    info.file = entry->getStringAttribute ("file");
    info.release = channel;
    return info;
}
