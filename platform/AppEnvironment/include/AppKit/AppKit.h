// AppKit for this platform: C++ facades of NSWorkspace (running applications, opening URLs) and
// NSRunningApplication. Applications are bundles (folders named *.app with Contents/Info.plist);
// a running application is a process whose executable lies inside such a bundle.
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

class NSWorkspace
{
public:
    static NSWorkspace& sharedWorkspace();

    std::vector<NSRunningApplication> runningApplications() const;

    /** -[NSWorkspace openURL:]: hands the address to the desktop's opener (xdg-open) as one
        argument, never through a shell. False for an empty address, one that starts with "-" (it
        would read as an option) or when the opener cannot be started. */
    bool openURL (const std::string& url) const;

private:
    NSWorkspace() = default;
};
