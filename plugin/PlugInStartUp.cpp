/*
 * Builds the device set before the framework's own Initialize runs. OlvexDriverInitialize stands
 * in for that function: it picks a start rate from the host's storage, creates the devices on the
 * driver's plug-in, then calls the saved function with the same arguments. The factory must have
 * set gLibASPLDriverInitialize by then. clearAllMixers is apart from this sequence and acts on the
 * global mixer handlers.
 */
#include "PlugInStartUp.h"
#include "AutoCF.h"
#include "SampleRates.h"
#include "VirtualDeviceCatalogue.h"
#include "WrapperDevices.h"

#include <aspl/Driver.hpp>
#include <os/log.h>

namespace olvex::mixscreen
{

decltype (AudioServerPlugInDriverInterface::Initialize) gLibASPLDriverInitialize = nullptr;

Float64 GetInitialSampleRate (AudioServerPlugInHostRef host)
{
    auto_cf<CFPropertyListRef> stored;
    auto_cf<CFStringRef> key (CFStringCreateWithCString (kCFAllocatorDefault, kAggregateSampleRateKey, kCFStringEncodingUTF8));
    // A null host is given an error status, so it takes the same path to the default rate as a
    // failed lookup.
    const OSStatus status = host != nullptr ? host->CopyFromStorage (host, key.get(), stored.out()) : kAudioHardwareIllegalOperationError;
    os_log (OS_LOG_DEFAULT, "GetInitialSampleRate CopyFromStorage: %x, %p", (unsigned) status, stored.get());

    // The order of the tests matters: CFGetTypeID needs an object, and CFNumberGetValue needs that
    // object to be a number. CFNumberGetValue also returns false for a lossy conversion, so a
    // stored 48000.5 is refused and not cut to 48000.
    SInt32 rate = 0;
    if (status == kAudioHardwareNoError && stored && CFGetTypeID (stored.get()) == CFNumberGetTypeID()
        && CFNumberGetValue ((CFNumberRef) stored.get(), kCFNumberSInt32Type, &rate) && isSupportedSampleRate ((Float64) rate))
        return (Float64) rate;
    return kSupportedSampleRates[0];
}

std::shared_ptr<aspl::ControlDevice> CreateControlDevice (aspl::Plugin& plugin, const std::string& name, const std::string& uid,
                                                          Float64 sampleRate)
{
    auto params = StandardDeviceParameters (name, sampleRate, false);
    params.DeviceUID = uid;
    // shared_from_this requires the plug-in to be owned by a shared_ptr already, as it is in
    // makeDriver; a plug-in on the stack would not do.
    auto control = std::make_shared<aspl::ControlDevice> (plugin.GetContext(),
                                                          std::static_pointer_cast<aspl::Plugin> (plugin.shared_from_this()), params);
    control->SetIsHidden (true);
    return control;
}

std::shared_ptr<aspl::ControlDevice> CreateOlvexVirtualDevices (aspl::Plugin& plugin, Float64 sampleRate)
{
    // The control device starts the shared clock and makes the knob rings every other device uses.
    auto control = CreateControlDevice (plugin, kControlDeviceName, kControlDeviceUID, sampleRate);
    CreateOlvexMixScreenDevices (plugin, control, sampleRate);
    CreateOlvexMixDevices (plugin, control, sampleRate);
    CreateMicWrapperDevices (*control, "mic-wrappers.plist");
    CreateStudioUSB2Devices (plugin, control, sampleRate);
    CreateStudioLinkWrapperDevices (*control, "studio-link-usb1.plist");
    CreateStudioLinkWrapperDevices (*control, "studio-link-usb2.plist");
    // Added after the calls that use it, so the control device is not published while the others
    // are still being made.
    plugin.AddDevice (control);
    return control;
}

OSStatus OlvexDriverInitialize (AudioServerPlugInDriverRef driverRef, AudioServerPlugInHostRef host)
{
    const Float64 rate = GetInitialSampleRate (host);
    os_log (OS_LOG_DEFAULT, "Creating devices with sample rate: %i", (int) rate);
    auto* driver = aspl::Driver::GetDriver (driverRef);
    // Tested before any device is made, so this failure leaves the plug-in as it was.
    if (driver == nullptr || gLibASPLDriverInitialize == nullptr)
        return kAudioHardwareBadObjectError;
    // The devices must exist before the framework's Initialize, whose status is returned
    // unchanged.
    CreateOlvexVirtualDevices (*driver->GetPlugin(), rate);
    return gLibASPLDriverInitialize (driverRef, host);
}

void clearAllMixers()
{
    // The raw pointers are borrowed for the loop; the globals keep ownership. One missing handler
    // does not stop the other from being cleared.
    for (auto* handler : { gMixScreenIORequestHandler.get(), gMixIORequestHandler.get() })
        if (handler != nullptr) // a control device made without the catalogue (tests)
            handler->MixScreenClearEverything();
}

} // namespace olvex::mixscreen
