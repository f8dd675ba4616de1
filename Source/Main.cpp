// The program "OLVEX App": one instance per user, then the application object with the main
// component over the parts of every floor above the shell.

#include "devices/QuickLibUSbFirmwareUpdate.h"
#include "headset/UsbDeviceResetDialog.h"
#include "mixer/MixerDataFactory.h"
#include "profiles/ProfilesMainComponentParts.h"
#include "registry/FirmwareBatch.h"
#include "shell/Main.h"
#include "shell/MainComponent.h"
#include "systemaudio/MacDriverSettings.h"
#include "systemaudio/MacMicSerialNumberAndDeviceNameProvider.h"
#include "systemaudio/WindowsHeadsetSerialNumberAndDeviceNameProvider.h"

#include <AppKit/SingleInstance.h>
#include <CoreAudioSim/AudioBackend.h>
#include <CoreAudioSim/PlugInServer.h>
#include <OlvexMixScreenProtocol.h>

#include <filesystem>

namespace
{
/** What the floors above the shell give the main component. */
class ApplicationParts final : public ProfilesMainComponentParts
{
public:
    std::shared_ptr<IMicSerialNumberAndOSDeviceNameProvider> createMicOSDeviceNameProvider() override
    {
        return std::make_shared<MacMicSerialNumberAndDeviceNameProvider>();
    }

    std::shared_ptr<IHeadsetSerialNumberAndOSDeviceNameProvider> createHeadsetOSDeviceNameProvider() override
    {
        return std::make_shared<WindowsHeadsetSerialNumberAndDeviceNameProvider>();
    }

    /** The registry with its firmware batch and flash queue. */
    std::unique_ptr<WinUsbMultiDeviceConnectionManagement> createDeviceRegistry (const DeviceRegistryArguments& a) override
    {
        return FirmwareBatch::makeRegistry (a.firstHardwareCheckListener, a.enumerationChecker, a.parent, a.studioOutgoingActions,
                                            a.dongleWithoutHeadsetListener, &driverSettings);
    }

private:
    // The registry's system-audio side: departures, Studio channel modes and the plug-in's mode.
    // It never changes a Mix Screen's mode, so it needs no device-handle record.
    MacDriverSettings driverSettings { nullptr };
};

ApplicationParts& applicationParts()
{
    static ApplicationParts parts;
    return parts;
}

/** The audio server's plug-in, as the build lays it out beside the program: with PipeWire, its host
    (a process of its own, started when none serves the session, left running when the program
    quits); otherwise the simulated audio server of this process. */
void startPlugInServer (casim::AudioBackend backend)
{
    std::error_code failed;
    const auto folder = std::filesystem::canonical ("/proc/self/exe", failed).parent_path();
    const auto bundle = (folder / "plugins" / "OlvexMixScreen.driver").string();
    const char* controller = olvex::mixscreen::kCompanionAppBundleID;
    std::string error;
    if (backend == casim::AudioBackend::PipeWire)
    {
        if (casim::startPlugInHost ((folder / "olvex-audio-server").string(), bundle, controller, &error))
            std::fprintf (stderr, "Audio: the mixing suite's devices from olvex-audio-server\n");
        else
            std::fprintf (stderr, "Audio: the mixing suite's devices are missing: %s\n", error.c_str());
        return;
    }
    casim::setHostProcessBundleID (controller);
    if (! casim::loadPlugIn (bundle, &error))
        std::fprintf (stderr, "Audio: the mixing suite's devices are missing: %s\n", error.c_str());
}
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new OLVEXApplication (std::make_unique<MainComponentFactory> (applicationParts()));
}

int main (int argc, char* argv[])
{
    // A second start asks the first to come forward and ends.
    olvex::appkit::SingleInstance instance ("OLVEX");
    using Claim = olvex::appkit::SingleInstance::Claim;
    if (instance.claim() == Claim::forwarded) return 0;
    if (instance.claim() == Claim::unreachable)
    {
        std::fprintf (stderr, "OLVEX App is already running but does not answer\n");
        return 1;
    }
    instance.setActivationHandler ([] {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->anotherInstanceStarted ({});
    });

    // The profiles build mixer profiles from the mixer's model, which sits above them.
    IMixerDataFactory::install (&MixerDataFactory::instance());
    // The transport asks the user to replug a silent device through a dialog that sits above it.
    IReplugPrompt::install (&UsbDeviceResetDialog::replugPrompt());
    // The arrival of a legacy HID Mic flashes it with the image the devices floor carries.
    ILegacyMicFlash::install (&QuickLibUSbFirmwareUpdate::instance());

    // The machine's own audio devices when PipeWire runs in this session (OLVEX_AUDIO_BACKEND
    // forces one or the other), before anything asks the audio system for its devices.
    startPlugInServer (casim::startAudioBackend());

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    const int status = juce::JUCEApplicationBase::main (argc, (const char**) argv);
    casim::stopAudioBackend();
    return status;
}
