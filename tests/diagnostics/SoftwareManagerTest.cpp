/*
 * Drives SoftwareManager against a loopback server that plays the storage bucket, and checks the
 * update entries, the retries, the refusal of unusable manifests and the reading of other objects.
 * The manager's thread fetches manifest.xml and parses it; a failure is logged with its attempt
 * number, and a report line follows when the attempts end without a manifest. Tests wait for that
 * work and then judge by the log, the request count and getOlvexAppInfo. Retry waits run on the
 * fixture's clock.
 */
#include "UpdateFixture.h"

using olvex::test::UpdateFixture;

namespace
{
    struct CountingListener : SoftwareManager::Listener
    {
        int calls = 0;
        void SWManagerAWSInitComplete() override { ++calls; }
    };

    // Each channel carries one oddity: a file name with spaces, upper-case element names, an entry
    // without a version, and a channel that occurs twice.
    const std::string fullManifest = UpdateFixture::manifestWith (
        "<release><appInfo version=\"1.4.6.0\" latestDriverInstalledWithVersion=\"1.2\" file=\"mac/OLVEX App 1.4.6.pkg\"/></release>"
        "<PUBLIC-BETA><AppInfo version=\"1.5.0.3\" file=\"beta.pkg\"/></PUBLIC-BETA>"
        "<private-beta><appInfo file=\"nover.pkg\"/></private-beta>"
        "<test><appInfo version=\"0.9\" file=\"t.pkg\"/></test>"
        "<test><appInfo version=\"9.9\" file=\"second.pkg\"/></test>");
}

TEST_F (UpdateFixture, ManifestGivesEachChannelsEntry)
{
    serveManifest (fullManifest);
    auto service = std::make_shared<SoftwareManager>();
    CountingListener listener;
    service->addListener (&listener);
    service->startThread();
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return listener.calls > 0; }));
    // Leaves time for a second notification or request, so that the exact counts below mean
    // something.
    olvex::test::pumpMessageLoop (50);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (server.requestCount(), 1u);
    EXPECT_EQ (server.requests()[0].path, "/bucket/manifest.xml");

    auto r = service->getOlvexAppInfo (SoftwareManager::release);
    EXPECT_EQ (r.version.toString(), "1.4.6.0");
    EXPECT_EQ (r.latestDriverInstalledWithVersion.toString(), "1.2.0.0");
    EXPECT_EQ (r.file, "mac/OLVEX App 1.4.6.pkg");
    EXPECT_EQ (r.release, SoftwareManager::release);

    auto beta = service->getOlvexAppInfo (SoftwareManager::publicBeta);   // names compared without case
    EXPECT_EQ (beta.version.toString(), "1.5.0.3");
    EXPECT_EQ (beta.release, SoftwareManager::publicBeta);

    EXPECT_EQ (service->getOlvexAppInfo (SoftwareManager::privateBeta).version.toString(), "0.0.0.0");
    EXPECT_EQ (service->getOlvexAppInfo (SoftwareManager::test).file, "t.pkg");   // the first element only

    // A channel absent from the manifest gives a default entry whose release field says release,
    // not internalTest; the empty file name is how a caller can tell.
    auto none = service->getOlvexAppInfo (SoftwareManager::internalTest);
    EXPECT_TRUE (none.file.isEmpty());
    EXPECT_EQ (none.version, AppVersion());
    EXPECT_EQ (none.release, SoftwareManager::release);
}

TEST_F (UpdateFixture, RetriesFiveTimesTwoSecondsApartThenReports)
{
    const auto started = clock.nowMs();
    auto service = startService();
    EXPECT_EQ (server.requestCount(), 5u);
    // Five attempts have four waits between them. No manifest is served here, hence the 404 in
    // each.
    EXPECT_GE (clock.nowMs() - started, 4 * SoftwareManager::retryWaitMs);

    for (int attempt = 1; attempt <= 5; ++attempt)
        EXPECT_TRUE (log().contains ("update: manifest.xml from bucket failed (attempt " + juce::String (attempt)
                                     + "): HTTP 404 NoSuchKey: missing")) << attempt;
    EXPECT_TRUE (log().contains ("report: Update manifest could not be loaded"));
    EXPECT_TRUE (service->getOlvexAppInfo (SoftwareManager::release).file.isEmpty());
}

TEST_F (UpdateFixture, ALaterAttemptCanStillSucceed)
{
    std::atomic<int> calls { 0 };
    server.setHandler ([&] (const olvex::test::LoopbackHttpServer::Request&) -> olvex::test::LoopbackHttpServer::Response {
        // The first two requests get 503 and the third the manifest. The counter is atomic because
        // the handler runs on the server's thread.
        if (++calls < 3)
            return { 503, "<Error><Code>SlowDown</Code><Message>busy</Message></Error>", {}, -1 };
        return { 200, fullManifest, {}, -1 };
    });
    auto service = startService();
    EXPECT_EQ (calls.load(), 3);
    EXPECT_TRUE (log().contains ("(attempt 2): HTTP 503 SlowDown: busy"));
    EXPECT_FALSE (log().contains ("(attempt 3)"));
    EXPECT_FALSE (log().contains ("report:"));
    EXPECT_EQ (service->getOlvexAppInfo (SoftwareManager::release).version.toString(), "1.4.6.0");
}

TEST_F (UpdateFixture, MalformedManifestsEndInTheirOutcome)
{
    struct Case { std::string body; long long declared; const char* error; const char* releaseVersion; };
    const Case cases[] = {
        { "<Products><OLVEXAPP><Release><APPINFO version=\"2.0\" file=\"f\"/></Release></OLVEXAPP></Products>", -1, nullptr, "2.0.0.0" },
        { "<products/>", -1, nullptr, "0.0.0.0" },
        { "<products><olvexApp><release/></olvexApp></products>", -1, nullptr, "0.0.0.0" },
        { "<products><olvexApp><release><appInfo file=\"f\"/></release></olvexApp></products>", -1, nullptr, "0.0.0.0" },
        { "<manifest/>", -1, "manifest.xml did not parse as <products>", "0.0.0.0" },
        { "{}", -1, "manifest.xml did not parse as <products>", "0.0.0.0" },
        { "<products><olvexApp>", -1, "manifest.xml did not parse as <products>", "0.0.0.0" },
        { "", -1, "bad content length 0", "0.0.0.0" },
        { "<prod", 4000, "HTTP ", "0.0.0.0" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        // Starting the log rotates it, so a failure line of an earlier case cannot satisfy or
        // spoil the checks of this one.
        OlvexLog::start();
        serve ("/bucket/manifest.xml", { 200, c.body, {}, c.declared });
        auto service = startService();
        EXPECT_EQ (service->getOlvexAppInfo (SoftwareManager::release).version.toString(), c.releaseVersion);
        if (c.error != nullptr)
            EXPECT_TRUE (log().contains ("(attempt 5): " + juce::String (c.error))) << log();
        else
            EXPECT_FALSE (log().contains ("failed (attempt"));
    }
}

TEST_F (UpdateFixture, ManifestsTooLargeOrTooDeepAreRefusedUnparsed)
{
    const auto nested = [] (int depth)
    {
        std::string open, close;
        for (int i = 0; i < depth; ++i)
        {
            open += "<a>";
            close += "</a>";
        }
        return open + close;
    };
    const auto entry = std::string ("<release><appInfo version=\"2.0\" file=\"f\"/></release>");
    const auto deepest = SoftwareManager::manifestMaxDepth - 2;   // inside products and olvexApp
    // Padding of the kind that would slow the parser down: attributes with names of their own.
    std::string padding = "<pad ";
    for (int i = 0; padding.size() < 1000000; ++i)
        padding += "a" + std::to_string (i) + "=\"1\" ";
    padding += "/>";

    struct Case { const char* name; std::string body; const char* error; const char* releaseVersion; };
    // The limit is 32: two wrapping elements plus 30 levels pass, 31 do not. One level takes 7
    // bytes, so 9000 levels are about 63000 bytes, under the size limit and caught by depth, while
    // 100000 are 700000 and caught by size. The quoted and commented case holds more than 32
    // opening brackets and would fail if they were counted.
    const Case cases[] = {
        { "deep but allowed", manifestWith (entry + nested (deepest)), nullptr, "2.0.0.0" },
        { "one level too deep", manifestWith (entry + nested (deepest + 1)), "manifest.xml is nested deeper than 32 elements", "0.0.0.0" },
        { "9000 levels", manifestWith (entry + nested (9000)), "manifest.xml is nested deeper than 32 elements", "0.0.0.0" },
        { "100000 levels", manifestWith (entry + nested (100000)), "manifest.xml is larger than 65536 bytes", "0.0.0.0" },
        { "never closed", "<products>" + std::string (300000, '<') + std::string (10000, 'a'), "manifest.xml is larger than 65536 bytes", "0.0.0.0" },
        { "quoted and commented tags do not count", manifestWith (entry + "<b c=\"<d><e><f>\"/><!--" + std::string (40, '<') + "-->"), nullptr, "2.0.0.0" },
        { "a megabyte", manifestWith (entry + padding), "manifest.xml is larger than 65536 bytes", "0.0.0.0" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OlvexLog::start();
        serveManifest (c.body);
        auto service = startService();
        EXPECT_EQ (service->getOlvexAppInfo (SoftwareManager::release).version.toString(), c.releaseVersion);
        if (c.error != nullptr)
            EXPECT_TRUE (log().contains ("(attempt 5): " + juce::String (c.error))) << log().substring (0, 2000);
        else
            EXPECT_FALSE (log().contains ("failed (attempt"));
    }
}

TEST_F (UpdateFixture, ObjectsReadAsOneCharacterPerByte)
{
    serveManifest (fullManifest);
    // The explicit length carries the zero byte to the server. The text ends there, leaving 6
    // characters, and the UTF-8 pair c3 a9 stays two of them instead of becoming one.
    serve ("/bucket/Settings/DefaultAppAssignments.xml", { 200, std::string ("caf\xc3\xa9\xe9" "\0tail", 10), {}, -1 });
    // Large enough that building the text character by character would outlast the test.
    std::string large (8 << 20, 0);
    // Values run from 1 to 255 and skip 0, which would end the text early.
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = (char) (1 + i % 255);
    serve ("/bucket/large.bin", { 200, large, {}, -1 });
    auto service = startService();

    juce::String text, error;
    ASSERT_TRUE (service->readFileAsString ("Settings/DefaultAppAssignments.xml", text, &error));
    ASSERT_EQ (text.length(), 6);
    EXPECT_EQ ((int) text[3], 0xc3);
    EXPECT_EQ ((int) text[5], 0xe9);

    ASSERT_TRUE (service->readFileAsString ("large.bin", text, &error)) << error;
    ASSERT_EQ ((size_t) text.length(), large.size());
    // Index 126 holds 127, the last ASCII value, and index 127 holds 128, where a signed char
    // would turn negative; index 254 holds 255, the end of the first cycle.
    for (size_t i : { (size_t) 0, (size_t) 126, (size_t) 127, (size_t) 254, large.size() - 1 })
        EXPECT_EQ ((int) text[(int) i], (int) (unsigned char) large[i]) << i;

    // A failed read leaves the target as it was and accepts null for the error.
    juce::String untouched = "kept";
    EXPECT_FALSE (service->readFileAsString ("absent.xml", untouched, nullptr));
    EXPECT_EQ (untouched, "kept");

    // A manager whose thread was never started refuses the read, even for an object that the
    // server has.
    SoftwareManager notStarted;
    EXPECT_FALSE (notStarted.readFileAsString ("manifest.xml", untouched, &error));
}

TEST_F (UpdateFixture, StopDuringTheFirstWaitStillMakesTheSecondAttempt)
{
    {
        auto service = std::make_shared<SoftwareManager>();
        service->startThread();
        ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return log().contains ("(attempt 1)"); }));
        clock.awaitWaitingThreads (1);   // the thread is now in its first wait (the clock stands still)
    }   // destroyed: the stop request ends the wait, and requests are cut short from then on

    // The second attempt is made and logged but cancelled before it reaches the server, so one
    // request is counted. Cancelling ends the series: there is no third attempt, but the report is
    // still written.
    EXPECT_EQ (server.requestCount(), 1u);
    EXPECT_TRUE (log().contains ("(attempt 2): HTTP -1 RequestCancelled"));
    EXPECT_FALSE (log().contains ("(attempt 3)"));
    EXPECT_TRUE (log().contains ("report: Update manifest could not be loaded"));
}
