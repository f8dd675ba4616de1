#pragma once

#include "common/HearingAssessmentResults.h"
#include "headphonepages/EQSlotRecord.h"
#include "headphonepages/HeadsetHeadphonePersonalizationPanel.h"
#include "headphonepages/HeadsetHeadphonesEQDragControl.h"
#include "headset/HeadsetParameterInterface.h"

#include <JuceHeader.h>
#include <array>
#include <memory>
#include <utility>

class HeadsetHeadphoneEQBalancePanel;
struct HeadsetHeadphoneEQUITestAccess;

/** The rules of hearing personalisation, apart from any page. */
namespace olvex::personalization
{
using Zone = HeadsetHeadphonePersonalizationPanel::Band;

inline constexpr int maxBandsPerEar = 6;
inline constexpr int editorSlots = 9;
inline constexpr int deviceSlots = 10;         // the hearing test also silences the tenth
inline constexpr float zoneSplitHz = 2000.0f;  // the high zone starts here
inline constexpr float activeZoneDb = 0.0001f; // a zone whose largest band is above this
inline constexpr float maxFactor = 1.5f;
inline constexpr float maxGainDb = 9.0f;
inline constexpr float pairSpreadDb = 6.0f; // two ears' bands at one frequency stay this close
inline constexpr float pairMatchHz = 0.5f;
inline constexpr float markerStep = 0.0001f; // balance marker changes smaller than this are not shown

/** An ear's bands as injected: six or fewer unchanged; a longer list its six largest by |gain|
    (file order among equals). */
juce::Array<HearingCompensationBand> limitBands (juce::Array<HearingCompensationBand> bands);

bool isInZone (float hz, Zone zone);

/** The largest |gain| of each zone's bands over both ears; 0 for a zone without bands. */
struct ZoneMaxima
{
    float low = 0.0f;
    float high = 0.0f;

    float of (Zone zone) const { return zone == Zone::lowZone ? low : high; }
    bool isActive (Zone zone) const { return of (zone) > activeZoneDb; }
    bool anyActive() const { return isActive (Zone::lowZone) || isActive (Zone::highZone); }

    static ZoneMaxima of (const juce::Array<HearingCompensationBand>& left, const juce::Array<HearingCompensationBand>& right);
};

/** A knob value's gain factor over a zone maximum, 0 to 1.5 (0 for an inactive zone). */
float zoneFactor (float knobValue, float zoneMaximum);
/** A full-strength gain scaled, capped at +9 dB. */
float scaledGain (float storedGain, float factor);
/** Two gains at one frequency: the one nearer 0 is moved to within 6 dB of the other. */
std::pair<float, float> limitPairSpread (float left, float right);
/** Where the balance marker suggests from an interaural median delta (dB): 0 below 6 dB or for a
    value that is not finite, else towards the better ear, at most 0.293. */
float balanceSuggestion (float interauralMedianDeltaDb);
/** The device filter type of a compensation band: 0 (a bell) is written as peaking. */
unsigned deviceFilterType (int compensationType);
/** Whether a slot's band is the same band as a compensation band (an earlier run's injection). */
bool matchesInjectedBand (const HearingCompensationBand& band, float slotHz, float slotQ);

/** "0,3|0,3,5": the personalisation slots of each ear, ascending. */
juce::String slotListText (const EQSlotRecords& left, const EQSlotRecords& right);
/** The slots a persisted slot list names per ear; entries that are no editor slot number name nothing. */
struct SlotList
{
    std::array<bool, editorSlots> left {}, right {};
};
SlotList parseSlotList (const juce::String& text);

/** A results file name that stays inside its folder: not empty, no separator, not "." or "..". */
bool isPlainFileName (const juce::String& name);
/** The results folder of the page's device kind; empty without a device. */
juce::String deviceFolderName (const HeadsetParameterInterface* device);
float finiteOrZero (float value);
} // namespace olvex::personalization

/** The hearing personalisation of the headphone EQ page: injects the compensation bands of a saved
    hearing profile into free band slots, scales them with the two zone knobs, persists the
    profile, knobs and slot list with the device's profile, and keeps a running hearing test from
    hearing the page's EQ. The page owns it and lends it its bands, slot records and panels; it
    holds the applied profile, the zone maxima and what a hearing test took from the device.

    Destroying it while a hearing test holds the device gives the device back, as hiding does.
    Message thread only. */
class HearingPersonalization
{
public:
    using Ear = HeadsetHeadphonesEQControlData::Ear;
    using Zone = HeadsetHeadphonePersonalizationPanel::Band;

    /** What the page shows of the personalisation. */
    class Page
    {
    public:
        virtual ~Page() = default;
        /** Rebuilds everything shown from the device's band values. */
        virtual void updateEqDragControlArray() {}
        /** The full-strength compensation of an ear, drawn on its plot. */
        virtual void setGhostBands (Ear, const juce::Array<HearingCompensationBand>&) {}
        /** The compensation the ear's bands give now. */
        virtual void setCurrentBands (Ear, const juce::Array<HearingCompensationBand>&) {}
        virtual HeadsetHeadphonePersonalizationPanel* getPersonalizationPanel() { return nullptr; }
        virtual HeadsetHeadphoneEQBalancePanel* getBalancePanel() { return nullptr; }
        virtual bool hasHearingProfilePicker() { return false; }
        /** The picker selects that file's profile ("None" when there is none), telling the page at once. */
        virtual void selectHearingProfileFile (const juce::String& fileName) { juce::ignoreUnused (fileName); }
    };

    HearingPersonalization (std::shared_ptr<HeadsetParameterInterface>& device, Page& page,
                            juce::OwnedArray<HeadsetHeadphonesEQDragControlLeft>& leftHandles,
                            juce::OwnedArray<HeadsetHeadphonesEQDragControlRight>& rightHandles,
                            EQSlotRecords& leftRecords, EQSlotRecords& rightRecords);
    ~HearingPersonalization();

    /** The picker chose a results file ("None": empty). */
    void hearingCurveProfileChanged (const juce::String& fileName);
    /** The user turned a zone knob. */
    void personalizationKnobChanged (Zone zone, float value);
    void applyKnobToBands (Zone zone, float value);
    void injectPersonalizationBandsBothSides();
    /** A slot of that ear for one more band, made free if need be; -1 when every slot holds one. */
    int claimBandIndex (bool left);
    void clearOurManagedBands();
    void persistPersonalizationSlots();

    /** After a device profile was loaded: the page shows what the persisted profile and knob
        values describe. Nothing without a device; persists nothing but the slot list. */
    void reapplyPersistedProfile();

    /** Show step: the persisted profile and knob values applied again. */
    void reapplyPersistedOnShow();
    /** Show step: the bands injected again when the device lost them. */
    void reinjectLostBandsOnShow();
    /** First in every tick of the shown page: follows the hearing test's start and end. */
    void hearingTestTick();
    /** The page was hidden: whatever a hearing test holds is given back. */
    void pageHidden();
    void restoreHeadphoneAfterHearingTest();

    /** While set nothing is persisted; the page sets it around its own reloads. */
    class ReloadScope
    {
    public:
        explicit ReloadScope (HearingPersonalization& p) : owner (p), previous (std::exchange (p.reloading, true)) {}
        ~ReloadScope() { owner.reloading = previous; }

    private:
        HearingPersonalization& owner;
        bool previous;
        JUCE_DECLARE_NON_COPYABLE (ReloadScope)
    };

    const olvex::personalization::ZoneMaxima& getZoneMaxima() const { return maxima; }
    const juce::String& getAppliedProfileName() const { return appliedName; }
    const HearingAssessmentResults& getAppliedResults() const { return appliedResults; }
    bool isReloading() const { return reloading; }
    /** Whether the hearing test holds the EQ silenced (its values saved). */
    bool isHoldingEqForHearingTest() const { return eqSaved; }

private:
    friend struct HeadsetHeadphoneEQUITestAccess;

    HeadsetHeadphonesEQDragControl& handle (Ear ear, int slot) const;
    EQSlotRecord& record (Ear ear, int slot) const;
    void forgetAppliedProfile();
    void removeProfile();
    void injectEar (Ear ear, const juce::Array<HearingCompensationBand>& bands);
    void clearSlot (Ear ear, int slot);
    void showBalanceSuggestion (float suggestion);
    void restoreKnob (Zone zone, float value);
    void publishCurrentBands();
    void releaseHearingTest();

    std::shared_ptr<HeadsetParameterInterface>& device;
    Page& page;
    juce::OwnedArray<HeadsetHeadphonesEQDragControlLeft>& leftHandles;
    juce::OwnedArray<HeadsetHeadphonesEQDragControlRight>& rightHandles;
    EQSlotRecords& leftRecords;
    EQSlotRecords& rightRecords;

    juce::String appliedName;
    HearingAssessmentResults appliedResults;
    olvex::personalization::ZoneMaxima maxima;
    bool reloading = false;

    // What a running hearing test took from the device.
    bool micMuted = false, levelPinned = false, eqSaved = false;
    struct SavedOutput
    {
        float bassExtension = 0.0f, balance = 0.0f;
        unsigned outputMode = 0;
        std::array<unsigned, olvex::personalization::deviceSlots> leftEnables {}, rightEnables {};
    } saved;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HearingPersonalization)
};
