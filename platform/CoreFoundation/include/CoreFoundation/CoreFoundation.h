// CoreFoundation for this platform: the subset the application and the plug-in use.
// Reference-counted objects with the Create/Copy (caller owns) and Get (caller borrows) rules.
// What is supported is listed in platform/README.md.
#pragma once

#include <MacTypes.h>
#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CF_EXPORT extern __attribute__((visibility("default")))
#define CF_ENUM(type, name) type name; enum
#define CF_OPTIONS(type, name) type name; enum

// ---- Base --------------------------------------------------------------------------------------
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFHashCode;
typedef const void* CFTypeRef;
typedef const void* CFPropertyListRef;

typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;
typedef struct __CFString* CFMutableStringRef;
typedef const struct __CFNumber* CFNumberRef;
typedef const struct __CFBoolean* CFBooleanRef;
typedef const struct __CFArray* CFArrayRef;
typedef struct __CFArray* CFMutableArrayRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFDictionary* CFMutableDictionaryRef;
typedef const struct __CFData* CFDataRef;
typedef struct __CFData* CFMutableDataRef;
typedef const struct __CFURL* CFURLRef;
typedef struct __CFBundle* CFBundleRef;
typedef struct __CFReadStream* CFReadStreamRef;
typedef const struct __CFUUID* CFUUIDRef;
typedef struct __CFError* CFErrorRef;

typedef struct
{
    CFIndex location;
    CFIndex length;
} CFRange;

static inline CFRange CFRangeMake (CFIndex location, CFIndex length)
{
    CFRange r;
    r.location = location;
    r.length = length;
    return r;
}

typedef CF_ENUM(CFIndex, CFComparisonResult) { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };

enum
{
    kCFNotFound = -1
};

#define kCFAllocatorDefault ((CFAllocatorRef) 0)

CF_EXPORT CFTypeRef CFRetain (CFTypeRef cf);
CF_EXPORT void CFRelease (CFTypeRef cf);
CF_EXPORT CFIndex CFGetRetainCount (CFTypeRef cf);
CF_EXPORT CFTypeID CFGetTypeID (CFTypeRef cf);
CF_EXPORT Boolean CFEqual (CFTypeRef cf1, CFTypeRef cf2);
CF_EXPORT CFHashCode CFHash (CFTypeRef cf);
/** A readable description: the text of a string, old-style property-list text for containers. */
CF_EXPORT CFStringRef CFCopyDescription (CFTypeRef cf);
/** Writes CFCopyDescription to standard error. */
CF_EXPORT void CFShow (CFTypeRef obj);

// ---- String ------------------------------------------------------------------------------------
typedef UInt32 CFStringEncoding;
enum
{
    kCFStringEncodingMacRoman = 0,
    kCFStringEncodingISOLatin1 = 0x0201,
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUTF8 = 0x08000100
};

typedef CF_OPTIONS(CFOptionFlags, CFStringCompareFlags) {
    kCFCompareCaseInsensitive = 1,
    kCFCompareBackwards = 4,
    kCFCompareAnchored = 8,
};

CF_EXPORT CFTypeID CFStringGetTypeID (void);
/** A string constant that lives for the whole process; CFRetain and CFRelease do nothing to it. */
CF_EXPORT CFStringRef __CFStringMakeConstantString (const char* cStr);
#ifdef __cplusplus
// Each use site looks its constant up once; later evaluations take no lock.
#define CFSTR(cStr) ([] { static const CFStringRef constant = __CFStringMakeConstantString ("" cStr ""); return constant; }())
#else
#define CFSTR(cStr) __CFStringMakeConstantString ("" cStr "")
#endif

CF_EXPORT CFStringRef CFStringCreateWithCString (CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
CF_EXPORT CFStringRef CFStringCreateWithBytes (CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                               CFStringEncoding encoding, Boolean isExternalRepresentation);
CF_EXPORT CFStringRef CFStringCreateWithFormat (CFAllocatorRef alloc, CFDictionaryRef formatOptions, CFStringRef format, ...);
CF_EXPORT CFStringRef CFStringCreateWithFormatAndArguments (CFAllocatorRef alloc, CFDictionaryRef formatOptions,
                                                            CFStringRef format, va_list arguments);
CF_EXPORT CFStringRef CFStringCreateCopy (CFAllocatorRef alloc, CFStringRef theString);
CF_EXPORT CFStringRef CFStringCreateWithSubstring (CFAllocatorRef alloc, CFStringRef str, CFRange range);
CF_EXPORT CFArrayRef CFStringCreateArrayBySeparatingStrings (CFAllocatorRef alloc, CFStringRef theString, CFStringRef separatorString);
CF_EXPORT CFMutableStringRef CFStringCreateMutable (CFAllocatorRef alloc, CFIndex maxLength);
CF_EXPORT CFMutableStringRef CFStringCreateMutableCopy (CFAllocatorRef alloc, CFIndex maxLength, CFStringRef theString);
CF_EXPORT void CFStringAppend (CFMutableStringRef theString, CFStringRef appendedString);
CF_EXPORT void CFStringAppendCString (CFMutableStringRef theString, const char* cStr, CFStringEncoding encoding);
CF_EXPORT void CFStringAppendFormat (CFMutableStringRef theString, CFDictionaryRef formatOptions, CFStringRef format, ...);

/** Length in UTF-16 code units. */
CF_EXPORT CFIndex CFStringGetLength (CFStringRef theString);
CF_EXPORT UniChar CFStringGetCharacterAtIndex (CFStringRef theString, CFIndex idx);
/** The string's own text when it can be handed out in that encoding without conversion, else NULL.
    Callers must be ready for NULL and fall back to CFStringGetCString. */
CF_EXPORT const char* CFStringGetCStringPtr (CFStringRef theString, CFStringEncoding encoding);
/** Copies the text with a terminator into buffer; false (buffer holds an empty string) when it does
    not fit in bufferSize bytes or cannot be represented in the encoding. */
CF_EXPORT Boolean CFStringGetCString (CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
CF_EXPORT CFIndex CFStringGetMaximumSizeForEncoding (CFIndex length, CFStringEncoding encoding);
CF_EXPORT CFComparisonResult CFStringCompare (CFStringRef theString1, CFStringRef theString2, CFStringCompareFlags compareOptions);
CF_EXPORT Boolean CFStringHasPrefix (CFStringRef theString, CFStringRef prefix);
CF_EXPORT Boolean CFStringHasSuffix (CFStringRef theString, CFStringRef suffix);
/** Range in UTF-16 units of the first occurrence; {kCFNotFound, 0} when absent. */
CF_EXPORT CFRange CFStringFind (CFStringRef theString, CFStringRef stringToFind, CFStringCompareFlags compareOptions);
CF_EXPORT SInt32 CFStringGetIntValue (CFStringRef str);
CF_EXPORT double CFStringGetDoubleValue (CFStringRef str);

// ---- Number and Boolean -----------------------------------------------------------------------
typedef CF_ENUM(CFIndex, CFNumberType) {
    kCFNumberSInt8Type = 1,
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5,
    kCFNumberFloat64Type = 6,
    kCFNumberCharType = 7,
    kCFNumberShortType = 8,
    kCFNumberIntType = 9,
    kCFNumberLongType = 10,
    kCFNumberLongLongType = 11,
    kCFNumberFloatType = 12,
    kCFNumberDoubleType = 13,
    kCFNumberCFIndexType = 14,
    kCFNumberNSIntegerType = 15,
    kCFNumberCGFloatType = 16,
    kCFNumberMaxType = 16
};

CF_EXPORT CFTypeID CFNumberGetTypeID (void);
CF_EXPORT CFNumberRef CFNumberCreate (CFAllocatorRef allocator, CFNumberType theType, const void* valuePtr);
/** The storage type (SInt8..SInt64, Float32, Float64) the number was created with. */
CF_EXPORT CFNumberType CFNumberGetType (CFNumberRef number);
CF_EXPORT CFIndex CFNumberGetByteSize (CFNumberRef number);
CF_EXPORT Boolean CFNumberIsFloatType (CFNumberRef number);
/** Converts into theType. Returns false when the conversion lost information (fraction dropped, out
    of range, not exactly representable); the converted value is stored all the same. */
CF_EXPORT Boolean CFNumberGetValue (CFNumberRef number, CFNumberType theType, void* valuePtr);
CF_EXPORT CFComparisonResult CFNumberCompare (CFNumberRef number, CFNumberRef otherNumber, void* context);

CF_EXPORT CFTypeID CFBooleanGetTypeID (void);
CF_EXPORT const CFBooleanRef kCFBooleanTrue;
CF_EXPORT const CFBooleanRef kCFBooleanFalse;
CF_EXPORT Boolean CFBooleanGetValue (CFBooleanRef boolean);

// ---- Array --------------------------------------------------------------------------------------
typedef const void* (*CFArrayRetainCallBack) (CFAllocatorRef allocator, const void* value);
typedef void (*CFArrayReleaseCallBack) (CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFArrayCopyDescriptionCallBack) (const void* value);
typedef Boolean (*CFArrayEqualCallBack) (const void* value1, const void* value2);
typedef struct
{
    CFIndex version;
    CFArrayRetainCallBack retain;
    CFArrayReleaseCallBack release;
    CFArrayCopyDescriptionCallBack copyDescription;
    CFArrayEqualCallBack equal;
} CFArrayCallBacks;
/** Values are CF objects: retained while held, compared with CFEqual. NULL callbacks hold plain
    pointers compared by address. */
CF_EXPORT const CFArrayCallBacks kCFTypeArrayCallBacks;
typedef void (*CFArrayApplierFunction) (const void* value, void* context);

CF_EXPORT CFTypeID CFArrayGetTypeID (void);
CF_EXPORT CFArrayRef CFArrayCreate (CFAllocatorRef allocator, const void** values, CFIndex numValues, const CFArrayCallBacks* callBacks);
CF_EXPORT CFArrayRef CFArrayCreateCopy (CFAllocatorRef allocator, CFArrayRef theArray);
CF_EXPORT CFMutableArrayRef CFArrayCreateMutable (CFAllocatorRef allocator, CFIndex capacity, const CFArrayCallBacks* callBacks);
CF_EXPORT CFMutableArrayRef CFArrayCreateMutableCopy (CFAllocatorRef allocator, CFIndex capacity, CFArrayRef theArray);
CF_EXPORT CFIndex CFArrayGetCount (CFArrayRef theArray);
CF_EXPORT const void* CFArrayGetValueAtIndex (CFArrayRef theArray, CFIndex idx);
CF_EXPORT void CFArrayGetValues (CFArrayRef theArray, CFRange range, const void** values);
CF_EXPORT Boolean CFArrayContainsValue (CFArrayRef theArray, CFRange range, const void* value);
CF_EXPORT CFIndex CFArrayGetFirstIndexOfValue (CFArrayRef theArray, CFRange range, const void* value);
CF_EXPORT void CFArrayApplyFunction (CFArrayRef theArray, CFRange range, CFArrayApplierFunction applier, void* context);
CF_EXPORT void CFArrayAppendValue (CFMutableArrayRef theArray, const void* value);
CF_EXPORT void CFArrayInsertValueAtIndex (CFMutableArrayRef theArray, CFIndex idx, const void* value);
CF_EXPORT void CFArraySetValueAtIndex (CFMutableArrayRef theArray, CFIndex idx, const void* value);
CF_EXPORT void CFArrayRemoveValueAtIndex (CFMutableArrayRef theArray, CFIndex idx);
CF_EXPORT void CFArrayRemoveAllValues (CFMutableArrayRef theArray);
CF_EXPORT void CFArrayAppendArray (CFMutableArrayRef theArray, CFArrayRef otherArray, CFRange otherRange);

// ---- Dictionary ---------------------------------------------------------------------------------
typedef const void* (*CFDictionaryRetainCallBack) (CFAllocatorRef allocator, const void* value);
typedef void (*CFDictionaryReleaseCallBack) (CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFDictionaryCopyDescriptionCallBack) (const void* value);
typedef Boolean (*CFDictionaryEqualCallBack) (const void* value1, const void* value2);
typedef CFHashCode (*CFDictionaryHashCallBack) (const void* value);
typedef struct
{
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
    CFDictionaryHashCallBack hash;
} CFDictionaryKeyCallBacks;
typedef struct
{
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
} CFDictionaryValueCallBacks;
/** Keys and values are CF objects: retained while held, keys compared with CFEqual. NULL callbacks
    hold plain pointers compared by address. */
CF_EXPORT const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
CF_EXPORT const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks;
CF_EXPORT const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;
typedef void (*CFDictionaryApplierFunction) (const void* key, const void* value, void* context);

CF_EXPORT CFTypeID CFDictionaryGetTypeID (void);
CF_EXPORT CFDictionaryRef CFDictionaryCreate (CFAllocatorRef allocator, const void** keys, const void** values, CFIndex numValues,
                                              const CFDictionaryKeyCallBacks* keyCallBacks,
                                              const CFDictionaryValueCallBacks* valueCallBacks);
CF_EXPORT CFDictionaryRef CFDictionaryCreateCopy (CFAllocatorRef allocator, CFDictionaryRef theDict);
CF_EXPORT CFMutableDictionaryRef CFDictionaryCreateMutable (CFAllocatorRef allocator, CFIndex capacity,
                                                            const CFDictionaryKeyCallBacks* keyCallBacks,
                                                            const CFDictionaryValueCallBacks* valueCallBacks);
CF_EXPORT CFMutableDictionaryRef CFDictionaryCreateMutableCopy (CFAllocatorRef allocator, CFIndex capacity, CFDictionaryRef theDict);
CF_EXPORT CFIndex CFDictionaryGetCount (CFDictionaryRef theDict);
CF_EXPORT const void* CFDictionaryGetValue (CFDictionaryRef theDict, const void* key);
CF_EXPORT Boolean CFDictionaryGetValueIfPresent (CFDictionaryRef theDict, const void* key, const void** value);
CF_EXPORT Boolean CFDictionaryContainsKey (CFDictionaryRef theDict, const void* key);
/** Keys and values in the order the entries were first added. */
CF_EXPORT void CFDictionaryGetKeysAndValues (CFDictionaryRef theDict, const void** keys, const void** values);
CF_EXPORT void CFDictionaryApplyFunction (CFDictionaryRef theDict, CFDictionaryApplierFunction applier, void* context);
CF_EXPORT void CFDictionarySetValue (CFMutableDictionaryRef theDict, const void* key, const void* value);
CF_EXPORT void CFDictionaryAddValue (CFMutableDictionaryRef theDict, const void* key, const void* value);
CF_EXPORT void CFDictionaryReplaceValue (CFMutableDictionaryRef theDict, const void* key, const void* value);
CF_EXPORT void CFDictionaryRemoveValue (CFMutableDictionaryRef theDict, const void* key);
CF_EXPORT void CFDictionaryRemoveAllValues (CFMutableDictionaryRef theDict);

// ---- Data ---------------------------------------------------------------------------------------
CF_EXPORT CFTypeID CFDataGetTypeID (void);
CF_EXPORT CFDataRef CFDataCreate (CFAllocatorRef allocator, const UInt8* bytes, CFIndex length);
CF_EXPORT CFDataRef CFDataCreateCopy (CFAllocatorRef allocator, CFDataRef theData);
CF_EXPORT CFMutableDataRef CFDataCreateMutable (CFAllocatorRef allocator, CFIndex capacity);
CF_EXPORT CFMutableDataRef CFDataCreateMutableCopy (CFAllocatorRef allocator, CFIndex capacity, CFDataRef theData);
CF_EXPORT CFIndex CFDataGetLength (CFDataRef theData);
CF_EXPORT const UInt8* CFDataGetBytePtr (CFDataRef theData);
CF_EXPORT UInt8* CFDataGetMutableBytePtr (CFMutableDataRef theData);
CF_EXPORT void CFDataGetBytes (CFDataRef theData, CFRange range, UInt8* buffer);
CF_EXPORT void CFDataSetLength (CFMutableDataRef theData, CFIndex length);
CF_EXPORT void CFDataAppendBytes (CFMutableDataRef theData, const UInt8* bytes, CFIndex length);

// ---- Error --------------------------------------------------------------------------------------
typedef CFStringRef CFErrorDomain;
CF_EXPORT const CFErrorDomain kCFErrorDomainCocoa;
CF_EXPORT const CFErrorDomain kCFErrorDomainPOSIX;
CF_EXPORT CFTypeID CFErrorGetTypeID (void);
CF_EXPORT CFErrorRef CFErrorCreate (CFAllocatorRef allocator, CFErrorDomain domain, CFIndex code, CFDictionaryRef userInfo);
CF_EXPORT CFErrorDomain CFErrorGetDomain (CFErrorRef err);
CF_EXPORT CFIndex CFErrorGetCode (CFErrorRef err);
CF_EXPORT CFStringRef CFErrorCopyDescription (CFErrorRef err);

// ---- URL ----------------------------------------------------------------------------------------
typedef CF_ENUM(CFIndex, CFURLPathStyle) { kCFURLPOSIXPathStyle = 0 };

CF_EXPORT CFTypeID CFURLGetTypeID (void);
/** A file URL ("file:///path", percent-encoded; directories end in "/"). A relative path is taken
    from the current directory. */
CF_EXPORT CFURLRef CFURLCreateWithFileSystemPath (CFAllocatorRef allocator, CFStringRef filePath, CFURLPathStyle pathStyle,
                                                  Boolean isDirectory);
CF_EXPORT CFURLRef CFURLCreateFromFileSystemRepresentation (CFAllocatorRef allocator, const UInt8* buffer, CFIndex bufLen,
                                                            Boolean isDirectory);
CF_EXPORT CFURLRef CFURLCreateWithString (CFAllocatorRef allocator, CFStringRef URLString, CFURLRef baseURL);
CF_EXPORT CFURLRef CFURLCreateCopyAppendingPathComponent (CFAllocatorRef allocator, CFURLRef url, CFStringRef pathComponent,
                                                          Boolean isDirectory);
CF_EXPORT CFStringRef CFURLGetString (CFURLRef anURL);
/** The decoded path of a file URL, without a trailing "/"; NULL for other schemes. */
CF_EXPORT CFStringRef CFURLCopyFileSystemPath (CFURLRef anURL, CFURLPathStyle pathStyle);
CF_EXPORT Boolean CFURLGetFileSystemRepresentation (CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer, CFIndex maxBufLen);
CF_EXPORT CFStringRef CFURLCopyLastPathComponent (CFURLRef url);
CF_EXPORT CFStringRef CFURLCopyScheme (CFURLRef anURL);

// ---- Read stream --------------------------------------------------------------------------------
typedef CF_ENUM(CFIndex, CFStreamStatus) {
    kCFStreamStatusNotOpen = 0,
    kCFStreamStatusOpening,
    kCFStreamStatusOpen,
    kCFStreamStatusReading,
    kCFStreamStatusWriting,
    kCFStreamStatusAtEnd,
    kCFStreamStatusClosed,
    kCFStreamStatusError
};
CF_EXPORT CFTypeID CFReadStreamGetTypeID (void);
CF_EXPORT CFReadStreamRef CFReadStreamCreateWithFile (CFAllocatorRef alloc, CFURLRef fileURL);
CF_EXPORT Boolean CFReadStreamOpen (CFReadStreamRef stream);
CF_EXPORT void CFReadStreamClose (CFReadStreamRef stream);
CF_EXPORT CFIndex CFReadStreamRead (CFReadStreamRef stream, UInt8* buffer, CFIndex bufferLength);
CF_EXPORT CFStreamStatus CFReadStreamGetStatus (CFReadStreamRef stream);

// ---- Property lists -----------------------------------------------------------------------------
typedef CF_OPTIONS(CFOptionFlags, CFPropertyListMutabilityOptions) {
    kCFPropertyListImmutable = 0,
    kCFPropertyListMutableContainers = 1,
    kCFPropertyListMutableContainersAndLeaves = 2
};
typedef CF_ENUM(CFIndex, CFPropertyListFormat) {
    kCFPropertyListOpenStepFormat = 1,
    kCFPropertyListXMLFormat_v1_0 = 100,
    kCFPropertyListBinaryFormat_v1_0 = 200
};
enum
{
    kCFPropertyListReadCorruptError = 3840,
    kCFPropertyListReadUnknownVersionError = 3841,
    kCFPropertyListReadStreamError = 3842,
    kCFPropertyListWriteStreamError = 3851
};

/** Reads an XML or binary property list. On failure returns NULL and, when error is not NULL,
    sets *error (caller releases) with a description of what is wrong. */
CF_EXPORT CFPropertyListRef CFPropertyListCreateWithData (CFAllocatorRef allocator, CFDataRef data, CFOptionFlags options,
                                                          CFPropertyListFormat* format, CFErrorRef* error);
/** Reads streamLength bytes (0: up to the end) from an open stream and parses them. */
CF_EXPORT CFPropertyListRef CFPropertyListCreateWithStream (CFAllocatorRef allocator, CFReadStreamRef stream, CFIndex streamLength,
                                                            CFOptionFlags options, CFPropertyListFormat* format, CFErrorRef* error);
/** Writes XML or binary format (OpenStep cannot be written). */
CF_EXPORT CFDataRef CFPropertyListCreateData (CFAllocatorRef allocator, CFPropertyListRef propertyList, CFPropertyListFormat format,
                                              CFOptionFlags options, CFErrorRef* error);
CF_EXPORT CFPropertyListRef CFPropertyListCreateDeepCopy (CFAllocatorRef allocator, CFPropertyListRef propertyList,
                                                          CFOptionFlags mutabilityOption);
CF_EXPORT Boolean CFPropertyListIsValid (CFPropertyListRef plist, CFPropertyListFormat format);

// ---- Bundles ------------------------------------------------------------------------------------
// A bundle is a folder: its Info.plist sits in Contents/ (with resources in Contents/Resources/)
// or, for a flat bundle, in the folder itself (resources in Resources/ or beside it).
CF_EXPORT const CFStringRef kCFBundleIdentifierKey;
CF_EXPORT const CFStringRef kCFBundleNameKey;
CF_EXPORT const CFStringRef kCFBundleVersionKey;
CF_EXPORT const CFStringRef kCFBundleInfoDictionaryVersionKey;
CF_EXPORT const CFStringRef kCFBundleExecutableKey;

CF_EXPORT CFTypeID CFBundleGetTypeID (void);
/** Opens the bundle at a folder; the same folder gives the same bundle. NULL when it is no folder.
    A created bundle stays known to CFBundleGetBundleWithIdentifier for the life of the process. */
CF_EXPORT CFBundleRef CFBundleCreate (CFAllocatorRef allocator, CFURLRef bundleURL);
CF_EXPORT CFBundleRef CFBundleGetBundleWithIdentifier (CFStringRef bundleID);
/** The folder of the running executable. */
CF_EXPORT CFBundleRef CFBundleGetMainBundle (void);
CF_EXPORT CFStringRef CFBundleGetIdentifier (CFBundleRef bundle);
CF_EXPORT CFDictionaryRef CFBundleGetInfoDictionary (CFBundleRef bundle);
/** The Info.plist of the bundle folder at bundleURL, read afresh without opening the bundle (caller
    releases); NULL when it has none or it cannot be read. */
CF_EXPORT CFDictionaryRef CFBundleCopyInfoDictionaryForURL (CFURLRef bundleURL);
CF_EXPORT CFTypeRef CFBundleGetValueForInfoDictionaryKey (CFBundleRef bundle, CFStringRef key);
CF_EXPORT CFURLRef CFBundleCopyBundleURL (CFBundleRef bundle);
CF_EXPORT CFURLRef CFBundleCopyResourcesDirectoryURL (CFBundleRef bundle);
/** URL of an existing resource file: resourceName plus "." resourceType when a type is given,
    inside subDirName when given. NULL when there is no such file. */
CF_EXPORT CFURLRef CFBundleCopyResourceURL (CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                            CFStringRef subDirName);

// ---- UUID ---------------------------------------------------------------------------------------
typedef struct
{
    UInt8 byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7;
    UInt8 byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15;
} CFUUIDBytes;

CF_EXPORT CFTypeID CFUUIDGetTypeID (void);
CF_EXPORT CFUUIDRef CFUUIDCreate (CFAllocatorRef alloc);
CF_EXPORT CFUUIDRef CFUUIDCreateFromUUIDBytes (CFAllocatorRef alloc, CFUUIDBytes bytes);
CF_EXPORT CFUUIDRef CFUUIDCreateFromString (CFAllocatorRef alloc, CFStringRef uuidStr);
/** A process-lifetime UUID constant; the same bytes give the same object. */
CF_EXPORT CFUUIDRef CFUUIDGetConstantUUIDWithBytes (CFAllocatorRef alloc, UInt8 byte0, UInt8 byte1, UInt8 byte2, UInt8 byte3,
                                                    UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7, UInt8 byte8, UInt8 byte9,
                                                    UInt8 byte10, UInt8 byte11, UInt8 byte12, UInt8 byte13, UInt8 byte14,
                                                    UInt8 byte15);
CF_EXPORT CFUUIDBytes CFUUIDGetUUIDBytes (CFUUIDRef uuid);
/** Upper-case text "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX". */
CF_EXPORT CFStringRef CFUUIDCreateString (CFAllocatorRef alloc, CFUUIDRef uuid);

#ifdef __cplusplus
}
#endif

#include <CoreFoundation/CFPlugInCOM.h>
