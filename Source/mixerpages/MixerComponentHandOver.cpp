// The Mix Screen page's move to another software mixer and its Studio-link upkeep.
#include "MixerComponent.h"

#include "systemaudio/CorvadineAMRelayRouter.h"

namespace
{
using K = olvexMixerKnobTypes;

bool hasHardwareInput (K type) noexcept
{
    return type == K::Mic || type == K::Hardware || type == K::Hardware2;
}
} // namespace

// The change runs in a fixed order: everything playing through the old mixer is stopped, the
// strips and panels are pointed at the new one, and only then does anything start again. A null
// mixer, or the one already in use, leaves the page untouched.
void MixerComponent::handOverToMixer (std::shared_ptr<IMixerControl> mixer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isMixScreen() || mixer == nullptr || usesMixer (mixer.get()))
        return;
    const auto type = mixer->getHardwareType();

    // Nothing may play through the old mixer's routes while the page changes over.
    for (auto& s : strips)
        if (auto* ms = screenStrip (s))
            ms->stopAllRoutes();
    audiencePanel->getRouter().stopRoutingAudio();
    routingCoordinator->getRouter().stopRoutingAudio();
    centralTiming->stopThread (threadStopTimeoutMs);

    mixingDeviceType = type;
    mixerControl.set (mixer);
    // The strip limit depends on the hardware, so it changes together with the device type.
    stripLimitForArea = type == HardwareType::Studio ? studioStripLimit : stripLimit;
    // The new mixer's nodes are silenced before any strip moves over, so no route comes up at a
    // level left from earlier use.
    mixer->setAllNodeVolumesToZero();

    for (auto& s : strips)
        if (auto* ms = screenStrip (s))
        {
            ms->setPageHardwareType (mixingDeviceType);
            ms->moveRoutesAndLevelsToNewMixer();
        }
    buildMixerInputExistsMap();
    addSourceButton->setHardwareType (mixingDeviceType);

    audiencePanel->setMixerControl (mixer);
    audiencePanel->setHardwareType (type);
    audiencePanel->setRouter (std::make_unique<CorvadineAMRelayRouter>());
    listeningPanel->setMixerControl (mixer, type);
    routingCoordinator->setHardwareType (mixingDeviceType);
    // The timing thread stopped above may only run again now that the strips and both panels refer
    // to the new mixer.
    centralTiming->startThread();

    for (auto& s : strips)
        if (auto* ms = screenStrip (s); ms != nullptr && hasHardwareInput (ms->getKnobType()))
            ms->restartRoutes();
    if (audiencePanel->isActive())
        audiencePanel->updateRoutingAndVolume();
    // The two panels have different types, so both branches are cast to give the conditional one
    // common pointer type.
    routingCoordinator->mixUIToggledOn (audiencePanel->isActive() ? static_cast<juce::Component*> (audiencePanel.get())
                                                                  : static_cast<juce::Component*> (listeningPanel.get()));
    resized();
}

// Stops everything tied to the Studio link, with the timing thread first and the mixer last.
// Nothing is restarted here, and the page keeps its mixer.
void MixerComponent::stopForStudioLinkChannelChange()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isMixScreen() || mixingDeviceType != HardwareType::Studio)
        return;
    centralTiming->stopThread (threadStopTimeoutMs);
    listeningPanel->dropSelectedDeviceControl();
    routingCoordinator->listeningDeviceChanged (false);
    audiencePanel->getRouter().stopRoutingAudio();
    for (auto& s : strips)
        if (auto* ms = screenStrip (s); ms != nullptr && hasHardwareInput (ms->getKnobType()))
            ms->stopAllRoutes();
    if (auto m = mixerControl.get())
        m->stop();
}

// Brings the Link In strips in line with the given map. With "Player" on channel 2, the Link In 2
// strip gains it, the other link strips lose it, and names outside a strip's own list are removed.
void MixerComponent::showSecondPCApplications (const std::map<juce::String, int>& channels)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isMixScreen() || mixingDeviceType != HardwareType::Studio)
        return;

    // Link channel k belongs to the strip of Link In k; the last strip of a type wins.
    std::array<MixScreenMixerKnobAppUI*, 4> linkStrips {};
    for (auto& s : strips)
        if (auto* ms = screenStrip (s))
            if (const int k = (int) ms->getKnobType() - (int) K::LinkIn1; k >= 0 && k < 4)
                linkStrips[(size_t) k] = ms;

    std::array<std::vector<juce::String>, 4> lists;
    // Channels outside 1 to 4 enter no list, so such an application is removed from whichever link
    // strip still shows it.
    for (auto& [application, channel] : channels)
        if (channel >= 1 && channel <= 4)
            lists[(size_t) channel - 1].push_back (application);

    for (size_t k = 0; k < 4; ++k)
    {
        auto* strip = linkStrips[k];
        if (strip == nullptr)
            continue;
        for (auto& application : lists[k])
        {
            strip->getSourceList().appAssigned (application);
            for (size_t other = 0; other < 4; ++other)
                if (other != k && linkStrips[other] != nullptr)
                    linkStrips[other]->getSourceList().appUnassigned (application);
        }
        for (auto& shown : strip->getListOfItemNames())
            if (std::find (lists[k].begin(), lists[k].end(), shown) == lists[k].end())
                strip->getSourceList().appUnassigned (shown);
    }
}
