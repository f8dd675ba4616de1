#pragma once

#include "StudioListeningDeviceInfo.h"
#include "common/HardwareType.h"
#include "common/MixerChannelTypes.h"

#include <memory>
#include <utility>

class LinkMixingAndMonitorManagement;

/** Who changed a volume; passed with every crosspoint call and not interpreted by the mixer. */
enum class volumeSources : int
{
    construction = 0, // a record applied when a strip is made
    userChange = 1,   // a fader or encoder move, or a mute
    unmuteLevel = 2   // an unmute applying a level again
};

/** The software mixer of the device that clocks it: input volumes and mutes by knob channel and
    mix, output volumes by mix, meters on a 0..100 scale. Setters on the message thread; meters also
    on a peak-meter poll thread. */
class IMixerControl : public StudioListeningDeviceInfo::Listener
{
public:
    virtual void setInputVolume (const olvexMixerKnobTypes& knob, const float& volume, mixerRecordingDevice mix, const volumeSources& source) = 0;
    virtual void setInputMute (const olvexMixerKnobTypes& knob, mixerRecordingDevice mix, const volumeSources& source) = 0;
    virtual void setGlideVolumesOnChange (bool glide) = 0;
    virtual void setOutputVolume (const float& volume, mixerRecordingDevice mix) = 0;
    virtual void setOutputMute (mixerRecordingDevice mix) = 0;
    virtual void updateLevelMeterData() = 0;
    virtual std::pair<float, float> getStereoMeterFromZeroToOneHundredForVirtualInputDevice (const olvexMixerKnobTypes& knob) = 0;
    virtual std::pair<float, float> getStereoMeterFromZeroToOneHundredForVirtualOutputDevice (const mixerRecordingDevice& mix) = 0;
    virtual float getMeterFromZeroToOneHundredForVirtualInputDevice (const olvexMixerKnobTypes& knob) = 0;
    virtual float getMeterFromZeroToOneHundredForVirtualOutputDevice (const mixerRecordingDevice& mix) = 0;
    virtual void setAllNodeVolumesToZero() = 0;
    virtual HardwareType getHardwareType() = 0;
    virtual void setLinkMixingManagement (std::shared_ptr<LinkMixingAndMonitorManagement> management) = 0;
    virtual void setStudioListeningDeviceInfoInterface (std::shared_ptr<StudioListeningDeviceInfo> info) = 0;
    virtual void stop() = 0;
    virtual void reinitialize() = 0;
};
