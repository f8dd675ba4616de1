/*
 * Tests the reports about devices: how many events a failing device causes and what each event
 * carries. The fixture starts the reporter, the tests raise reports by model and serial, and
 * sentEvents() returns the results in order. The reporter keeps state between calls, namely open
 * attempts, what was already reported and which devices are connected, so the sequence of calls in
 * a test decides the outcome. Failures are counted and devices noted even while the reporter is
 * stopped. Log lines are checked beside the events because the two don't follow the same limits.
 */
#include "ReporterFixture.h"

#include <thread>

using olvex::test::ReporterFixture;

namespace
{
    // Keeps the order of the parts; an event without a fingerprint gives an empty array.
    juce::StringArray fingerprintOf (const juce::var& event)
    {
        juce::StringArray out;
        if (auto* list = event["fingerprint"].getArray())
            for (auto& v : *list)
                out.add (v.toString());
        return out;
    }

    struct DeviceEvents : ReporterFixture
    {
        void SetUp() override
        {
            // The base fixture must be set up before the reporter is enabled and started on top of
            // it.
            ReporterFixture::SetUp();
            enableAndStart();
        }
    };
}

TEST_F (DeviceEvents, TransientFailuresAreReportedFromTheFifthAttemptOnce)
{
    // The true marks the failure as possibly transient. Attempts 1 to 4 are only logged, the fifth
    // sends the event, and the sixth adds a log line but no second event.
    for (int i = 1; i <= 6; ++i)
        CrashReporting::reportDeviceUnresponsive ("OlvexMic_WinUsb", "MIC1", true, "LIBUSB_ERROR_IO: pipe");

    EXPECT_EQ (countInLog ("device: OlvexMic_WinUsb sn=MIC1 failed to initialise (LIBUSB_ERROR_IO: pipe) (may be transient)"), 6);
    auto events = sentEvents();
    ASSERT_EQ (events.size(), 1u);
    const auto& e = events[0];
    EXPECT_EQ (e["level"].toString(), "warning");
    EXPECT_EQ (e["message"]["formatted"].toString(), "Device enumerated but unresponsive: OlvexMic_WinUsb");
    // The fingerprint takes the error only up to the colon, so failures that differ in the detail
    // after it are grouped together. The usb.error tag keeps the full text.
    EXPECT_EQ (fingerprintOf (e), juce::StringArray ("device-unresponsive", "OlvexMic_WinUsb", "LIBUSB_ERROR_IO"));
    EXPECT_EQ (tag (e, "device.model"), "OlvexMic_WinUsb");
    EXPECT_EQ (tag (e, "device.serial"), "MIC1");
    EXPECT_EQ (tag (e, "usb.error"), "LIBUSB_ERROR_IO: pipe");
    // The count at the moment of sending, not the six attempts made by the end.
    EXPECT_EQ (tag (e, "device.open_attempts"), "5");
    EXPECT_EQ (tag (e, "device.already_connected"), "no");
    EXPECT_EQ (tag (e, "app.uptime"), "under_1m");
    EXPECT_EQ (countInLog ("report: Device enumerated but unresponsive: OlvexMic_WinUsb sn=MIC1"), 1);
}

TEST_F (DeviceEvents, RecoveryAfterAReportCarriesTheLastError)
{
    CrashReporting::reportDeviceOpenedAfterFailures ("OlvexStudio_WinUsb", "ST1", 2, "retry");   // never reported
    // Noting the serial as connected is what turns the device.already_connected tag to "yes"
    // below.
    CrashReporting::noteDeviceConnected ("ST1", "OlvexStudio_WinUsb", "1.2.3");
    // With false for transient the first failure is reported at once, so its attempt count is 1.
    CrashReporting::reportDeviceUnresponsive ("OlvexStudio_WinUsb", "ST1", false, "timeout", {});
    // Sends no second event, but its text replaces "timeout" as the last error, which the recovery
    // then carries.
    CrashReporting::reportDeviceUnresponsive ("OlvexStudio_WinUsb", "ST1", false, "stall: ep 2", {});
    CrashReporting::reportDeviceOpenedAfterFailures ("OlvexStudio_WinUsb", "ST1", 3, "replug");

    auto events = sentEvents();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (tag (events[0], "device.open_attempts"), "1");
    EXPECT_EQ (tag (events[0], "device.already_connected"), "yes");
    EXPECT_EQ (events[1]["level"].toString(), "info");
    EXPECT_EQ (fingerprintOf (events[1]), juce::StringArray ("device-unresponsive-recovered", "OlvexStudio_WinUsb"));
    // This is the number handed in with the recovery, not the two failures counted here.
    EXPECT_EQ (tag (events[1], "device.open_attempts"), "3");
    EXPECT_EQ (tag (events[1], "device.recovered_by"), "replug");
    EXPECT_EQ (tag (events[1], "device.last_error"), "stall: ep 2");
    EXPECT_EQ (countInLog ("ST1") - countInLog ("sn=ST1 failed"), 2);   // two report lines, no line for the early recovery
}

TEST_F (DeviceEvents, DropoutsAreCappedAtThreePerDevice)
{
    for (int i = 0; i < 4; ++i)
        CrashReporting::reportUsbDropout ("OlvexMix_WinUsb", "MX1", true, "LIBUSB_ERROR_NO_DEVICE", "ep 0x81 stalled");
    // Another serial has its own allowance: three events for MX1 and one for MX2 make the four
    // expected.
    CrashReporting::reportUsbDropout ("OlvexMix_WinUsb", "MX2", false, "gone", "");

    // The log line is capped along with the event, unlike the failures to initialise, which are
    // logged on each attempt.
    EXPECT_EQ (countInLog ("usb-diag: OlvexMix_WinUsb sn=MX1: LIBUSB_ERROR_NO_DEVICE; ep 0x81 stalled"), 3);
    auto events = sentEvents();
    ASSERT_EQ (events.size(), 4u);
    EXPECT_EQ (events[0]["level"].toString(), "error");
    EXPECT_EQ (fingerprintOf (events[0]), juce::StringArray ("usb-connection-lost"));
    EXPECT_EQ (tag (events[0], "usb.diag"), "ep 0x81 stalled");
    // An empty detail leaves the tag out altogether instead of sending it blank.
    EXPECT_TRUE (events[3]["tags"]["usb.diag"].isVoid());
    EXPECT_EQ (tag (events[3], "device.serial"), "MX2");
}

TEST_F (DeviceEvents, StatelessEventsHaveTheirFixedShape)
{
    struct Row { std::function<void()> raise; const char* message; juce::StringArray fingerprint; const char* level; const char* model; const char* tagName; const char* tagValue; };
    // One row for each kind of report, with the message, fingerprint, level, model and one further
    // tag it must produce. A firmware failure keeps its full text "crc: block 4" in the
    // fingerprint, where an unresponsive device's error would be cut at the colon. Reports without
    // a device use "app" as the model.
    const Row rows[] = {
        { [] { CrashReporting::reportFirmwareUpdateFailure ("OlvexMix_WinUsb", "MX1", "crc: block 4"); },
          "Firmware update failed: OlvexMix_WinUsb (crc: block 4)", { "firmware-update-failed", "OlvexMix_WinUsb", "crc: block 4" }, "error", "OlvexMix_WinUsb", "device.serial", "MX1" },
        { [] { CrashReporting::reportDeviceRetriesExhausted ("OlvexMic_WinUsb", "M1", 7, "no answer", {}); },
          "Device retries exhausted: OlvexMic_WinUsb", { "device-retries-exhausted", "OlvexMic_WinUsb", "no answer" }, "warning", "OlvexMic_WinUsb", "device.open_attempts", "7" },
        { [] { CrashReporting::reportFirmwareGateStuck ("open 600 s"); },
          "Firmware update gate stuck with no active update", { "firmware-gate-stuck" }, "warning", "app", "usb.error", "open 600 s" },
        { [] { CrashReporting::reportEnumerationTimeout ("Mix Screen", "4 of 7 endpoints"); },
          "Audio endpoint enumeration timed out: Mix Screen", { "enumeration-timeout", "Mix Screen" }, "warning", "Mix Screen", "enum.detail", "4 of 7 endpoints" },
        { [] { CrashReporting::reportUpdateManifestUnavailable ("HTTP 404 NoSuchKey: gone"); },
          "Update manifest could not be loaded", { "update-manifest-unavailable" }, "warning", "app", "s3.error", "HTTP 404 NoSuchKey: gone" },
    };

    // All rows are raised before the events are read, so event i belongs to row i.
    for (auto& r : rows)
        r.raise();

    auto events = sentEvents();
    ASSERT_EQ (events.size(), std::size (rows));
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& e = events[i];
        SCOPED_TRACE (rows[i].message);
        EXPECT_EQ (e["message"]["formatted"].toString(), rows[i].message);
        EXPECT_EQ (fingerprintOf (e), rows[i].fingerprint);
        EXPECT_EQ (e["level"].toString(), rows[i].level);
        EXPECT_EQ (tag (e, "device.model"), rows[i].model);
        EXPECT_EQ (tag (e, rows[i].tagName), rows[i].tagValue);
        EXPECT_TRUE (log().contains (juce::String ("report: ") + rows[i].message));
    }
}

TEST_F (DeviceEvents, TagValuesAreCutTo200Characters)
{
    juce::StringPairArray pairs;
    // 250 characters must come back as 200, while the error text below is exactly at the limit and
    // must stay whole.
    pairs.set ("long.pair", juce::String::repeatedString ("p", 250));
    CrashReporting::reportDeviceRetriesExhausted ("OlvexMic_WinUsb", "M1", 1, juce::String::repeatedString ("e", 200), pairs);

    auto events = sentEvents();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (tag (events[0], "long.pair").length(), 200);
    EXPECT_EQ (tag (events[0], "usb.error").length(), 200);
}

TEST_F (DeviceEvents, ConnectedDevicesAreListedInEveryReport)
{
    // Connected out of serial order on purpose: the tags below list the devices by serial, as A1,
    // B2, C3.
    CrashReporting::noteDeviceConnected ("B2", "OlvexMixScreen_WinUsb", "2.0.1");
    CrashReporting::noteDeviceConnected ("A1", "OlvexMixScreen_WinUsb", "1.9.0");
    CrashReporting::noteDeviceConnected ("C3", "Olvex Mic (HID) with a very long model name", "3.1");
    CrashReporting::reportFirmwareGateStuck ("1");

    // A serial that was never connected is ignored and leaves the three real entries alone.
    CrashReporting::noteDeviceRemoved ("NOPE");
    CrashReporting::noteDeviceRemoved ("A1");
    CrashReporting::noteDeviceRemoved ("B2");
    CrashReporting::noteDeviceRemoved ("C3");
    CrashReporting::reportFirmwareGateStuck ("2");

    auto events = sentEvents();
    ASSERT_EQ (events.size(), 2u);
    // Two devices share the first model, and it is listed once, whereas the serials name all
    // three.
    EXPECT_EQ (tag (events[0], "devices"), "OlvexMixScreen_WinUsb,Olvex Mic (HID) with a very long model name");
    EXPECT_EQ (tag (events[0], "serials"), "A1,B2,C3");
    EXPECT_EQ (tag (events[0], "fw.OlvexMixScreen_WinUsb"), "2.0.1");   // greater serial wins
    // Spaces and brackets are dropped from the model, and the rest is cut to 29 characters, so the
    // key with its "fw." has 32. That is why the final "name" is missing.
    EXPECT_EQ (tag (events[0], "fw.OlvexMicHIDwithaverylongmodel"), "3.1");

    auto* tags = events[1]["tags"].getDynamicObject();
    ASSERT_NE (tags, nullptr);
    // With no device left the tags must be gone, not empty, so the names of all tags are searched.
    for (auto& p : tags->getProperties())
        EXPECT_FALSE (p.name.toString().startsWith ("fw.") || p.name == juce::Identifier ("devices") || p.name == juce::Identifier ("serials"))
            << p.name.toString();
}

TEST_F (DeviceEvents, DevicesNotedWhileStoppedAreTaggedAtStart)
{
    // The fixture has already started the reporter, so it is stopped here to note a device and a
    // failure while it's off.
    CrashReporting::shutdown();
    CrashReporting::noteDeviceConnected ("H1", "OlvexHeadset_Hid", "0.9");
    CrashReporting::reportDeviceUnresponsive ("OlvexHeadset_Hid", "H1", false, "err", {});   // counted while off
    CrashReporting::start();
    CrashReporting::reportDeviceUnresponsive ("OlvexHeadset_Hid", "H1", false, "err", {});   // already reported
    CrashReporting::reportFirmwareGateStuck ("x");

    auto events = sentEvents();
    // Only the gate report: the failure while stopped used up this device's one report, so the
    // repeat after the start sends nothing.
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (tag (events[0], "fw.OlvexHeadset_Hid"), "0.9");
    EXPECT_EQ (tag (events[0], "devices"), "OlvexHeadset_Hid");
}

TEST (UptimeBucket, Boundaries)
{
    // The values are milliseconds, and each limit belongs to the next bucket: 59999 is under a
    // minute, 60000 no longer is.
    EXPECT_EQ (CrashReporting::uptimeBucket (59999), "under_1m");
    EXPECT_EQ (CrashReporting::uptimeBucket (60000), "under_10m");
    EXPECT_EQ (CrashReporting::uptimeBucket (599999), "under_10m");
    EXPECT_EQ (CrashReporting::uptimeBucket (600000), "later");
}

TEST_F (DeviceEvents, DeviceThreadsReportingAtOnceStillSendOneEvent)
{
    // Several device threads fail on the same device at the same moment.
    std::vector<std::thread> threads;
    // Four threads with five failures each make 20 attempts in an order that can't be foreseen.
    // Counting and the decision to send must happen as one step, or two threads could both act as
    // the fifth.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([] {
            for (int i = 0; i < 5; ++i)
                CrashReporting::reportDeviceUnresponsive ("OlvexMix_WinUsb", "MX9", true, "busy", {});
        });
    // The events and log lines are complete only once the threads have finished.
    for (auto& t : threads)
        t.join();

    auto events = sentEvents();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (tag (events[0], "device.open_attempts"), "5");
    // No attempt is lost from the log, even though only one of the 20 sent an event.
    EXPECT_EQ (countInLog ("sn=MX9 failed to initialise"), 20);
}
