/*
 * Sets up and tears down what the device tests share: a simulated Mic with its device object, and
 * a registry with the log open around it. MicOnBus is used in the order open(), then file(), whose
 * callback records readiness in atomics that fileAndWaitUntilReady() polls while running the
 * message loop.
 */
#include "DeviceTestSupport.h"

#include "diagnostics/OlvexLog.h"
#include "support/MessageLoop.h"
#include "usb/DeviceReportLines.h"

namespace olvex::test
{
sim::SimMic::Options withInfoSerial (sim::SimMic::Options o, const char* usbSerial, std::initializer_list<uint8_t> infoSerial)
{
    o.serial = usbSerial;
    o.useInfoSerial = true;
    // The list must fit into infoSerial; with a shorter one the remaining bytes keep their values.
    std::copy (infoSerial.begin(), infoSerial.end(), o.infoSerial.begin());
    return o;
}

RegistryOnBus::RegistryOnBus()
{
    OlvexLog::start();
    registry = std::make_unique<WinUsbMultiDeviceConnectionManagement> (&shell, &shell, nullptr, &actions, &shell, &shell);
    registry->addConnectedMicListChangeListener (&shell);
    registry->addConnectedMicStudioListChangeListener (&shell);
    pumpMessageLoop (30);
}

RegistryOnBus::~RegistryOnBus()
{
    registry.reset();
    OlvexLog::shutdown();
}

ReportsOn::ReportsOn() { outputDeviceInfo = outputUsbInfo = true; }

ReportsOn::~ReportsOn()
{
    outputDeviceInfo = outputUsbInfo = false;
    deviceInfoOutputItems.take();
    usbInfoOutputItems.take();
}

MicOnBus::MicOnBus (sim::SimMic::Options options) : mic (std::make_shared<sim::SimMic> (std::move (options)))
{
    bus.plug (mic);
}

MicOnBus::~MicOnBus()
{
    device.reset();
}

OlvexMicWinUsbDevice& MicOnBus::open (bool compliant)
{
    const auto path = juce::String (mic->devicePath());
    device = std::make_shared<OlvexMicWinUsbDevice> (path, juce::String (mic->identity().serial), nullptr, compliant);
    return *device;
}

void MicOnBus::file()
{
    // The callback may come after the device is gone. The weak pointer then stops it before it
    // touches this object.
    std::weak_ptr<OlvexMicWinUsbDevice> weak = device;
    IRegistryMicDevice& contract = *device;
    contract.bringUpForFiling ([this, weak] {
        if (weak.lock() == nullptr)
            return;
        // Stored before the count rises, so a waiter that sees the count also sees the right
        // thread.
        readyOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++readyCalls;
    }, -1);
}

bool MicOnBus::fileAndWaitUntilReady()
{
    file();
    // The count is not reset, so it already meets the condition on a second call.
    return runMessageLoopUntil ([this] { return readyCalls.load() > 0; });
}
} // namespace olvex::test
