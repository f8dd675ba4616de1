#pragma once

/** The id a settings row reports. A row knows nothing of settings or devices: the page that owns
    it decides what the id means, and ignores the ids that are not its own. */
enum class SystemToggles : int
{
    bootOnStartup = 0,              // "Boot OLVEX App on macOS Startup": the login item
    openToMenuBar = 1,              // "openAppToSystemTray"
    minimizeToMenuBar = 2,          // "minimizeToSystemTray"; no page shows this row
    openBeta = 3,                   // "participateInBeta"
    closedBeta = 4,                 // "participateInClosedBeta"
    mixingSuite = 5,                // the mixer management's mixing switch
    resetDefaultDevices = 6,        // "resetDefaultDevicesAutomatically"
    clockWhenDimmed = 7,            // screen settings: "fullScreenClockWhenDimmed"
    use24HourClock = 8,             // screen settings: "use24hrClock"
    dimmingDelay = 9,               // screen settings, a slider row: "dimmerTime"
    studioUsb2DriverlessMode = 10,  // Studio settings: "secondPCisfourChannel"
    levelCrossfade = 11,            // "gliderTime"
    micCompliancyMode = 12,         // Mic settings: the Mic's compliancy mode
    shareDiagnostics = 13           // "sendCrashAndDiagnosticReports", through crash reporting
};

/** The id of a button row. No page has button rows, so it has only a placeholder. */
enum class SystemSettingsButtonType : int
{
    none = 0
};
