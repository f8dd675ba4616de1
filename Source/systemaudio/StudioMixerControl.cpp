/*
 * Decides where Link In on the personal mix is monitored and sends its volume and mute there.
 * Volume, mute and preview changes are stored first, then they and device changes all meet in one
 * sync, which picks the placement and writes to the Studio's parameters, the Mix Screen mixer or
 * both. Other knobs and mixes go straight to the base class. The sync takes effect only once link
 * management and listening info have both been handed over.
 */
#include "StudioMixerControl.h"

#include "MixerProxy.h"
#include "devices/MicParameterInterface.h"
#include "shell/LinkMixingAndMonitorManagement.h"

#include <cmath>
#include <cstdio>

namespace
{
// The Studio's link-monitor parameters.
constexpr auto kLinkMonitorLevelDb = MicAudioParameters (10);
constexpr auto kLinkMonitorMute = MicAudioParameters (11);
// Used in place of the logarithm of a zero gain, which would be minus infinity.
constexpr float kSilentDb = -100.0f;

// Link In on the personal mix, in the Mix Screen mixer.
constexpr int kLinkInInput = 8;
constexpr int kPersonalMixOutput = 0;
} // namespace

StudioMixerControl::StudioMixerControl (const juce::String& name, std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles)
    : CorvadineMixer (name, HardwareType::Studio, std::move (handles))
{
    MixPreviewEventManager::getInstance().addListener (this);
}

StudioMixerControl::~StudioMixerControl()
{
    MixPreviewEventManager::getInstance().removeListener (this);
    // The info is shared and can outlive this object, so it must drop its pointer here or a later
    // device change would call a destroyed control.
    if (listeningInfo != nullptr)
        listeningInfo->forgetListener();
    listeningInfo.reset();
    linkManagement.reset();
}

bool StudioMixerControl::isLinkInOnPersonalMix (olvexMixerKnobTypes knob, mixerRecordingDevice mix)
{
    return knob == olvexMixerKnobTypes::LinkIn1 && mix == mixerRecordingDevice::PersonalMix;
}

void StudioMixerControl::setInputVolume (const olvexMixerKnobTypes& knob, const float& volume, mixerRecordingDevice mix,
                                         const volumeSources& source)
{
    if (! isLinkInOnPersonalMix (knob, mix))
        return CorvadineMixer::setInputVolume (knob, volume, mix, source);
    linkInVolume = volume;
    // A new volume also ends a mute: muted, then set to 0.5, gives 0.5 and audible.
    linkInMuted = false;
    syncLinkMonitorState();
}

void StudioMixerControl::setInputMute (const olvexMixerKnobTypes& knob, mixerRecordingDevice mix, const volumeSources& source)
{
    if (! isLinkInOnPersonalMix (knob, mix))
        return CorvadineMixer::setInputMute (knob, mix, source);
    linkInMuted = true;
    syncLinkMonitorState();
}

void StudioMixerControl::listeningDeviceChanged()
{
    syncLinkMonitorState();
}

void StudioMixerControl::mixPreviewChanged (mixerRecordingDevice mix)
{
    previewedMix = mix;
    syncLinkMonitorState();
}

void StudioMixerControl::setLinkMixingManagement (std::shared_ptr<LinkMixingAndMonitorManagement> management)
{
    linkManagement = std::move (management);
    setInputVolume (olvexMixerKnobTypes::LinkIn1, 0.0f, mixerRecordingDevice::PersonalMix, volumeSources::unmuteLevel);
}

void StudioMixerControl::setStudioListeningDeviceInfoInterface (std::shared_ptr<StudioListeningDeviceInfo> info)
{
    listeningInfo = std::move (info);
}

// Applies the placement in full even when it has not changed, because new volumes and mutes travel
// this way too. When it returns early nothing is sent, but the stored values remain for the next
// call.
void StudioMixerControl::syncLinkMonitorState()
{
    juce::String listeningDevice;
    // A panel that has gone leaves the info without a provider: as without listening info.
    if (listeningInfo == nullptr || linkManagement == nullptr || ! listeningInfo->getActivePersonalListeningDevice (listeningDevice))
        return;

    // The device is recognised by text within its name. With the Studio selected, a previewed mix
    // that is neither audience nor personal, such as the initial None, keeps the previous
    // placement.
    if (! listeningDevice.contains ("OLVEX Studio"))
        placement = LinkMonitorPlacement::inSoftware;
    else if (previewedMix == mixerRecordingDevice::AudienceMix)
        placement = LinkMonitorPlacement::onStudioMuted;
    else if (previewedMix == mixerRecordingDevice::PersonalMix)
        placement = LinkMonitorPlacement::onStudio;

    switch (placement)
    {
        case LinkMonitorPlacement::inSoftware: applyInSoftware(); break;
        case LinkMonitorPlacement::onStudioMuted: muteLinkMonitor(); break;
        case LinkMonitorPlacement::onStudio: applyOnStudio(); break;
    }
}

void StudioMixerControl::applyInSoftware()
{
    auto& proxy = mixScreenProxy();
    proxy.setCrossoverVolume (kLinkInInput, kPersonalMixOutput, linkInVolume);
    if (linkInMuted)
        proxy.setCrossoverMute (kLinkInInput, kPersonalMixOutput);
    // Counterpart of the software mute in applyOnStudio: with the Studio's own monitor left open,
    // Link In could be heard twice.
    muteLinkMonitor();
}

void StudioMixerControl::applyOnStudio()
{
    if (auto studio = linkManagement->getStudioParameterInterface())
        studio->setParameterU (kLinkMonitorMute, linkInMuted ? 1u : 0u);
    if (auto studio = linkManagement->getStudioParameterInterface())
    {
        // The knob value is raised to the fourth power before conversion to dB: 1.0 gives 0 dB,
        // 0.5 gives a gain of 0.0625 or about -24 dB, and 0 gives kSilentDb.
        const auto gain = std::pow (linkInVolume, 4.0f);
        studio->setParameterF (kLinkMonitorLevelDb, gain > 0.0f ? 20.0f * std::log10 (gain) : kSilentDb);
    }
    // Heard on the Studio: not a second time through the software mixer.
    mixScreenProxy().setCrossoverMute (kLinkInInput, kPersonalMixOutput);
}

void StudioMixerControl::muteLinkMonitor()
{
    // Only the mute is sent; linkInMuted stays untouched, so applyOnStudio can later restore the
    // user's own setting.
    if (auto studio = linkManagement->getStudioParameterInterface())
        studio->setParameterU (kLinkMonitorMute, 1u);
}
