#pragma once

#include "headset/HeadsetParameterInterface.h"

class MicTreeData;

/** The hearing settings kept with a device's profile: system properties of the model attached to
    it. While none is attached the getters answer an empty name, zero zones and link -1, and the
    setters do nothing. */
class HearingSettingsInModel : public HeadsetParameterInterface
{
public:
    juce::String getPersistedHearingProfile() const final;
    void setPersistedHearingProfile (juce::String const& fileName) final;
    float getPersistedHearingZone1() const final;
    float getPersistedHearingZone2() const final;
    void setPersistedHearingZones (float zone1, float zone2) final;
    int getPersistedHpEqLink() const final;
    void setPersistedHpEqLink (int link) final;
    juce::String getPersistedHearingPersonalizationSlots() const final;
    void setPersistedHearingPersonalizationSlots (juce::String const& slots) final;

protected:
    /** The model attached now, or null. */
    virtual MicTreeData* hearingSettingsModel() const = 0;

private:
    juce::var property (const juce::Identifier& key) const;
    void setProperty (const juce::Identifier& key, const juce::var& value);
};
