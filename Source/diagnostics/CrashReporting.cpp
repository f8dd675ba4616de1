/*
 * Drives the Sentry native SDK: start configures it from the settings and shutdown closes it
 * again. The device notes and report calls may come before start or after shutdown; they keep
 * their counts under one lock, decide whether an event is due and hand it to captureDeviceEvent,
 * which logs it and sends it only while the reporter runs. Connected devices are likewise
 * remembered at all times but pushed to Sentry as tags only while running. Milestones from
 * OlvexLog become breadcrumbs through a hook installed on first use of the shared state.
 */
#include "diagnostics/CrashReporting.h"
#include "common/AppGlobals.h"
#include "common/Clock.h"
#include "common/SettingsFile.h"
#include "diagnostics/ConsentDialog.h"
#include "diagnostics/MessageThreadWatchdog.h"
#include "diagnostics/OlvexLog.h"
#include "diagnostics/ReleaseChannel.h"

#include <sentry.h>

#include <atomic>
#include <map>
#include <set>

namespace CrashReporting
{

namespace
{
    // The built-in ingestion address; the setting "crashReportDsn" replaces it.
    constexpr const char* defaultDsn = "https://8d3f0b6c2a9e4f1d7c5b3a1e9f0d2c4b@ingest.olvex.invalid/1";

    struct ConnectedDevice
    {
        juce::String model, firmware;
    };

    // The lock guards the containers. They are filled even while reporting is off, so a later
    // start can tag devices that were connected before it.
    struct ReporterState
    {
        juce::CriticalSection lock;
        // Atomic because isRunning and the breadcrumb hook read it without the lock; start and
        // shutdown change it while holding the lock.
        std::atomic<bool> running { false };
        // Keyed by serial alone, unlike the per-device limits below, which use deviceKey.
        std::map<juce::String, ConnectedDevice> devices;
        // The "fw." tags set by the last refresh, remembered so that the next one can remove them.
        juce::StringArray firmwareTagNames;
        // Failed initialisations since the device last connected; noteDeviceConnected erases the
        // entry.
        std::map<juce::String, int> openAttempts;
        // Devices already reported as unresponsive. A reconnect does not clear the entry, so each
        // device gets one such report per process.
        std::set<juce::String> unresponsiveReported;
        std::map<juce::String, int> dropoutCounts;
        // Latest error per device, updated even after the report so that a recovery event can
        // carry the newest one.
        std::map<juce::String, juce::String> lastErrors;
    };

    void addMilestoneBreadcrumb (const juce::String& category, const juce::String& message);

    ReporterState& state()
    {
        static ReporterState s;
        // Runs once, on the first call of state(). Milestones written before that go to the log
        // but leave no breadcrumb.
        static const bool hooked = [] { OlvexLog::detail::setBreadcrumbHook (addMilestoneBreadcrumb); return true; }();
        juce::ignoreUnused (hooked);
        return s;
    }

    std::atomic<bool> consentPromptRaised { false };
    // Owns the scheduled call so that shutdown can drop it. It is not covered by the state's lock:
    // shutdown resets it before taking that lock.
    std::unique_ptr<olvex::ScheduledCall> pendingConsentPrompt;

    void addMilestoneBreadcrumb (const juce::String& category, const juce::String& message)
    {
        // Reads only the atomic flag, so a milestone can be written by a thread that holds the
        // state's lock or while another one does.
        if (! state().running)
            return;
        auto crumb = sentry_value_new_breadcrumb ("default", message.toRawUTF8());
        sentry_value_set_by_key (crumb, "category", sentry_value_new_string (category.toRawUTF8()));
        sentry_add_breadcrumb (crumb);
    }

    // Sentry limits a tag value to 200 characters, so free text is cut to fit.
    juce::String cut200 (const juce::String& text) { return text.substring (0, 200); }

    // Keeps the stable part of an error for fingerprints: "open failed: code 5" gives "open
    // failed", so differing details do not split one problem into many groups. Text without a
    // colon comes back whole.
    juce::String beforeFirstColon (const juce::String& error)
    {
        return error.upToFirstOccurrenceOf (":", false, false);
    }

    // Falls back to the build's version when no JUCE application object exists.
    juce::String runningVersion()
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            return app->getApplicationVersion();
        return olvexBuildVersion;
    }

    struct ReleaseChannelWatcher final : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { refreshReleaseChannel(); }
    };

    // One static object, because removing a listener works only with the same address that was
    // added.
    ReleaseChannelWatcher& releaseChannelWatcher()
    {
        static ReleaseChannelWatcher w;
        return w;
    }

    // Called with true by start and with false by shutdown. JUCE expects change listeners to be
    // added and removed on the message thread.
    void watchReleaseChannel (bool watch)
    {
        for (auto* b : { &staticGetBetaParticipationBroadcaster(), &staticGetClosedBetaParticipationBroadcaster() })
        {
            if (watch)
                b->addChangeListener (&releaseChannelWatcher());
            else
                b->removeChangeListener (&releaseChannelWatcher());
        }
    }

    // Exists while a session runs: start creates it and shutdown deletes it, so finding it at the
    // next start means that the last session never reached shutdown.
    juce::File runMarker() { return OlvexLog::getLogDirectory().getChildFile ("session-running.marker"); }

    // The caller holds the lock.
    void refreshDeviceTags (ReporterState& s)
    {
        // Old firmware tags go first; otherwise the tag of a removed device would stay on later
        // events.
        for (auto& name : s.firmwareTagNames)
            sentry_remove_tag (name.toRawUTF8());
        s.firmwareTagNames.clear();

        juce::StringArray models, serials;
        for (auto& [serial, device] : s.devices)
        {
            // Two units of one model are listed once here, while both serials are kept.
            models.addIfNotAlreadyThere (device.model);
            serials.addIfNotAlreadyThere (serial);

            // Reduces the model to characters allowed in a Sentry tag key: ASCII letters, digits
            // and underscores. "Mini-2 X" becomes "Mini2X". The test against 128 drops letters of
            // other scripts, which isLetterOrDigit accepts.
            juce::String cleaned;
            for (auto c : device.model)
                if (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128)
                    cleaned += juce::String::charToString (c);
                else if (c == '_')
                    cleaned += "_";

            // "fw." plus at most 29 characters stays within Sentry's limit of 32 for a tag key.
            const auto name = "fw." + cleaned.substring (0, 29);
            // Units of the same model share one tag; the map is walked in serial order, so the
            // firmware of the last one is what remains.
            s.firmwareTagNames.addIfNotAlreadyThere (name);
            sentry_set_tag (name.toRawUTF8(), cut200 (device.firmware).toRawUTF8());
        }

        if (s.devices.empty())
        {
            sentry_remove_tag ("devices");
            sentry_remove_tag ("serials");
        }
        else
        {
            sentry_set_tag ("devices", cut200 (models.joinIntoString (",")).toRawUTF8());
            sentry_set_tag ("serials", cut200 (serials.joinIntoString (",")).toRawUTF8());
        }
    }

    // Key of the per-device limits. With an empty serial the model stands alone, so such units of
    // one model share their counts.
    juce::String deviceKey (const juce::String& model, const juce::String& serial) { return model + serial; }
}

// Leaves the running flag and the list of firmware tags as they are; a running reporter is not
// stopped.
void resetForTesting()
{
    consentPromptRaised = false;
    pendingConsentPrompt.reset();

    auto& s = state();
    const juce::ScopedLock sl (s.lock);
    s.devices.clear();
    s.openAttempts.clear();
    s.unresponsiveReported.clear();
    s.dropoutCounts.clear();
    s.lastErrors.clear();
}

// Each bound belongs to the next bucket: 59999 is "under_1m", 60000 is "under_10m" and 600000 is
// "later".
juce::String uptimeBucket (juce::uint32 uptimeMs)
{
    if (uptimeMs < 60000)
        return "under_1m";
    if (uptimeMs < 600000)
        return "under_10m";
    return "later";
}

// ---- set-up and consent ------------------------------------------------------------------------

bool isEnabledInSettings()
{
    return SettingsFile::getBool ("sendCrashAndDiagnosticReports", false);
}

juce::String getDsn()
{
    return SettingsFile::getString ("crashReportDsn", defaultDsn);
}

void setEnabledInSettings (bool enabled)
{
    // Stored before start is called, because start reads the setting itself and returns early
    // while it is false.
    const bool saved = SettingsFile::set ("sendCrashAndDiagnosticReports", enabled);
    OlvexLog::write ("app", juce::String ("crash & diagnostic reports ") + (enabled ? "enabled" : "disabled") + " by user");
    if (! saved)
        OlvexLog::write ("app", "crash & diagnostic reports choice could not be saved");

    if (enabled)
        start();
    else
        shutdown();
}

juce::String getSupportId()
{
    SettingsFile settings;
    auto id = settings->getValue ("supportId");
    if (id.isNotEmpty())
        return id;

    // The first eight characters of a dashed UUID are hex digits with no dash among them:
    // "3fa85f64-..." gives "3FA8-5F64".
    const auto digits = juce::Uuid().toDashedString().substring (0, 8).toUpperCase();
    id = digits.substring (0, 4) + "-" + digits.substring (4);
    settings->setValue ("supportId", id);
    OlvexLog::write ("app", "support id created: " + id + (settings.save() ? juce::String() : juce::String (" (not saved; a new one comes at the next start)")));
    return id;
}

bool isRunning()
{
    return state().running;
}

// Does nothing when already running. The lock is held throughout, so device notes from other
// threads wait until the tags are set up.
void start()
{
    auto& s = state();
    const juce::ScopedLock sl (s.lock);
    if (s.running)
        return;

    if (! isEnabledInSettings())
    {
        OlvexLog::write ("app", "crash & diagnostic reports disabled in settings");
        return;
    }

    const auto handler = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                             .getParentDirectory().getChildFile ("crashpad_handler");
    // A sibling of the log folder, so the database lies beside "logs" and not inside it.
    const auto database = OlvexLog::getLogDirectory().getSiblingFile ("crash-reports");
    const auto release = "olvex-app@" + runningVersion();
    const auto log = OlvexLog::logFileAt (0);

    // sentry_init takes ownership of the options, so they are not freed here, even when it fails.
    auto* options = sentry_options_new();
    sentry_options_set_dsn (options, getDsn().toRawUTF8());
    sentry_options_set_release (options, release.toRawUTF8());
    sentry_options_set_environment (options, "production");
    sentry_options_set_auto_session_tracking (options, 1);
    // With this option Sentry uploads nothing until consent is given, which happens below once
    // initialisation has succeeded.
    sentry_options_set_require_user_consent (options, 1);
    sentry_options_set_enable_app_hang_tracking (options, 1);
    // Equals MessageThreadWatchdog::stallMs. The watchdog only logs an ordinary stall and relies
    // on this tracking to report it, so the two values belong together.
    sentry_options_set_app_hang_timeout (options, 20000);
    sentry_options_set_handler_path (options, handler.getFullPathName().toRawUTF8());
    sentry_options_set_database_path (options, database.getFullPathName().toRawUTF8());
    sentry_options_add_attachment (options, log.getFullPathName().toRawUTF8());
    // The log rotates by size, so the lines leading up to a crash may be in the previous file;
    // both are attached.
    sentry_options_add_attachment (options, log.getSiblingFile ("OLVEX-1.log").getFullPathName().toRawUTF8());

    // On failure the running flag stays false, so a later start can try again. The log line tells
    // whether the handler file was there.
    if (sentry_init (options) != 0)
    {
        OlvexLog::write ("app", "crash reporter failed to start (handler " + handler.getFullPathName()
                                    + (handler.existsAsFile() ? " present)" : " missing)"));
        return;
    }

    // shutdown revokes the consent, so every successful start has to give it again.
    sentry_user_consent_give();
    // Set only after initialisation, since readers without the lock take it as leave to call the
    // SDK.
    s.running = true;
    // Tags the devices noted before the reporter ran.
    refreshDeviceTags (s);
    sentry_set_tag ("release_channel", updateCheckReleaseChannelName().toRawUTF8());
    watchReleaseChannel (true);
    MessageThreadWatchdog::getInstance().startWatching();

    const auto supportId = getSupportId();
    auto user = sentry_value_new_object();
    sentry_value_set_by_key (user, "id", sentry_value_new_string (supportId.toRawUTF8()));
    sentry_set_user (user);
    sentry_set_tag ("support_id", supportId.toRawUTF8());

    // The marker must be read before it is created below; in the other order every session would
    // be tagged "no".
    sentry_set_tag ("app.prev_session_clean", runMarker().existsAsFile() ? "no" : "yes");
    runMarker().create();

    OlvexLog::write ("app", "crash reporter started: " + release + " / production / support id " + supportId);
}

// The prompt is dropped before the running check, so this also happens when the reporter never
// started.
void shutdown()
{
    // A prompt still waiting is dropped: its timer must not outlive the message loop (nor fire after it).
    pendingConsentPrompt.reset();

    auto& s = state();
    const juce::ScopedLock sl (s.lock);
    if (! s.running)
        return;

    watchReleaseChannel (false);
    // Waits for the watch thread while holding the lock. That thread reports through
    // captureDeviceEvent, which checks only the atomic flag; if it needed this lock, the wait
    // could last its full 2000 ms.
    MessageThreadWatchdog::getInstance().stopWatching();

    // Cleared before the SDK closes, so events and breadcrumbs that begin after this point skip
    // the sending.
    s.running = false;
    sentry_user_consent_revoke();
    sentry_close();
    runMarker().deleteFile();
}

void refreshReleaseChannel()
{
    // A cheap exit without the lock. The flag is tested again under the lock because shutdown may
    // run while the channel name is fetched.
    if (! isRunning())
        return;
    const auto channel = updateCheckReleaseChannelName();
    auto& s = state();
    const juce::ScopedLock sl (s.lock);
    if (s.running)
        sentry_set_tag ("release_channel", channel.toRawUTF8());
}

void updateGraphicsContext (juce::ComponentPeer* peer)
{
    if (! isRunning())
        return;

    // No adapter information is available; the tags are kept, empty.
    const juce::StringArray adapters, drivers;
    sentry_set_tag ("gpu", cut200 (adapters.joinIntoString (" | ")).toRawUTF8());
    sentry_set_tag ("gpu.driver", cut200 (drivers.joinIntoString (" | ")).toRawUTF8());

    juce::StringArray entries;
    for (auto& d : juce::Desktop::getInstance().getDisplays().displays)
    {
        auto entry = juce::String (d.totalArea.getWidth()) + "x" + juce::String (d.totalArea.getHeight())
                   + "@" + juce::String (d.scale, 2);
        if (d.verticalFrequencyHz.has_value())
            entry << "/" << juce::roundToInt (*d.verticalFrequencyHz) << "Hz";
        entries.add (entry);
    }
    sentry_set_tag ("display.count", juce::String (entries.size()).toRawUTF8());
    sentry_set_tag ("display.layout", cut200 (entries.joinIntoString (",")).toRawUTF8());

    // Without a peer, the renderer and scale tags keep the values of an earlier call.
    if (peer != nullptr)
    {
        const auto engines = peer->getAvailableRenderingEngines();
        // JUCE's StringArray returns an empty string for an index out of range, so an unknown
        // engine gives an empty tag.
        sentry_set_tag ("renderer", engines[peer->getCurrentRenderingEngine()].toRawUTF8());
        sentry_set_tag ("ui.scale", juce::String (peer->getPlatformScaleFactor(), 2).toRawUTF8());
    }

    OlvexLog::milestone ("display", "gpu " + adapters.joinIntoString (" | ") + " drv " + drivers.joinIntoString (" | ")
                                        + "; displays " + entries.joinIntoString (","));
}

void showConsentPromptIfNeeded()
{
    // The first call claims the prompt for the whole process, even if it then finds that no prompt
    // is needed.
    if (consentPromptRaised.exchange (true))
        return;

    {
        SettingsFile settings;
        // A stored revision decides alone: above 0 means answered, while 0 asks again. Only
        // without that key does a non-empty prompted version count as an answer.
        if (settings->containsKey ("crashConsentRevision"))
        {
            if (settings->getIntValue ("crashConsentRevision", 0) > 0)
                return;
        }
        else if (settings->getValue ("crashConsentPromptedVersion").isNotEmpty())
        {
            return;
        }
    }

    // Delayed by 1200 ms and kept in the global pointer, so shutdown can still drop it during that
    // time.
    pendingConsentPrompt = olvex::Clock::get().callAfter (1200, [] { launchConsentDialog ({}); });
    OlvexLog::write ("app", "diagnostics consent prompt queued for revision " + juce::String (consentRevision));
}

// ---- watchdog ----------------------------------------------------------------------------------

void noteSystemPowerEvent()
{
    MessageThreadWatchdog::getInstance().noteSystemPowerEvent();
}

void setFirmwareBusyProbe (std::function<bool()> probe)
{
    // Works whether or not the reporter runs; the watchdog calls the probe from its timer on the
    // message thread.
    MessageThreadWatchdog::getInstance().setFirmwareBusyProbe (std::move (probe));
}

// ---- devices and events ------------------------------------------------------------------------

void captureDeviceEvent (int level, const juce::String& message, const juce::StringArray& fingerprint,
                         const juce::String& model, const juce::String& serial, const juce::String& extraValue,
                         const char* extraName, const juce::StringPairArray& pairs)
{
    // The serial is added only to the log line. In the event it is a tag, so the message stays the
    // same across units.
    OlvexLog::write ("report", serial.isNotEmpty() ? message + " sn=" + serial : message);

    if (! isRunning())
        return;

    // The levels 0, 1 and 2 match Sentry's values for info, warning and error, so a cast is
    // enough.
    auto event = sentry_value_new_message_event ((sentry_level_t) level, "device", message.toRawUTF8());

    auto tags = sentry_value_new_object();
    sentry_value_set_by_key (tags, "device.model", sentry_value_new_string (model.toRawUTF8()));
    if (serial.isNotEmpty())
        sentry_value_set_by_key (tags, "device.serial", sentry_value_new_string (serial.toRawUTF8()));
    if (extraName != nullptr && extraValue.isNotEmpty())
        sentry_value_set_by_key (tags, extraName, sentry_value_new_string (cut200 (extraValue).toRawUTF8()));
    // Added last, so a pair named like one of the tags above replaces it.
    for (auto& key : pairs.getAllKeys())
        sentry_value_set_by_key (tags, key.toRawUTF8(), sentry_value_new_string (cut200 (pairs[key]).toRawUTF8()));
    // The event takes ownership of the tags, as sentry_capture_event later does of the event;
    // nothing is released here.
    sentry_value_set_by_key (event, "tags", tags);

    // Sentry groups events with equal fingerprints into one issue, so callers put in only what
    // should separate issues.
    auto prints = sentry_value_new_list();
    for (auto& f : fingerprint)
        sentry_value_append (prints, sentry_value_new_string (f.toRawUTF8()));
    sentry_value_set_by_key (event, "fingerprint", prints);

    sentry_capture_event (event);
}

void noteDeviceConnected (const juce::String& serial, const juce::String& model, const juce::String& firmware)
{
    auto& s = state();
    const juce::ScopedLock sl (s.lock);
    s.devices[serial] = { model, firmware };
    // The device opened, so its allowance for transient failures starts afresh.
    s.openAttempts.erase (deviceKey (model, serial));
    if (s.running)
        refreshDeviceTags (s);
}

void noteDeviceRemoved (const juce::String& serial)
{
    auto& s = state();
    const juce::ScopedLock sl (s.lock);
    // An unknown serial changes nothing, so the tags are left alone.
    if (s.devices.erase (serial) > 0 && s.running)
        refreshDeviceTags (s);
}

void reportFirmwareUpdateFailure (const juce::String& model, const juce::String& serial, const juce::String& error)
{
    // The fingerprint holds the whole error, so each distinct text forms its own group per model.
    captureDeviceEvent (2, "Firmware update failed: " + model + " (" + error + ")",
                        { "firmware-update-failed", model, error }, model, serial, {}, nullptr, {});
}

// Logs every failure but raises at most one event per device and process. The decision is made
// under the lock, so two threads cannot both report the same device; the event is sent after the
// lock is released.
void reportDeviceUnresponsive (const juce::String& model, const juce::String& serial, bool mayBeTransient,
                               const juce::String& error, const juce::StringPairArray& extraTags)
{
    juce::String line = model + " sn=" + serial + " failed to initialise";
    if (error.isNotEmpty())
        line << " (" << error << ")";
    if (mayBeTransient)
        line << " (may be transient)";
    OlvexLog::write ("device", line);

    auto pairs = extraTags;
    const auto key = deviceKey (model, serial);
    auto& s = state();
    {
        const juce::ScopedLock sl (s.lock);
        s.lastErrors[key] = error;

        if (s.unresponsiveReported.count (key) > 0)
            return;

        // Takes the count before this failure. Possibly transient failures 1 to 4 see 0 to 3 and
        // return; the fifth sees 4 and is reported with "device.open_attempts" 5. A failure that
        // is not transient is reported at once.
        const int before = s.openAttempts[key]++;
        if (mayBeTransient && before < 4)
            return;

        s.unresponsiveReported.insert (key);
        pairs.set ("device.open_attempts", juce::String (before + 1));
        pairs.set ("device.already_connected", s.devices.count (serial) > 0 ? "yes" : "no");
        pairs.set ("app.uptime", uptimeBucket (OlvexLog::millisecondsSinceStart()));
    }

    captureDeviceEvent (1, "Device enumerated but unresponsive: " + model,
                        { "device-unresponsive", model, beforeFirstColon (error) }, model, serial, error, "usb.error", pairs);
}

// Sends a recovery only for a device whose unresponsiveness was reported, so each recovery has an
// event to pair with.
void reportDeviceOpenedAfterFailures (const juce::String& model, const juce::String& serial, int attempts,
                                      const juce::String& recoveredBy)
{
    juce::StringPairArray pairs;
    pairs.set ("device.recovered_by", recoveredBy);
    const auto key = deviceKey (model, serial);
    auto& s = state();
    {
        const juce::ScopedLock sl (s.lock);
        if (s.unresponsiveReported.count (key) == 0)
            return;
        pairs.set ("device.last_error", s.lastErrors[key]);
    }

    captureDeviceEvent (0, "Device opened after unresponsive report: " + model,
                        { "device-unresponsive-recovered", model }, model, serial, juce::String (attempts),
                        "device.open_attempts", pairs);
}

// Has no limit of its own: every call makes an event, and the attempt count is the caller's, not
// the one kept in openAttempts.
void reportDeviceRetriesExhausted (const juce::String& model, const juce::String& serial, int attempts,
                                   const juce::String& error, const juce::StringPairArray& extraTags)
{
    auto pairs = extraTags;
    pairs.set ("device.open_attempts", juce::String (attempts));
    pairs.set ("app.uptime", uptimeBucket (OlvexLog::millisecondsSinceStart()));
    captureDeviceEvent (1, "Device retries exhausted: " + model,
                        { "device-retries-exhausted", model, beforeFirstColon (error) }, model, serial, error, "usb.error", pairs);
}

void reportUsbDropout (const juce::String& model, const juce::String& serial, bool,
                       const juce::String& reason, const juce::String& diagnostics)
{
    auto& s = state();
    {
        const juce::ScopedLock sl (s.lock);
        // Counts before adding: calls 1 to 3 see 0 to 2 and pass, the fourth sees 3 and returns.
        // That makes three dropouts per device and process; later ones also skip the "usb-diag"
        // line.
        if (s.dropoutCounts["usb-connection-lost" + deviceKey (model, serial)]++ > 2)
            return;
    }

    juce::StringPairArray pairs;
    if (diagnostics.isNotEmpty())
    {
        pairs.set ("usb.diag", diagnostics);
        OlvexLog::write ("usb-diag", model + " sn=" + serial + ": " + reason + "; " + diagnostics);
    }

    // The fingerprint names no model, so dropouts of all devices fall into one group.
    captureDeviceEvent (2, "USB connection lost", { "usb-connection-lost" }, model, serial, reason, "usb.error", pairs);
}

void reportFirmwareGateStuck (const juce::String& detail)
{
    // No device is involved, so "app" fills the model tag and the empty serial leaves out the
    // serial tag.
    captureDeviceEvent (1, "Firmware update gate stuck with no active update", { "firmware-gate-stuck" }, "app", {},
                        detail, "usb.error", {});
}

void reportEnumerationTimeout (const juce::String& deviceName, const juce::String& detail)
{
    // The endpoint name serves as the model tag and is part of the fingerprint, so each endpoint
    // has its own group.
    captureDeviceEvent (1, "Audio endpoint enumeration timed out: " + deviceName, { "enumeration-timeout", deviceName },
                        deviceName, {}, detail, "enum.detail", {});
}

void reportUpdateManifestUnavailable (const juce::String& error)
{
    captureDeviceEvent (1, "Update manifest could not be loaded", { "update-manifest-unavailable" }, "app", {}, error,
                        "s3.error", {});
}

} // namespace CrashReporting
