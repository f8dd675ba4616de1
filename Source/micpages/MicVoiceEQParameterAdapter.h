#pragma once

#include "devices/MicParameterInterface.h"
#include "headset/HeadsetParameterInterface.h"

#include <memory>
#include <optional>

/** The Mic or Studio row of a voice-EQ, de-esser, bass-enhance or exciter id of the headset
    numbering; none for any other id (those are not forwarded). */
std::optional<MicAudioParameters> micRowForVoiceEq (HeadsetAudioParameters id);

/** Lets the voice EQ page, written against the headset's numbering, edit the Mic or Studio that
    its container shows: the voice-EQ and effect ids are renumbered to the Mic's rows and
    forwarded; everything else reads 0 and writes nothing. It reads the container's device slot
    at every call, so it always addresses the device shown at that moment. Message thread. */
class MicVoiceEQParameterAdapter : public HeadsetParameterInterface
{
public:
    explicit MicVoiceEQParameterAdapter (std::shared_ptr<MicParameterInterface>& deviceSlot);
    ~MicVoiceEQParameterAdapter() override;

    /** A Mic has no headset meters: all zeros. */
    MeterRecord getMeterData() override { return {}; }
    /** Also on a Studio page: the voice EQ's presets are the Mic's. */
    HeadphoneEQHost getHeadphoneEQHost() const override { return HeadphoneEQHost::Mic; }

    float getParameterF (HeadsetAudioParameters id) override;
    unsigned getParameterU (HeadsetAudioParameters id) override;
    int getParameterI (HeadsetAudioParameters id) override;
    void setParameterF (HeadsetAudioParameters id, float value) override;
    void setParameterU (HeadsetAudioParameters id, unsigned value) override;
    void setParameterI (HeadsetAudioParameters id, int value) override;

    void getAllParametersFromDevice() override {}
    void setAllParametersOnDeviceFromProfile() override {}
    bool isDongleDevice() override { return false; }
    void performCommand (HeadsetCommands) override {}
    /** The container gives the model to the Mic itself. */
    void setMicTreeData (std::shared_ptr<MicTreeData>) override {}
    juce::String getFirmwareString() override;
    void addListener (Listener*) override {}
    void removeListener() override {}
    void addSubwooferChangeListener (SubWooferChangeListener*) override {}
    void removeSubwooferChangeListener() override {}

private:
    std::shared_ptr<MicParameterInterface>& slot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MicVoiceEQParameterAdapter)
};
