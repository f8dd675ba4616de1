#pragma once

#include <CoreGraphics/CGEvent.h>

#include <JuceHeader.h>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

/** Told, on the message thread, of the keys held at a fresh key press. */
class IHotKeyPressNotification
{
public:
    virtual ~IHotKeyPressNotification() = default;
    /** Windows-style key code to whether the key is down. */
    virtual void compareKeyPressMap (const std::map<unsigned short, bool>& heldKeys) = 0;
};

/** Listens to the keyboard of the whole session through an event tap on the main run loop, so
    hotkeys work while another application has the keyboard. Keeps the state of every key seen and
    hands a copy to its target at each key that goes down. While the tap cannot be made it retries
    every second. The tap only listens: no event is changed or swallowed. */
class HotKeyHandler
{
public:
    explicit HotKeyHandler (IHotKeyPressNotification* notificationTarget);
    ~HotKeyHandler();

    /** Makes the tap when there is none; without one, starts the 1 s retry timer. Does nothing
        unless running. */
    void attemptStartEventTap();
    void setRunning (bool shouldRun) noexcept { running = shouldRun; }
    bool isRunning() const noexcept { return running; }
    bool hasEventTap();
    bool isRetrying();

    /** Records the key's state; a key that goes down hands the held keys to the target. */
    void processKeyPressAction (unsigned short windowsKeyCode, bool down);

    /** The Windows virtual-key code of a virtual key code the handler accepts; nothing for the
        rest (number pad, punctuation, Caps Lock, Fn, ...). */
    static std::optional<unsigned short> windowsKeyCodeFor (CGKeyCode virtualKey);

    static CGEventRef eventTapCallback (CGEventTapProxy proxy, CGEventType type, CGEventRef event, void* userInfo);
    static void hotKeyRetryTimerCallback (CFRunLoopTimerRef timer, void* info);

    /** Key down, key up, flags changed. */
    static constexpr CGEventMask eventMask = 0x1C00;

private:
    IHotKeyPressNotification* notificationTarget;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);   // posted calls check it
    std::map<unsigned short, bool> heldKeys;
    std::mutex heldKeysLock;
    std::atomic<bool> running { false };
    CFMachPortRef eventTap = nullptr;
    CFRunLoopSourceRef runLoopSource = nullptr;
    CFRunLoopRef runLoop = nullptr;
    CFRunLoopTimerRef retryTimer = nullptr;
    std::mutex tapLock;

    JUCE_DECLARE_NON_COPYABLE (HotKeyHandler)
};
