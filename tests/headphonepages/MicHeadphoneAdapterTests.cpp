// The adapter through which the headphone EQ page and the hearing test drive a Mic or a Studio:
// on the device objects of the simulated buses, and on a recording Mic for the hooks.

#include "../devices/DeviceTestSupport.h"
#include "../devices/StudioTestSupport.h"
#include "HeadphoneTestSupport.h"

#include "headphonepages/MicHeadphoneEQParameterAdapter.h"
#include "parameters/MicTreeData.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

using namespace olvex::test;
using H = HeadsetAudioParameters;

namespace
{
// Lets the tests name a Mic row by its number, which keeps the two numberings apart: H for the
// headphone ids, row() for the Mic's.
MicAudioParameters row (unsigned index) { return MicAudioParameters (index); }

/** One step of the conversion table: a write through the adapter (or a value the device holds),
    and what the device then holds or the adapter reads. */
struct Conversion
{
    // Printed when the check fails. It starts with the headphone id, not the Mic row.
    const char* what;
    // Gets the adapter and the device, so a step can write through the adapter or place a value on
    // the device for the adapter to read.
    std::function<void (MicHeadphoneEQParameterAdapter&, MicParameterInterface&)> step;
    // Runs straight after the step and can look at either side, so one entry can check what the
    // device holds, what the adapter reads, or both.
    std::function<bool (MicHeadphoneEQParameterAdapter&, MicParameterInterface&)> holds;
};

// Returns a new table on each call. The steps run in the listed order on one device and nothing is
// reset between them, so an entry starts from what the earlier ones left.
std::vector<Conversion> conversions()
{
    using A = MicHeadphoneEQParameterAdapter;
    using M = MicParameterInterface;
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // The inner function captures the value by copy because it is called long after this helper
    // has returned. Bass extension is kept on the device as a float in row 246.
    const auto bassIs = [] (float v) { return [v] (A&, M& m) { return m.getParameterF (row (246)) == v; }; };
    const auto bassWrite = [] (float v) { return [v] (A& a, M&) { a.setParameterF (H::BassExtensionAmount, v); }; };
    // Balance is a signed number stored in an unsigned row, so -38 is compared as the word
    // 4294967258, which is 2 to the power 32 minus 38.
    const auto balanceIs = [] (int v) { return [v] (A&, M& m) { return m.getParameterU (row (235)) == (unsigned) v; }; };
    const auto balanceWrite = [] (float v) { return [v] (A& a, M&) { a.setParameterF (H::Balance, v); }; };
    // Bass writes drop the fraction and are held to 0..10, while balance writes round (-37.6 gives
    // -38) and are held to -100..100. Reading bass as an integer rounds halves to the even number:
    // 6.5 gives 6 and 7.5 gives 8. Id 230 is the first past the block; adding 5 would hit row 235,
    // the balance, which the NaN entry before it has left at 0.
    return {
        { "241: 7.8 writes 7", bassWrite (7.8f), bassIs (7.0f) },
        { "241: -2 writes 0", bassWrite (-2.0f), bassIs (0.0f) },
        { "241: 25 writes 10", bassWrite (25.0f), bassIs (10.0f) },
        { "241: unsigned 12 writes 10", [] (A& a, M&) { a.setParameterU (H::BassExtensionAmount, 12); }, bassIs (10.0f) },
        { "241: 6.5 on the device reads 6", [] (A&, M& m) { m.setParameterF (row (246), 6.5f); },
          [] (A& a, M&) { return a.getParameterU (H::BassExtensionAmount) == 6u && a.getParameterF (H::BassExtensionAmount) == 6.5f; } },
        { "241: 7.5 on the device reads 8", [] (A&, M& m) { m.setParameterF (row (246), 7.5f); },
          [] (A& a, M&) { return a.getParameterU (H::BassExtensionAmount) == 8u; } },
        { "249: -37.6 writes the word of -38", balanceWrite (-37.6f), balanceIs (-38) },
        { "249: 150 writes 100", balanceWrite (150.0f), balanceIs (100) },
        { "249: -150 writes -100", balanceWrite (-150.0f), balanceIs (-100) },
        { "249: the word of -38 reads -38", [] (A&, M& m) { m.setParameterU (row (235), (unsigned) -38); },
          [] (A& a, M&) { return a.getParameterF (H::Balance) == -38.0f && a.getParameterI (H::Balance) == -38; } },
        // Not finite: 0 rather than an undefined conversion.
        { "241: NaN writes 0", bassWrite (nan), bassIs (0.0f) },
        { "241: infinity writes 0", bassWrite (inf), bassIs (0.0f) },
        { "241: NaN on the device reads 0", [nan] (A&, M& m) { m.setParameterF (row (246), nan); },
          [] (A& a, M&) { return a.getParameterU (H::BassExtensionAmount) == 0u; } },
        { "249: -infinity writes 0", balanceWrite (-inf), balanceIs (0) },
        { "249: NaN writes 0", balanceWrite (nan), balanceIs (0) },
        // Ids without a counterpart stay local even while a device is bound.
        { "230 stays local", [] (A& a, M&) { a.setParameterU (H (230), 5); },
          [] (A& a, M& m) { return a.getParameterU (H (230)) == 5u && m.getParameterU (row (235)) == 0u; } },
        { "244 stays local", [] (A& a, M&) { a.setParameterF (H (244), 2.5f); },
          [] (A& a, M&) { return a.getParameterF (H (244)) == 2.5f; } },
        // The single rows.
        { "242 is row 2", [] (A& a, M&) { a.setParameterF (H::MicMonitorLevel, -12.0f); },
          [] (A&, M& m) { return m.getParameterF (row (2)) == -12.0f; } },
        { "243 is row 3", [] (A& a, M&) { a.setParameterF (H::HeadphoneLevel, -20.0f); },
          [] (A&, M& m) { return m.getParameterF (row (3)) == -20.0f; } },
        { "245 is row 6", [] (A& a, M&) { a.setParameterU (H::OutputGain, 4); }, [] (A&, M& m) { return m.getParameterU (row (6)) == 4u; } },
        { "246 is row 4", [] (A& a, M&) { a.setParameterU (H (246), 1); }, [] (A&, M& m) { return m.getParameterU (row (4)) == 1u; } },
        { "247 is row 1", [] (A& a, M&) { a.setParameterI (H::HeadphoneAmpPower, 2); },
          [] (A&, M& m) { return m.getParameterU (row (1)) == 2u; } },
        { "248 is row 0", [] (A& a, M&) { a.setParameterU (H::LevelLink, 1); }, [] (A&, M& m) { return m.getParameterU (row (0)) == 1u; } },
        { "250 is row 236", [] (A& a, M&) { a.setParameterU (H::OutputMode, 1); },
          [] (A&, M& m) { return m.getParameterU (row (236)) == 1u; } },
        { "129 is row 134", [] (A& a, M&) { a.setParameterU (H::HeadphoneEqLink, 1); },
          [] (A& a, M& m) { return m.getParameterU (row (134)) == 1u && a.getParameterU (H::HeadphoneEqLink) == 1u; } },
        { "183 (right slot 0 frequency) is row 188", [] (A& a, M&) { a.setParameterF (H (183), 440.0f); },
          [] (A& a, M& m) { return m.getParameterF (row (188)) == 440.0f && a.getParameterF (H (183)) == 440.0f; } },
    };
}
} // namespace

// Runs one table on both devices, so the Mic and the Studio have to convert alike. Both are
// reached through the same interface and stay open for the whole test.
TEST (MicHeadphoneAdapter, ConversionsOnAMicAndAStudio)
{
    MicOnBus micRig;
    micRig.open();
    // The Mic has to finish its first read before the table starts; if it doesn't, the test stops
    // here rather than failing entry by entry.
    ASSERT_TRUE (micRig.fileAndWaitUntilReady()) << "the Mic's first read";
    StudioOnBus studioRig;
    studioRig.open();
    studioRig.file();

    struct Host
    {
        HeadphoneEQHost host;
        std::shared_ptr<MicParameterInterface> device;
    };
    const Host hosts[] = { { HeadphoneEQHost::Mic, micRig.device }, { HeadphoneEQHost::Studio, studioRig.device } };
    for (const auto& h : hosts)
    {
        // A new adapter for each host. The host kind comes from the constructor and is not derived
        // from the device bound afterwards.
        MicHeadphoneEQParameterAdapter adapter (h.host);
        adapter.setMicInterface (h.device);
        EXPECT_EQ (adapter.getHeadphoneEQHost(), h.host);
        EXPECT_EQ (adapter.getFirmwareString(), h.device->getFirmwareString());
        for (const auto& c : conversions())
        {
            c.step (adapter, *h.device);
            // Checked without running the message loop, so a written value has to be visible in
            // the device object at once, before it has gone over the bus.
            EXPECT_TRUE (c.holds (adapter, *h.device)) << c.what << " on the " << (h.host == HeadphoneEQHost::Mic ? "Mic" : "Studio");
        }
    }
}

TEST (MicHeadphoneAdapter, MapsTheHeadphoneBlockAndTheSingleIdsOnly)
{
    MicHeadphoneEQParameterAdapter adapter (HeadphoneEQHost::Mic);
    // Goes past the last mapped id, 250, so that ids above the table are shown to be refused as
    // well.
    for (unsigned id = 0; id < 260; ++id)
    {
        MicAudioParameters r {};
        const bool mapped = adapter.mapToMic (H (id), r);
        int expected = -1;
        // The block moves by a constant 5: id 129 is row 134 and id 229 is row 234.
        if (id >= 129 && id <= 229)
            expected = (int) id + 5;
        // Id 241 is missing here although its value lives in row 246: the plain mapping refuses
        // it, and the adapter handles it separately because its value needs converting.
        const std::pair<unsigned, int> singles[] = { { 242, 2 }, { 243, 3 }, { 245, 6 }, { 246, 4 }, { 247, 1 }, { 248, 0 }, { 249, 235 }, { 250, 236 } };
        for (const auto& [single, index] : singles)
            if (id == single)
                expected = index;
        // An unmapped id counts as -1, so one comparison catches a wrong row, a missing mapping
        // and a mapping that should not exist.
        EXPECT_EQ (mapped ? (int) r : -1, expected) << "id " << id;
    }
}

TEST (MicHeadphoneAdapter, UnboundItWorksOnLocalValues)
{
    MicHeadphoneEQParameterAdapter adapter (HeadphoneEQHost::Studio);
    for (int side = 0; side < 2; ++side)
    {
        // Slots 0 to 8 start with a usable filter, 1000 Hz and Q 0.7 but switched off. Slot 9 has
        // no such defaults and reads 0, which is why the loop stops before it.
        for (int slot = 0; slot < 9; ++slot)
        {
            EXPECT_EQ (adapter.getParameterF (headphoneEqId (side, slot, HeadsetEqField::Frequency)), 1000.0f);
            EXPECT_EQ (adapter.getParameterF (headphoneEqId (side, slot, HeadsetEqField::Q)), 0.7f);
            EXPECT_EQ (adapter.getParameterU (headphoneEqId (side, slot, HeadsetEqField::Enable)), 0u);
            EXPECT_EQ (adapter.getParameterF (headphoneEqId (side, slot, HeadsetEqField::Gain)), 0.0f);
        }
        EXPECT_EQ (adapter.getParameterF (headphoneEqId (side, 9, HeadsetEqField::Frequency)), 0.0f) << "slot 9";
        EXPECT_EQ (adapter.getParameterF (headphoneEqId (side, 9, HeadsetEqField::Q)), 0.0f);
    }

    adapter.setParameterF (H (133), 250.0f);
    adapter.setParameterI (H::Balance, -3);
    // Written both as a float and as an integer, since the two setters take separate routes.
    // Without a device both writes are dropped, and reading gives 0.
    adapter.setParameterF (H::BassExtensionAmount, 5.0f);
    adapter.setParameterU (H::BassExtensionAmount, 5);
    EXPECT_EQ (adapter.getParameterF (H (133)), 250.0f);
    EXPECT_EQ (adapter.getParameterI (H::Balance), -3);
    EXPECT_EQ (adapter.getParameterF (H::BassExtensionAmount), 0.0f) << "241 is never local";
    EXPECT_EQ (adapter.getParameterU (H::BassExtensionAmount), 0u);

    // Binding later sends none of it, and unbinding keeps it.
    auto mic = std::make_shared<RecordingMic>();
    // Binding switches reads and writes over to the device without copying anything to it. The
    // local 250.0 set for id 133 is hidden, not lost.
    adapter.setMicInterface (mic);
    EXPECT_TRUE (mic->written.empty());
    EXPECT_EQ (adapter.getParameterF (H (133)), 0.0f) << "now the Mic's row 138";
    adapter.setMicInterface (nullptr);
    // The local value comes back unchanged, so what was read from the Mic in between did not
    // overwrite it.
    EXPECT_EQ (adapter.getParameterF (H (133)), 250.0f);
}

TEST (MicHeadphoneAdapter, TheHeadphoneBlockLandsAtTheDevicesAddresses)
{
    // Includes both ends of the block, 129 and 229, and neighbours within it, so an offset that
    // slips part of the way through would show.
    const unsigned ids[] = { 129, 130, 133, 179, 180, 229 };
    // Gives each id its own value, such as the bits of 229.0f for id 129, so a word that lands at
    // a neighbour's address can't pass for the right one. It is sent as an unsigned word and has
    // to arrive bit for bit.
    const auto bitsFor = [] (unsigned id) { return std::bit_cast<unsigned> (100.0f + (float) id); };

    MicOnBus micRig;
    micRig.open();
    ASSERT_TRUE (micRig.fileAndWaitUntilReady()) << "the Mic's first read";
    {
        MicHeadphoneEQParameterAdapter adapter (HeadphoneEQHost::Mic);
        adapter.setMicInterface (micRig.device);
        for (const auto id : ids)
            adapter.setParameterU (H (id), bitsFor (id));
        // The expected address comes from the device's own table, so the test checks the row
        // offset and does not repeat addresses.
        auto& table = MicDeviceAccess::table (*micRig.device);
        for (const auto id : ids)
        {
            const auto address = table.addressOf (id + 5);
            // The Mic sends from its own thread at its own pace, so every value is waited for
            // separately, up to five seconds.
            EXPECT_TRUE (runMessageLoopUntil ([&] { return micRig.mic->deviceValue (address) == bitsFor (id); }, 5000))
                << "waited for the Mic's poll thread to send id " << id << " to row " << id + 5;
        }
    }

    StudioOnBus studioRig;
    studioRig.open();
    studioRig.file();
    MicHeadphoneEQParameterAdapter adapter (HeadphoneEQHost::Studio);
    adapter.setMicInterface (studioRig.device);
    for (const auto id : ids)
        adapter.setParameterU (H (id), bitsFor (id));
    // The Studio is driven by hand here instead of being waited for, so the values can be compared
    // directly afterwards.
    ASSERT_TRUE (studioRig.tick (4)) << "the Studio's write pass";
    auto& table = StudioDeviceAccess::table (*studioRig.device);
    for (const auto id : ids)
        EXPECT_EQ (studioRig.studio->deviceValue (table.addressOf (id + 5)), bitsFor (id)) << "id " << id;
}

TEST (MicHeadphoneAdapter, HearingTestHooks)
{
    auto mic = std::make_shared<RecordingMic>();
    MicHeadphoneEQParameterAdapter adapter (HeadphoneEQHost::Mic);
    // Rows are stored as raw words, so a level has to be turned back into a float bit by bit; a
    // plain cast would convert the number instead.
    const auto levelOf = [&] (unsigned r) { return std::bit_cast<float> (mic->rows[r]); };
    // Sets the row directly, without going through the setters, so it acts as a level already on
    // the device and leaves no entry in `written`.
    const auto hold = [&] (unsigned r, float v) { mic->rows[r] = std::bit_cast<unsigned> (v); };

    // Unbound: nothing, though the level is stored.
    adapter.muteMicForHearingTest (true);
    adapter.pinHeadphoneLevelForHearingTest (true);
    // The test level belongs to the adapter and not to the device, so it can be set before a
    // device is bound.
    adapter.setHearingTestHpLevelDb (-40.0f);
    EXPECT_EQ (adapter.getHearingTestHpLevelDb(), -40.0f);
    adapter.setMicInterface (mic);
    // Muting and pinning without a device must not leave a saved level behind. If they did,
    // releasing them now would write that level to the newly bound Mic.
    adapter.muteMicForHearingTest (false);
    adapter.pinHeadphoneLevelForHearingTest (false);
    EXPECT_TRUE (mic->written.empty()) << "nothing was saved while unbound";

    // Muted twice, unmuted once: the level before the first mute comes back.
    hold (2, -6.0f);
    adapter.muteMicForHearingTest (true);
    EXPECT_EQ (levelOf (2), -100.0f);
    // Changes the level between the two mutes. Had the second mute saved again, the unmute would
    // bring back -50 instead of -6.
    hold (2, -50.0f);
    adapter.muteMicForHearingTest (true);
    adapter.muteMicForHearingTest (false);
    EXPECT_EQ (levelOf (2), -6.0f);
    mic->written.clear();
    // The first unmute used up the saved level, so a second has nothing to restore and must not
    // write.
    adapter.muteMicForHearingTest (false);
    EXPECT_TRUE (mic->written.empty());

    // Pinning writes only beyond half a decibel of the test level.
    struct Case
    {
        float device, testLevel;
        bool writes;
    };
    // The limit itself doesn't count: -35.5 is exactly 0.5 from -35 and stays, while -35.6 is 0.6
    // away and is written. In the last case -80 is stored as -70, so the device goes from -10 to
    // -70.
    const Case cases[] = { { -35.4f, -35.0f, false }, { -35.5f, -35.0f, false }, { -35.6f, -35.0f, true }, { -34.0f, -35.0f, true }, { -10.0f, -80.0f, true } };
    for (const auto& c : cases)
    {
        // Unbound while the test level changes, so setting it can't write to the Mic and the only
        // thing measured is the pin.
        adapter.setMicInterface (nullptr);
        adapter.setHearingTestHpLevelDb (c.testLevel);
        adapter.setMicInterface (mic);
        hold (3, c.device);
        // Cleared after the level is in place, so an entry found below can come from the pin
        // alone.
        mic->written.clear();
        adapter.pinHeadphoneLevelForHearingTest (true);
        EXPECT_EQ (! mic->written.empty(), c.writes) << c.device << " against " << c.testLevel;
        if (c.writes)
        {
            // Compared with the stored level rather than the requested one, because the two differ
            // when the request was out of range.
            EXPECT_EQ (levelOf (3), adapter.getHearingTestHpLevelDb());
        }
        // Checked in the cases without a write too: there the device was close enough to be left
        // alone and has to keep its exact level, such as -35.4, after unpinning.
        adapter.pinHeadphoneLevelForHearingTest (false);
        EXPECT_EQ (levelOf (3), c.device) << "unpinned: the level before the pin";
    }

    // The test level is kept in -70..0; while pinned a new one pulls the device along.
    const std::pair<float, float> levels[] = { { -80.0f, -70.0f }, { 3.0f, 0.0f }, { -20.0f, -20.0f } };
    // Nothing is pinned during this loop, so the levels are just stored. The last one, -20, is the
    // level the next pin uses.
    for (const auto& [asked, stored] : levels)
    {
        adapter.setHearingTestHpLevelDb (asked);
        EXPECT_EQ (adapter.getHearingTestHpLevelDb(), stored) << asked;
    }
    hold (3, -30.0f);
    adapter.pinHeadphoneLevelForHearingTest (true);
    EXPECT_EQ (levelOf (3), -20.0f);
    // While pinned, a new test level goes straight to the device, but the level saved for
    // unpinning stays at -30.
    adapter.setHearingTestHpLevelDb (-25.0f);
    EXPECT_EQ (levelOf (3), -25.0f);
    mic->written.clear();
    // The half-decibel rule holds here too: -25.3 is 0.3 away from the -25 on the device, so
    // nothing is sent.
    adapter.setHearingTestHpLevelDb (-25.3f);
    EXPECT_TRUE (mic->written.empty());
    // Goes back to the level before the pin, not to the first test level of -20.
    adapter.pinHeadphoneLevelForHearingTest (false);
    EXPECT_EQ (levelOf (3), -30.0f);
}

TEST (MicHeadphoneAdapter, HearingSettingsLiveInTheSystemTree)
{
    MicHeadphoneEQParameterAdapter adapter (HeadphoneEQHost::Mic);
    // Without a model: the defaults, and nothing is kept.
    adapter.setPersistedHpEqLink (1);
    // Without a model there is nowhere to store the values, so these writes are dropped without an
    // error and the getters answer with their defaults.
    adapter.setPersistedHearingZones (1.0f, 2.0f);
    EXPECT_EQ (adapter.getPersistedHpEqLink(), -1);
    EXPECT_EQ (adapter.getPersistedHearingZone1(), 0.0f);
    EXPECT_EQ (adapter.getPersistedHearingProfile(), "");

    auto model = std::make_shared<MicTreeData> (HardwareType::Mic);
    adapter.setMicTreeData (model);
    // -1 means "never stored", which is different from a stored 0 for "off". Callers need to tell
    // the two apart.
    EXPECT_EQ (adapter.getPersistedHpEqLink(), -1) << "a missing link reads -1";
    EXPECT_EQ (adapter.getPersistedHearingPersonalizationSlots(), "");

    // Stores 0 on purpose: reading it back as 0 shows that it isn't mistaken for a missing value.
    adapter.setPersistedHpEqLink (0);
    adapter.setPersistedHearingProfile ("left ear.xml");
    adapter.setPersistedHearingZones (1.25f, 0.5f);
    adapter.setPersistedHearingPersonalizationSlots ("0,1");

    juce::ValueTree micTree;
    // Fetches the tree from the model itself, so the properties are checked where they are stored
    // and not through the adapter's own getters.
    model->getMicTree (micTree);
    const auto system = micTree.getChildWithName ("systemTree");
    ASSERT_TRUE (system.isValid());
    EXPECT_EQ ((int) system["systemHpEqLink"], 0);
    EXPECT_EQ (system["systemHearingProfile"].toString(), "left ear.xml");
    // 1.25 and 0.5 have exact binary forms, so storing a float and reading a double gives equal
    // numbers. A value such as 0.1 would fail this comparison.
    EXPECT_EQ ((double) system["systemHearingZone1"], 1.25);
    EXPECT_EQ ((double) system["systemHearingZone2"], 0.5);
    EXPECT_EQ (system["systemHearingPcSlots"].toString(), "0,1");

    EXPECT_EQ (adapter.getPersistedHpEqLink(), 0);
    EXPECT_EQ (adapter.getPersistedHearingProfile(), "left ear.xml");
    EXPECT_EQ (adapter.getPersistedHearingZone1(), 1.25f);
    EXPECT_EQ (adapter.getPersistedHearingZone2(), 0.5f);
    EXPECT_EQ (adapter.getPersistedHearingPersonalizationSlots(), "0,1");
}

TEST (MicHeadphoneAdapter, MetersAreTheMicsTenWordsBound)
{
    // Overrides the meters alone and inherits the rest from the recording Mic. The ten values are
    // distinct, so a swapped pair would change what is read at its position.
    struct MeteredMic : RecordingMic
    {
        MicMeterRecord getMeterData() override { return { 0.5f, 1.0f, -3.0f, -4.0f, -5.0f, -6.0f, 0.1f, 0.2f, 0.3f, 0.4f }; }
    };
    MicHeadphoneEQParameterAdapter adapter (HeadphoneEQHost::Mic);
    const auto unbound = adapter.getMeterData();
    const MeterRecord zero {};
    // Compares raw bytes, which covers the integer and float fields together without naming them.
    EXPECT_EQ (std::memcmp (&unbound, &zero, sizeof (MeterRecord)), 0) << "all zero";
    for (int i = 0; i < 44; ++i)
        EXPECT_EQ (unbound.slot (i), 0.0f) << i;

    adapter.setMicInterface (std::make_shared<MeteredMic>());
    const auto bound = adapter.getMeterData();
    EXPECT_EQ (bound.micLevel, 0.5f);
    // The target field is an integer but receives the bits of 1.0f, so it holds 1065353216 and not
    // 1. Code that reads it can test for non-zero but not for equality with 1.
    EXPECT_EQ (bound.noiseSuppressionActive, std::bit_cast<std::int32_t> (1.0f)) << "copied word for word";
    EXPECT_EQ (bound.dynamicsDb[3], -6.0f);
    // The last entry of each group of four is checked, so a copy that stops short or is shifted
    // would show here.
    EXPECT_EQ (bound.levels[3], 0.4f);
    // Fields without a counterpart in the ten words must be zero rather than left unset, as
    // callers read the whole record.
    EXPECT_EQ (bound.cableDb[0], 0.0f) << "the rest stays zero";
    EXPECT_EQ (bound.batteryLevel, 0);
    EXPECT_EQ (bound.subwooferAmount, 0.0f);

    EXPECT_FALSE (adapter.isDongleDevice());
    EXPECT_EQ (adapter.getHeadsetSNForDongleDevice(), "");
    // Unbinding has to be allowed at this point: the firmware text then becomes empty instead of
    // keeping the last device's.
    adapter.setMicInterface (nullptr);
    EXPECT_EQ (adapter.getFirmwareString(), "");
}
