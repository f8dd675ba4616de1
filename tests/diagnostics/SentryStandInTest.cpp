/*
 * Runs the Sentry C API against a loopback server and a scratch database folder, and checks what
 * is sent, what stays on disk and what goes out after a restart. An envelope that cannot go out
 * waits as a file in the database until consent and a successful answer let it go; tests flush
 * before they count requests and files. The library's state is global to the process, so a restart
 * is sentry_close followed by another init on the same folder. The last part hands this path to a
 * harness that damages envelope files.
 */
#include "LoopbackHttpServer.h"
#include "support/DamageHarness.h"
#include "support/MessageLoop.h"
#include "support/ScratchHome.h"

#include <sentry.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using olvex::test::LoopbackHttpServer;

namespace
{
    const char* key = "0123456789abcdef0123456789abcdef";

    struct SentryTest : ::testing::Test
    {
        // Reads status at each request, so a test can switch from failure to success while the
        // library runs.
        LoopbackHttpServer server { [this] (const LoopbackHttpServer::Request&) {
            return LoopbackHttpServer::Response { status.load(), "{}", {}, -1 };
        } };
        std::atomic<int> status { 200 };
        juce::File database = olvex::test::scratchHome().getChildFile ("crash-reports");

        std::string dsn() const { return "http://" + std::string (key) + "@127.0.0.1:" + std::to_string (server.port()) + "/42"; }

        int init (bool requireConsent = true)
        {
            // sentry_init takes ownership of the options, so they are not freed here, whether or
            // not it succeeds.
            auto* o = sentry_options_new();
            sentry_options_set_dsn (o, dsn().c_str());
            sentry_options_set_release (o, "olvex-app@1.4.5.6");
            sentry_options_set_environment (o, "production");
            sentry_options_set_require_user_consent (o, requireConsent);
            sentry_options_set_database_path (o, database.getFullPathName().toRawUTF8());
            return sentry_init (o);
        }

        int pendingEnvelopes() const
        {
            return database.getChildFile ("envelopes").getNumberOfChildFiles (juce::File::findFiles, "*.envelope");
        }

        // Setting a key or appending hands the value's reference to the container, and capturing
        // hands over the event, so nothing is released here. A non-nil id is expected even without
        // consent, since the event is then stored rather than dropped.
        void captureMessage (const char* text)
        {
            auto event = sentry_value_new_message_event (SENTRY_LEVEL_WARNING, "device", text);
            auto tags = sentry_value_new_object();
            sentry_value_set_by_key (tags, "device.model", sentry_value_new_string ("OlvexMic_WinUsb"));
            sentry_value_set_by_key (event, "tags", tags);
            auto fp = sentry_value_new_list();
            sentry_value_append (fp, sentry_value_new_string ("device-unresponsive"));
            sentry_value_set_by_key (event, "fingerprint", fp);
            EXPECT_FALSE ([&] { auto id = sentry_capture_event (event); return sentry_uuid_is_nil (&id); }());
        }

        // Also runs after a failed init, or when a test has closed the library itself, so closing
        // has to work when nothing is open.
        void TearDown() override { sentry_close(); }
    };
}

TEST (SentryValues, ObjectsListsAndReferences)
{
    auto obj = sentry_value_new_object();
    sentry_value_set_by_key (obj, "a", sentry_value_new_string ("x"));
    sentry_value_set_by_key (obj, "a", sentry_value_new_int32 (7));   // replaces
    auto list = sentry_value_new_list();
    sentry_value_append (list, sentry_value_new_bool (1));
    sentry_value_set_by_key (obj, "l", list);

    EXPECT_EQ (sentry_value_get_length (obj), 2u);
    EXPECT_EQ (sentry_value_as_int32 (sentry_value_get_by_key (obj, "a")), 7);
    EXPECT_TRUE (sentry_value_is_true (sentry_value_get_by_index (sentry_value_get_by_key (obj, "l"), 0)));
    EXPECT_TRUE (sentry_value_is_null (sentry_value_get_by_key (obj, "missing")));
    // A value of another type reads as an empty string, not as null or as the text 7.
    EXPECT_STREQ (sentry_value_as_string (sentry_value_get_by_key (obj, "a")), "");

    auto event = sentry_value_new_message_event (SENTRY_LEVEL_ERROR, "device", "m");
    EXPECT_STREQ (sentry_value_as_string (sentry_value_get_by_key (event, "level")), "error");
    EXPECT_STREQ (sentry_value_as_string (sentry_value_get_by_key (sentry_value_get_by_key (event, "message"), "formatted")), "m");
    sentry_value_decref (event);
    sentry_value_decref (obj);
}

TEST_F (SentryTest, EventWithConsentReachesTheEndpointWithScope)
{
    ASSERT_EQ (init(), 0);
    sentry_user_consent_give();
    // The scope is filled before the capture, since the event takes tags, user and breadcrumbs as
    // they stand at that moment.
    sentry_set_tag ("support_id", "3FA2-0C9B");
    auto user = sentry_value_new_object();
    sentry_value_set_by_key (user, "id", sentry_value_new_string ("3FA2-0C9B"));
    sentry_set_user (user);
    auto crumb = sentry_value_new_breadcrumb ("default", "boot done");
    sentry_value_set_by_key (crumb, "category", sentry_value_new_string ("boot"));
    sentry_add_breadcrumb (crumb);

    captureMessage ("Device enumerated but unresponsive: OlvexMic_WinUsb\r\nforged");
    ASSERT_EQ (sentry_flush (5000), 0);

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ (r.method, "POST");
    EXPECT_EQ (r.path, "/api/42/envelope/");
    EXPECT_NE (r.headers.at ("x-sentry-auth").find (std::string ("sentry_key=") + key), std::string::npos);
    EXPECT_EQ (r.headers.at ("content-type"), "application/x-sentry-envelope");

    // header line, item header line, payload line: raw line breaks in texts stay escaped
    juce::StringArray lines;
    lines.addTokens (juce::String (r.body), "\n", {});
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 3);
    auto payload = juce::JSON::parse (lines[2]);
    EXPECT_EQ (payload["level"].toString(), "warning");
    EXPECT_EQ (payload["logger"].toString(), "device");
    EXPECT_EQ (payload["release"].toString(), "olvex-app@1.4.5.6");
    EXPECT_EQ (payload["message"]["formatted"].toString(), "Device enumerated but unresponsive: OlvexMic_WinUsb\r\nforged");
    EXPECT_EQ (payload["tags"]["support_id"].toString(), "3FA2-0C9B");
    EXPECT_EQ (payload["tags"]["device.model"].toString(), "OlvexMic_WinUsb");
    EXPECT_EQ (payload["user"]["id"].toString(), "3FA2-0C9B");
    EXPECT_EQ (payload["fingerprint"][0].toString(), "device-unresponsive");
    EXPECT_EQ (payload["breadcrumbs"]["values"][0]["category"].toString(), "boot");
    EXPECT_EQ (pendingEnvelopes(), 0);
}

TEST_F (SentryTest, NothingIsSentWithoutConsentAndConsentSurvivesARestart)
{
    ASSERT_EQ (init(), 0);
    EXPECT_EQ (sentry_user_consent_get(), SENTRY_USER_CONSENT_UNKNOWN);
    captureMessage ("waiting for consent");
    sentry_user_consent_revoke();
    captureMessage ("revoked");
    EXPECT_EQ (sentry_flush (2000), 0);
    EXPECT_EQ (server.requestCount(), 0u);
    // Unknown and revoked consent have the same effect: the event is stored and no request is
    // made, which leaves two files.
    EXPECT_EQ (pendingEnvelopes(), 2);

    sentry_close();
    ASSERT_EQ (init(), 0);
    EXPECT_EQ (sentry_user_consent_get(), SENTRY_USER_CONSENT_REVOKED);
    // The two envelopes may leave in this run or the next; the counts are read after the last
    // flush and hold either way. The third init shows that the given consent was stored too.
    sentry_user_consent_give();
    sentry_close();

    ASSERT_EQ (init(), 0);
    EXPECT_EQ (sentry_user_consent_get(), SENTRY_USER_CONSENT_GIVEN);
    ASSERT_EQ (sentry_flush (5000), 0);
    EXPECT_EQ (server.requestCount(), 2u);
    EXPECT_EQ (pendingEnvelopes(), 0);
}

TEST_F (SentryTest, AFailedSendIsKeptForTheNextStart)
{
    status = 503;
    ASSERT_EQ (init(), 0);
    sentry_user_consent_give();
    captureMessage ("first");
    // Flush tells that the queue was worked off, not that the server accepted anything: it is 0
    // even after a 503.
    ASSERT_EQ (sentry_flush (5000), 0);
    EXPECT_EQ (server.requestCount(), 1u);
    EXPECT_EQ (pendingEnvelopes(), 1);

    // Not retried within the same run.
    ASSERT_EQ (sentry_flush (500), 0);
    EXPECT_EQ (server.requestCount(), 1u);

    status = 200;
    sentry_close();
    ASSERT_EQ (init(), 0);
    ASSERT_EQ (sentry_flush (5000), 0);
    EXPECT_EQ (server.requestCount(), 2u);
    EXPECT_EQ (pendingEnvelopes(), 0);
    // The stored envelope is sent again byte for byte, not built anew.
    EXPECT_EQ (server.requests()[0].body, server.requests()[1].body);
}

TEST_F (SentryTest, AFatalSignalLeavesACrashEnvelopeThatGoesOutNextStart)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the child forked from this threaded process starts threads, which ThreadSanitizer does not support";
#endif
    auto log = olvex::test::scratchHome().getChildFile ("OLVEX.log");
    log.replaceWithText ("line one\r\nline two\r\n");

    // The crash needs a process of its own. The child leaves by _exit, which skips the exit
    // handlers and output buffers inherited from the parent; 3 means that init failed, 4 that the
    // signal did not end the process.
    const pid_t child = ::fork();
    if (child == 0)
    {
        auto* o = sentry_options_new();
        sentry_options_set_dsn (o, dsn().c_str());
        sentry_options_set_require_user_consent (o, 1);
        sentry_options_set_database_path (o, database.getFullPathName().toRawUTF8());
        sentry_options_add_attachment (o, log.getFullPathName().toRawUTF8());
        sentry_options_add_attachment (o, log.getSiblingFile ("OLVEX-1.log").getFullPathName().toRawUTF8());
        if (sentry_init (o) != 0)
            ::_exit (3);
        sentry_user_consent_give();
        sentry_set_tag ("app.prev_session_clean", "yes");
        sentry_add_breadcrumb (sentry_value_new_breadcrumb ("default", "before the crash"));
        ::raise (SIGSEGV);
        ::_exit (4);
    }

    // This is the wait status, and it hides the fixture's HTTP status of the same name.
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFSIGNALED (status)) << "exit " << WEXITSTATUS (status);
    EXPECT_EQ (WTERMSIG (status), SIGSEGV);
    ASSERT_EQ (pendingEnvelopes(), 1);
    EXPECT_EQ (server.requestCount(), 0u);

    // No consent is given here: the child's was stored in the database and holds for this start.
    ASSERT_EQ (init(), 0);
    ASSERT_EQ (sentry_flush (5000), 0);
    ASSERT_EQ (server.requestCount(), 1u);
    const auto body = juce::String (server.requests()[0].body);

    juce::StringArray lines;
    lines.addTokens (body, "\n", {});
    ASSERT_GE (lines.size(), 4);
    auto event = juce::JSON::parse (lines[2]);
    EXPECT_EQ (event["level"].toString(), "fatal");
    EXPECT_EQ ((int) event["signal"], SIGSEGV);
    EXPECT_EQ (event["tags"]["app.prev_session_clean"].toString(), "yes");
    EXPECT_EQ (event["breadcrumbs"]["values"][0]["message"].toString(), "before the crash");
    // Each of the two lines is 8 characters plus CR LF, so the length is 2 * 10 = 20, and the
    // bytes follow without escaping.
    EXPECT_TRUE (body.contains ("{\"type\":\"attachment\",\"length\":20,\"filename\":\"OLVEX.log\"}\nline one\r\nline two\r\n"));
    EXPECT_FALSE (body.contains ("OLVEX-1.log"));   // absent files are left out
    EXPECT_EQ (pendingEnvelopes(), 0);
}

TEST_F (SentryTest, OnlyHttpsOrLoopbackEndpointsAreUsed)
{
    // init() would point at the loopback server, so the options are built here, with plain http to
    // another host. Starting succeeds all the same; the event stays on disk when flushing.
    auto* o = sentry_options_new();
    sentry_options_set_dsn (o, ("http://" + std::string (key) + "@reports.example.com/42").c_str());
    sentry_options_set_database_path (o, database.getFullPathName().toRawUTF8());
    ASSERT_EQ (sentry_init (o), 0);
    sentry_user_consent_give();
    captureMessage ("kept, never sent in the clear");
    EXPECT_EQ (sentry_flush (1000), 0);
    EXPECT_EQ (pendingEnvelopes(), 1);
}

TEST_F (SentryTest, InitFailsWhenTheDatabaseCannotBeMade)
{
    // Nothing can be created below a regular file, so init fails, and a later capture gives a nil
    // id instead of crashing.
    database.replaceWithText ("a file in the way");
    EXPECT_NE (init(), 0);
    auto id = sentry_capture_event (sentry_value_new_message_event (SENTRY_LEVEL_INFO, nullptr, "x"));
    EXPECT_TRUE (sentry_uuid_is_nil (&id));
}

TEST_F (SentryTest, AppHangTrackingReportsUnlessPaused)
{
    auto* o = sentry_options_new();
    sentry_options_set_dsn (o, dsn().c_str());
    sentry_options_set_database_path (o, database.getFullPathName().toRawUTF8());
    sentry_options_set_enable_app_hang_tracking (o, 1);
    sentry_options_set_app_hang_timeout (o, 300);
    ASSERT_EQ (sentry_init (o), 0);
    sentry_app_hang_pause();
    sentry_user_consent_give();

    EXPECT_EQ (sentry_standin_app_hang_paused(), 1);
    // 500 ms is longer than the 300 ms timeout, so a report would have come if the pause did not
    // hold.
    olvex::test::pumpMessageLoop (500);
    EXPECT_EQ (server.requestCount(), 0u);

    // One heartbeat ends the pause and starts the timing; as no second one follows, the timeout
    // runs out and a report is sent.
    sentry_app_hang_heartbeat();
    EXPECT_EQ (sentry_standin_app_hang_paused(), 0);
    EXPECT_TRUE (olvex::test::runMessageLoopUntil ([this] { return server.requestCount() == 1; }, 5000));
    EXPECT_NE (server.requests()[0].body.find ("app-hang-tracking"), std::string::npos);
}

TEST_F (SentryTest, NeitherTheConsentNorAnEnvelopeIsWaitedOnWhenNoRegularFileIsThere)
{
    // Consent is neither required nor given in this run, so no user-consent file is in the way of
    // the mkfifo below, which fails on an existing name.
    ASSERT_EQ (init (false), 0);
    captureMessage ("kept");
    sentry_close();
    const auto envelopes = database.getChildFile ("envelopes");
    const auto path = [&] (const char* name) { return std::string (envelopes.getChildFile (name).getFullPathName().toRawUTF8()); };
    // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never ends,
    // so a plain read of either would hang the start.
    ASSERT_EQ (::mkfifo (path ("0-fifo.envelope").c_str(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/zero", path ("1-zero.envelope").c_str()), 0);
    envelopes.getChildFile ("2-huge.envelope").replaceWithText ("{}");
    // Grows the file to 2 GiB without writing the data; the cast comes first because the product
    // does not fit a 32-bit int.
    ASSERT_EQ (::truncate (path ("2-huge.envelope").c_str(), (off_t) 2 * 1024 * 1024 * 1024), 0);
    const auto consent = database.getChildFile ("user-consent");
    ASSERT_EQ (::mkfifo (consent.getFullPathName().toRawUTF8(), 0600), 0);

    ASSERT_EQ (init(), 0);
    EXPECT_EQ (sentry_user_consent_get(), SENTRY_USER_CONSENT_UNKNOWN) << "read at once";
    sentry_close();
    consent.deleteFile();
    ASSERT_EQ (init(), 0);
    sentry_user_consent_give();
    ASSERT_EQ (sentry_flush (5000), 0);
    EXPECT_EQ (server.requestCount(), 1u) << "the one real envelope";
    EXPECT_EQ (pendingEnvelopes(), 3) << "the others stay untried";
}

OLVEX_DAMAGE_READER (CrashReportEnvelope)
{
    // Server and folder are held by shared pointers because the lambdas that use them are returned
    // in the reader and outlive this function.
    auto server = std::make_shared<LoopbackHttpServer> ([] (const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response { 200, "{}", {}, -1 }; });
    const auto database = std::make_shared<juce::File> ();
    const auto start = [server, database] {
        *database = olvex::test::scratchHome().getChildFile ("crash-reports");
        auto* o = sentry_options_new();
        sentry_options_set_dsn (o, ("http://" + std::string (key) + "@127.0.0.1:" + std::to_string (server->port()) + "/42").c_str());
        sentry_options_set_require_user_consent (o, 1);
        sentry_options_set_database_path (o, database->getFullPathName().toRawUTF8());
        return sentry_init (o) == 0;
    };
    olvex::test::damage::Reader r;
    r.writeSample = [start, database] {
        // Consent is required but not given, so the envelope stays on disk as the sample.
        start();
        auto event = sentry_value_new_message_event (SENTRY_LEVEL_WARNING, "device", "an envelope to damage");
        sentry_capture_event (event);
        sentry_close();
        return database->getChildFile ("envelopes").findChildFiles (juce::File::findFiles, false, "*.envelope").getFirst();
    };
    // The next start with consent sends what waits; what it cannot read stays for later.
    r.read = [start, server] (const juce::File&) {
        // The same server serves call after call, so what counts is whether its total grew. The
        // path argument goes unused, since the start finds the envelope in the database folder.
        const auto before = server->requestCount();
        start();
        sentry_user_consent_give();
        sentry_flush (5000);
        sentry_close();
        return server->requestCount() > before ? olvex::test::damage::Verdict::read : olvex::test::damage::Verdict::refused;
    };
    r.whenRefused = olvex::test::damage::WhenRefused::leftInPlace;
    r.truncations = 60;
    r.edits = 60;
    return r;
}
