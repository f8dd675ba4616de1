// The default-device reset after a clock-source change, over recording upkeep threads.
#include "shell/SettingsTestSupport.h"
#include "support/MessageLoop.h"

#include "common/SettingsFile.h"
#include "systemaudio/DefaultDeviceResetThreadManager.h"

namespace olvex::test
{
namespace
{
/** Hands out the recording threads; the Dongle's has no default-device management. */
struct RecordingThreadFactory : IDefaultDeviceSettingThreadFactory
{
    // With the Dongle's management null, the case table can show that its thread is still stopped
    // but not started.
    explicit RecordingThreadFactory (CallLog& log) : threads (log) { threads.threads[HardwareType::Dongle]->management = nullptr; }
    std::shared_ptr<IDefaultDeviceSettingThread> makeDefaultDeviceSettingThread (HardwareType type) override
    {
        return threads.getDefaultDeviceSettingThread (type);
    }
    // Public so that a test can hold and release the stops through the factory while the manager
    // uses the same threads.
    FakeResetThreadManager threads;
};

// The log expected from one clock-source change: two lines for each of five families. It is
// compared as an exact sequence, so the order of the entries matters.
const std::vector<std::string> allStopped {
    "Mic stop timer",
    "Mic stop thread 2000",
    "Studio stop timer",
    "Studio stop thread 2000",
    "MixScreen stop timer",
    "MixScreen stop thread 2000",
    "Headset stop timer",
    "Headset stop thread 2000",
    "Dongle stop timer",
    "Dongle stop thread 2000",
};

// The first list is taken by value, so appending leaves the shared allStopped as it was for the
// next case.
std::vector<std::string> plus (std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

class DefaultDeviceResetTest : public ::testing::Test
{
protected:
    /** Serves the message loop until the stops came back (the worker has nothing left). */
    std::vector<std::string> settle()
    {
        // Set expectedAtLeast before calling: at its initial 0 the condition already holds and
        // nothing is waited for. A timeout is only an EXPECT, so the lines that did arrive are
        // still returned and show up in the caller's comparison.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return logged() >= expectedAtLeast; }, 5000))
            << "waited for the upkeep stops and starts to be logged";
        return log.take();
    }
    size_t logged()
    {
        // The upkeep lines can be logged from another thread while the message loop polls this
        // count.
        const std::lock_guard<std::mutex> l (log.lock);
        return log.lines.size();
    }

    // The order of these members matters: the factory is built on the log and the manager on the
    // factory, and destruction runs in reverse, so the manager goes while both still exist.
    CallLog log;
    RecordingThreadFactory factory { log };
    DefaultDeviceResetThreadManager manager { factory };
    size_t expectedAtLeast = 0;
};

TEST_F (DefaultDeviceResetTest, ClockSourceChangeStopsAllInOrderThenStartsTheNewFamilyWhenTheSettingIsOn)
{
    struct Case
    {
        bool reset;
        HardwareType type;
        std::vector<std::string> started;
    };
    const std::vector<Case> cases {
        { false, HardwareType::Headset, {} },
        { true, HardwareType::Headset, { "Headset InitializeOlvexIds", "Headset SetAllOlvexDeviceVolumesToMax", "Headset start" } },
        { true, HardwareType::Studio, { "Studio InitializeOlvexIds", "Studio SetAllOlvexDeviceVolumesToMax", "Studio start" } },
        { true, HardwareType::Dongle, {} }, // a thread without a management is not started
        { true, HardwareType::Mix, {} },
        { true, HardwareType::None, {} },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.reset ? "on, " : "off, ") + std::to_string ((int) c.type));
        SettingsFile::set ("resetDefaultDevicesAutomatically", c.reset);
        manager.mixerClockSourceChanged (c.type);
        // For Headset with the setting on this is 10 + 3 = 13 lines; with it off, just the 10
        // stops.
        expectedAtLeast = allStopped.size() + c.started.size();
        EXPECT_EQ (settle(), plus (allStopped, c.started)) << "stops run off the message thread, the start after them";
    }
}

TEST_F (DefaultDeviceResetTest, AnEmptyListStopsItsFamilyAndNoListStarts)
{
    SettingsFile::set ("resetDefaultDevicesAutomatically", true);
    manager.setNewConnectedMicrophoneList ({ "M1" });
    manager.setNewConnectedMixScreen ("MS1");
    manager.setNewConnectedMicStudioList ({});
    manager.setNewConnectedDongleList ({});
    // Two lines from each of the two empty lists; the microphone list and the MixScreen name given
    // above must add none.
    expectedAtLeast = 4;
    EXPECT_EQ (settle(), (std::vector<std::string> { "Studio stop timer", "Studio stop thread 2000", "Dongle stop timer", "Dongle stop thread 2000" }));

    // A start waits for a stop still under way.
    factory.threads.holdStops();
    manager.mixerClockSourceChanged (HardwareType::Mic);
    // Requested while the Mic stop is held, so its two lines must come after the ten of the clock
    // change.
    manager.setNewConnectedMixScreen ({});
    EXPECT_TRUE (runMessageLoopUntil ([&] { return logged() >= 1; })) << "waited for the first stop to begin";
    EXPECT_EQ (log.lines, (std::vector<std::string> { "Mic stop timer" })) << "nothing starts while a stop is held";
    factory.threads.releaseStops();
    // 10 + 2 + 3 = 15 lines. The Mic start comes last, even after the MixScreen stop that was
    // requested later than the clock change.
    expectedAtLeast = allStopped.size() + 2 + 3;
    auto lines = settle();
    EXPECT_EQ (lines, plus (allStopped,
                            { "MixScreen stop timer", "MixScreen stop thread 2000", "Mic InitializeOlvexIds",
                              "Mic SetAllOlvexDeviceVolumesToMax", "Mic start" }));
}

} // namespace olvex::test
