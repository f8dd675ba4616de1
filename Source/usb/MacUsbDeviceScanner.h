#pragma once

#include <JuceHeader.h>
#include "usb/DevicePath.h"

#include <atomic>
#include <memory>
#include <unordered_set>
#include <vector>

/** Turns the USB bus into device paths and reports, on the message thread, which paths vanished
    and which appeared since the last delivery (removals first). Hot-plug events of the maker's
    vendor id arrive on the "usb hotplug" thread, which only posts a rescan to the message
    thread; scans, deliveries and every other operation run on the message thread. */
class MacUsbDeviceScanner : public juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void UsbDeviceDisconnectCallback (juce::Array<CString>& paths) = 0;
        virtual void UsbDeviceConnectCallback (juce::Array<CString>& paths) = 0;
    };

    /** Creates the libusb context if needed, registers for hot-plug events and starts the
        "usb hotplug" thread. */
    MacUsbDeviceScanner();

    /** Stops the hot-plug thread (it leaves libusb's event handling by itself) and drops
        whatever was not delivered. */
    ~MacUsbDeviceScanner() override;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    void registerUsbDeviceType (UsbDeviceTypeInformation type) { deviceTypes.push_back (std::move (type)); }

    /** One full scan; true when either pending list holds paths afterwards. Does not look at
        scanningSuspended (see rescanUnlessSuspended). */
    bool scanForDevices();

    /** Scans unless suspended and delivers what changed on the message thread; what a hot-plug
        event and every owner's rescan do. */
    void rescanUnlessSuspended();

    void handleAsyncUpdate() override;

    /** Forgets the connected paths of a serial (letters ignored, see the .cpp) and personality
        (NotAssigned = any), so the device is reported as new when it comes back after flashing. */
    void removeDeviceUndergoingFirmwareUpdate (const juce::String& serial, UsbDeviceId id);

    /** Forgets one path so the next scan reports it as new again. */
    void removeDeviceByPath (const CString& path);

    /** Sleep handling: while suspended, hot-plug events and the owner's rescans do not scan. */
    bool scanningSuspended = false;

    /** Sleep handling: cancels a pending delivery and forgets every path, so that after wake
        every attached device arrives anew. */
    void forgetAllPaths();

    bool isHotplugRegistered() const { return hotplugCallbackHandle != 0; }

private:
    class HotplugThread;
    struct Lifeline;

    static void hotplugEvent (const std::shared_ptr<Lifeline>& lifeline);

    juce::ListenerList<Listener> listeners;
    std::vector<UsbDeviceTypeInformation> deviceTypes;
    std::unordered_set<std::string> connectedPaths;
    juce::Array<CString> newlyConnectedPaths;
    juce::Array<CString> newlyDisconnectedPaths;
    std::unique_ptr<HotplugThread> hotplugThread;
    std::atomic<bool> hotplugThreadRunning { false };
    int hotplugCallbackHandle = 0;
    std::shared_ptr<Lifeline> lifeline;

    JUCE_DECLARE_NON_COPYABLE (MacUsbDeviceScanner)
};
