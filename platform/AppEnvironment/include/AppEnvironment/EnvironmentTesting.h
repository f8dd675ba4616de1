// For tests: stand-ins for what the application asks of the system. Each fake takes over its
// service while it is alive and hands it back when destroyed; only one of a kind at a time.
#pragma once

#include <AVFoundation/AVFoundation.h>
#include <AppKit/AppKit.h>
#include <Foundation/Foundation.h>

#include <string>
#include <vector>

namespace olvex::appenv
{

/** The version NSProcessInfo reports. */
class ScopedOperatingSystemVersion
{
public:
    explicit ScopedOperatingSystemVersion (NSOperatingSystemVersion version);
    ~ScopedOperatingSystemVersion();
    ScopedOperatingSystemVersion (const ScopedOperatingSystemVersion&) = delete;
    ScopedOperatingSystemVersion& operator= (const ScopedOperatingSystemVersion&) = delete;
};

/** Capture authorisation as the user left it. A request while the status is "not determined"
    asks the (simulated) user, whose answer is answerRequestsWith's, and records it in the status;
    in any other state it reports the current status. Handlers run on a thread of their own. */
class FakeCaptureAuthorization
{
public:
    explicit FakeCaptureAuthorization (AVAuthorizationStatus initial = AVAuthorizationStatusNotDetermined);
    ~FakeCaptureAuthorization(); // waits for handlers still running
    FakeCaptureAuthorization (const FakeCaptureAuthorization&) = delete;
    FakeCaptureAuthorization& operator= (const FakeCaptureAuthorization&) = delete;

    void setStatus (AVAuthorizationStatus status);
    void answerRequestsWith (bool grant);
    /** Requests that asked the user (status "not determined" at the time). */
    int promptCount() const;
    int requestCount() const;
    /** Sets activeMicrophoneMode; when it changed, tells its key-value observers from a thread of
        its own, as the system does. */
    void setMicrophoneMode (AVCaptureMicrophoneMode mode);

    /** Blocks until every handler and observation started so far has returned. */
    void waitForCompletions();
};

/** The running applications and the folders Launch Services searches for application bundles.
    While alive: no running application and no folder unless added. */
class FakeApplications
{
public:
    FakeApplications();
    ~FakeApplications();
    FakeApplications (const FakeApplications&) = delete;
    FakeApplications& operator= (const FakeApplications&) = delete;

    void addRunning (const NSRunningApplication& app);
    void removeRunning (int processIdentifier);
    void addApplicationFolder (const std::string& folder);
};

/** The process table sysctl reads. kill(2) still asks the real system, so entries that must look
    alive to kill (pid, 0) need the ids of real processes (for example the test's own). */
class FakeProcessTable
{
public:
    FakeProcessTable();
    ~FakeProcessTable();
    FakeProcessTable (const FakeProcessTable&) = delete;
    FakeProcessTable& operator= (const FakeProcessTable&) = delete;

    void add (int pid, const std::string& command, int parentPid = 1);
    void remove (int pid);
};

/** The system's power and display events. While alive, the logind source is not used, and the
    calls post the workspace notifications at once on the calling thread, which must be the
    message thread (the system posts them on the main thread). */
class FakeSystemPower
{
public:
    FakeSystemPower();
    ~FakeSystemPower();
    FakeSystemPower (const FakeSystemPower&) = delete;
    FakeSystemPower& operator= (const FakeSystemPower&) = delete;

    void willSleep();
    void didWake();
    void screensDidSleep();
    void screensDidWake();
};

/** Records the addresses NSWorkspace::openURL is given instead of starting the opener. */
class FakeURLOpener
{
public:
    FakeURLOpener();
    ~FakeURLOpener();
    FakeURLOpener (const FakeURLOpener&) = delete;
    FakeURLOpener& operator= (const FakeURLOpener&) = delete;

    std::vector<std::string> opened() const;
};

} // namespace olvex::appenv
