// One headphone EQ band of either ear: its ids, the write rule, its biquad and the device it
// follows; on a recording device and on a headset of the simulated bus.

#include "../headset/HeadsetTestSupport.h"
#include "HeadphoneTestSupport.h"

#include "diagnostics/OlvexLog.h"
#include "headphonepages/HeadsetHeadphonesEQControlData.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

using namespace olvex::test;
using W = RecordingHeadset::Write;
using RH = RecordingHeadset;

namespace
{
// The fixture reaches one recorder through two pointers. Bands are built on the variable slot, so
// a test can empty or refill it under a living band, while headset keeps the recorder alive to
// show what was or was not written. The bands get calc by pointer, so it has to outlive them.
struct BandData : ::testing::Test
{
    std::shared_ptr<RecordingHeadset> headset = std::make_shared<RecordingHeadset>();
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
    EQPlotCalculator calc;
};

// Flat means the filter passes its input unchanged: b0 is 1 and the other four terms are 0. The
// comparison is exact, so a filter that only comes close to unity does not count.
bool isFlat (const EQPlotCalculator::Coefficients& c)
{
    return c.b0 == 1.0f && c.b1 == 0.0f && c.b2 == 0.0f && c.a1 == 0.0f && c.a2 == 0.0f;
}

// The pointer is taken by non-const reference so that the band is tied to the caller's variable,
// not to a local copy of it. Side 0 gives a left band, any other value a right one.
std::unique_ptr<HeadsetHeadphonesEQControlData> makeBand (std::shared_ptr<HeadsetParameterInterface>& slot,
                                                          EQPlotCalculator& calc, int side, int index)
{
    if (side == 0)
        return std::make_unique<HeadsetHeadphonesEQControlDataLeft> (slot, &calc, index);
    return std::make_unique<HeadsetHeadphonesEQControlDataRight> (slot, &calc, index);
}

/** Writes every field of the band with values of its own. */
void writeAllFields (IControlData& band)
{
    // The calls follow the id offsets 0 to 4, and the exact write lists depend on this order. A
    // setter skips a value the device already holds, so a caller that expects five writes must
    // start from other values.
    band.setEnable (1);
    band.setType (6);
    band.setGain (-2.5f);
    band.setFrequency (4321.0f);
    band.setQ (1.75f);
}
} // namespace

TEST_F (BandData, EachEarAndSlotUsesItsFiveIds)
{
    // The enable id is 130 + 50 * side + 5 * slot, and type, gain, frequency and Q follow it.
    // Right slot 3 gives 130 + 50 + 15 = 195, so its Q is at 199.
    struct Case
    {
        int side, slot;
        unsigned enableId;
    };
    const Case cases[] = { { 0, 0, 130 }, { 0, 3, 145 }, { 0, 9, 175 }, { 1, 0, 180 }, { 1, 3, 195 }, { 1, 9, 225 } };
    for (const auto& c : cases)
    {
        // The cases share one recorder. Values held from the case before could suppress a write,
        // and its old writes would spoil the comparison.
        headset->values.clear();
        headset->writes.clear();
        auto band = makeBand (slot, calc, c.side, c.slot);
        writeAllFields (*band);
        const auto e = c.enableId;
        EXPECT_EQ (headset->writes, (std::vector<W> { RH::u (e, 1), RH::u (e + 1, 6), RH::f (e + 2, -2.5f),
                                                      RH::f (e + 3, 4321.0f), RH::f (e + 4, 1.75f) }))
            << "side " << c.side << " slot " << c.slot;

        // Reads come from the same ids.
        holdHeadphoneBand (*headset, c.side, c.slot, 7, 3, 1.0f, 250.0f, 2.0f);
        // The held word 7 comes back as 7: the getter does not reduce it to 0 or 1.
        EXPECT_EQ (band->getEnable(), 7u);
        EXPECT_EQ (band->getType(), 3u);
        EXPECT_EQ (band->getGain(), 1.0f);
        EXPECT_EQ (band->getFrequency(), 250.0f);
        EXPECT_EQ (band->getQ(), 2.0f);
    }
}

TEST_F (BandData, AnUnchangedValueWritesNothingAndKeepsTheFlag)
{
    holdHeadphoneBand (*headset, 1, 2, 1, 4, 3.0f, 1000.0f, 0.7f);
    HeadsetHeadphonesEQControlDataRight band (slot, &calc, 2);
    // Construction computes the coefficients and raises the flag, so it must be cleared before the
    // setters below can show that they leave it alone.
    EXPECT_TRUE (band.haveCoefficientsChanged()) << "set at construction";
    band.clearCoefficientsChanged();

    band.setEnable (1);
    band.setType (4);
    band.setGain (3.0f);
    band.setFrequency (1000.0f);
    band.setQ (0.7f);
    EXPECT_TRUE (headset->writes.empty());
    EXPECT_FALSE (band.haveCoefficientsChanged());

    band.setQ (1.4f);
    EXPECT_TRUE (band.haveCoefficientsChanged());
    // Right slot 2 starts at id 190, so its Q is 194. This is the only write so far, which proves
    // that the five equal values above sent nothing.
    EXPECT_EQ (headset->writes, (std::vector<W> { RH::f (194, 1.4f) }));

    // A NaN never equals what the device holds: it is always written.
    headset->holdF (194, std::nanf (""));
    band.setQ (std::nanf (""));
    EXPECT_EQ (headset->writes.size(), 2u);
}

TEST_F (BandData, ADisabledBandIsFlatWhateverItsFields)
{
    holdHeadphoneBand (*headset, 0, 4, 1, 4, 6.0f, 1000.0f, 1.0f);
    HeadsetHeadphonesEQControlDataLeft band (slot, &calc, 4);
    EQPlotCalculator::Coefficients peak;
    // The reference comes from the same calculator with the same arguments, which is why the
    // comparisons below can ask for exact equality.
    calc.calculateCoefficients (4, 1000.0f, 6.0f, 1.0f, &peak);
    EXPECT_EQ (band.getCoefficients().b0, peak.b0);
    EXPECT_EQ (band.getCoefficients().a1, peak.a1);

    band.setEnable (0);
    EXPECT_TRUE (isFlat (band.getCoefficients()));
    band.setType (5);
    band.setGain (9.0f);
    EXPECT_TRUE (isFlat (band.getCoefficients())) << "still off";
    EXPECT_EQ (band.getType(), 5u) << "the fields are kept";

    band.setEnable (2); // any non-zero word is on
    EXPECT_FALSE (isFlat (band.getCoefficients()));

    // Values changed elsewhere show after a recompute.
    headset->hold (150, 0);
    // Left slot 4 has its enable word at 150. Changing it directly on the device bypasses the
    // band, whose cached coefficients stay those of an enabled band until it recomputes.
    EXPECT_FALSE (isFlat (band.getCoefficients()));
    // Cleared here so that the flag checked at the end can only come from the recompute.
    band.clearCoefficientsChanged();
    band.recomputeCoefficients();
    EXPECT_TRUE (isFlat (band.getCoefficients()));
    EXPECT_TRUE (band.haveCoefficientsChanged());
}

TEST_F (BandData, WithoutADeviceReadsAreZeroAndNothingIsWritten)
{
    holdHeadphoneBand (*headset, 0, 0, 1, 4, 6.0f, 1000.0f, 1.0f);
    HeadsetHeadphonesEQControlDataLeft band (slot, &calc, 0);
    EXPECT_FALSE (band.isTypeReadOnly());

    // Only the variable the band follows is emptied. The recorder lives on in the fixture, so the
    // write list can still be checked.
    slot.reset();
    EXPECT_EQ (band.getEnable(), 0u);
    EXPECT_EQ (band.getType(), 0u);
    EXPECT_EQ (band.getGain(), 0.0f);
    EXPECT_EQ (band.getFrequency(), 0.0f);
    EXPECT_EQ (band.getQ(), 0.0f);
    EXPECT_TRUE (band.isTypeReadOnly());
    EXPECT_TRUE (band.isFrequencyReadOnly());
    EXPECT_TRUE (band.isQReadOnly());
    // Gain is the exception: it does not report read-only without a device, yet setting it then
    // has no effect.
    EXPECT_FALSE (band.isGainReadOnly());

    band.clearCoefficientsChanged();
    writeAllFields (band);
    band.setFrequencyAndGain (200.0f, 1.0f);
    EXPECT_TRUE (headset->writes.empty());
    EXPECT_FALSE (band.haveCoefficientsChanged()) << "nothing happened";

    // A band made without a device starts flat.
    HeadsetHeadphonesEQControlDataRight unbound (slot, &calc, 1);
    EXPECT_TRUE (isFlat (unbound.getCoefficients()));

    // The next device in the variable is used at once.
    slot = headset;
    // The gain held since the start is 6, so 2 is a real change and goes to id 132, the left slot
    // 0 gain.
    band.setGain (2.0f);
    EXPECT_EQ (headset->writes, (std::vector<W> { RH::f (132, 2.0f) }));
}

TEST_F (BandData, FrequencyAndGainWritesTheGainFirstAndAlwaysRecomputes)
{
    struct Case
    {
        float hz, db;
        std::vector<W> writes;
    };
    // The band holds 3 dB at 1000 Hz. Each half is written only if it differs, gain (182) before
    // frequency (183), and the last case writes nothing but must still raise the flag.
    const Case cases[] = {
        { 500.0f, 4.0f, { RH::f (182, 4.0f), RH::f (183, 500.0f) } },
        { 500.0f, 3.0f, { RH::f (183, 500.0f) } },
        { 1000.0f, 4.0f, { RH::f (182, 4.0f) } },
        { 1000.0f, 3.0f, {} },
    };
    for (const auto& c : cases)
    {
        headset->values.clear();
        headset->writes.clear();
        holdHeadphoneBand (*headset, 1, 0, 1, 4, 3.0f, 1000.0f, 0.7f);
        // Built after the device values are in place, because the constructor computes from them.
        HeadsetHeadphonesEQControlDataRight band (slot, &calc, 0);
        band.clearCoefficientsChanged();
        band.setFrequencyAndGain (c.hz, c.db);
        EXPECT_EQ (headset->writes, c.writes) << c.hz << " Hz " << c.db << " dB";
        EXPECT_TRUE (band.haveCoefficientsChanged()) << c.hz << " Hz " << c.db << " dB";

        EQPlotCalculator::Coefficients expected;
        calc.calculateCoefficients (4, c.hz, c.db, 0.7f, &expected);
        EXPECT_EQ (band.getCoefficients().b0, expected.b0);
    }
}

TEST (BandDataOnHeadset, BothEarsReachTheHeadsetsMemory)
{
    OlvexLog::start();
    {
        // The inner scope destroys the bands, the device and the rig before the log is shut down.
        ManualClock clock;
        HeadsetOnCable rig;
        auto& device = rig.open();
        auto stepper = rig.stepper (clock);
        ASSERT_TRUE (stepper.first());

        std::shared_ptr<HeadsetParameterInterface> slot = rig.device;
        EQPlotCalculator calc;
        HeadsetHeadphonesEQControlDataLeft left (slot, &calc, 3);
        HeadsetHeadphonesEQControlDataRight right (slot, &calc, 3);
        writeAllFields (left);
        writeAllFields (right);
        // Replaces the -2.5 just set at id 197, so the headset must end up with the later value.
        right.setGain (5.5f);

        // The setters do not reach the headset at once; its memory may be compared only after the
        // device's periodic write pass has run.
        ASSERT_TRUE (stepper.passes (OlvexHeadsetHidDevice::checkEveryPasses, OlvexHeadsetHidDevice::pollIntervalMs))
            << "waited for the headset's write pass";
        struct Field
        {
            unsigned offset, bits;
        };
        // Headset memory is compared as raw words, so the float fields are given by their bit
        // patterns.
        const Field fields[] = { { 0, 1 }, { 1, 6 }, { 2, std::bit_cast<unsigned> (-2.5f) }, { 3, std::bit_cast<unsigned> (4321.0f) }, { 4, std::bit_cast<unsigned> (1.75f) } };
        for (const auto first : { 145u, 195u })
            for (const auto& f : fields)
            {
                const auto id = first + f.offset;
                const auto address = HeadsetCommonAccess::store (device).read (id).address;
                // A zero address would mean the id has no place in the headset's memory, and the
                // value check after it would be meaningless.
                ASSERT_NE (address, 0u) << "id " << id;
                const auto expected = id == 197 ? std::bit_cast<unsigned> (5.5f) : f.bits;
                EXPECT_EQ (rig.headset->headset().value (address), expected) << "id " << id;
            }
        EXPECT_EQ (right.getGain(), 5.5f);
    }
    OlvexLog::shutdown();
}
