// AppKit for this platform: C++ facades of NSWorkspace (running applications, opening URLs, the
// workspace notifications) and NSRunningApplication. Applications are bundles (folders named *.app
// with Contents/Info.plist); a running application is a process whose executable lies inside such
// a bundle. The application object, status item and menu are in platform/AppKit.
#pragma once

#include <Foundation/Foundation.h>

#include <string>
#include <vector>

class NSRunningApplication
{
public:
    NSRunningApplication (std::string bundleIdentifier, std::string localizedName, int processIdentifier, std::string bundlePath = {});

    const std::string& bundleIdentifier() const { return identifier; }
    const std::string& localizedName() const { return name; }
    int processIdentifier() const { return pid; }
    /** Folder of the application bundle; empty when not known. */
    const std::string& bundlePath() const { return path; }

    /** +[NSRunningApplication runningApplicationsWithBundleIdentifier:] */
    static std::vector<NSRunningApplication> runningApplicationsWithBundleIdentifier (const std::string& bundleIdentifier);

private:
    std::string identifier, name;
    int pid;
    std::string path;
};

/** Posted by the workspace's notification centre on the main (message) thread. Will-sleep and
    did-wake come from logind's PrepareForSleep signal on the system bus; while an observer of
    will-sleep is registered the workspace holds a logind "delay" inhibitor, released once the
    will-sleep observers have run, so their work is done before the system sleeps. This platform
    has no display-sleep signal: the screens notifications are posted only by tests. */
extern const NSNotificationName NSWorkspaceWillSleepNotification;
extern const NSNotificationName NSWorkspaceDidWakeNotification;
extern const NSNotificationName NSWorkspaceScreensDidSleepNotification;
extern const NSNotificationName NSWorkspaceScreensDidWakeNotification;

class NSWorkspace
{
public:
    static NSWorkspace& sharedWorkspace();

    std::vector<NSRunningApplication> runningApplications() const;

    /** -[NSWorkspace openURL:]: hands the address to the desktop's opener (xdg-open) as one
        argument, never through a shell. False for an empty address, one that starts with "-" (it
        would read as an option) or when the opener cannot be started. */
    bool openURL (const std::string& url) const;

    /** The workspace's own centre. The logind source runs while will-sleep or did-wake is
        observed and stops by itself when the last such observer goes. */
    NSNotificationCenter& notificationCenter() const;

private:
    NSWorkspace() = default;
};
