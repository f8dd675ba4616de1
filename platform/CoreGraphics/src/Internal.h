// What the run loop and the event tap share.
#pragma once

#include <CoreFoundation/CFMachPort.h>
#include <CoreFoundation/CFPlatformSupport.h>
#include <CoreGraphics/CGEvent.h>

#include <atomic>
#include <memory>

namespace olvex::cg
{

enum TypeId : CFTypeID
{
    machPortType = 35,
    runLoopType = 43,
    runLoopSourceType = 44,
    runLoopTimerType = 45,
    eventType = 112
};

template <typename T>
T* payload (CFTypeRef cf, CFTypeID type)
{
    return static_cast<T*> (OlvexCFGetExternalPayload (cf, type));
}

struct EventData
{
    CGEventType type = kCGEventNull;
    CGKeyCode keyCode = 0;
    CGEventFlags flags = 0;
    bool autorepeat = false;
};

/** One tap's callback and switches, shared by its port, its reader and the events on their way
    to the message thread. */
struct TapState
{
    CGEventTapCallBack callback = nullptr;
    void* userInfo = nullptr;
    CGEventMask mask = 0;
    std::atomic<bool> valid { true };
    std::atomic<bool> enabled { false };
    std::atomic<int> sourcesInMainLoop { 0 };

    /** From any thread: the event goes to the callback on the message thread, if the tap is then
        still valid, enabled and on the main run loop. */
    static void post (const std::shared_ptr<TapState>& tap, const EventData& event);
};

/** The tap of a port created by CGEventTapCreate; null for anything else. */
std::shared_ptr<TapState> tapOf (CFMachPortRef port);

} // namespace olvex::cg
