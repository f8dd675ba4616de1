#pragma once
// The Mic's mixer page host: mixes only while a Mic clocks the mixer. Message thread.
#include "DeviceMixerContainerComponent.h"

class MicMixerContainerComponent : public IMicNameChangeActionListener, public IMicListChangedListener, public DeviceMixerContainerComponent
{
public:
    explicit MicMixerContainerComponent (const DeviceMixerHostArguments& arguments);

    void enableMixingForMic (const juce::String& serial) { enableMixing (serial); }
    // A rename changes nothing the page shows.
    void MicNameChangedActionCallback (const juce::String&, const juce::String&) override {}
    void setNewMicrophoneSerialNumberToNameMap (const SerialNumberToNameMap& names) override { nameListChanged (names); }

protected:
    std::optional<Build> passGates (const juce::String& serial) override;
    std::shared_ptr<DeviceMixerComponent> makePage (PageArguments arguments) override;

private:
    std::shared_ptr<DefaultDeviceSettingThread> defaultDeviceThread;
};
