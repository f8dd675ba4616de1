// The assignment manager's check over the real plug-in in the simulated audio server: client
// processes that start playing off their channel are moved back through the plug-in's route table.
#include "../systemaudio/DeviceHubTestSupport.h"
#include "AppAssignmentsTestSupport.h"
#include "support/MessageLoop.h"

#include "systemaudio/MacAudioSessionDiscovery.h"

struct KnobActivityTestAccess
{
    static void reset() { KnobOutputActivityDebounced::getInstance().activity.clear(); }
};

using namespace olvex::test;
namespace proto = olvex::mixscreen;
using K = olvexMixerKnobTypes;

namespace
{
const auto kTone = casim::Signal::sine (437.3, 0.5f);

class AssignmentsOverThePlugIn : public DeviceHubTest
{
protected:
    void SetUp() override
    {
        DeviceHubTest::SetUp();
        resetAssignmentService();
        KnobActivityTestAccess::reset();
        ASSERT_TRUE (initializeHub());
        OlvexDeviceHub::useForControls (hub.get());
        ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mixScreen), 0);
        settle();
        KnobOutputActivityDebounced::getInstance().get(); // the plug-in sizes its report at a read
    }
    void TearDown() override
    {
        manager.reset();
        OlvexDeviceHub::useForControls (nullptr);
        resetAssignmentService();
        KnobActivityTestAccess::reset();
        DeviceHubTest::TearDown();
    }

    /** The knob each client played on over the next buffers, as the plug-in reports it. */
    static std::map<std::string, int> playedKnobs()
    {
        KnobOutputActivityDebounced::getInstance().get();
        KnobActivityTestAccess::reset();
        run (8);
        return KnobOutputActivityDebounced::getInstance().get();
    }

    /** Plays a little, then lets one check run. */
    void check()
    {
        run (8);
        clock.advance (MixerAppAssignmentsManager::checkIntervalMs);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return manager->isTimerRunning(); })) << "the check ran and armed the next";
        settle();
    }

    std::unique_ptr<MixerAppAssignmentsManager> manager = std::make_unique<MixerAppAssignmentsManager> (
        HardwareType::MixScreen, std::make_shared<SourceNameList>(), nullptr, std::make_shared<SoftwareManager>());
};
} // namespace

TEST_F (AssignmentsOverThePlugIn, AClientStartingOffItsChannelIsMovedBackWithinOneCheckOneAlreadyAudibleIsNot)
{
    manager->initializeManager();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return manager->isTimerRunning(); })) << "the thread armed the first check";
    manager->setAssignment ("com.example.player", K::Music);

    auto player = client ("com.example.player");
    auto other = client ("com.example.other");
    ASSERT_TRUE (player->startIO (proto::kSystemOutUID, { kTone }));
    ASSERT_TRUE (other->startIO (proto::kSystemOutUID, { kTone }));
    EXPECT_EQ (playedKnobs(), (std::map<std::string, int> { { "com.example.other", 7 }, { "com.example.player", 7 } }));

    check();
    EXPECT_EQ (assignmentService().channelOn ("com.example.player", "Mix Screen"), 4);
    EXPECT_EQ (playedKnobs(), (std::map<std::string, int> { { "com.example.other", 7 }, { "com.example.player", 4 } }))
        << "the player is on Music; the other, unknown, stays";

    // Assigned while audible: left where it plays until it starts again after a silent check.
    manager->setAssignment ("com.example.other", K::Game);
    check();
    EXPECT_EQ (playedKnobs().at ("com.example.other"), 7);
    ASSERT_TRUE (other->stopIO (proto::kSystemOutUID));
    for (int i = 0; i < 3; ++i) // the plug-in's activity holds it 2 s
        check();
    ASSERT_TRUE (other->startIO (proto::kSystemOutUID, { kTone }));
    check();
    EXPECT_EQ (playedKnobs(), (std::map<std::string, int> { { "com.example.other", 5 }, { "com.example.player", 4 } }));
    player->exit();
    other->exit();
}
