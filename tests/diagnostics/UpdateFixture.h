#pragma once

#include "LoopbackHttpServer.h"
#include "common/SettingsFile.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"
#include "diagnostics/SoftwareManager.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace olvex::test
{

/** A loopback update bucket ("/bucket/<key>" and the public base "/public/<file>") and an open
    log, with the update settings pointing at it. */
struct UpdateFixture : ::testing::Test
{
    std::mutex objectsLock;
    std::map<std::string, LoopbackHttpServer::Response> objects;   // by request path
    LoopbackHttpServer server { [this] (const LoopbackHttpServer::Request& r) {
        std::lock_guard<std::mutex> l (objectsLock);
        auto it = objects.find (r.path);
        return it != objects.end() ? it->second
                                   : LoopbackHttpServer::Response { 404, "<Error><Code>NoSuchKey</Code><Message>missing</Message></Error>", {}, -1 };
    } };
    ManualClock clock;

    void SetUp() override
    {
        CrashReporting::resetForTesting();
        OlvexLog::start();
        SettingsFile::set ("updateEndpoint", juce::String (server.baseUrl()));
        SettingsFile::set ("updateBucket", "bucket");
        SettingsFile::set ("updateDownloadBase", juce::String (server.baseUrl()) + "/public/");
        SettingsFile::set ("releaseNotesBase", juce::String (server.baseUrl()) + "/notes/");
    }

    void TearDown() override { OlvexLog::shutdown(); }

    void serve (const std::string& path, LoopbackHttpServer::Response response)
    {
        std::lock_guard<std::mutex> l (objectsLock);
        objects[path] = std::move (response);
    }

    void serveManifest (const std::string& xml) { serve ("/bucket/manifest.xml", { 200, xml, {}, -1 }); }

    /** Starts the service and crosses its waits on the test clock until it has told its
        listeners (or the real-time limit passes). */
    std::shared_ptr<SoftwareManager> startService (int limitMs = 10000)
    {
        auto service = std::make_shared<SoftwareManager>();
        service->startThread();
        EXPECT_TRUE (runMessageLoopUntil ([&] { clock.advance (50); return service->awsInitComplete.load(); }, limitMs));
        pumpMessageLoop (20);   // deliver the notice
        return service;
    }

    static juce::String log() { return OlvexLog::logFileAt (0).loadFileAsString(); }

    static std::string manifestWith (const std::string& channels)
    {
        return "<?xml version=\"1.0\"?><products><olvexApp>" + channels + "</olvexApp></products>";
    }
};

} // namespace olvex::test
