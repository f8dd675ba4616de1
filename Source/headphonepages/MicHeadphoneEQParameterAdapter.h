#pragma once

#include "devices/MicParameterInterface.h"
#include "headset/HearingSettingsInModel.h"

#include <memory>
#include <unordered_map>

class MicTreeData;

/** Lets the headphone EQ page and the hearing test, written against the headset's numbering,
    drive a Mic or Studio: headset ids are renumbered to the device's rows (mapToMic), ids the
    device lacks live in local tables, the bass extension (241) and the balance (249) are
    converted, and the hearing settings are kept in "systemTree" of the device's model so they
    travel with its profile. While no device is bound everything but 241 reads and writes the
    local tables. Message thread. */
class MicHeadphoneEQParameterAdapter : public HearingSettingsInModel
{
public:
    explicit MicHeadphoneEQParameterAdapter (HeadphoneEQHost host);
    ~MicHeadphoneEQParameterAdapter() override;

    /** The Mic or Studio row of a headset id; false for ids the device has no counterpart of. */
    bool mapToMic (HeadsetAudioParameters id, MicAudioParameters& row) const;

    /** Binds the shown Mic or Studio (null: none). The local tables and the hearing-test state
        are kept across binds. */
    void setMicInterface (std::shared_ptr<MicParameterInterface> mic) { micInterface = std::move (mic); }
    const std::shared_ptr<MicParameterInterface>& getMicInterface() const { return micInterface; }

    HeadphoneEQHost getHeadphoneEQHost() const override { return host; }

    float getParameterF (HeadsetAudioParameters id) override;
    unsigned getParameterU (HeadsetAudioParameters id) override;
    int getParameterI (HeadsetAudioParameters id) override;
    void setParameterF (HeadsetAudioParameters id, float value) override;
    void setParameterU (HeadsetAudioParameters id, unsigned value) override;
    void setParameterI (HeadsetAudioParameters id, int value) override;

    void muteMicForHearingTest (bool mute) override;
    void pinHeadphoneLevelForHearingTest (bool pin) override;
    void setHearingTestHpLevelDb (float db) override;
    float getHearingTestHpLevelDb() const { return hearingTestLevel; }

    /** The device's ten meter words over the first ten of the record; all zero unbound. */
    MeterRecord getMeterData() override;

    void getAllParametersFromDevice() override {}
    void setAllParametersOnDeviceFromProfile() override {}
    bool isDongleDevice() override { return false; }
    void performCommand (HeadsetCommands) override {}
    void setMicTreeData (std::shared_ptr<MicTreeData> model) override { treeData = std::move (model); }
    juce::String getFirmwareString() override;
    void addListener (Listener* l) override { listener = l; }
    void removeListener() override { listener = nullptr; }
    void addSubwooferChangeListener (SubWooferChangeListener* l) override { subwooferListener = l; }
    void removeSubwooferChangeListener() override { subwooferListener = nullptr; }

private:
    MicTreeData* hearingSettingsModel() const override { return treeData.get(); }

    std::shared_ptr<MicParameterInterface> micInterface;
    std::shared_ptr<MicTreeData> treeData;
    Listener* listener = nullptr;
    SubWooferChangeListener* subwooferListener = nullptr;
    float savedMonitorLevel = -100.0f;
    bool monitorSaved = false;
    float savedHeadphoneLevel = 0.0f;
    bool headphoneLevelPinned = false;
    float hearingTestLevel = -35.0f;
    HeadphoneEQHost host;
    std::unordered_map<unsigned, float> localFloatValues;
    std::unordered_map<unsigned, unsigned> localUintValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MicHeadphoneEQParameterAdapter)
};
