// The voice EQ band model on a recording device, and through the Mic adapter on a Mic of the
// simulated bus.

#include "../devices/DeviceTestSupport.h"
#include "VoiceEqTestSupport.h"

#include "micpages/HeadsetEQControlData.h"
#include "micpages/MicVoiceEQParameterAdapter.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

using namespace olvex::test;
using W = RecordingHeadset::Write;
using RH = RecordingHeadset;

namespace
{
// Fixture for the band tests. Bands are built on slot, the shared_ptr itself, so a test can empty
// or refill it under a living band, while headset keeps the recording device alive for inspection.
struct Band : ::testing::Test
{
    // Starts in mode 1, where type, frequency and Q can be edited; a test of the other mode sets
    // word 18 again.
    Band() { headset->hold (18, 1); }

    std::shared_ptr<RecordingHeadset> headset = std::make_shared<RecordingHeadset>();
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
    EQPlotCalculator calc;
};

// Compares exactly with the pass-through biquad, b0 = 1 and the rest 0, which returns its input
// unchanged. A filter that is merely close to flat fails.
bool isFlat (const EQPlotCalculator::Coefficients& c)
{
    return c.b0 == 1.0f && c.b1 == 0.0f && c.b2 == 0.0f && c.a1 == 0.0f && c.a2 == 0.0f;
}
} // namespace

// A band's five fields lie side by side in the order enable, type, gain, frequency, Q, from id 19
// in set 0 and id 64 in set 1. The id is thus 19 + 45 * set + 5 * band + field: the gain of band 3
// in set 0 is 19 + 15 + 2 = 36, the Q of band 8 in set 1 is 19 + 45 + 40 + 4 = 108.
TEST_F (Band, EachFieldWritesItsIdInTheSetOfTheCurrentMode)
{
    struct Case
    {
        unsigned mode;
        int band;
        unsigned id; // of the field the case writes
        void (*write) (HeadsetEQControlData&);
        bool isFloat;
    };
    // The last two modes show that the mode word is not used as a factor: with mode 2 the Q of
    // band 8 would then land on 19 + 90 + 40 + 4 = 153, past the end of set 1 at 108.
    const Case cases[] = {
        { 0, 0, 19, [] (HeadsetEQControlData& b) { b.setEnable (1); }, false },
        { 0, 3, 36, [] (HeadsetEQControlData& b) { b.setGain (-4.5f); }, true },
        { 1, 0, 65, [] (HeadsetEQControlData& b) { b.setType (5); }, false },
        { 1, 4, 87, [] (HeadsetEQControlData& b) { b.setFrequency (2500.0f); }, true },
        { 1, 8, 108, [] (HeadsetEQControlData& b) { b.setQ (2.2f); }, true },
        // A mode word other than 0 or 1 is advanced too, and stays inside set 1.
        { 2, 8, 108, [] (HeadsetEQControlData& b) { b.setQ (2.2f); }, true },
        { 0xffffffff, 8, 106, [] (HeadsetEQControlData& b) { b.setGain (1.0f); }, true },
    };
    for (const auto& c : cases)
    {
        // Drops what the previous case wrote. Two cases in a row set the Q of band 8 to 2.2, and
        // the second would send nothing if the headset still held that value.
        headset->values.clear();
        headset->hold (18, c.mode);
        HeadsetEQControlData band (slot, &calc, c.band);
        // Leaves just the setter's own writes to be counted below.
        headset->writes.clear();
        c.write (band);
        // An ASSERT, because the next lines index writes[0].
        ASSERT_EQ (headset->writes.size(), 1u) << "mode " << c.mode << " band " << c.band;
        EXPECT_EQ (headset->writes[0].id, c.id) << "mode " << c.mode << " band " << c.band;
        EXPECT_EQ (headset->writes[0].isFloat, c.isFloat);
    }
}

TEST_F (Band, TheSimpleModeRefusesTypeFrequencyAndQ)
{
    headset->hold (18, 0);
    // The arguments after set and band are enable, type, gain, frequency and Q.
    headset->holdBand (0, 2, 1, 4, 0.0f, 1000.0f, 0.7f);
    HeadsetEQControlData band (slot, &calc, 2);
    EXPECT_TRUE (band.isTypeReadOnly());
    EXPECT_TRUE (band.isFrequencyReadOnly());
    EXPECT_TRUE (band.isQReadOnly());
    EXPECT_FALSE (band.isGainReadOnly());

    band.setType (6);
    band.setFrequency (500.0f);
    band.setQ (3.0f);
    // Half of this call is refused: the gain goes out as id 31, the frequency 500 is dropped.
    band.setFrequencyAndGain (500.0f, 2.0f);
    band.setEnable (0);
    EXPECT_EQ (headset->writes, (std::vector<W> { RH::f (31, 2.0f), RH::u (29, 0) })) << "only gain and enable";

    // The other set is read as soon as the mode word says so, without a call on the band.
    headset->holdBand (1, 2, 1, 6, 3.0f, 8000.0f, 1.5f);
    headset->hold (18, 1);
    EXPECT_EQ (band.getType(), 6u);
    EXPECT_EQ (band.getFrequency(), 8000.0f);
    EXPECT_FALSE (band.isQReadOnly());
}

TEST_F (Band, AnUnchangedValueSendsNothingAndLeavesTheBandClean)
{
    headset->holdBand (1, 1, 1, 4, 3.0f, 1000.0f, 0.7f);
    HeadsetEQControlData band (slot, &calc, 1);
    // takeDirty returns the flag and clears it, so isDirty below reports what the setters did and
    // not the construction.
    EXPECT_TRUE (band.takeDirty()) << "dirty from construction";
    band.setEnable (1);
    band.setType (4);
    band.setGain (3.0f);
    band.setFrequency (1000.0f);
    band.setQ (0.7f);
    band.setFrequencyAndGain (1000.0f, 3.0f);
    EXPECT_TRUE (headset->writes.empty());
    EXPECT_FALSE (band.isDirty());

    band.setGain (3.5f);
    EXPECT_TRUE (band.isDirty());
    EXPECT_EQ (headset->writes, (std::vector<W> { RH::f (71, 3.5f) }));
}

TEST_F (Band, ADisabledBandIsFlatAndAnEnabledOneFollowsTheDevice)
{
    headset->holdBand (1, 0, 1, 4, 6.0f, 1000.0f, 1.0f);
    HeadsetEQControlData band (slot, &calc, 0);
    EQPlotCalculator::Coefficients peak;
    // The expected filter comes from the same calculator with the numbers held for the band, which
    // is why exact equality can be asked for.
    calc.calculateCoefficients (4, 1000.0f, 6.0f, 1.0f, &peak);
    EXPECT_EQ (band.getCoefficients().b0, peak.b0);

    band.setEnable (0);
    EXPECT_TRUE (isFlat (band.getCoefficients()));
    EXPECT_EQ (headset->valueF (66), 6.0f) << "the stored band is kept";
    EXPECT_EQ (band.getType(), 4u);
}

TEST_F (Band, WithoutADeviceItReadsZeroAndWritesNothing)
{
    headset->holdBand (1, 0, 1, 4, 6.0f, 1000.0f, 1.0f);
    std::vector<std::unique_ptr<HeadsetEQControlData>> bands;
    for (int b = 0; b < 9; ++b)
        bands.push_back (std::make_unique<HeadsetEQControlData> (slot, &calc, b));
    // Proves that the bands read the device before the slot is emptied, so the zeros below come
    // from the empty slot.
    EXPECT_EQ (bands[0]->getEnable(), 1u);

    // The fixture's headset still owns the device. A band that had kept a pointer of its own would
    // go on reading 1 here and would leave writes behind.
    slot.reset();
    for (auto& band : bands)
    {
        EXPECT_EQ (band->getEnable(), 0u);
        EXPECT_EQ (band->getGain(), 0.0f);
        // These are the same answers as in mode 0: the gain counts as editable, yet setting it
        // below goes nowhere.
        EXPECT_TRUE (band->isTypeReadOnly() && band->isFrequencyReadOnly() && band->isQReadOnly());
        EXPECT_FALSE (band->isGainReadOnly());
        band->setGain (2.0f);
        band->setEnable (1);
        band->refresh();
        EXPECT_TRUE (isFlat (band->getCoefficients()));
    }
    EXPECT_TRUE (headset->writes.empty());

    // Another device in the slot: all nine bands address it at once.
    auto other = std::make_shared<RecordingHeadset>();
    // Mode 1 selects set 1, whose gains have the ids 66, 71 and so on up to 106 for band 8.
    other->hold (18, 1);
    slot = other;
    for (auto& band : bands)
        band->setGain (1.5f);
    ASSERT_EQ (other->writes.size(), 9u);
    for (int b = 0; b < 9; ++b)
        EXPECT_EQ (other->writes[(size_t) b], RH::f (66 + 5 * (unsigned) b, 1.5f));
}

TEST (MicVoiceEQParameterAdapter, TranslatesTheVoiceEqAndEffectIdsOnly)
{
    struct Case
    {
        unsigned headsetId;
        int micRow; // -1: not forwarded
    };
    // Ids 18 to 108 move up by 25 and ids 121 to 128 by 116, so 108 gives 133 and 121 gives 237.
    // The cases sit on both sides of each boundary: 17 and 18, 108 and 109, 120 and 121, 128 and
    // 129.
    const Case cases[] = { { 17, -1 },  { 18, 43 },  { 19, 44 },  { 108, 133 }, { 109, -1 }, { 120, -1 },
                           { 121, 237 }, { 125, 241 }, { 128, 244 }, { 129, -1 }, { 243, -1 }, { 0, -1 } };
    auto mic = std::make_shared<RecordingMic>();
    std::shared_ptr<MicParameterInterface> slot = mic;
    MicVoiceEQParameterAdapter adapter (slot);
    for (const auto& c : cases)
    {
        const auto h = HeadsetAudioParameters (c.headsetId);
        const auto row = micRowForVoiceEq (h);
        EXPECT_EQ (row ? (int) *row : -1, c.micRow) << "headset id " << c.headsetId;

        // The Mic's own row at h + 25 or h + 116 holds something, which an untranslated id must not read.
        mic->rows.clear();
        mic->written.clear();
        mic->rows[c.headsetId + 25] = 7;
        mic->rows[c.headsetId + 116] = 7;
        if (c.micRow >= 0)
            mic->rows[(unsigned) c.micRow] = 7;
        EXPECT_EQ (adapter.getParameterU (h), c.micRow >= 0 ? 7u : 0u) << c.headsetId;
        EXPECT_EQ (adapter.getParameterI (h), c.micRow >= 0 ? 7 : 0) << c.headsetId;
        adapter.setParameterF (h, 1.25f);
        // Goes to the same row after the float, so the row ends up with the bits of -1.
        adapter.setParameterI (h, -1);
        if (c.micRow >= 0)
        {
            EXPECT_EQ (mic->written, (std::vector<unsigned> { (unsigned) c.micRow, (unsigned) c.micRow }));
            EXPECT_EQ (mic->rows[(unsigned) c.micRow], 0xffffffffu) << "the int went through as unsigned";
        }
        else
        {
            EXPECT_TRUE (mic->written.empty()) << c.headsetId;
            EXPECT_EQ (adapter.getParameterF (h), 0.0f);
        }
    }
}

TEST (MicVoiceEQParameterAdapter, FollowsTheSlotAndKeepsTheHeadsetDefaults)
{
    auto first = std::make_shared<RecordingMic>(), second = std::make_shared<RecordingMic>();
    // Set on the second Mic alone, so the string read near the end tells which Mic answered.
    second->firmware = "3.0.0 BUILD 1";
    // Empty at first: the adapter must accept a write and answer reads with no Mic behind it.
    std::shared_ptr<MicParameterInterface> slot;
    MicVoiceEQParameterAdapter adapter (slot);

    adapter.setParameterU (HeadsetAudioParameters::VoiceEqMode, 1);
    EXPECT_EQ (adapter.getParameterU (HeadsetAudioParameters::VoiceEqMode), 0u);
    EXPECT_EQ (adapter.getFirmwareString(), "");

    slot = first;
    adapter.setParameterU (HeadsetAudioParameters::VoiceEqMode, 1);
    // The adapter is not told of the change. The mode, row 43, stays with the first Mic, and the
    // exciter frequency, 128 + 116 = 244, reaches the second.
    slot = second;
    adapter.setParameterF (HeadsetAudioParameters::ExciterFrequency, 900.0f);
    EXPECT_EQ (first->written, (std::vector<unsigned> { 43 }));
    EXPECT_EQ (second->written, (std::vector<unsigned> { 244 }));
    EXPECT_EQ (adapter.getFirmwareString(), "3.0.0 BUILD 1");

    EXPECT_EQ (adapter.getHeadphoneEQHost(), HeadphoneEQHost::Mic);
    EXPECT_FALSE (adapter.isDongleDevice());
    EXPECT_EQ (adapter.getPersistedHpEqLink(), -1);
    const auto meters = adapter.getMeterData();
    EXPECT_EQ (meters.micLevel, 0.0f);
    EXPECT_EQ (meters.batteryLevel, 0);
}

TEST (MicVoiceEQParameterAdapter, ABandEditReachesTheMicOnItsBus)
{
    MicOnBus rig;
    rig.open();
    auto& table = MicDeviceAccess::table (*rig.device);
    table.initializeParameters(); // to learn the addresses
    // Set in the simulated Mic before the device is filed, so the first read already brings mode
    // 1; in mode 0 the band would refuse the Q.
    rig.mic->setDeviceValue (table.addressOf (43), 1);
    ASSERT_TRUE (rig.fileAndWaitUntilReady()) << "the Mic's first read";

    std::shared_ptr<MicParameterInterface> micSlot = rig.device;
    std::shared_ptr<HeadsetParameterInterface> slot = std::make_shared<MicVoiceEQParameterAdapter> (micSlot);
    EQPlotCalculator calc;
    HeadsetEQControlData band (slot, &calc, 8);
    EXPECT_FALSE (band.isQReadOnly()) << "mode 1 read from the Mic's row 43";

    band.setQ (3.5f);
    // Row 133 is the Q of band 8, 108 + 25. The device object must answer with the new value at
    // once, without waiting for the Mic to receive it.
    EXPECT_EQ (rig.device->getParameterF (MicAudioParameters (133)), 3.5f);
    const auto address = table.addressOf (133);
    // The Mic holds raw 32-bit words, so the float is compared by its bits.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return rig.mic->deviceValue (address) == std::bit_cast<unsigned> (3.5f); },
                                      5000))
        << "waited for the Mic's poll thread to send row 133";
}
