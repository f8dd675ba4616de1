// The Studio's companion on a second computer over the system audio the program hands it, with the
// real plug-in in the simulated audio server: an application playing there is listed to the Studio,
// and the Studio's link assignment moves its sound to that link's knob.
#include "AppRoutingTestSupport.h"
#include "DeviceHubTestSupport.h"
#include "MacAppAssignmentsTestAccess.h"
#include "support/MessageLoop.h"

#include "devices/OlvexStudioCompanionUsbDevice.h"
#include "devices/StudioAppListRecords.h"
#include "sim/mic/SimStudio.h"
#include "sim/usb/SimUsbBus.h"
#include "systemaudio/StudioCompanionSystemAudio.h"

using namespace olvex::test;
namespace proto = olvex::mixscreen;

namespace
{
const auto kTone = casim::Signal::sine (437.3, 0.5f);

class CompanionOverThePlugIn : public DeviceHubTest
{
protected:
    void SetUp() override
    {
        DeviceHubTest::SetUp();
        MacAppAssignmentsTestAccess::reset();
        KnobActivityTestAccess::reset();
        ASSERT_TRUE (initializeHub());
        OlvexDeviceHub::useForControls (hub.get());
        // The registry's mode once the companion arrived.
        ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::studioUSB2), 0);
        settle();
        KnobOutputActivityDebounced::getInstance().get(); // the plug-in sizes its report at a read

        bus.plug (port);
        waitersBefore = clock.waitingThreads();
        companion = std::make_shared<OlvexStudioCompanionUsbDevice> (juce::String (port->devicePath()), "STU0001",
                                                                     std::make_shared<olvex::systemaudio::StudioCompanionSystemAudio>());
        ASSERT_FALSE (companion->connectionFailed);
    }

    void TearDown() override
    {
        companion.reset();
        OlvexDeviceHub::useForControls (nullptr);
        MacAppAssignmentsTestAccess::reset();
        KnobActivityTestAccess::reset();
        DeviceHubTest::TearDown();
    }

    /** One 500 ms cycle of the companion with the audio playing meanwhile; the list it sent. */
    olvex::studio::DecodedAppList cycle()
    {
        const auto sent = relay->sentByCompanion().size();
        run (8);
        EXPECT_TRUE (clock.awaitWaitingThreads (waitersBefore + 1)) << "the companion's thread waits for its next poll";
        clock.advance (olvex::studio::linkPollIntervalMs);
        const bool done = runMessageLoopUntil ([&] { return relay->sentByCompanion().size() > sent && ! companion->isUpdatePending(); });
        EXPECT_TRUE (done) << "waited for the companion's poll and list";
        settle();
        const auto lists = relay->sentByCompanion();
        return lists.empty() ? olvex::studio::DecodedAppList {} : olvex::studio::decodeAppList (lists.back().data(), (int) lists.back().size());
    }

    /** The knob each client played on over the next buffers, as the plug-in reports it. */
    static std::map<std::string, int> playedKnobs()
    {
        KnobOutputActivityDebounced::getInstance().get();
        KnobActivityTestAccess::reset();
        run (8);
        return KnobOutputActivityDebounced::getInstance().get();
    }

    olvex::sim::SimUsbBus bus;
    std::shared_ptr<olvex::sim::SimStudioRelay> relay = std::make_shared<olvex::sim::SimStudioRelay>();
    std::shared_ptr<olvex::sim::SimStudioCompanion> port = std::make_shared<olvex::sim::SimStudioCompanion> (relay);
    std::shared_ptr<OlvexStudioCompanionUsbDevice> companion;
    int waitersBefore = 0;
};
} // namespace

TEST_F (CompanionOverThePlugIn, APlayingApplicationIsListedAndTheStudiosLinkAssignmentMovesItsSound)
{
    auto player = client ("com.example.player");
    ASSERT_TRUE (player->startIO (proto::kStudioUSB2SystemOutUID, { kTone }));

    // Listed by the name the system audio knows it by, on no link.
    EXPECT_EQ (playedKnobs().at ("com.example.player"), (int) olvexMixerKnobTypes::System);
    auto list = cycle();
    ASSERT_EQ (list.records.size(), 1u) << relay->sentByCompanion().size() << " lists";
    const auto name = list.records[0].name;
    EXPECT_TRUE (name.isNotEmpty());
    EXPECT_EQ (list.records[0].channel, 0);

    // The Studio puts it on Link 3: stored for the link device, sent to the plug-in, and its sound
    // moves to that link's knob; the next list says so.
    std::vector<uint8_t> assignment (512);
    assignment.resize ((size_t) olvex::studio::encodeAppList ({ { name, 3 } }, assignment.data()));
    relay->fromPrimary (assignment);
    list = cycle();
    EXPECT_EQ (MacMixScreenAppDeviceAssignmentsSingleton::getInstance().channelOn (name.toStdString(), "studioUSB2"), 15);
    EXPECT_EQ (playedKnobs().at ("com.example.player"), 15);
    list = cycle();
    EXPECT_EQ (list.records, (std::vector<olvex::studio::SessionAssignment> { { name, 3 } }));

    // A record on channel 0 leaves it where it is.
    std::vector<uint8_t> none (512);
    none.resize ((size_t) olvex::studio::encodeAppList ({ { name, 0 } }, none.data()));
    relay->fromPrimary (none);
    cycle();
    EXPECT_EQ (playedKnobs().at ("com.example.player"), 15);
    player->exit();
}
