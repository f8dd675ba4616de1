// The headphone EQ page's hearing personalisation: compensation bands from a saved hearing
// profile, the zone knobs, and the hearing test's hold on the device.
//
// Minimal for now: picking a profile only records or forgets its name, no band is injected, no
// knob scales anything, and a hearing test holds nothing. The page's other code calls these at
// the places where the full behaviour runs.

#include "headphonepages/HeadsetHeadphoneEQUI.h"

void HeadsetHeadphoneEQUI::hearingCurveProfileChanged (const juce::String& name)
{
    appliedProfileName = name;
    appliedResults = {};
}

void HeadsetHeadphoneEQUI::personalizationKnobChanged (HeadsetHeadphonePersonalizationPanel::Band zone, float value)
{
    applyKnobToBands (zone, value);
}

void HeadsetHeadphoneEQUI::applyKnobToBands (HeadsetHeadphonePersonalizationPanel::Band, float) {}

void HeadsetHeadphoneEQUI::injectPersonalizationBandsBothSides() {}

int HeadsetHeadphoneEQUI::claimBandIndex (bool) { return -1; }

void HeadsetHeadphoneEQUI::clearOurManagedBands() {}

void HeadsetHeadphoneEQUI::persistPersonalizationSlots() {}

void HeadsetHeadphoneEQUI::restoreHeadphoneAfterHearingTest() {}

/** Show, with a device: the persisted profile and knob values when they differ from the page's. */
void HeadsetHeadphoneEQUI::reapplyPersistedHearingProfile() {}

/** Show, last: compensation bands the device lost are injected again. */
void HeadsetHeadphoneEQUI::reinjectLostPersonalizationBands() {}

/** First in every tick: the hearing test's mute, level pin and silenced EQ. */
void HeadsetHeadphoneEQUI::hearingTestTick() {}

/** Hide and destruction: whatever a hearing test still holds goes back to the device. */
void HeadsetHeadphoneEQUI::releaseHearingTest() {}
