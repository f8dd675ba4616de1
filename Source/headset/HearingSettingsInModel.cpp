/*
 * Keeps the hearing settings as system properties of whichever model is attached at the time of
 * the call. Getters and setters go through property and setProperty, which ask for the model anew
 * each time and hold no copy, so attaching another model switches every setting at once.
 */
#include "headset/HearingSettingsInModel.h"

#include "parameters/MicTreeData.h"

namespace
{
const juce::Identifier hearingProfileKey ("systemHearingProfile");
const juce::Identifier hearingZone1Key ("systemHearingZone1");
const juce::Identifier hearingZone2Key ("systemHearingZone2");
const juce::Identifier hpEqLinkKey ("systemHpEqLink");
const juce::Identifier hearingSlotsKey ("systemHearingPcSlots");
} // namespace

juce::var HearingSettingsInModel::property (const juce::Identifier& key) const
{
    auto* model = hearingSettingsModel();
    // A void var stands for a missing model; the getters convert it to their defaults.
    return model != nullptr ? model->getSystemProperty (key) : juce::var();
}

void HearingSettingsInModel::setProperty (const juce::Identifier& key, const juce::var& value)
{
    if (auto* model = hearingSettingsModel())
        model->setSystemProperty (key, value);
}

juce::String HearingSettingsInModel::getPersistedHearingProfile() const { return property (hearingProfileKey).toString(); }

void HearingSettingsInModel::setPersistedHearingProfile (juce::String const& fileName)
{
    setProperty (hearingProfileKey, fileName);
}

// A void var converts to 0.0, so an absent zone reads as zero.
float HearingSettingsInModel::getPersistedHearingZone1() const { return (float) (double) property (hearingZone1Key); }
float HearingSettingsInModel::getPersistedHearingZone2() const { return (float) (double) property (hearingZone2Key); }

void HearingSettingsInModel::setPersistedHearingZones (float zone1, float zone2)
{
    setProperty (hearingZone1Key, (double) zone1);
    setProperty (hearingZone2Key, (double) zone2);
}

int HearingSettingsInModel::getPersistedHpEqLink() const
{
    const auto link = property (hpEqLinkKey);
    // Void must be tested before the cast, which would turn it into 0: a void property gives -1, a
    // stored 0 gives 0.
    return link.isVoid() ? -1 : (int) link;
}

void HearingSettingsInModel::setPersistedHpEqLink (int link) { setProperty (hpEqLinkKey, link); }

juce::String HearingSettingsInModel::getPersistedHearingPersonalizationSlots() const
{
    return property (hearingSlotsKey).toString();
}

void HearingSettingsInModel::setPersistedHearingPersonalizationSlots (juce::String const& slots)
{
    setProperty (hearingSlotsKey, slots);
}
