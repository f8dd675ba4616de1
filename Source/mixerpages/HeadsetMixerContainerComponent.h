#pragma once
// The Headset's mixer page host, also for a headset reached through its dongle: the page is built
// for a dongle's headset even before the headset is named, with the dongle's hardware type for its
// panel and the dongle's default-device thread. Message thread.
#include "DeviceMixerContainerComponent.h"

class HeadsetMixerContainerComponent : public IHeadsetNameChangeActionListener,
                                       public IHeadsetListChangedListener,
                                       public DeviceMixerContainerComponent
{
public:
    explicit HeadsetMixerContainerComponent (const DeviceMixerHostArguments& arguments);

    void enableMixingForHeadset (const juce::String& serial) { enableMixing (serial); }
    // A rename changes nothing the page shows.
    void HeadsetNameChangedActionCallback (const juce::String&, const juce::String&) override {}
    void setNewHeadsetSerialNumberToNameMap (const SerialNumberToNameMap& names) override { nameListChanged (names); }

protected:
    std::optional<Build> passGates (const juce::String& serial) override;
    std::shared_ptr<DeviceMixerComponent> makePage (PageArguments arguments) override;

private:
    std::shared_ptr<DefaultDeviceSettingThread> headsetDefaultDeviceThread, dongleDefaultDeviceThread;
};
