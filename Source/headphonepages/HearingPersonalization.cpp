/*
 * Turns a saved hearing profile into bands on the page's EQ slots. The free functions hold the
 * arithmetic and text rules, and the class applies them to the slot handles and their records. A
 * picked profile first clears the bands injected before, then injects its own at 0 dB with the
 * full gain kept in the record, from which the zone knobs scale. The record's personalisation flag
 * decides which slots are later scaled, paired, published and listed. Reloads take the same path
 * while a flag holds back writes of profile name and knob values. Apart from this, a tick follows
 * the hearing test and takes or returns device state.
 */
#include "headphonepages/HearingPersonalization.h"

#include "common/HearingTestState.h"
#include "diagnostics/OlvexLog.h"
#include "headphonepages/HeadsetHeadphoneEQBalancePanel.h"
#include "micpages/HeadsetEQUI.h"

#include <algorithm>
#include <cmath>

namespace olvex::personalization
{
juce::Array<HearingCompensationBand> limitBands (juce::Array<HearingCompensationBand> bands)
{
    // A short list keeps its file order, while a cut one comes out ordered by size.
    if (bands.size() <= maxBandsPerEar)
        return bands;
    // Cuts count like boosts: of gains 1, -8, 3, 5, 2, 4 and 6 dB the 1 dB band is dropped and -8
    // comes first.
    std::stable_sort (bands.begin(), bands.end(), [] (const auto& a, const auto& b) {
        return std::abs (a.gainDb) > std::abs (b.gainDb);
    });
    bands.resize (maxBandsPerEar);
    return bands;
}

bool isInZone (float hz, Zone zone)
{
    return zone == Zone::lowZone ? hz < zoneSplitHz : hz >= zoneSplitHz;
}

ZoneMaxima ZoneMaxima::of (const juce::Array<HearingCompensationBand>& left, const juce::Array<HearingCompensationBand>& right)
{
    ZoneMaxima m;
    for (const auto* list : { &left, &right })
        for (const auto& band : *list)
        {
            auto& zone = isInZone (band.frequencyHz, Zone::lowZone) ? m.low : m.high;
            // Both ears share one maximum per zone, so a knob gives them the same factor: 4 dB
            // left and -7 dB right make 7.
            zone = std::max (zone, std::abs (band.gainDb));
        }
    return m;
}

float zoneFactor (float knobValue, float zoneMaximum)
{
    // Written as a negation so that a NaN maximum counts as inactive too; it also keeps a zero
    // divisor from the division below.
    if (! (zoneMaximum > activeZoneDb))
        return 0.0f;
    const auto f = knobValue / zoneMaximum;
    // With a maximum of 6, a knob at 3 gives 0.5 and one at 12 gives 2, held to 1.5. An infinite
    // knob value gives 0, not the limit.
    return std::isfinite (f) ? juce::jlimit (0.0f, maxFactor, f) : 0.0f;
}

float scaledGain (float storedGain, float factor)
{
    // The cap acts on boosts alone: at factor 1.5 a stored 8 dB gives 9 instead of 12, while -8 dB
    // gives -12.
    return std::min (storedGain * factor, maxGainDb);
}

std::pair<float, float> limitPairSpread (float left, float right)
{
    // The negated test passes a pair with a NaN through unchanged.
    if (! (std::abs (left - right) > pairSpreadDb))
        return { left, right };
    // The moved gain is computed from the larger one: 9 and 1 become 9 and 3, 5 and -4 become 5
    // and -1. At equal size the right ear moves, so 4 and -4 become 4 and -2. The larger gain is
    // over 3 dB in size here, so its sign is never in doubt.
    const auto towardsZero = [] (float g) { return g > 0.0f ? g - pairSpreadDb : g + pairSpreadDb; };
    if (std::abs (left) < std::abs (right))
        return { towardsZero (right), right };
    return { left, towardsZero (left) };
}

float balanceSuggestion (float delta)
{
    if (! std::isfinite (delta) || std::abs (delta) < 6.0f)
        return 0.0f;
    // A delta of 12 dB gives sqrt (3 / 70), about 0.207, returned as -0.207 because a positive
    // delta points to the negative side. The result steps from 0 to about 0.146 at 6 dB and stops
    // growing at 24 dB.
    const auto s = std::sqrt (std::min (6.0f, 0.25f * std::abs (delta)) / 70.0f);
    return juce::jlimit (-1.0f, 1.0f, delta > 0.0f ? -s : s);
}

unsigned deviceFilterType (int compensationType)
{
    return compensationType == 0 ? 4u : (unsigned) compensationType;
}

bool matchesInjectedBand (const HearingCompensationBand& band, float slotHz, float slotQ)
{
    // The tolerance is 0.5 Hz up to 500 Hz and 0.1 percent above, so 4 Hz at 4000 Hz. Gain is not
    // compared, since the knobs scale it away from the profile's value.
    return std::abs (slotHz - band.frequencyHz) <= std::max (0.001f * band.frequencyHz, 0.5f)
           && std::abs (slotQ - band.q) <= 0.01f;
}

juce::String slotListText (const EQSlotRecords& left, const EQSlotRecords& right)
{
    const auto ear = [] (const EQSlotRecords& records) {
        juce::StringArray slots;
        for (int i = 0; i < (int) records.size(); ++i)
            if (records[(size_t) i].personalisation)
                slots.add (juce::String (i));
        return slots.joinIntoString (",");
    };
    // The bar is written even when neither ear has a slot, so "|" stands for an empty list.
    return ear (left) + "|" + ear (right);
}

SlotList parseSlotList (const juce::String& text)
{
    const auto ear = [] (const juce::String& part, std::array<bool, editorSlots>& slots) {
        for (const auto& entry : juce::StringArray::fromTokens (part, ",", {}))
        {
            // Spaces around a number are accepted and repeats set the same flag. The two-digit
            // limit keeps the conversion far from overflow: "0, 3|12,5" gives 0 and 3 on the left
            // and 5 on the right, as 12 is no editor slot.
            const auto digits = entry.trim();
            if (digits.isNotEmpty() && digits.length() <= 2 && digits.containsOnly ("0123456789")
                && digits.getIntValue() < editorSlots)
                slots[(size_t) digits.getIntValue()] = true;
        }
    };
    SlotList list;
    // Text without a bar names left slots only, and whatever follows a second bar is ignored.
    const auto bar = text.indexOfChar ('|');
    ear (bar < 0 ? text : text.substring (0, bar), list.left);
    if (bar >= 0)
        ear (text.substring (bar + 1).upToFirstOccurrenceOf ("|", false, false), list.right);
    return list;
}

bool isPlainFileName (const juce::String& name)
{
    // Both separators are refused on every platform, also where a backslash would be an ordinary
    // character in a name.
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\")
           && ! name.containsChar (0);
}

juce::String deviceFolderName (const HeadsetParameterInterface* device)
{
    if (device == nullptr)
        return {};
    // A host kind not listed here shares the headset's folder.
    switch (device->getHeadphoneEQHost())
    {
        case HeadphoneEQHost::Mic: return "OLVEX Mic";
        case HeadphoneEQHost::Studio: return "OLVEX Studio";
        case HeadphoneEQHost::Headset:
        default: return "OLVEX Headset";
    }
}

float finiteOrZero (float value)
{
    return std::isfinite (value) ? value : 0.0f;
}
} // namespace olvex::personalization

using namespace olvex::personalization;
using Hp = HeadsetAudioParameters;

namespace
{
constexpr juce::uint32 managedColour = 0xff23bcba;

// Side 0 is the left ear and side 1 the right.
HeadsetAudioParameters enableId (int side, int slot)
{
    return headphoneEqId (side, slot, HeadsetEqField::Enable);
}
} // namespace

// Everything passed in is kept by reference. A device swapped in the page's pointer is therefore
// seen here at once, and the pointer, handles and records must outlive this object, whose
// destructor still uses the device.
HearingPersonalization::HearingPersonalization (std::shared_ptr<HeadsetParameterInterface>& d, Page& p,
                                                juce::OwnedArray<HeadsetHeadphonesEQDragControlLeft>& l,
                                                juce::OwnedArray<HeadsetHeadphonesEQDragControlRight>& r,
                                                EQSlotRecords& lr, EQSlotRecords& rr)
    : device (d), page (p), leftHandles (l), rightHandles (r), leftRecords (lr), rightRecords (rr)
{
}

HearingPersonalization::~HearingPersonalization()
{
    // A page destroyed mid-test must not leave the device silenced, muted and pinned.
    releaseHearingTest();
}

// The slot is not range-checked in release builds: callers stay within 0 to editorSlots - 1, and
// each array must hold that many handles.
HeadsetHeadphonesEQDragControl& HearingPersonalization::handle (Ear ear, int slot) const
{
    if (ear == Ear::left)
        return *leftHandles.getUnchecked (slot);
    return *rightHandles.getUnchecked (slot);
}

EQSlotRecord& HearingPersonalization::record (Ear ear, int slot) const
{
    return (ear == Ear::left ? leftRecords : rightRecords)[(size_t) slot];
}

// Drops the name and results alone; the injected bands, their records and the zone maxima stay
// until a caller clears them.
void HearingPersonalization::forgetAppliedProfile()
{
    appliedName.clear();
    appliedResults = {};
}

void HearingPersonalization::hearingCurveProfileChanged (const juce::String& name)
{
    if (name.isEmpty())
    {
        removeProfile();
        return;
    }

    // A name that leaves the results folder is no profile of this device.
    const auto folder = deviceFolderName (device.get());
    const auto file = isPlainFileName (name) ? HearingAssessmentResults::getDeviceSaveDirectory (folder).getChildFile (name)
                                             : juce::File();
    // An unusable name leaves the bands and persisted values as they are; only an empty name
    // removes the profile.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        forgetAppliedProfile();
        return;
    }
    juce::String problem;
    auto results = HearingAssessmentResults::loadFromFile (file, &problem);
    // A reported problem is logged but does not reject the file; what counts is whether either ear
    // has compensation.
    if (problem.isNotEmpty())
        OlvexLog::write ("hearing", "hearing profile " + file.getFullPathName() + ": " + problem);
    if (results.leftCompensation.isEmpty() && results.rightCompensation.isEmpty())
    {
        OlvexLog::write ("hearing", "hearing profile " + file.getFullPathName() + " gives no compensation; the applied profile is forgotten");
        forgetAppliedProfile();
        return;
    }

    appliedName = name;
    appliedResults = std::move (results);
    // In a reload the persisted values are the source. Writing here would zero the knob values
    // that reapplyPersistedProfile reads afterwards.
    if (! reloading && device != nullptr)
    {
        device->setPersistedHearingProfile (name);
        device->setPersistedHearingZones (0.0f, 0.0f); // a newly picked profile starts with its knobs at 0
    }
    // Old bands go first, because claimBandIndex never evicts a slot marked as personalisation and
    // leftovers would take room from the new profile.
    clearOurManagedBands();
    injectPersonalizationBandsBothSides();
    page.updateEqDragControlArray();
}

void HearingPersonalization::removeProfile()
{
    forgetAppliedProfile();
    maxima = {};
    if (! reloading && device != nullptr)
    {
        device->setPersistedHearingProfile ({});
        device->setPersistedHearingZones (0.0f, 0.0f);
    }
    clearOurManagedBands();
    // Must follow the clearing, which still reads the old persisted list to find bands from
    // earlier runs.
    persistPersonalizationSlots();

    if (auto* panel = page.getPersonalizationPanel())
    {
        panel->setSingleKnobDisabled (Zone::lowZone);
        panel->setSingleKnobDisabled (Zone::highZone);
        // Set silently, so the knob's listeners do not apply or persist anything in the middle of
        // the removal.
        panel->lowZoneKnob->setValue (0.0, juce::dontSendNotification);
        panel->highZoneKnob->setValue (0.0, juce::dontSendNotification);
    }
    for (auto ear : { Ear::left, Ear::right })
    {
        page.setGhostBands (ear, {});
        page.setCurrentBands (ear, {});
    }
    showBalanceSuggestion (0.0f);
    page.updateEqDragControlArray();
}

void HearingPersonalization::showBalanceSuggestion (float suggestion)
{
    auto* balance = page.getBalancePanel();
    if (balance != nullptr && std::abs (balance->getSuggestionMarker() - suggestion) >= markerStep)
    {
        balance->setSuggestionMarker (suggestion);
        balance->repaint();
    }
}

void HearingPersonalization::injectPersonalizationBandsBothSides()
{
    const auto left = limitBands (appliedResults.leftCompensation);
    // In mono mode the left list serves both ears.
    const auto right = limitBands (appliedResults.monoMode ? appliedResults.leftCompensation : appliedResults.rightCompensation);
    // Taken from the limited lists, so a dropped band cannot activate a zone: with six 5 dB bands
    // above 2 kHz and one 1 dB band below, the low zone stays inactive.
    maxima = ZoneMaxima::of (left, right);

    page.setGhostBands (Ear::left, left);
    page.setGhostBands (Ear::right, right);
    showBalanceSuggestion (balanceSuggestion (appliedResults.interauralMedianDeltaDb));

    // The ears cannot stay linked while each has its own compensation.
    if (maxima.anyActive() && device != nullptr)
        device->setParameterU (Hp::HeadphoneEqLink, 0);

    // The left ear is completed first. A slot it evicts is freed on both ears, and the right ear
    // can then use it.
    injectEar (Ear::left, left);
    injectEar (Ear::right, right);

    if (auto* panel = page.getPersonalizationPanel())
    {
        for (auto zone : { Zone::lowZone, Zone::highZone })
        {
            if (maxima.isActive (zone))
            {
                panel->setSingleKnobPersonalizationMode (zone, maxima.of (zone));
                (zone == Zone::lowZone ? panel->lowZoneKnob : panel->highZoneKnob)->setValue (0.0, juce::dontSendNotification);
            }
            else
            {
                panel->setSingleKnobDisabled (zone);
            }
        }
        // Brings the bands in line with knobs at 0 and publishes the current bands. Callers that
        // want other knob values call restoreKnob after the injection.
        applyKnobToBands (Zone::lowZone, 0.0f);
        applyKnobToBands (Zone::highZone, 0.0f);
    }
    persistPersonalizationSlots();
}

void HearingPersonalization::injectEar (Ear ear, const juce::Array<HearingCompensationBand>& bands)
{
    for (const auto& band : bands)
    {
        // A slot still holding this band from an earlier run is taken over rather than doubled.
        int slot = -1;
        for (int i = 0; i < editorSlots && slot < 0; ++i)
        {
            auto& h = handle (ear, i);
            // Skipping slots already marked keeps two nearly equal bands of one profile apart: the
            // second finds the first one's slot taken and claims its own.
            if (! record (ear, i).personalisation && h.getEnable() != 0
                && matchesInjectedBand (band, h.getFrequency(), h.getQ()))
                slot = i;
        }
        if (slot < 0)
            slot = claimBandIndex (ear == Ear::left);
        // No slot is left for this ear, so its remaining bands are dropped.
        if (slot < 0)
            return;

        auto& h = handle (ear, slot);
        h.setType (deviceFilterType (band.type));
        h.setFrequency (band.frequencyHz);
        // Silent until a knob scales it; the full gain goes into the record below.
        h.setGain (0.0f);
        h.setQ (band.q);
        h.setEnable (1);
        h.managed = true;
        h.follower = false;
        h.HeadsetHeadphonesEQControlData::setColour (juce::Colour (managedColour));
        h.repaint();
        // The knobs scale from this gain each time, not from the handle's, so the cap and the pair
        // limit leave no trace when a knob is turned back.
        record (ear, slot) = { true, false, band.gainDb };
    }
}

int HearingPersonalization::claimBandIndex (bool left)
{
    const auto ear = left ? Ear::left : Ear::right;
    // A slot disabled on this ear is enough; the other ear's slot may be in use.
    for (int i = 0; i < editorSlots; ++i)
        if (handle (ear, i).getEnable() == 0)
            return i;

    // Evict the highest slot that holds no compensation on either ear: the user's band there goes on both.
    for (int i = editorSlots - 1; i >= 0; --i)
    {
        // Either ear's mark protects the slot, since eviction disables both sides. With nine user
        // bands on each ear and six unmatched compensation bands per ear, the left evicts slots 8
        // down to 3, the right then fills 3 to 8, and user bands 0 to 2 remain.
        if (leftRecords[(size_t) i].personalisation || rightRecords[(size_t) i].personalisation)
            continue;
        for (auto e : { Ear::left, Ear::right })
        {
            auto& h = handle (e, i);
            h.setEnable (0);
            h.follower = false; // the record's follower flag goes below; a stale mark would hide the slot's next band
            h.repaint();
            record (e, i) = {};
        }
        return i;
    }
    return -1;
}

void HearingPersonalization::applyKnobToBands (Zone zone, float value)
{
    const auto factor = zoneFactor (value, maxima.of (zone));
    // For an inactive zone the factor is 0, and its bands are left alone instead of being
    // flattened.
    if (maxima.isActive (zone))
        for (auto ear : { Ear::left, Ear::right })
            for (int i = 0; i < editorSlots; ++i)
            {
                auto& h = handle (ear, i);
                const auto& r = record (ear, i);
                // The zone follows the frequency the slot holds now, not the one the profile gave.
                if (r.personalisation && h.getEnable() != 0 && isInZone (h.getFrequency(), zone))
                    h.setGain (scaledGain (r.storedGain, factor));
            }

    // Runs after the scaling and over both zones, whichever knob moved. Bands are paired by
    // frequency, as the ears may hold them in different slots: gains of 8 and 1 dB become 8 and 2.
    for (int i = 0; i < editorSlots; ++i)
    {
        auto& l = handle (Ear::left, i);
        if (! leftRecords[(size_t) i].personalisation || l.getEnable() == 0)
            continue;
        for (int j = 0; j < editorSlots; ++j)
        {
            auto& r = handle (Ear::right, j);
            if (! rightRecords[(size_t) j].personalisation || r.getEnable() == 0
                || ! (std::abs (l.getFrequency() - r.getFrequency()) < pairMatchHz))
                continue;
            const auto leftGain = l.getGain(), rightGain = r.getGain();
            const auto [newLeft, newRight] = limitPairSpread (leftGain, rightGain);
            if (newLeft != leftGain)
                l.setGain (newLeft);
            if (newRight != rightGain)
                r.setGain (newRight);
            // A left band is paired with the first matching right band only.
            break;
        }
    }

    page.updateEqDragControlArray();
    publishCurrentBands();
}

void HearingPersonalization::publishCurrentBands()
{
    for (auto ear : { Ear::left, Ear::right })
    {
        juce::Array<HearingCompensationBand> current;
        for (int i = 0; i < editorSlots; ++i)
        {
            auto& h = handle (ear, i);
            // With the knobs at 0 no band reaches 0.01 dB, so the published list is empty.
            if (record (ear, i).personalisation && h.getEnable() != 0 && std::abs (h.getGain()) >= 0.01f)
                current.add ({ h.getFrequency(), h.getGain(), h.getQ(), (int) h.getType() });
        }
        page.setCurrentBands (ear, current);
    }
}

void HearingPersonalization::personalizationKnobChanged (Zone zone, float value)
{
    applyKnobToBands (zone, value);
    auto* panel = page.getPersonalizationPanel();
    // The setter takes both zones, so both are read from the panel; the turned knob must already
    // hold its new value when this is called.
    if (! reloading && device != nullptr && panel != nullptr)
        device->setPersistedHearingZones ((float) panel->lowZoneKnob->getValue(), (float) panel->highZoneKnob->getValue());
}

// Frequency, gain and Q stay in the slot; disabling it is what silences the band and lets
// claimBandIndex hand it out again.
void HearingPersonalization::clearSlot (Ear ear, int slot)
{
    auto& h = handle (ear, slot);
    h.setEnable (0);
    h.HeadsetHeadphonesEQControlData::setColour (juce::Colour (HeadsetEQUI::argbColourTable[(size_t) slot]));
    h.managed = false;
    h.follower = false; // cleared with the record's flag, or the slot's next band stays hidden
    h.repaint();
    record (ear, slot) = {};
}

// Leaves the persisted list as it was, so callers run persistPersonalizationSlots once the slots
// are settled.
void HearingPersonalization::clearOurManagedBands()
{
    // The persisted list also names bands an earlier run injected, whose records are gone.
    const auto persisted = parseSlotList (device != nullptr ? device->getPersistedHearingPersonalizationSlots() : juce::String());
    for (int i = 0; i < editorSlots; ++i)
        if (leftRecords[(size_t) i].personalisation || persisted.left[(size_t) i])
            clearSlot (Ear::left, i);
    for (int i = 0; i < editorSlots; ++i)
        if (rightRecords[(size_t) i].personalisation || persisted.right[(size_t) i])
            clearSlot (Ear::right, i);
}

void HearingPersonalization::persistPersonalizationSlots()
{
    if (device == nullptr)
        return;
    const auto text = slotListText (leftRecords, rightRecords);
    // Written only on a change, and in reloads too, because a reload may fill other slots than
    // those listed.
    if (text != device->getPersistedHearingPersonalizationSlots())
        device->setPersistedHearingPersonalizationSlots (text);
}

// Works only after an injection has set the zone maxima. The knob is set silently, so the bands
// have to be scaled here by hand.
void HearingPersonalization::restoreKnob (Zone zone, float value)
{
    auto* panel = page.getPersonalizationPanel();
    if (panel == nullptr || ! maxima.isActive (zone))
        return;
    (zone == Zone::lowZone ? panel->lowZoneKnob : panel->highZoneKnob)->setValue (value, juce::dontSendNotification);
    applyKnobToBands (zone, value);
}

void HearingPersonalization::reapplyPersistedProfile()
{
    if (device == nullptr)
        return;

    // Resets the marks but leaves enables and gains, which now come from the loaded device
    // profile. Bands of an earlier injection among them are found again through the persisted slot
    // list.
    for (auto ear : { Ear::left, Ear::right })
        for (int i = 0; i < editorSlots; ++i)
        {
            auto& h = handle (ear, i);
            h.managed = false;
            h.follower = false; // cleared with the record, or a stale mark hides a real band for good
            h.HeadsetHeadphonesEQControlData::setColour (juce::Colour (HeadsetEQUI::argbColourTable[(size_t) i]));
            h.repaint();
            record (ear, i) = {};
        }
    forgetAppliedProfile();
    maxima = {};

    const auto name = device->getPersistedHearingProfile();
    {
        const ReloadScope reload (*this);
        if (page.hasHearingProfilePicker())
            page.selectHearingProfileFile (name);
        // The applied name was just cleared, so this runs even when the picker applied the same file.
        if (name.isNotEmpty())
            hearingCurveProfileChanged (name);
    }

    // Tested again because the picker runs page code, and the device is the page's own pointer.
    if (device != nullptr && page.getPersonalizationPanel() != nullptr && name.isNotEmpty())
    {
        const auto low = finiteOrZero (device->getPersistedHearingZone1());
        const auto high = finiteOrZero (device->getPersistedHearingZone2());
        restoreKnob (Zone::lowZone, low);
        restoreKnob (Zone::highZone, high);
    }
    page.updateEqDragControlArray();
}

void HearingPersonalization::reapplyPersistedOnShow()
{
    if (device == nullptr || ! page.hasHearingProfilePicker())
        return;
    const auto name = device->getPersistedHearingProfile();
    const auto low = finiteOrZero (device->getPersistedHearingZone1());
    const auto high = finiteOrZero (device->getPersistedHearingZone2());
    // When the profile is already applied nothing is injected again, and just the knob values are
    // restored below.
    if (name != appliedName)
    {
        const ReloadScope reload (*this);
        page.selectHearingProfileFile (name);
    }
    if (page.getPersonalizationPanel() != nullptr && name.isNotEmpty())
    {
        restoreKnob (Zone::lowZone, low);
        restoreKnob (Zone::highZone, high);
    }
}

void HearingPersonalization::reinjectLostBandsOnShow()
{
    auto* panel = page.getPersonalizationPanel();
    if (panel == nullptr || (appliedResults.leftThresholds.isEmpty() && appliedResults.rightThresholds.isEmpty()))
        return;
    // One enabled personalisation band on either ear means the device still has them, and nothing
    // is touched.
    for (auto ear : { Ear::left, Ear::right })
        for (int i = 0; i < editorSlots; ++i)
            if (record (ear, i).personalisation && handle (ear, i).getEnable() != 0)
                return;

    // Read before the injection, which sets the knobs back to 0.
    const auto low = (float) panel->lowZoneKnob->getValue();
    const auto high = (float) panel->highZoneKnob->getValue();
    clearOurManagedBands();
    injectPersonalizationBandsBothSides();
    restoreKnob (Zone::lowZone, low);
    restoreKnob (Zone::highZone, high);
    page.updateEqDragControlArray();
}

void HearingPersonalization::hearingTestTick()
{
    if (device == nullptr)
        return;
    const auto testing = olvex::hearingTest::testActive.load();

    // Sent on a change only, unlike the level below.
    if (testing != micMuted)
    {
        device->muteMicForHearingTest (testing);
        micMuted = testing;
    }
    // Re-pinned on every tick while the test runs, released once when it ends.
    if (testing || levelPinned)
    {
        device->pinHeadphoneLevelForHearingTest (testing);
        levelPinned = testing;
    }
    // The EQ already matches the test's state. Without this check a second tick would save the
    // zeros written below over the user's values.
    if (testing == eqSaved)
        return;
    if (! testing)
    {
        restoreHeadphoneAfterHearingTest();
        return;
    }

    saved.bassExtension = device->getParameterF (Hp::BassExtensionAmount);
    saved.balance = device->getParameterF (Hp::Balance);
    saved.outputMode = device->getParameterU (Hp::OutputMode);
    // Each enable is read before it is cleared. The writes go straight to the device, past the
    // slot handles and records.
    for (int b = 0; b < deviceSlots; ++b)
    {
        saved.leftEnables[(size_t) b] = device->getParameterU (enableId (0, b));
        saved.rightEnables[(size_t) b] = device->getParameterU (enableId (1, b));
        device->setParameterU (enableId (0, b), 0);
        device->setParameterU (enableId (1, b), 0);
    }
    device->setParameterF (Hp::BassExtensionAmount, 0.0f);
    device->setParameterF (Hp::Balance, 0.0f);
    device->setParameterU (Hp::OutputMode, 0);
    // Set last, when all values are saved; from now on a restore has something valid to write
    // back.
    eqSaved = true;
}

void HearingPersonalization::restoreHeadphoneAfterHearingTest()
{
    if (device == nullptr)
        return; // kept for the next device
    for (int b = 0; b < deviceSlots; ++b)
    {
        device->setParameterU (enableId (0, b), saved.leftEnables[(size_t) b]);
        device->setParameterU (enableId (1, b), saved.rightEnables[(size_t) b]);
    }
    // finiteOrZero comes first because jlimit lets a NaN through.
    device->setParameterF (Hp::BassExtensionAmount, juce::jlimit (0.0f, 10.0f, finiteOrZero (saved.bassExtension)));
    device->setParameterF (Hp::Balance, saved.balance);
    device->setParameterU (Hp::OutputMode, saved.outputMode);
    eqSaved = false;
}

void HearingPersonalization::pageHidden()
{
    releaseHearingTest();
}

// Goes by what this object holds, not by the shared test flag, so it gives everything back even
// while a test is running. A second call does nothing, and without a device the flags stay set for
// the next one.
void HearingPersonalization::releaseHearingTest()
{
    if (device == nullptr)
        return;
    if (micMuted)
    {
        device->muteMicForHearingTest (false);
        micMuted = false;
    }
    if (levelPinned)
    {
        device->pinHeadphoneLevelForHearingTest (false);
        levelPinned = false;
    }
    if (eqSaved)
        restoreHeadphoneAfterHearingTest();
}
