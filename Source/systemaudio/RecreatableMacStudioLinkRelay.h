#pragma once

// The relay between a Studio and the plug-in's multi-link device of one of its ports: one HAL unit
// on a private aggregate of the two (the Studio first) moving sixteen link channels each way in the
// order of the port's channel maps. Main thread only.

#include "CFSupport.h"
#include "MacAudioDeviceDiscovery.h"

#include <AudioToolbox/AudioToolbox.h>

#include <memory>
#include <vector>

/** One graph and its HAL unit; destroying it disposes the graph. */
class MacStudioLinkRelay
{
public:
    MacStudioLinkRelay() = default;
    ~MacStudioLinkRelay();
    MacStudioLinkRelay (const MacStudioLinkRelay&) = delete;
    MacStudioLinkRelay& operator= (const MacStudioLinkRelay&) = delete;

private:
    friend class RecreatableMacStudioLinkRelay;
    AUGraph graph = nullptr;
    AudioUnit unit = nullptr;
};

class RecreatableMacStudioLinkRelay
{
public:
    using LinkType = MacAudioDeviceDiscovery::StudioLinkWrapperType;

    /** Keeps its own reference to the description; not running. */
    RecreatableMacStudioLinkRelay (CFDictionaryRef aggregateDescription, LinkType type);
    ~RecreatableMacStudioLinkRelay();
    RecreatableMacStudioLinkRelay (const RecreatableMacStudioLinkRelay&) = delete;
    RecreatableMacStudioLinkRelay& operator= (const RecreatableMacStudioLinkRelay&) = delete;

    /** Stops and drops any graph, then builds and starts a new one; running on success. A build
        failure leaves no live relay, a start failure keeps the graph not running. */
    void recreate();

    bool isRunning() const { return running; }
    bool hasLiveRelay() const { return relay != nullptr; }
    CFDictionaryRef getDescription() const { return description.get(); }
    LinkType getLinkType() const { return linkType; }

    /** Entry i: the aggregate input channel that feeds client channel i. */
    static std::vector<SInt32> inputChannelMap (LinkType type);
    /** Entry k: the client channel sent to aggregate output channel k (-1 silence); empty: none set. */
    static std::vector<SInt32> outputChannelMap (LinkType type);

private:
    OSStatus build (MacStudioLinkRelay& graph);
    void stopAndDrop();

    olvex::cf::Owned<CFDictionaryRef> description;
    const LinkType linkType;
    std::unique_ptr<MacStudioLinkRelay> relay;
    bool running = false;
};
