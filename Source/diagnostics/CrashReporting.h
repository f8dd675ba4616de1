#pragma once

#include <JuceHeader.h>
#include <functional>

/** Crash reports, hang reports and diagnostic events, sent only while the user allows it.

    Free operations over one process-wide reporter state. Every diagnostic event is logged under
    "report" whether or not reporting runs; only the sending depends on it. The ingestion
    address (DSN) is the setting "crashReportDsn". */
namespace CrashReporting
{
    // ---- set-up and consent ------------------------------------------------------------------

    /** The setting "sendCrashAndDiagnosticReports", false when absent. */
    bool isEnabledInSettings();

    /** Stores the user's choice, logs it, and starts or stops reporting to match. */
    void setEnabledInSettings (bool enabled);

    /** The installation's support id "XXXX-XXXX", made and stored on first use. */
    juce::String getSupportId();

    /** Starts the reporter when the setting allows (message thread). */
    void start();

    /** Stops a running reporter (message thread). */
    void shutdown();

    /** True between a successful start and the next shutdown. */
    bool isRunning();

    /** While running, sets the tag "release_channel" anew. */
    void refreshReleaseChannel();

    /** While running, sets the graphics and display tags and logs them. */
    void updateGraphicsContext (juce::ComponentPeer* peer);

    /** Once per process: schedules the consent window when the user has not answered it. */
    void showConsentPromptIfNeeded();

    /** Revision of the consent prompt; an answer to an older one asks again. */
    constexpr int consentRevision = 1;

    /** The crash-report ingestion address: the setting "crashReportDsn", or the built-in one. */
    juce::String getDsn();

    // ---- message-thread watchdog ------------------------------------------------------------

    /** A system sleep or wake: the watchdog allows a longer stall for a minute. */
    void noteSystemPowerEvent();

    /** Installs the probe that tells the watchdog a firmware update runs (may be empty). */
    void setFirmwareBusyProbe (std::function<bool()> probe);

    // ---- connected devices and diagnostic events --------------------------------------------

    void noteDeviceConnected (const juce::String& serial, const juce::String& model, const juce::String& firmware);
    void noteDeviceRemoved (const juce::String& serial);

    void reportFirmwareUpdateFailure (const juce::String& model, const juce::String& serial, const juce::String& error);
    void reportDeviceUnresponsive (const juce::String& model, const juce::String& serial, bool mayBeTransient,
                                   const juce::String& error, const juce::StringPairArray& extraTags = {});
    void reportDeviceOpenedAfterFailures (const juce::String& model, const juce::String& serial, int attempts,
                                          const juce::String& recoveredBy);
    void reportDeviceRetriesExhausted (const juce::String& model, const juce::String& serial, int attempts,
                                       const juce::String& error, const juce::StringPairArray& extraTags = {});
    void reportUsbDropout (const juce::String& model, const juce::String& serial, bool flag,
                           const juce::String& reason, const juce::String& diagnostics);
    void reportFirmwareGateStuck (const juce::String& detail);
    void reportEnumerationTimeout (const juce::String& deviceName, const juce::String& detail);
    void reportUpdateManifestUnavailable (const juce::String& error);

    /** Internal: logs the event under "report" and, while running, sends it with the device's
        model and serial as tags. Level 0 info, 1 warning, 2 error. */
    void captureDeviceEvent (int level, const juce::String& message, const juce::StringArray& fingerprint,
                             const juce::String& model, const juce::String& serial, const juce::String& extraValue,
                             const char* extraName, const juce::StringPairArray& pairs);

    /** The "app.uptime" bucket for an uptime in ms. */
    juce::String uptimeBucket (juce::uint32 uptimeMs);

    /** Tests only: forgets the process-wide bookkeeping (devices, per-device limits) and lets
        showConsentPromptIfNeeded run again, as in a fresh process. */
    void resetForTesting();
}
