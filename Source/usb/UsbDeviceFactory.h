#pragma once

#include "usb/UsbDevice.h"

#include <functional>
#include <memory>

/** Turns a classified device path into the device object of its family. Each family registers
    the constructor for its personalities at start-up, so this file has no tie to the family
    classes. */
class UsbDeviceFactory
{
public:
    using Constructor = std::function<std::shared_ptr<OlvexUsbDevice> (UsbDeviceId id, const juce::String& path,
                                                                       const juce::String& serial,
                                                                       IUsbDeviceReconnect* owner)>;

    /** The object for the personality, opened by its constructor; check connectionFailed. Empty
        for the Mic over HID, for values outside 0..10 and for a personality whose family has
        not registered. The Studio companion never gets an owner. */
    static std::shared_ptr<OlvexUsbDevice> create (UsbDeviceId id, juce::String path, juce::String serial,
                                                   IUsbDeviceReconnect* owner);

    /** Registers (or, with an empty function, withdraws) the constructor of a personality.
        Registrations for the Mic over HID and for unassigned values are refused. */
    static bool registerConstructor (UsbDeviceId id, Constructor constructor);
};
