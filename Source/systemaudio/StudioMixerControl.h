#pragma once

#include "CorvadineMixer.h"
#include "MixPreviewEventManager.h"

/** The Studio's software mixer: its Link In on the personal mix is monitored in the Studio itself
    while the Studio is the listening device and the personal mix is heard, muted there while the
    audience mix is previewed, and mixed in software otherwise. Registers with the mix-preview
    events for its lifetime. Message thread. */
class StudioMixerControl : public CorvadineMixer, public MixPreviewEventManager::Listener
{
public:
    /** Where the Link In monitoring runs. */
    enum class LinkMonitorPlacement : int
    {
        onStudio = 0,
        onStudioMuted = 1, // the audience mix is previewed
        inSoftware = 2
    };

    StudioMixerControl (const juce::String& name, std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles = {});
    ~StudioMixerControl() override;

    void listeningDeviceChanged() override;
    void setInputVolume (const olvexMixerKnobTypes& knob, const float& volume, mixerRecordingDevice mix, const volumeSources& source) override;
    void setInputMute (const olvexMixerKnobTypes& knob, mixerRecordingDevice mix, const volumeSources& source) override;
    /** Keeps the record and starts Link In silent and unmuted. */
    void setLinkMixingManagement (std::shared_ptr<LinkMixingAndMonitorManagement> management) override;
    void setStudioListeningDeviceInfoInterface (std::shared_ptr<StudioListeningDeviceInfo> info) override;
    void mixPreviewChanged (mixerRecordingDevice mix) override;

    LinkMonitorPlacement getLinkMonitorPlacement() const { return placement; }

private:
    static bool isLinkInOnPersonalMix (olvexMixerKnobTypes knob, mixerRecordingDevice mix);
    void syncLinkMonitorState();
    void applyInSoftware();
    void applyOnStudio();
    void muteLinkMonitor();

    std::shared_ptr<LinkMixingAndMonitorManagement> linkManagement;
    std::shared_ptr<StudioListeningDeviceInfo> listeningInfo;
    LinkMonitorPlacement placement = LinkMonitorPlacement::inSoftware;
    float linkInVolume = 0.0f;
    bool linkInMuted = false;
    mixerRecordingDevice previewedMix = mixerRecordingDevice::None;
};
