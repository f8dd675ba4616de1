/*
 * Checks, adds and removes the application's entry in the macOS session login items. Each public
 * function opens the list, works on it and releases it, so no state is kept between calls.
 * Checking and removing share one walk that matches items by bundle path, and enabling checks
 * first.
 */
#include "shell/LoginItem.h"

#include <CoreServices/CoreServices.h>

namespace
{
/** The session's login-item list (caller releases), or null after logging why. */
LSSharedFileListRef openLoginItems (const char* caller)
{
    auto list = LSSharedFileListCreate (nullptr, kLSSharedFileListSessionLoginItems, nullptr);
    if (list == nullptr) NSLog ("%s: unable to create shared file list!", caller);
    return list;
}

// A non-null result belongs to the caller; a null URL passes through as a null path.
CFStringRef copyPathOf (CFURLRef url) { return url != nullptr ? CFURLCopyFileSystemPath (url, kCFURLPOSIXPathStyle) : nullptr; }

/** Calls `each` with every item of the list whose resolved path is the bundle's; stops when it
    returns false. */
template <typename Each>
void forEachItemOfBundle (LSSharedFileListRef list, NSBundle& bundle, Each&& each)
{
    // The walk runs over a snapshot, so removing items from the live list does not shift the
    // indices.
    auto snapshot = LSSharedFileListCopySnapshot (list, nullptr);
    if (snapshot == nullptr) return;
    auto bundlePath = CFStringCreateWithCString (nullptr, bundle.bundlePath().c_str(), kCFStringEncodingUTF8);
    for (CFIndex i = 0; i < CFArrayGetCount (snapshot); ++i)
    {
        auto item = (LSSharedFileListItemRef) CFArrayGetValueAtIndex (snapshot, i);
        // Resolves without prompting the user or mounting volumes. An item that yields no URL has
        // no path and so does not match.
        auto url = LSSharedFileListItemCopyResolvedURL (item, kLSSharedFileListNoUserInteraction | kLSSharedFileListDoNotMountVolumes, nullptr);
        auto path = copyPathOf (url);
        const bool matches = path != nullptr && CFStringCompare (path, bundlePath, 0) == kCFCompareEqualTo;
        if (path != nullptr) CFRelease (path);
        if (url != nullptr) CFRelease (url);
        // Items come from the snapshot and are not owned here, so the callback must not keep one
        // without retaining it.
        if (matches && ! each (item)) break;
    }
    CFRelease (bundlePath);
    CFRelease (snapshot);
}
} // namespace

bool isLoginItemEnabled (NSBundle& bundle)
{
    auto list = openLoginItems ("isLoginItemEnabled");
    if (list == nullptr) return false;
    bool found = false;
    forEachItemOfBundle (list, bundle, [&] (LSSharedFileListItemRef) {
        found = true;
        // One match is enough, so this ends the walk.
        return false;
    });
    CFRelease (list);
    return found;
}

bool enableLoginItem (NSBundle& bundle)
{
    // Avoids a duplicate entry when the bundle is already listed.
    if (isLoginItemEnabled (bundle)) return true;
    auto list = openLoginItems ("enableLoginItem");
    if (list == nullptr) return false;
    auto path = CFStringCreateWithCString (nullptr, bundle.bundlePath().c_str(), kCFStringEncodingUTF8);
    auto url = CFURLCreateWithFileSystemPath (nullptr, path, kCFURLPOSIXPathStyle, false);
    auto item = LSSharedFileListInsertItemURL (list, kLSSharedFileListItemLast, nullptr, nullptr, url, nullptr, nullptr);
    if (item == nullptr) NSLog ("enableLoginItem: unable to add the login item");
    else CFRelease (item);
    CFRelease (url);
    CFRelease (path);
    CFRelease (list);
    return item != nullptr;
}

bool disableLoginItem (NSBundle& bundle)
{
    auto list = openLoginItems ("disableLoginItem");
    if (list == nullptr) return false;
    bool removedAll = true;
    forEachItemOfBundle (list, bundle, [&] (LSSharedFileListItemRef item) {
        // The removal stands before the && so that it still runs after an earlier one failed; one
        // failure makes the result false.
        removedAll = LSSharedFileListItemRemove (list, item) == noErr && removedAll;
        return true; // every item of this bundle goes, duplicates too
    });
    CFRelease (list);
    return removedAll;
}
