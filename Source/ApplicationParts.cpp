#include "ApplicationParts.h"

#include "systemaudio/MixerAndDriverManagement.h"

#include "devices/QuickLibUSbFirmwareUpdate.h"
#include "headset/UsbDeviceResetDialog.h"
#include "mixer/MixerDataFactory.h"
#include "registry/FirmwareBatch.h"
#include "shell/Main.h"
#include "systemaudio/MacMicSerialNumberAndDeviceNameProvider.h"
#include "systemaudio/OlvexDriverEventManager.h"
#include "systemaudio/WindowsHeadsetSerialNumberAndDeviceNameProvider.h"
#include "usb/ILegacyMicFlash.h"
#include "usb/IReplugPrompt.h"

namespace olvex
{
namespace
{
/** The driver events run the shell's check, which sits below them. */
class ShellVoiceIsolationCheck final : public IVoiceIsolationCheck
{
public:
    void checkVoiceIsolation() override { CheckMacVoiceIsolation(); }
};

ShellVoiceIsolationCheck& voiceIsolationCheck()
{
    static ShellVoiceIsolationCheck check;
    return check;
}
} // namespace

std::shared_ptr<IMicSerialNumberAndOSDeviceNameProvider> ApplicationParts::createMicOSDeviceNameProvider()
{
    return std::make_shared<MacMicSerialNumberAndDeviceNameProvider>();
}

std::shared_ptr<IHeadsetSerialNumberAndOSDeviceNameProvider> ApplicationParts::createHeadsetOSDeviceNameProvider()
{
    return std::make_shared<WindowsHeadsetSerialNumberAndDeviceNameProvider>();
}

MixingServices ApplicationParts::createMixingServices (juce::Component& parent, std::shared_ptr<LinkMixingAndMonitorManagement>* linkMixing)
{
    MixingServices services;
    auto reset = std::make_shared<DefaultDeviceResetThreadManager> (upkeepThreads);
    services.resetLists = { reset.get(), reset.get(), reset.get(), reset.get(), reset.get() };
    services.resetThreads = reset;

    auto manager = std::make_shared<MixerAndDriverManagement> (std::make_shared<ThesyconDllAndDeviceHandleManagement>(), &parent, linkMixing);
    services.managementLists = { manager.get(), manager.get(), manager.get(), manager.get(), manager.get() };
    services.clockSource = manager.get();
    services.mixerState = manager.get();
    services.management = manager;
    return services;
}

std::unique_ptr<WinUsbMultiDeviceConnectionManagement> ApplicationParts::createDeviceRegistry (const DeviceRegistryArguments& a)
{
    return FirmwareBatch::makeRegistry (a.firstHardwareCheckListener, a.enumerationChecker, a.parent, a.studioOutgoingActions,
                                        a.dongleWithoutHeadsetListener, &driverSettings);
}

void installApplicationCollaborators()
{
    // The profiles build mixer profiles from the mixer's model, which sits above them.
    IMixerDataFactory::install (&MixerDataFactory::instance());
    // The transport asks the user to replug a silent device through a dialog that sits above it.
    IReplugPrompt::install (&UsbDeviceResetDialog::replugPrompt());
    // The arrival of a legacy HID Mic flashes it with the image the devices floor carries.
    ILegacyMicFlash::install (&QuickLibUSbFirmwareUpdate::instance());
    // A mixer mode other than off may meet a microphone mode that needs the user's notice.
    IVoiceIsolationCheck::install (&voiceIsolationCheck());
}

void uninstallApplicationCollaborators()
{
    IMixerDataFactory::install (nullptr);
    IReplugPrompt::install (nullptr);
    ILegacyMicFlash::install (nullptr);
    IVoiceIsolationCheck::install (nullptr);
}

} // namespace olvex
