// Launch Services for this platform: application bundles are looked up by identifier in the
// application folders ($HOME/Applications and /Applications, or a test's folders).
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

enum
{
    kLSApplicationNotFoundErr = -10814
};

/** Folder URLs of every application bundle whose CFBundleIdentifier is inBundleIdentifier (caller
    releases), or NULL with *outError (domain NSOSStatusErrorDomain, kLSApplicationNotFoundErr). */
CFArrayRef LSCopyApplicationURLsForBundleIdentifier (CFStringRef inBundleIdentifier, CFErrorRef* outError);

#ifdef __cplusplus
}
#endif
