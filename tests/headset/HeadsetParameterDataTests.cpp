/*
 * Exercises the headset's parameter table and the device logic built on it, with no hardware
 * behind either. A table is filled from a reader callback, then setters change its records, mark
 * them for sending and mirror them into a MicTreeData model. Collecting the check work returns the
 * marked address and value pairs and clears the marks, so tests collect between steps to start
 * from an unmarked store. The model is attached after construction, and several checks depend on
 * what happens before that.
 */
#include "HeadsetTestSupport.h"

#include "usb/HidDevice.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>

using namespace olvex;
using olvex::test::HeadsetCommonAccess;

namespace
{
/** The shared half of both devices, with the hearing-test exchanges recorded. */
struct Harness : HeadsetDeviceCommon
{
    // With an empty reader the records start at 0 and unmarked, so whatever a test finds marked
    // later comes from its own calls. Filling the table here gives the setters records to work on.
    Harness() : HeadsetDeviceCommon ({}, false, {}) { HeadsetCommonAccess::store (*this).initializeParameters(); }

    void getAllParametersFromDevice() override {}
    void setAllParametersOnDeviceFromProfile() override {}
    void performCommand (HeadsetCommands) override {}
    juce::String getFirmwareString() override { return {}; }

    unsigned readForHearingTest (unsigned address) override
    {
        // toHexString gives lower-case digits without a prefix, so address 0x300 is logged as
        // "read 300"; the expected strings must use that form.
        exchanges.add ("read " + juce::String::toHexString ((int) address));
        // Checking count first keeps operator[] from inserting an entry on a read. An address with
        // no entry answers 0.
        return deviceValues.count (address) ? deviceValues[address] : 0u;
    }
    void writeForHearingTest (unsigned address, unsigned value) override
    {
        exchanges.add ("write " + juce::String::toHexString ((int) address) + "=" + juce::String::toHexString ((int) value));
    }

    ParameterDataHeadset record (unsigned id) { return HeadsetCommonAccess::store (*this).read (id); }
    // Collecting has a side effect: it clears the pendingWrite marks of what it gathers, so a
    // second call straight after returns no writes.
    CheckWork collect() { return collectCheckWork(); }
    void status (const olvex::headset::StatusBlock& s, bool cable) { applyStatus (s, cable); }

    std::map<unsigned, unsigned> deviceValues;
    juce::StringArray exchanges;
};

HeadsetAudioParameters id (unsigned n) { return (HeadsetAudioParameters) n; }
} // namespace

TEST (HeadsetParameterTable, HoldsTheHeadsetsIdsAndJoinsTheAddressMap)
{
    HeadsetParameterData table ({}, false, {});
    table.initializeParameters();

    int floats = 0;
    std::set<unsigned> addresses, flagged, unbound;
    MicTreeData model (HardwareType::Headset);
    table.forEachRecord ([&] (unsigned n, const ParameterDataHeadset& r) {
        floats += r.isFloat ? 1 : 0;
        addresses.insert (r.address);
        if (r.extraFlag)
            flagged.insert (n);
        // An empty optional means the model's address map does not bind this address, which is
        // different from a bound address whose value is 0.
        if (! model.getBoundValue (r.address).has_value())
            unbound.insert (n);
        EXPECT_FALSE (r.pendingWrite || r.changedOnDevice || r.value != 0) << n;
    });
    EXPECT_EQ (table.size(), 252u);
    // The set drops duplicates, so reaching 252 again proves that no two ids share an address.
    EXPECT_EQ (addresses.size(), 252u) << "one address per id";
    EXPECT_EQ (floats, 150);
    EXPECT_EQ (flagged, (std::set<unsigned> { 242, 244 }));

    // What a profile push leaves out: the ids the headset's address map does not bind.
    std::set<unsigned> expected { 6, 7, 129, 244, 249, 250, 252, 253, 254, 255, 256, 257 };
    // Ids 230 to 240 add 11 to the 12 above, making 23 unbound ids. That leaves 252 - 23 = 229 ids
    // that a profile push sends.
    for (unsigned n = 230; n <= 240; ++n)
        expected.insert (n);
    EXPECT_EQ (unbound, expected);

    struct Row { unsigned id, address; bool isFloat; };
    const Row rows[] = {
        { 81, 0x13304, true },   // voice EQ set 1, band 3, gain
        { 229, 0x1950A, true },  // headphone EQ right, band 9, Q
        { 130, 0x0060A, false }, // headphone EQ left, band 0, enable
        { 20, 0x00204, false },  // voice EQ set 0, band 0, type
        { 18, 0x004, false }, { 122, 0x106, false }, { 242, 0x300, true }, { 251, 0x001, false }, { 255, 0x700, false },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ (table.read (r.id).address, r.address) << r.id;
        EXPECT_EQ (table.read (r.id).isFloat, r.isFloat) << r.id;
    }
    // The id helpers must agree with the table: set 1, band 3, gain gives id 81, which the rows
    // above place at 0x13304.
    EXPECT_EQ (voiceEqId (1, 3, HeadsetEqField::Gain), id (81));
    EXPECT_EQ (headphoneEqId (1, 9, HeadsetEqField::Q), id (229));
}

TEST (HeadsetParameterTable, ReaderLoadsEachValueUnlessDeferred)
{
    std::vector<unsigned> asked;
    HeadsetParameterData store ([&] (unsigned address) -> unsigned {
        asked.push_back (address);
        if (address == 0x300)
            return olvex::headset::kNoValue; // nothing read: stays 0
        if (address == 0x100)
            return 0;                         // a reader that answers 0 on failure stores 0
        // Adding 5 makes each stored value traceable to its address: id 81 at 0x13304 must end up
        // holding 0x13309.
        return address + 5;
    }, false, {});
    store.initializeParameters();

    EXPECT_EQ (asked.size(), 252u);
    EXPECT_EQ (store.read (242).value, 0u);
    EXPECT_EQ (store.read (245).value, 0u);
    EXPECT_EQ (store.read (81).value, 0x13304u + 5);

    int after = 0;
    asked.clear();
    // With the second argument true the records are still created, but the reader is not called;
    // the callback runs once instead, which is where a caller can arrange the reading.
    HeadsetParameterData deferred ([&] (unsigned a) { asked.push_back (a); return 1u; }, true, [&] { ++after; });
    deferred.initializeParameters();
    EXPECT_TRUE (asked.empty());
    EXPECT_EQ (after, 1);
    EXPECT_EQ (deferred.size(), 252u);
}

TEST (HeadsetParameterContract, SettersStoreMarkAndMirrorOnlyChangedWords)
{
    Harness device;
    auto model = std::make_shared<MicTreeData> (HardwareType::Headset);
    device.setMicTreeData (model);
    const auto monitor = HeadsetAudioParameters::MicMonitorLevel; // 0x300, float

    device.setParameterF (monitor, -12.5f);
    EXPECT_EQ (device.getParameterF (monitor), -12.5f);
    // The store keeps raw 32-bit words, so a float is found by address as its bit pattern and not
    // as a converted integer.
    EXPECT_EQ (device.findValueForAddress (0x300), std::bit_cast<unsigned> (-12.5f));
    EXPECT_FALSE (device.findValueForAddress (0x123456).has_value()) << "no record has it";
    EXPECT_TRUE (device.record (242).pendingWrite);
    EXPECT_EQ (model->getBoundValue (0x300), wordFromFloat (-12.5f));

    // The same value again changes nothing, not even a model word that moved meanwhile.
    device.collect();
    // Moves the model's word away from the store's to show which one the setter compares with. The
    // store still holds -12.5, so setting -12.5 counts as unchanged and the model keeps 3.0.
    model->updateValue (0x300, wordFromFloat (3.0f));
    device.setParameterF (monitor, -12.5f);
    EXPECT_FALSE (device.record (242).pendingWrite);
    EXPECT_EQ (model->getBoundValue (0x300), wordFromFloat (3.0f));

    // A negative value is stored as its two's complement bits, 0xFFFFFFFD for -3, and both the
    // unsigned and the signed getter read that same word.
    device.setParameterI (HeadsetAudioParameters::MicGain, -3);
    EXPECT_EQ (device.getParameterU (HeadsetAudioParameters::MicGain), std::bit_cast<unsigned> (-3));
    EXPECT_EQ (device.getParameterI (HeadsetAudioParameters::MicGain), -3);

    // An id the table does not hold reads 0 and adds nothing; set, it is kept but never sent.
    EXPECT_EQ (device.getParameterU (id (0)), 0u);
    EXPECT_EQ (HeadsetCommonAccess::store (device).size(), 252u);
    device.setParameterU (id (243), 7);
    EXPECT_EQ (device.getParameterU (id (243)), 7u);
    // Two setters ran since the last collect, but one write comes out: MicGain at 0x001. Id 243
    // has no address to send to, and its mark must not linger after the collect.
    const auto work = device.collect();
    EXPECT_EQ (work.writes, (std::vector<HeadsetDeviceCommon::AddressValue> { { 0x001, std::bit_cast<unsigned> (-3) } }));
    EXPECT_FALSE (device.record (243).pendingWrite);

    // The system accessors keep records of their own, without an address.
    device.setParameterU (HeadsetSystemParameters::System0x700, 5);
    // The system value 5 lands in record 1255 while table record 255, which has address 0x700,
    // stays 0. Keeping the two apart means a system value is not queued as a headset write.
    EXPECT_EQ (device.getParameterU (HeadsetSystemParameters::System0x700), 5u);
    EXPECT_EQ (device.record (1255).address, 0u);
    EXPECT_EQ (device.record (255).value, 0u);
    EXPECT_TRUE (device.collect().writes.empty());
}

TEST (HeadsetParameterContract, HearingSettingsLiveInTheModel)
{
    Harness device;
    EXPECT_EQ (device.getPersistedHpEqLink(), -1);
    EXPECT_EQ (device.getPersistedHearingProfile(), "");
    EXPECT_EQ (device.getPersistedHearingZone1(), 0.0f);
    // Reading the profile again once a model is attached must give an empty string, which proves
    // the value was not cached in the device.
    device.setPersistedHearingProfile ("lost"); // no model: nothing kept

    auto model = std::make_shared<MicTreeData> (HardwareType::Headset);
    device.setMicTreeData (model);
    EXPECT_EQ (device.getPersistedHpEqLink(), -1);
    EXPECT_EQ (device.getPersistedHearingProfile(), "");
    device.setPersistedHearingProfile ("Left ear mild");
    // 0.25 and 0.75 are exact in binary, so the exact comparisons below survive the trip from
    // float to the stored double and back.
    device.setPersistedHearingZones (0.25f, 0.75f);
    device.setPersistedHpEqLink (1);
    device.setPersistedHearingPersonalizationSlots ("1,2");

    EXPECT_EQ (device.getPersistedHearingProfile(), "Left ear mild");
    EXPECT_EQ (device.getPersistedHearingZone1(), 0.25f);
    EXPECT_EQ (device.getPersistedHearingZone2(), 0.75f);
    EXPECT_EQ (device.getPersistedHpEqLink(), 1);
    EXPECT_EQ (device.getPersistedHearingPersonalizationSlots(), "1,2");
    EXPECT_TRUE (model->getSystemProperty ("systemHearingZone1").isDouble());
}

TEST (HeadsetParameterContract, HearingTestMuteSavesAndRestoresOnce)
{
    Harness device;
    // 0xC1200000 is -10.0 as a float, the level that unmuting has to bring back bit for bit.
    device.deviceValues = { { 0x000, 0 }, { 0x300, 0xC1200000 } };

    device.muteMicForHearingTest (false);
    EXPECT_TRUE (device.exchanges.isEmpty()) << "no unmute without a mute";

    // The second mute must not read again. It would save the muted values 1 and -100 over the real
    // ones, and the later unmute would then leave the microphone muted.
    device.muteMicForHearingTest (true);
    device.muteMicForHearingTest (true);
    // Both reads come before both writes, since the old values must be saved before they are
    // overwritten. The word c2c80000 is -100.0 as a float.
    EXPECT_EQ (device.exchanges, juce::StringArray ("read 0", "read 300", "write 0=1", "write 300=c2c80000"));
    device.exchanges.clear();

    // The first unmute writes the saved words and uses them up, so the second one sends nothing.
    device.muteMicForHearingTest (false);
    device.muteMicForHearingTest (false);
    EXPECT_EQ (device.exchanges, juce::StringArray ("write 0=0", "write 300=c1200000"));
}

TEST (HeadsetParameterContract, StatusChangeMaskMarksTheRecordsThatExist)
{
    struct Case { std::uint8_t mask; std::set<unsigned> marked; };
    // Bit 0x02 marks id 242 and bit 0x08 marks id 241. Bits 0x01 and 0x04 have no record in the
    // table, so they mark nothing, and 0x0F gives just the two ids.
    const Case cases[] = { { 0x01, {} }, { 0x02, { 242 } }, { 0x04, {} }, { 0x08, { 241 } }, { 0x0F, { 241, 242 } } };
    for (const auto& c : cases)
    {
        Harness device;
        olvex::headset::StatusBlock status;
        status.changeMask = c.mask;
        // A non-zero level makes the check below meaningful: with the cable flag false, 0.5 must
        // not reach the meter data.
        status.meters.cableLevel = 0.5f;
        device.status (status, false);

        std::set<unsigned> marked;
        HeadsetCommonAccess::store (device).forEachRecord ([&] (unsigned n, const ParameterDataHeadset& r) {
            if (r.changedOnDevice)
                marked.insert (n);
        });
        EXPECT_EQ (marked, c.marked) << (int) c.mask;
        EXPECT_EQ (device.getMeterData().cableLevel, 0.0f) << "the dongle keeps the cable-only slots at 0";
    }
}
