#pragma once

// A relay that copies an input device into another device through a private aggregate and one HAL
// output unit: the mixer-input routes and the microphone wrappers use it. Main thread only.

#include "CFSupport.h"

#include <AudioToolbox/AudioToolbox.h>

#include <memory>

/** Owns one graph; destroying it disposes the graph. */
class MacMicRelay
{
public:
    MacMicRelay() = default;
    ~MacMicRelay();
    MacMicRelay (const MacMicRelay&) = delete;
    MacMicRelay& operator= (const MacMicRelay&) = delete;

    AUGraph& graph() { return relayGraph; }

private:
    AUGraph relayGraph = nullptr;
};

class RecreatableMacMicRelay
{
public:
    /** Keeps its own references to the aggregate's UID and description. */
    RecreatableMacMicRelay (CFStringRef relayUID, CFDictionaryRef aggregateDescription);
    ~RecreatableMacMicRelay();
    RecreatableMacMicRelay (const RecreatableMacMicRelay&) = delete;
    RecreatableMacMicRelay& operator= (const RecreatableMacMicRelay&) = delete;

    /** Tears the relay down and builds it again from its description; running on success. */
    void recreate();
    /** Stops and disposes the graph; the aggregate stays for its owner to destroy. */
    void destroyRelay();

    bool isRunning() const { return running; }
    CFStringRef getRelayUID() const { return relayUID.get(); }
    CFDictionaryRef getDescription() const { return description.get(); }

private:
    OSStatus build (AUGraph& graph);

    olvex::cf::Owned<CFStringRef> relayUID;
    olvex::cf::Owned<CFDictionaryRef> description;
    std::unique_ptr<MacMicRelay> relay;
    bool running = false;
};
