// Foundation for this platform: NSLog, C++ facades of NSProcessInfo (operating-system version) and
// NSBundle (the main bundle's path), the notification centre and the root object.
// Objective-C classes become C++ classes of the same name whose methods carry the selectors'
// first part: [[NSProcessInfo processInfo] operatingSystemVersion] is
// NSProcessInfo::processInfo().operatingSystemVersion().
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSNotification.h>

#include <string>

typedef long NSInteger;
typedef unsigned long NSUInteger;

struct NSOperatingSystemVersion
{
    NSInteger majorVersion;
    NSInteger minorVersion;
    NSInteger patchVersion;
};

class NSProcessInfo
{
public:
    static NSProcessInfo& processInfo();

    /** The version of the macOS this build stands in for (14.2.0 unless a test sets another). */
    NSOperatingSystemVersion operatingSystemVersion() const;
    /** "Version 14.2.0" */
    std::string operatingSystemVersionString() const;
    bool isOperatingSystemAtLeastVersion (NSOperatingSystemVersion version) const;
    int processIdentifier() const;
    std::string processName() const;

private:
    NSProcessInfo() = default;
};
