#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct __CGEvent* CGEventRef;
typedef struct __CGEventTapProxy* CGEventTapProxy;
typedef uint16_t CGKeyCode;

typedef uint32_t CGEventType;
enum
{
    kCGEventNull = 0,
    kCGEventKeyDown = 10,
    kCGEventKeyUp = 11,
    kCGEventFlagsChanged = 12,
    kCGEventTapDisabledByTimeout = 0xFFFFFFFEu,
    kCGEventTapDisabledByUserInput = 0xFFFFFFFFu
};

typedef uint64_t CGEventMask;
#define CGEventMaskBit(eventType) ((CGEventMask) 1 << (eventType))
#define kCGEventMaskForAllEvents (~(CGEventMask) 0)

typedef uint64_t CGEventFlags;
enum
{
    kCGEventFlagMaskAlphaShift = 0x00010000,
    kCGEventFlagMaskShift = 0x00020000,
    kCGEventFlagMaskControl = 0x00040000,
    kCGEventFlagMaskAlternate = 0x00080000,
    kCGEventFlagMaskCommand = 0x00100000,
    kCGEventFlagMaskNumericPad = 0x00200000,
    kCGEventFlagMaskHelp = 0x00400000,
    kCGEventFlagMaskSecondaryFn = 0x00800000
};

typedef uint32_t CGEventField;
enum
{
    kCGKeyboardEventAutorepeat = 8,
    kCGKeyboardEventKeycode = 9,
    kCGKeyboardEventKeyboardType = 10
};

typedef uint32_t CGEventTapLocation;
enum
{
    kCGHIDEventTap = 0,
    kCGSessionEventTap = 1,
    kCGAnnotatedSessionEventTap = 2
};

typedef uint32_t CGEventTapPlacement;
enum
{
    kCGHeadInsertEventTap = 0,
    kCGTailAppendEventTap = 1
};

typedef uint32_t CGEventTapOptions;
enum
{
    kCGEventTapOptionDefault = 0,
    kCGEventTapOptionListenOnly = 1
};

typedef CGEventRef (*CGEventTapCallBack) (CGEventTapProxy proxy, CGEventType type, CGEventRef event, void* userInfo);

#ifdef __cplusplus
}
#endif
