#pragma once

#include "diagnostics/AppVersion.h"

#include <JuceHeader.h>
#include <atomic>
#include <memory>
#include <vector>

namespace Aws
{
    struct SDKOptions;
    namespace S3 { class S3Client; }
}

/** The update service: fetches the update manifest from the public update bucket right after
    start (up to 5 attempts, 2 s apart on the application clock), tells its listeners once on the
    message thread, then answers each release channel's application entry and reads further
    objects of the bucket as text. */
class SoftwareManager : public juce::Thread, public juce::AsyncUpdater
{
public:
    enum Release { release = 0, publicBeta = 1, privateBeta = 2, test = 3, internalTest = 4 };

    /** The application entry of one channel; all zero when absent. */
    struct AppInfo
    {
        AppVersion version;
        AppVersion latestDriverInstalledWithVersion;
        juce::String file;
        Release release = Release::release;
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void SWManagerAWSInitComplete() = 0;
    };

    SoftwareManager();
    ~SoftwareManager() override;

    /** Message thread; a listener added after the notice is never called. */
    void addListener (Listener* listener);
    /** Takes away the first registration of that listener. Message thread. */
    void removeListener (Listener* listener);

    /** Message thread, after the notice. */
    AppInfo getOlvexAppInfo (Release channel) const;

    /** One blocking read of an object of the bucket, each byte one character up to the first
        zero byte. False (text untouched) on failure, with the reason in error when given. */
    bool readFileAsString (juce::String key, juce::String& text, juce::String* error = nullptr);

    /** Thread body only: reads and parses "manifest.xml". A manifest larger than
        manifestMaxBytes or nested deeper than manifestMaxDepth is refused unparsed. */
    bool readManifestFile (juce::String& error);

    /** The service the main component runs, for pages that reach it without being handed it;
        null when none runs. Message thread. */
    static inline SoftwareManager* currentInstance = nullptr;

    /** Set just before the one notice. */
    std::atomic<bool> awsInitComplete { false };

    /** The manifest's element name of a channel ("release", "public-beta", ...). */
    static juce::String channelName (Release channel);

    static constexpr int attempts = 5;
    static constexpr int retryWaitMs = 2000;
    static constexpr juce::int64 manifestMaxBytes = 65536;
    static constexpr int manifestMaxDepth = 32;

    void run() override;
    void handleAsyncUpdate() override;

private:
    bool readObjectAsText (const juce::String& key, juce::int64 maxLength, juce::String& text, juce::String* error);

    std::unique_ptr<Aws::SDKOptions> sdkOptions;
    std::shared_ptr<Aws::S3::S3Client> client;
    std::atomic<bool> sdkStarted { false };
    std::unique_ptr<juce::XmlElement> manifest;
    std::vector<Listener*> listeners;
    juce::String bucketName;
    juce::WaitableEvent wake;

    JUCE_DECLARE_NON_COPYABLE (SoftwareManager)
};
