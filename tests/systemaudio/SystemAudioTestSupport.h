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
