// The headphone EQ page on a Mic and a Studio through their adapter, on the simulated bus.

#include "../devices/DeviceTestSupport.h"
#include "../devices/StudioTestSupport.h"
#include "EditorOnDeviceSupport.h"
#include "PersonalizationTestSupport.h"

#include "headphonepages/MicHeadphoneEQParameterAdapter.h"
#include "parameters/MicTreeData.h"
#include "support/MessageLoop.h"

#include <optional>

using namespace olvex::test;

TEST (EditorOnDevice, MicThroughItsAdapter)
{
    MicOnBus micRig;
    micRig.open();
    ASSERT_TRUE (micRig.fileAndWaitUntilReady()) << "the Mic's first read";
    auto adapter = std::make_shared<MicHeadphoneEQParameterAdapter> (HeadphoneEQHost::Mic);
    adapter->setMicInterface (micRig.device);
    auto& table = MicDeviceAccess::table (*micRig.device);
    const auto memoryOf = [&] (unsigned id) { return micRig.mic->deviceValue (table.addressOf (id + 5)); };

    // The Mic's poll thread runs on its own time: the memory is checked once it holds every write.
    presetAndLinkReachTheDevice (
        adapter, [&] (auto allWritten) { return runMessageLoopUntil (allWritten, 5000); }, memoryOf, 5, HardwareType::Mic);
}

TEST (EditorOnDevice, StudioThroughItsAdapter)
{
    StudioOnBus studioRig;
    studioRig.open();
    studioRig.file();
    auto adapter = std::make_shared<MicHeadphoneEQParameterAdapter> (HeadphoneEQHost::Studio);
    adapter->setMicInterface (studioRig.device);
    auto& table = StudioDeviceAccess::table (*studioRig.device);
    presetAndLinkReachTheDevice (
        adapter, [&] (auto allWritten) { return studioRig.tick (4) && allWritten(); },
        [&] (unsigned id) { return studioRig.studio->deviceValue (table.addressOf (id + 5)); }, 5, HardwareType::Studio);
}

TEST (EditorOnDevice, MicAndStudioTakeTheirHearingProfilesFromTheirOwnFolders)
{
    struct Case
    {
        HeadphoneEQHost host;
        const char* folder;
    };
    for (const auto& c : { Case { HeadphoneEQHost::Mic, "OLVEX Mic" }, Case { HeadphoneEQHost::Studio, "OLVEX Studio" } })
    {
        SCOPED_TRACE (c.folder);
        std::optional<MicOnBus> micRig;
        std::optional<StudioOnBus> studioRig;
        std::shared_ptr<MicParameterInterface> device;
        MemoryOf memoryOf;
        std::function<bool (std::function<bool()>)> flush;
        if (c.host == HeadphoneEQHost::Mic)
        {
            auto& rig = micRig.emplace();
            rig.open();
            ASSERT_TRUE (rig.fileAndWaitUntilReady()) << "the Mic's first read";
            device = rig.device;
            auto& table = MicDeviceAccess::table (*rig.device);
            memoryOf = [&rig, &table] (unsigned id) { return rig.mic->deviceValue (table.addressOf (id + 5)); };
            flush = [] (auto allWritten) { return runMessageLoopUntil (allWritten, 5000); };
        }
        else
        {
            auto& rig = studioRig.emplace();
            rig.open();
            rig.file();
            device = rig.device;
            auto& table = StudioDeviceAccess::table (*rig.device);
            memoryOf = [&rig, &table] (unsigned id) { return rig.studio->deviceValue (table.addressOf (id + 5)); };
            flush = [&rig] (auto allWritten) { return rig.tick (4) && allWritten(); };
        }
        auto adapter = std::make_shared<MicHeadphoneEQParameterAdapter> (c.host);
        adapter->setMicInterface (device);
        adapter->setMicTreeData (std::make_shared<MicTreeData> (c.host == HeadphoneEQHost::Mic ? HardwareType::Mic : HardwareType::Studio));

        // The same file name in the headset's folder is not this host's profile.
        ResultsFileBuilder().left (500, 4).save ("ears.xml", c.folder);
        ResultsFileBuilder().left (700, 2).save ("ears.xml", "OLVEX Headset");
        SharedLookAndFeel shared;
        std::shared_ptr<HeadsetParameterInterface> slot = adapter;
        HeadsetHeadphoneEQUI page (slot, &shared.lnf);
        page.setSize (1700, 760);
        page.setVisible (true);
        page.hearingCurveProfileChanged ("ears.xml");
        page.getPersonalizationPanel().lowZoneKnob->setValue (2.0, juce::sendNotification);

        const auto id = [] (HeadsetEqField f) { return (unsigned) headphoneEqId (0, 0, f); };
        const auto f = [] (float v) { return std::bit_cast<std::uint32_t> (v); };
        const Expected expected { { id (HeadsetEqField::Enable), 1u },
                                  { id (HeadsetEqField::Type), 4u },
                                  { id (HeadsetEqField::Frequency), f (500.0f) },
                                  { id (HeadsetEqField::Gain), f (2.0f) } };
        expectInMemory (expected, flush, memoryOf);
        EXPECT_EQ (adapter->getPersistedHearingProfile(), "ears.xml");
        EXPECT_EQ (adapter->getPersistedHearingZone1(), 2.0f);
        page.setVisible (false);
    }
}
