#include "DeviceTestSupport.h"

#include "diagnostics/OlvexLog.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"
#include "usb/UsbDeviceConnectionManager.h"
#include "usb/UsbDeviceFactory.h"

#include <gtest/gtest.h>

using namespace olvex;

namespace
{
/** Files Mics as the registry does: pending until the initial read has completed, then listed;
    released when the connection manager reports the path gone. */
struct MicFilingOwner : UsbDeviceOwner
{
    std::map<juce::String, std::shared_ptr<OlvexMicWinUsbDevice>> pending, listed;
    int listChanges = 0;
    juce::StringArray events;
    unsigned loadedValueWhenListed = 0;

    void addUsbDevice (std::shared_ptr<OlvexUsbDevice> d) override
    {
        auto mic = std::dynamic_pointer_cast<OlvexMicWinUsbDevice> (d);
        ASSERT_NE (mic, nullptr);
        const auto serial = mic->getSerialNumber();
        pending[serial] = mic;
        events.add ("pending " + serial);
        std::weak_ptr<OlvexMicWinUsbDevice> weak = mic;
        test::fileLikeTheRegistry (*mic, [this, weak, serial] {
            auto m = weak.lock();
            if (m == nullptr || pending[serial] != m)
                return;
            pending.erase (serial);
            listed[serial] = m;
            ++listChanges;
            events.add ("listed " + serial);
            loadedValueWhenListed = m->getParameterU (MicAudioParameters (17));
        });
    }

    void removeUsbDevice (std::shared_ptr<OlvexUsbDevice> d) override
    {
        const auto serial = d->getSerialNumber();
        if (pending.count (serial) != 0 && pending[serial] == d)
            pending.erase (serial);
        else if (listed.erase (serial) != 0)
            ++listChanges;
    }

    void firstHardwareCheckCompleted() override {}
    void firmwareUpdateStarted (const juce::String&, const juce::String&) override {}
    void firmwareUpdateCompleted (const juce::String&, const juce::String&) override {}
    void firmwareUpdateFailed (const juce::String&, const juce::String&) override {}
    void dongleFirmwareUpdateDelayedByActiveRecording (const juce::String&, const juce::String&) override {}
};
} // namespace

TEST (MicConnection, PluggedMicIsOpenedLoadedListedAndReleasedOnUnplug)
{
    OlvexLog::start();
    OlvexMicWinUsbDevice::registerWithFactory();
    sim::SimUsbBus bus;
    test::ManualClock clock;
    MicFilingOwner owner;
    DeviceReadinessRegistry readiness;
    auto manager = std::make_unique<UsbDeviceConnectionManager> (&owner, nullptr, &readiness);
    test::pumpMessageLoop (30);

    sim::SimMic::Options options;
    options.serial = "0000000012345";
    auto mic = std::make_shared<sim::SimMic> (options);
    mic->setDeviceValue (0x409, 7);
    bus.plug (mic);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return owner.listed.count ("0000000012345") != 0; }));
    EXPECT_EQ (owner.events, juce::StringArray ("pending 0000000012345", "listed 0000000012345"));
    EXPECT_EQ (owner.loadedValueWhenListed, 7u) << "visible only once its initial read is done";
    std::weak_ptr<OlvexMicWinUsbDevice> device = owner.listed["0000000012345"];
    EXPECT_EQ (device.lock()->getParameterU (MicAudioParameters (17)), 7u);
    EXPECT_EQ (device.lock()->getFirmwareString(), "1.1.2 BUILD 199");

    bus.unplug (mic);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return owner.listed.empty(); }));
    EXPECT_EQ (owner.listChanges, 2);
    manager.reset();
    EXPECT_TRUE (device.expired()) << "nothing holds the Mic after its departure";

    for (auto id : { UsbDeviceId::MicCompliance, UsbDeviceId::Mic })
        UsbDeviceFactory::registerConstructor (id, {});
    OlvexLog::shutdown();
}
