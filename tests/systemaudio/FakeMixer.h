// A software mixer that does nothing and meters silence, of a chosen mixing device type.
#pragma once

#include "systemaudio/IMixerControl.h"

namespace olvex::test
{
// Stands in where a test needs an IMixerControl but no sound. Setters drop their arguments and
// meters answer zero, so nothing a test sets can be read back through this interface. The one
// thing that varies is the hardware type given at construction.
struct FakeMixer : IMixerControl
{
    explicit FakeMixer (HardwareType t) : type (t) {}
    void setInputVolume (const olvexMixerKnobTypes&, const float&, mixerRecordingDevice, const volumeSources&) override {}
    void setInputMute (const olvexMixerKnobTypes&, mixerRecordingDevice, const volumeSources&) override {}
    void setGlideVolumesOnChange (bool) override {}
    void setOutputVolume (const float&, mixerRecordingDevice) override {}
    void setOutputMute (mixerRecordingDevice) override {}
    void updateLevelMeterData() override {}
    // The empty braces value-initialise the pair, so left and right are both 0.0f and not
    // indeterminate.
    std::pair<float, float> getStereoMeterFromZeroToOneHundredForVirtualInputDevice (const olvexMixerKnobTypes&) override { return {}; }
    std::pair<float, float> getStereoMeterFromZeroToOneHundredForVirtualOutputDevice (const mixerRecordingDevice&) override { return {}; }
    float getMeterFromZeroToOneHundredForVirtualInputDevice (const olvexMixerKnobTypes&) override { return 0; }
    float getMeterFromZeroToOneHundredForVirtualOutputDevice (const mixerRecordingDevice&) override { return 0; }
    void setAllNodeVolumesToZero() override {}
    HardwareType getHardwareType() override { return type; }
    void setLinkMixingManagement (std::shared_ptr<LinkMixingAndMonitorManagement>) override {}
    void setStudioListeningDeviceInfoInterface (std::shared_ptr<StudioListeningDeviceInfo>) override {}
    void stop() override {}
    void reinitialize() override {}
    void listeningDeviceChanged() override {}
    // Public and not const: a test may change it later, and getHardwareType answers with the new
    // value from then on.
    HardwareType type;
};
} // namespace olvex::test
