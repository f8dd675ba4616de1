// Launch Services for this platform: application bundles are looked up by identifier in the
// application folders ($HOME/Applications and /Applications, or a test's folders). The session's
// login items are the desktop's autostart entries ($XDG_CONFIG_HOME/autostart/*.desktop).
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

enum
{
    ioErr = -36,
    fnfErr = -43,
    kLSApplicationNotFoundErr = -10814
};

/** Folder URLs of every application bundle whose CFBundleIdentifier is inBundleIdentifier (caller
    releases), or NULL with *outError (domain NSOSStatusErrorDomain, kLSApplicationNotFoundErr). */
CFArrayRef LSCopyApplicationURLsForBundleIdentifier (CFStringRef inBundleIdentifier, CFErrorRef* outError);

// ---- Shared file lists: the login items ----------------------------------------------------------
// A list and its items are CF objects (CFRelease them). Only kLSSharedFileListSessionLoginItems
// exists: its items are the autostart entries that are not hidden, in file-name order; an item
// resolves to the program its Exec line starts. Inserting writes "<name>.desktop" for the URL's
// file name, removing deletes the entry.

typedef struct OpaqueLSSharedFileListRef* LSSharedFileListRef;
typedef struct OpaqueLSSharedFileListItemRef* LSSharedFileListItemRef;
typedef UInt32 LSSharedFileListResolutionFlags;
typedef struct OpaqueIconRef* IconRef;

enum
{
    kLSSharedFileListNoUserInteraction = 1u << 0,
    kLSSharedFileListDoNotMountVolumes = 1u << 1
};

extern const CFStringRef kLSSharedFileListSessionLoginItems;
/** Insertion positions; items keep file-name order, so both mean "add". */
extern const LSSharedFileListItemRef kLSSharedFileListItemBeforeFirst;
extern const LSSharedFileListItemRef kLSSharedFileListItemLast;

/** NULL when the list type is unknown or the autostart folder cannot be made. */
LSSharedFileListRef LSSharedFileListCreate (CFAllocatorRef inAllocator, CFStringRef inListType, CFTypeRef listOptions);
/** The items now (caller releases); *outSnapshotSeed, when given, is set to 0. */
CFArrayRef LSSharedFileListCopySnapshot (LSSharedFileListRef inList, UInt32* outSnapshotSeed);
/** Adds a file URL as an item (caller releases the result); NULL when the entry cannot be
    written. Name, icon and properties are not used. */
LSSharedFileListItemRef LSSharedFileListInsertItemURL (LSSharedFileListRef inList, LSSharedFileListItemRef insertAfterThisItem,
                                                       CFStringRef inDisplayName, IconRef inIconRef, CFURLRef inURL,
                                                       CFDictionaryRef inPropertiesToSet, CFArrayRef inPropertiesToClear);
/** The file URL of the item's program (caller releases); NULL with *outError when its entry is
    gone or names no program. */
CFURLRef LSSharedFileListItemCopyResolvedURL (LSSharedFileListItemRef inItem, LSSharedFileListResolutionFlags inFlags, CFErrorRef* outError);
/** noErr, or fnfErr when the entry was already gone, or ioErr. */
OSStatus LSSharedFileListItemRemove (LSSharedFileListRef inList, LSSharedFileListItemRef inItem);

#ifdef __cplusplus
}
#endif
