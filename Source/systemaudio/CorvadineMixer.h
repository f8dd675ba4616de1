#pragma once

#include "IMixerControl.h"

#include <JuceHeader.h>

class MixerProxy;
class ThesyconDllAndDeviceHandleManagement;

/** The software mixer on this platform: knob channels and mixes become the stereo inputs and
    outputs of the device hub's Mix Screen mixer, through its proxy. Operations with knob 0 or 2, a
    knob without an input (12, above 16) or mix 0 change nothing and meter 0. */
class CorvadineMixer : public IMixerControl
{
public:
    /** The device-handle record is not kept. */
    CorvadineMixer (const juce::String& name, HardwareType type, std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles = {});
    ~CorvadineMixer() override;

    void listeningDeviceChanged() override {}
    void setInputVolume (const olvexMixerKnobTypes& knob, const float& volume, mixerRecordingDevice mix, const volumeSources& source) override;
    void setInputMute (const olvexMixerKnobTypes& knob, mixerRecordingDevice mix, const volumeSources& source) override;
    /** The software mixer neither glides, stops nor restarts: these do nothing. */
    void setGlideVolumesOnChange (bool) override {}
    void setOutputVolume (const float& volume, mixerRecordingDevice mix) override;
    /** Only printed: the mixes are never muted as a whole. */
    void setOutputMute (mixerRecordingDevice mix) override;
    void updateLevelMeterData() override {}
    std::pair<float, float> getStereoMeterFromZeroToOneHundredForVirtualInputDevice (const olvexMixerKnobTypes& knob) override;
    std::pair<float, float> getStereoMeterFromZeroToOneHundredForVirtualOutputDevice (const mixerRecordingDevice& mix) override;
    float getMeterFromZeroToOneHundredForVirtualInputDevice (const olvexMixerKnobTypes& knob) override;
    float getMeterFromZeroToOneHundredForVirtualOutputDevice (const mixerRecordingDevice& mix) override;
    void setAllNodeVolumesToZero() override;
    HardwareType getHardwareType() override { return hardwareType; }
    void setLinkMixingManagement (std::shared_ptr<LinkMixingAndMonitorManagement>) override {}
    void setStudioListeningDeviceInfoInterface (std::shared_ptr<StudioListeningDeviceInfo>) override {}
    void stop() override {}
    void reinitialize() override {}

protected:
    /** The hub's Mix Screen proxy. */
    static MixerProxy& mixScreenProxy();

private:
    const HardwareType hardwareType;
};
