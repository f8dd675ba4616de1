/*
 * Turns the workspace's sleep and wake notices into calls on the running application object, and
 * has the microphone mode checked when it changes. The constructor observes the mode, install()
 * adds the four notices, and the destructor takes both back.
 */
#include "shell/MacSleepDelegateClass.h"

#include "shell/Main.h"

#include <AVFoundation/AVFoundation.h>
#include <AppKit/AppKit.h>
#include <dispatch/dispatch.h>

namespace
{
constexpr const char* microphoneModeKey = "activeMicrophoneMode";

bool hasMicrophoneModes() { return NSProcessInfo::processInfo().isOperatingSystemAtLeastVersion ({ 12, 0, 0 }); }

// The application is looked up at each notice, so one that arrives while none is running does
// nothing.
void withApplication (void (OLVEXApplication::*step)())
{
    if (auto* app = OLVEXApplication::getRunning())
        (app->*step)();
}
} // namespace

MacSleepDelegateClass::MacSleepDelegateClass()
{
    if (hasMicrophoneModes())
    {
        AVCaptureDevice::addObserver (this, microphoneModeKey, NSKeyValueObservingOptionNew, nullptr);
        observesMicrophoneMode = true;
    }
}

MacSleepDelegateClass::~MacSleepDelegateClass()
{
    // The notice handlers hold a bare this, so they must be gone before the object is.
    NSWorkspace::sharedWorkspace().notificationCenter().removeObserver (this);
    // Removing a key-value observer that was never added raises an exception, so this follows the
    // flag the constructor set.
    if (observesMicrophoneMode)
        AVCaptureDevice::removeObserver (this, microphoneModeKey);
}

void MacSleepDelegateClass::install()
{
    auto& centre = NSWorkspace::sharedWorkspace().notificationCenter();
    centre.addObserver (this, [this] (auto&) { receivedSleepNotification(); }, NSWorkspaceWillSleepNotification, nullptr);
    centre.addObserver (this, [this] (auto&) { receivedWakeNotification(); }, NSWorkspaceDidWakeNotification, nullptr);
    centre.addObserver (this, [this] (auto&) { screensDidSleep(); }, NSWorkspaceScreensDidSleepNotification, nullptr);
    centre.addObserver (this, [this] (auto&) { screensDidWake(); }, NSWorkspaceScreensDidWakeNotification, nullptr);
}

void MacSleepDelegateClass::receivedSleepNotification() { withApplication (&OLVEXApplication::suspended); }
void MacSleepDelegateClass::receivedWakeNotification() { withApplication (&OLVEXApplication::resumed); }
void MacSleepDelegateClass::screensDidSleep() { withApplication (&OLVEXApplication::screensDidSleep); }
void MacSleepDelegateClass::screensDidWake() { withApplication (&OLVEXApplication::screensDidWake); }

// The queued lambda captures nothing, so it may run after this object is gone.
void MacSleepDelegateClass::observeValueForKeyPath (const std::string& keyPath, const void*, CFDictionaryRef, void*)
{
    // May arrive on any thread: the check runs on the main queue.
    if (hasMicrophoneModes() && keyPath == microphoneModeKey)
        dispatch_async (dispatch_get_main_queue(), [] { CheckMacVoiceIsolation(); });
}
