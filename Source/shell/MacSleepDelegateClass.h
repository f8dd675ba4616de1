#pragma once

#include <Foundation/Foundation.h>

#include <string>

/** Observes the workspace's sleep and wake notices for the application object, and the system
    microphone mode (macOS 12 and later). Created and installed at start-up, removed at shutdown. */
class MacSleepDelegateClass : public NSObject
{
public:
    MacSleepDelegateClass();
    ~MacSleepDelegateClass() override;

    /** Adds this to the workspace's notification centre for will-sleep, did-wake,
        screens-did-sleep and screens-did-wake. */
    void install();

    void receivedSleepNotification();
    void receivedWakeNotification();
    void screensDidSleep();
    void screensDidWake();
    void observeValueForKeyPath (const std::string& keyPath, const void* object, CFDictionaryRef change, void* context) override;

private:
    bool observesMicrophoneMode = false;
};
