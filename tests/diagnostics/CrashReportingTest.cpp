/*
 * Tests the life of the crash reporter: when it starts and stops, what it stores and which tags
 * describe the installation. Most tests switch it on, raise a firmware gate report as a simple
 * carrier and read the event back through sentEvents(). Three things are watched together, namely
 * the settings file, the log and a marker file that exists while the reporter runs. The marker is
 * how one start learns whether the run before ended properly, so the order of start and shutdown
 * matters throughout.
 */
#include "ReporterFixture.h"
#include "common/AppGlobals.h"
#include "diagnostics/ReleaseChannel.h"

#include <regex>

using olvex::test::ReporterFixture;

namespace
{
    // Created by a successful start and removed by shutdown. If a start finds it already there,
    // the previous session is tagged as not clean.
    juce::File marker() { return OlvexLog::getLogDirectory().getChildFile ("session-running.marker"); }
}

TEST_F (ReporterFixture, ReportsOffMeansTheReporterNeverRuns)
{
    CrashReporting::start();
    EXPECT_FALSE (CrashReporting::isRunning());
    EXPECT_TRUE (log().contains ("app: crash & diagnostic reports disabled in settings"));
    EXPECT_FALSE (marker().exists());
    EXPECT_FALSE (SettingsFile::contains ("supportId"));

    // With reporting off the report still gets its log line, but no event is sent.
    CrashReporting::reportFirmwareGateStuck ("gate closed 600 s");
    EXPECT_TRUE (log().contains ("report: Firmware update gate stuck with no active update"));
    EXPECT_TRUE (sentEvents().empty());
}

TEST_F (ReporterFixture, SupportIdIsMadeOnceInItsForm)
{
    const auto id = CrashReporting::getSupportId();
    // Two groups of four upper-case hex digits, such as 0A1B-22FF.
    EXPECT_TRUE (std::regex_match (id.toStdString(), std::regex ("^[0-9A-F]{4}-[0-9A-F]{4}$"))) << id;
    EXPECT_EQ (CrashReporting::getSupportId(), id);
    EXPECT_EQ (SettingsFile::getString ("supportId"), id);
    // Two calls but one creation line: the second call returned the stored id.
    EXPECT_EQ (countInLog ("app: support id created: " + id), 1);
}

TEST_F (ReporterFixture, StartTagsTheInstallationAndMarksTheRun)
{
    enableAndStart();
    const auto id = CrashReporting::getSupportId();
    EXPECT_TRUE (marker().existsAsFile());
    EXPECT_TRUE (log().contains ("app: crash reporter started: olvex-app@1.4.5.6 / production / support id " + id));

    CrashReporting::reportFirmwareGateStuck ("stuck");
    auto events = sentEvents();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (tag (events[0], "support_id"), id);
    EXPECT_EQ (tag (events[0], "release_channel"), "release");
    // No marker was there before this start, so the previous session counts as clean.
    EXPECT_EQ (tag (events[0], "app.prev_session_clean"), "yes");
    EXPECT_EQ (events[0]["user"]["id"].toString(), id);
    EXPECT_EQ (events[0]["release"].toString(), "olvex-app@1.4.5.6");
    EXPECT_EQ (events[0]["environment"].toString(), "production");

    CrashReporting::shutdown();
    EXPECT_FALSE (CrashReporting::isRunning());
    EXPECT_FALSE (marker().exists());

    // A run that ended without stopping the reporter leaves the marker behind.
    marker().create();
    CrashReporting::start();
    CrashReporting::reportFirmwareGateStuck ("again");
    events = sentEvents();
    // sentEvents() returns the earlier event as well, so the new one is at index 1.
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (tag (events[1], "app.prev_session_clean"), "no");
}

TEST_F (ReporterFixture, ReleaseChannelFollowsSwitchesAndBetaSettings)
{
    // The columns are in order of precedence: internal beats public test, and both beat the beta
    // settings. closedBeta counts only together with beta, so the second row stays "release" and
    // the fourth becomes "private-beta".
    struct Case { bool internal, publicTest, beta, closedBeta; const char* name; };
    const Case cases[] = {
        { false, false, false, false, "release" },
        { false, false, false, true,  "release" },
        { false, false, true,  false, "public-beta" },
        { false, false, true,  true,  "private-beta" },
        { false, true,  true,  true,  "test" },
        { true,  true,  true,  true,  "internal-test" },
    };
    for (auto& c : cases)
    {
        internalTestOTAMode = c.internal;
        publicTestOTAMode = c.publicTest;
        SettingsFile::set ("participateInBeta", c.beta);
        SettingsFile::set ("participateInClosedBeta", c.closedBeta);
        EXPECT_EQ (updateCheckReleaseChannelName(), c.name);
    }
    // These switches are globals and outlive the fixture; left on, they would change the channel
    // in later tests.
    internalTestOTAMode = publicTestOTAMode = false;

    // A change announced by the settings page retags a running reporter.
    SettingsFile::set ("participateInBeta", false);
    SettingsFile::set ("participateInClosedBeta", false);
    enableAndStart();
    SettingsFile::set ("participateInBeta", true);
    // Synchronous, so listeners have run before the report on the next line is raised.
    staticGetBetaParticipationBroadcaster().sendSynchronousChangeMessage();
    CrashReporting::reportFirmwareGateStuck ("x");
    auto events = sentEvents();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (tag (events[0], "release_channel"), "public-beta");
}

TEST_F (ReporterFixture, ToggleStartsAndStopsWithoutRestart)
{
    // No call to start() is needed: storing the choice also starts the reporter.
    CrashReporting::setEnabledInSettings (true);
    EXPECT_TRUE (CrashReporting::isRunning());
    EXPECT_TRUE (CrashReporting::isEnabledInSettings());
    EXPECT_TRUE (log().contains ("app: crash & diagnostic reports enabled by user"));

    CrashReporting::setEnabledInSettings (true);   // running already: stores and logs only
    // One start line after two calls shows that the second did not restart a running reporter.
    EXPECT_EQ (countInLog ("crash reporter started"), 1);

    CrashReporting::setEnabledInSettings (false);
    EXPECT_FALSE (CrashReporting::isRunning());
    EXPECT_FALSE (CrashReporting::isEnabledInSettings());
    EXPECT_TRUE (log().contains ("app: crash & diagnostic reports disabled by user"));

    CrashReporting::reportFirmwareGateStuck ("after off");
    EXPECT_TRUE (sentEvents().empty());
}

TEST_F (ReporterFixture, FailedInitLeavesReporterStoppedAndNamesTheHandler)
{
    // A plain file now takes the name of the folder the reporter needs, which makes its start
    // fail.
    OlvexLog::getLogDirectory().getSiblingFile ("crash-reports").replaceWithText ("in the way");
    SettingsFile::set ("sendCrashAndDiagnosticReports", true);
    CrashReporting::start();
    EXPECT_FALSE (CrashReporting::isRunning());
    // The user's choice survives a failed start, so the setting and isRunning() can differ.
    EXPECT_TRUE (CrashReporting::isEnabledInSettings());
    EXPECT_TRUE (log().contains ("crashpad_handler missing)"));
    // A marker left by a failed start would make the next start tag this session as not clean.
    EXPECT_FALSE (marker().exists());
}

TEST_F (ReporterFixture, FailedSettingsWriteIsLoggedNotHidden)
{
    // A folder where the settings file should be: it can be neither read nor written.
    staticGetStorageOptions().getDefaultFile().deleteFile();
    // The file had to be deleted first, since a folder can't be created under a name that is
    // taken.
    staticGetStorageOptions().getDefaultFile().createDirectory();
    CrashReporting::setEnabledInSettings (true);
    EXPECT_TRUE (log().contains ("app: crash & diagnostic reports choice could not be saved"));
    EXPECT_FALSE (CrashReporting::isRunning());   // the setting reads as off
}

TEST_F (ReporterFixture, MilestonesBecomeBreadcrumbsWhileRunning)
{
    // Milestones are passed on only while the reporter runs, so this one must not show up in the
    // event.
    OlvexLog::milestone ("boot", "before start");
    enableAndStart();
    OlvexLog::milestone ("boot", "first hardware check done");
    OlvexLog::shutdown();
    // Closing the log doesn't cut the way to the reporter: this milestone still becomes a
    // breadcrumb.
    OlvexLog::milestone ("app", "after the log closed");
    // Breadcrumbs travel inside an event, so one has to be raised before they can be read.
    CrashReporting::reportFirmwareGateStuck ("x");

    auto events = sentEvents();
    ASSERT_EQ (events.size(), 1u);
    auto* crumbs = events[0]["breadcrumbs"]["values"].getArray();
    ASSERT_NE (crumbs, nullptr);
    juce::StringArray messages;
    // Category and message are joined, so that one lookup such as "app:after the log closed"
    // checks both.
    for (auto& c : *crumbs)
        messages.add (c["category"].toString() + ":" + c["message"].toString());
    EXPECT_FALSE (messages.contains ("boot:before start"));
    EXPECT_TRUE (messages.contains ("boot:first hardware check done"));
    EXPECT_TRUE (messages.contains ("app:after the log closed"));
}

TEST_F (ReporterFixture, GraphicsContextTagsDisplays)
{
    CrashReporting::updateGraphicsContext (nullptr);
    EXPECT_FALSE (log().contains ("display:"));   // not running: nothing

    enableAndStart();
    CrashReporting::updateGraphicsContext (nullptr);
    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    CrashReporting::reportFirmwareGateStuck ("x");
    auto events = sentEvents();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (tag (events[0], "display.count"), juce::String (displays.size()));
    // A null context gives an empty GPU name and driver, hence the two spaces after "gpu" and the
    // one before the semicolon.
    EXPECT_TRUE (log().contains ("display: gpu  drv ; displays "));
    if (! displays.isEmpty())
    {
        // The layout starts with the width of the first display, so one 1920 pixels wide gives
        // "1920x...".
        EXPECT_TRUE (tag (events[0], "display.layout").startsWith (juce::String (displays[0].totalArea.getWidth()) + "x"));
    }
}
