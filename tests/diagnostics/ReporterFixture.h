/*
 * Gives tests a crash reporter that sends to a server in the same process, and lets them read back
 * both the log and the events that arrived. SetUp stores the address but does not start the
 * reporter. A test calls enableAndStart once its own settings are in place, and sentEvents after
 * it has reported something.
 */
#pragma once

#include "LoopbackHttpServer.h"
#include "common/SettingsFile.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"

#include <sentry.h>
#include <gtest/gtest.h>

namespace olvex::test
{

/** An open log and a crash reporter whose ingestion address is a loopback server. */
struct ReporterFixture : ::testing::Test
{
    LoopbackHttpServer server { [] (const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response { 200, "{}", {}, -1 }; } };

    void SetUp() override
    {
        CrashReporting::resetForTesting();
        OlvexLog::start();
        SettingsFile::set ("crashReportDsn", "http://0123456789abcdef0123456789abcdef@127.0.0.1:"
                                                 + juce::String (server.port()) + "/7");
    }

    void TearDown() override
    {
        // The reporter goes first, while the log is still open.
        CrashReporting::shutdown();
        OlvexLog::shutdown();
    }

    static void enableAndStart()
    {
        SettingsFile::set ("sendCrashAndDiagnosticReports", true);
        CrashReporting::start();
        // A failure here ends this function only; the calling test goes on unless it checks for a
        // fatal failure.
        ASSERT_TRUE (CrashReporting::isRunning());
    }

    static juce::String log() { return OlvexLog::logFileAt (0).loadFileAsString(); }

    static int countInLog (const juce::String& text)
    {
        int n = 0;
        for (auto& line : juce::StringArray::fromLines (log()))
            if (line.contains (text))
                ++n;
        return n;
    }

    /** The event payloads the server has received, after everything queued was tried. */
    std::vector<juce::var> sentEvents()
    {
        sentry_flush (5000);
        std::vector<juce::var> events;
        for (auto& r : server.requests())
        {
            // An envelope is a header line, an item header line and the payload, so lines[2] is
            // the event; shorter bodies are passed over.
            auto lines = juce::StringArray::fromLines (juce::String (r.body));
            if (lines.size() >= 3)
                events.push_back (juce::JSON::parse (lines[2]));
        }
        return events;
    }

    static juce::String tag (const juce::var& event, const char* name)
    {
        return event["tags"][juce::Identifier (name)].toString();
    }
};

} // namespace olvex::test
