// A fresh simulated audio system per test, the device tables of tests/sim/audio, and access to the
// process-wide state of the system-audio layer.
#pragma once

#include "platform/coreaudio/HalTestSupport.h"
#include "systemaudio/CFSupport.h"
#include "systemaudio/MacAudioDeviceLister.h"
#include "systemaudio/MacAudioDeviceManager.h"

#include <string>

struct MacAudioDeviceDisplayNameUIDMapTestAccess
{
    static void clear()
    {
        auto& map = MacAudioDeviceManager::getInstance().getDisplayNameUIDMap();
        std::lock_guard<std::mutex> guard (map.lock);
        map.devices.clear();
        map.namesInOrder.clear();
    }
};

struct MacAudioDeviceListerTestAccess
{
    static void forget()
    {
        auto& lister = MacAudioDeviceLister::getInstance();
        lister.known.clear();
        lister.current.clear();
    }
};

namespace olvex::test
{

/** The UID of a device of the maker's table. */
inline std::string usbUID (const std::string& product, const std::string& serialAndInterfaces)
{
    return "AppleUSBAudioEngine:OLVEX:" + product + ":" + serialAndInterfaces;
}

/** Every frame of a recorded channel from `from` on is expected (sample time - delay), for the one
    delay in [0, maxDelay] that makes the first frames match. */
template <typename Expected>
::testing::AssertionResult isDelayed (const std::vector<float>& channel, double firstTime, size_t from, Expected&& expected,
                                      int maxDelay = 8192)
{
    if (channel.size() <= from + 64)
        return ::testing::AssertionFailure() << "only " << channel.size() << " frames recorded";
    auto matches = [&] (int delay, size_t end)
    {
        for (size_t i = from; i < end; ++i)
            if (channel[i] != (float) expected (firstTime + (double) i - delay))
                return i;
        return end;
    };
    for (int delay = 0; delay <= maxDelay; ++delay)
        if (matches (delay, from + 64) == from + 64)
        {
            if (auto bad = matches (delay, channel.size()); bad != channel.size())
                return ::testing::AssertionFailure() << "delay " << delay << ": frame " << bad << " is " << channel[bad] << " instead of "
                                                     << expected (firstTime + (double) bad - delay);
            return ::testing::AssertionSuccess() << "delay " << delay;
        }
    return ::testing::AssertionFailure() << "no delay up to " << maxDelay << " matches from frame " << from;
}

/** Starts each test with an empty audio system, an empty display-name table and a link-port
    watcher that has seen nothing. */
class SystemAudioTest : public hal_test::HalTest
{
protected:
    void SetUp() override
    {
        HalTest::SetUp();
        MacAudioDeviceDisplayNameUIDMapTestAccess::clear();
        MacAudioDeviceListerTestAccess::forget();
    }

    /** Loads a table of tests/sim/audio by its name ("plugin-devices"). */
    static void loadTable (const char* name)
    {
        std::string error;
        ASSERT_TRUE (casim::loadDeviceTable (std::string (OLVEX_SIM_AUDIO_TABLES) + "/" + name + ".plist", &error)) << name << ": " << error;
    }

    static void loadAllTables()
    {
        for (auto* table : { "olvex-usb-audio", "computer-audio", "plugin-devices" })
            loadTable (table);
    }

    static MacAudioDeviceDisplayNameUIDMap& displayNames() { return MacAudioDeviceManager::getInstance().getDisplayNameUIDMap(); }

    static olvex::cf::Owned<CFStringRef> cfString (const std::string& text) { return olvex::cf::makeString (text); }
};

} // namespace olvex::test
