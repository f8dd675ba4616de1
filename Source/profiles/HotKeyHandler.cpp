/*
 * Turns key events from the whole session into snapshots of the held keys. attemptStartEventTap,
 * which needs setRunning (true) first, puts eventTapCallback on the main run loop; the callback
 * translates an event into a Windows key code and a down state and passes them to
 * processKeyPressAction, which updates heldKeys and posts a copy to the target on a fresh press.
 * tapLock guards the tap, its source and the retry timer, while heldKeysLock guards the key
 * states.
 */
#include "profiles/HotKeyHandler.h"

#include <Carbon/Carbon.h>
#include <CoreFoundation/CFRunLoop.h>

HotKeyHandler::HotKeyHandler (IHotKeyPressNotification* target) : notificationTarget (target) {}

HotKeyHandler::~HotKeyHandler()
{
    // Calls already posted share alive, so clearing it stops them from using the target. It is a
    // plain bool read on the message thread, so the handler has to be destroyed on that thread
    // too.
    running = false;
    *alive = false;

    std::lock_guard<std::mutex> guard (tapLock);
    if (retryTimer != nullptr)
    {
        // The run loop holds its own reference to the timer, so releasing ours would not stop it.
        // Without the invalidation it would go on firing with a pointer to a destroyed handler.
        CFRunLoopTimerInvalidate (retryTimer);
        CFRelease (retryTimer);
    }
    if (eventTap != nullptr && runLoopSource != nullptr && runLoop != nullptr)
        CFRunLoopRemoveSource (runLoop, runLoopSource, kCFRunLoopCommonModes);
    if (runLoopSource != nullptr)
        CFRelease (runLoopSource);
    if (eventTap != nullptr)
        CFRelease (eventTap);
    if (runLoop != nullptr)
        CFRelease (runLoop);
}

bool HotKeyHandler::hasEventTap()
{
    std::lock_guard<std::mutex> guard (tapLock);
    return eventTap != nullptr && runLoopSource != nullptr;
}

bool HotKeyHandler::isRetrying()
{
    std::lock_guard<std::mutex> guard (tapLock);
    return retryTimer != nullptr;
}

void HotKeyHandler::attemptStartEventTap()
{
    if (! running)
        return;

    std::lock_guard<std::mutex> guard (tapLock);
    // The fields are tested directly because hasEventTap() takes tapLock as well, and a std::mutex
    // must not be locked twice by one thread.
    if (eventTap != nullptr && runLoopSource != nullptr)
        return;

    eventTap = CGEventTapCreate (kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionDefault, eventMask, eventTapCallback, this);
    if (eventTap != nullptr)
    {
        runLoopSource = CFMachPortCreateRunLoopSource (kCFAllocatorDefault, eventTap, 0);
        if (runLoopSource != nullptr)
        {
            // CFRunLoopGetMain hands out a reference the caller does not own; the retain balances
            // the release in the destructor.
            runLoop = (CFRunLoopRef) CFRetain (CFRunLoopGetMain());
            CFRunLoopAddSource (runLoop, runLoopSource, kCFRunLoopCommonModes);
            CGEventTapEnable (eventTap, true);
            if (retryTimer != nullptr)
            {
                CFRunLoopTimerInvalidate (retryTimer);
                CFRelease (retryTimer);
                retryTimer = nullptr;
            }
            return;
        }
        // A tap without a run loop source would deliver nothing, so it is given up and the next
        // attempt starts from scratch.
        CFRelease (eventTap);
        eventTap = nullptr;
    }

    // No tap (no keyboard monitoring allowed, or no display): try again every second.
    if (retryTimer == nullptr)
    {
        // The context has no retain callback, so the timer does not keep the handler alive. The
        // timer copies the struct, which may therefore live on the stack.
        CFRunLoopTimerContext context { 0, this, nullptr, nullptr, nullptr };
        retryTimer = CFRunLoopTimerCreate (kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + 1.0, 1.0, 0, 0,
                                           hotKeyRetryTimerCallback, &context);
        CFRunLoopAddTimer (CFRunLoopGetMain(), retryTimer, kCFRunLoopCommonModes);
    }
}

void HotKeyHandler::hotKeyRetryTimerCallback (CFRunLoopTimerRef, void* info)
{
    auto* handler = static_cast<HotKeyHandler*> (info);
    // attemptStartEventTap returns at once unless running is set.
    handler->running = true;
    handler->attemptStartEventTap();
}

std::optional<unsigned short> HotKeyHandler::windowsKeyCodeFor (CGKeyCode key)
{
    // Letters and digits have their ASCII codes as Windows codes, so kVK_ANSI_K gives 75. Left and
    // right modifiers share one code, and Command shares 17 with Control. kVK_Delete is the
    // backspace key, hence 8; forward delete is 46.
    static const std::map<CGKeyCode, unsigned short> table = {
        { kVK_ANSI_A, 'A' }, { kVK_ANSI_B, 'B' }, { kVK_ANSI_C, 'C' }, { kVK_ANSI_D, 'D' }, { kVK_ANSI_E, 'E' },
        { kVK_ANSI_F, 'F' }, { kVK_ANSI_G, 'G' }, { kVK_ANSI_H, 'H' }, { kVK_ANSI_I, 'I' }, { kVK_ANSI_J, 'J' },
        { kVK_ANSI_K, 'K' }, { kVK_ANSI_L, 'L' }, { kVK_ANSI_M, 'M' }, { kVK_ANSI_N, 'N' }, { kVK_ANSI_O, 'O' },
        { kVK_ANSI_P, 'P' }, { kVK_ANSI_Q, 'Q' }, { kVK_ANSI_R, 'R' }, { kVK_ANSI_S, 'S' }, { kVK_ANSI_T, 'T' },
        { kVK_ANSI_U, 'U' }, { kVK_ANSI_V, 'V' }, { kVK_ANSI_W, 'W' }, { kVK_ANSI_X, 'X' }, { kVK_ANSI_Y, 'Y' },
        { kVK_ANSI_Z, 'Z' },
        { kVK_ANSI_0, '0' }, { kVK_ANSI_1, '1' }, { kVK_ANSI_2, '2' }, { kVK_ANSI_3, '3' }, { kVK_ANSI_4, '4' },
        { kVK_ANSI_5, '5' }, { kVK_ANSI_6, '6' }, { kVK_ANSI_7, '7' }, { kVK_ANSI_8, '8' }, { kVK_ANSI_9, '9' },
        { kVK_Return, 13 }, { kVK_Tab, 9 }, { kVK_Space, 32 }, { kVK_Delete, 8 }, { kVK_Escape, 27 },
        { kVK_ForwardDelete, 46 }, { kVK_Home, 36 }, { kVK_End, 35 }, { kVK_PageUp, 33 }, { kVK_PageDown, 34 },
        { kVK_LeftArrow, 37 }, { kVK_UpArrow, 38 }, { kVK_RightArrow, 39 }, { kVK_DownArrow, 40 },
        { kVK_F1, 112 }, { kVK_F2, 113 }, { kVK_F3, 114 }, { kVK_F4, 115 }, { kVK_F5, 116 }, { kVK_F6, 117 },
        { kVK_F7, 118 }, { kVK_F8, 119 }, { kVK_F9, 120 }, { kVK_F10, 121 }, { kVK_F11, 122 }, { kVK_F12, 123 },
        { kVK_F13, 124 }, { kVK_F14, 125 }, { kVK_F15, 126 }, { kVK_F16, 127 }, { kVK_F17, 128 }, { kVK_F18, 129 },
        { kVK_F19, 130 }, { kVK_F20, 131 },
        { kVK_Shift, 16 }, { kVK_RightShift, 16 }, { kVK_Option, 18 }, { kVK_RightOption, 18 },
        { kVK_Control, 17 }, { kVK_RightControl, 17 }, { kVK_Command, 17 }, { kVK_RightCommand, 17 },
    };
    if (const auto it = table.find (key); it != table.end())
        return it->second;
    return std::nullopt;
}

CGEventRef HotKeyHandler::eventTapCallback (CGEventTapProxy, CGEventType type, CGEventRef event, void* userInfo)
{
    // The event always goes on unchanged: the handler only listens.
    if (type == kCGEventTapDisabledByTimeout || type == kCGEventTapDisabledByUserInput || userInfo == nullptr)
        return event;

    const auto virtualKey = CGEventGetIntegerValueField (event, kCGKeyboardEventKeycode);
    // The highest key code in the table is the up arrow's 126, so this bound loses no mapped key,
    // and it keeps a larger value from wrapping onto one in the cast to the 16-bit CGKeyCode.
    if (virtualKey >= 127)
        return event;
    const auto code = windowsKeyCodeFor ((CGKeyCode) virtualKey);
    if (! code)
        return event;

    bool down = false;
    if (type == kCGEventKeyDown)
        down = true;
    else if (type == kCGEventKeyUp)
        down = false;
    else if (type == kCGEventFlagsChanged && virtualKey >= kVK_RightCommand && virtualKey <= kVK_RightControl)
    {
        // A flags-changed event does not say whether the key went down or up, so that is read from
        // the modifier flags. A flag covers both sides: with both Shift keys held, releasing one
        // still reports code 16 as down.
        const auto flags = CGEventGetFlags (event);
        switch (virtualKey)
        {
            case kVK_RightCommand: case kVK_Command: down = (flags & kCGEventFlagMaskCommand) != 0; break;
            case kVK_Shift: case kVK_RightShift: down = (flags & kCGEventFlagMaskShift) != 0; break;
            case kVK_Option: case kVK_RightOption: down = (flags & kCGEventFlagMaskAlternate) != 0; break;
            case kVK_Control: case kVK_RightControl: down = (flags & kCGEventFlagMaskControl) != 0; break;
            default: return event;
        }
    }
    else
    {
        return event;
    }

    static_cast<HotKeyHandler*> (userInfo)->processKeyPressAction (*code, down);
    return event;
}

void HotKeyHandler::processKeyPressAction (unsigned short code, bool down)
{
    std::map<unsigned short, bool> snapshot;
    bool wentDown = false;
    {
        std::lock_guard<std::mutex> guard (heldKeysLock);
        const auto it = heldKeys.find (code);
        const bool wasDown = it != heldKeys.end() && it->second;
        // Released keys stay in the map as false, so readers must check the value and not just the
        // presence. Holding Control and pressing K gives { 17: true, 75: true } and one snapshot;
        // repeats of K give none, and its release only sets 75 to false.
        heldKeys[code] = down;
        wentDown = down && ! wasDown;   // an auto-repeat of a held key is not a fresh press
        if (wentDown)
            snapshot = heldKeys;
    }

    // The state is already recorded by now, so a press that cannot be delivered still counts as
    // held. getInstanceWithoutCreating keeps a late key event from creating a message manager.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (! wentDown || notificationTarget == nullptr || messageManager == nullptr || messageManager->hasStopMessageBeenSent())
        return;

    // The lambda owns its snapshot and a share of alive, so it touches neither the handler nor its
    // locks when it runs later.
    juce::MessageManager::callAsync ([target = notificationTarget, alive = alive, snapshot = std::move (snapshot)] {
        if (*alive)
            target->compareKeyPressMap (snapshot);
    });
}
