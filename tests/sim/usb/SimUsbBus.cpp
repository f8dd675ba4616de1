/*
 * Answers the application's libusb and HID calls in tests: transfers end in the out(), in() and
 * control() of simulated devices. The bus keeps the plugged devices and a queue of hot-plug
 * events; opening a device gives a handle that shares its ownership. Handles carry the attach
 * generation they were opened in, so one from before an unplug stays dead after a replug. Where
 * both locks are needed, the bus lock is taken before the device lock. initContext() must succeed
 * before listing, callback registration or event handling, while hidOpen() works without it.
 */
#include "sim/usb/SimUsbBus.h"

#include "usb/UsbDeviceFactory.h"

#include <cstring>

namespace olvex::sim
{

/** An open device on the simulated bus. */
class SimHandle final : public usb::UsbDeviceHandle
{
public:
    SimHandle (std::shared_ptr<SimUsbDevice> d, int gen) : device (std::move (d)), generation (gen) {}

    ~SimHandle() override
    {
        std::lock_guard<std::mutex> g (device->lock);
        --device->handles;
        // Gives back only a claim of this attachment. After a replug a newer handle may hold the
        // same interface number in the next generation, and comparing numbers alone would take its
        // claim away.
        if (claimedHere >= 0 && device->claimed == claimedHere && device->attachGeneration == generation)
            device->claimed = -1;
    }

    int getStringDescriptorAscii (uint8_t, unsigned char* data, int length) override
    {
        std::lock_guard<std::mutex> g (device->lock);
        if (! live())
            return usb::usbErrorNoDevice;
        if (! device->serialReadable)
            return usb::usbErrorPipe;
        // The index is ignored and no terminator is added: a 13-character serial read into 8 bytes
        // gives 8.
        const int n = juce::jmin (length, (int) device->id.serial.size());
        std::memcpy (data, device->id.serial.data(), (size_t) n);
        return n;
    }

    int claimInterface (int n) override
    {
        std::lock_guard<std::mutex> g (device->lock);
        if (! live())
            return usb::usbErrorNoDevice;
        if (n < 0 || n >= device->id.interfaces)
            return usb::usbErrorNotFound;
        // A device has one claim in all, whichever interface it is on. Another handle's claim
        // gives busy, while the holder may claim again: claiming 1 while holding 0 moves the claim
        // to 1.
        if (! device->claimable || (device->claimed >= 0 && claimedHere != device->claimed))
            return usb::usbErrorBusy;
        device->claimed = claimedHere = n;
        return 0;
    }

    int releaseInterface (int n) override
    {
        std::lock_guard<std::mutex> g (device->lock);
        if (! live())
            return usb::usbErrorNoDevice;
        if (claimedHere != n)
            return usb::usbErrorNotFound;
        device->claimed = claimedHere = -1;
        return 0;
    }

    int setInterfaceAltSetting (int n, int alt) override
    {
        std::lock_guard<std::mutex> g (device->lock);
        if (! live())
            return usb::usbErrorNoDevice;
        if (claimedHere != n)
            return usb::usbErrorNotFound;
        device->altSettings[(size_t) n] = alt;
        return 0;
    }

    int bulkTransfer (uint8_t endpoint, unsigned char* data, int length, int* transferred, unsigned int timeoutMs) override
    {
        *transferred = 0;
        {
            // The lock covers only these checks, since out() and in() take it themselves and in()
            // may wait. Both compare the generation again, so an unplug in between is still
            // noticed.
            std::lock_guard<std::mutex> g (device->lock);
            if (! live())
                return usb::usbErrorNoDevice;
            if (claimedHere < 0)
                return usb::usbErrorNotFound; // the interface was never claimed
        }
        if ((endpoint & 0x80) == 0)
        {
            int accepted = 0;
            const int r = device->out (generation, Bytes (data, data + length), accepted);
            *transferred = accepted;
            return r;
        }
        Bytes packet;
        const int r = device->in (generation, packet, length, (int) timeoutMs, true);
        if (r == 0)
        {
            // The copy fits the caller's buffer because in() refuses a bulk packet longer than
            // length.
            if (! packet.empty())   // an empty packet has no storage to copy from
                std::memcpy (data, packet.data(), packet.size());
            *transferred = (int) packet.size();
        }
        return r;
    }

    int controlTransfer (uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                         unsigned char* data, uint16_t length, unsigned int) override
    {
        // A detached device gives -1, which no handle carries, so one comparison covers both
        // unplugged and replugged.
        if (device->generation() != generation)
            return usb::usbErrorNoDevice;
        Bytes buffer (data, data + length);
        const int r = device->control (requestType, request, value, index, buffer);
        // Only device-to-host requests (top bit set) copy back, bounded by the caller's buffer,
        // the result and the handler's data: length 64, result 18 and 18 bytes of data copy 18.
        if (r > 0 && (requestType & 0x80) != 0)
            std::memcpy (data, buffer.data(), (size_t) juce::jmin ((int) length, juce::jmin (r, (int) buffer.size())));
        return r;
    }

private:
    // Needs device->lock held. generation() would lock the same mutex a second time.
    bool live() const { return device->attached && device->attachGeneration == generation; }

    std::shared_ptr<SimUsbDevice> device;
    const int generation;
    int claimedHere = -1;
};

/** A device as listed by getDeviceList; opening it fails once the device has left. */
class SimListedDevice final : public usb::UsbBusDevice
{
public:
    SimListedDevice (std::shared_ptr<SimUsbDevice> d, int gen) : device (std::move (d)), generation (gen) {}

    int getDeviceDescriptor (usb::UsbDeviceDescriptor& out) override
    {
        const auto& id = device->identity();
        out.idVendor = id.vendorId;
        out.idProduct = id.productId;
        out.bcdDevice = id.bcdDevice;
        // In USB, index 0 means there is no serial string. The 3 only has to be non-zero, as the
        // handle ignores the index it is asked for.
        out.iSerialNumber = id.serial.empty() ? 0 : 3;
        out.bDeviceClass = 0;
        return 0;
    }

    int open (std::unique_ptr<usb::UsbDeviceHandle>& handle) override
    {
        std::lock_guard<std::mutex> g (device->lock);
        if (! device->attached || device->attachGeneration != generation)
            return usb::usbErrorNoDevice;
        if (! device->openable)
            return usb::usbErrorAccess;
        ++device->opens;
        ++device->handles;
        handle = std::make_unique<SimHandle> (device, generation);
        return 0;
    }

private:
    std::shared_ptr<SimUsbDevice> device;
    const int generation;
};

/** An open HID device: output reports go to the device, input reports come from its queue. */
class SimHidDevice final : public usb::HidDeviceIo
{
public:
    SimHidDevice (std::shared_ptr<SimUsbDevice> d, int gen) : device (std::move (d)), generation (gen) {}

    ~SimHidDevice() override
    {
        // dropInput() locks device->lock itself, so it has to run before the guard below.
        device->dropInput();
        std::lock_guard<std::mutex> g (device->lock);
        --device->handles;
    }

    int write (const unsigned char* data, size_t length) override
    {
        if (length == 0)
            return -1;
        // Report id 0 is not sent on the wire.
        const size_t skip = data[0] == 0 ? 1 : 0;
        int accepted = 0;
        const int r = device->out (generation, Bytes (data + skip, data + length), accepted);
        // Success reports the caller's length, id byte included: 65 bytes starting with 0 send 64
        // to the device and return 65.
        return r == 0 ? (int) length : -1;
    }

    int readTimeout (unsigned char* data, size_t length, int ms) override
    {
        Bytes report;
        // With bulk false, a report longer than the buffer is cut to length rather than refused,
        // and a wait of 0 ms returns at once.
        const int r = device->in (generation, report, (int) length, juce::jmax (0, ms), false);
        if (r == usb::usbErrorTimeout)
            return 0;
        if (r != 0)
            return -1;
        std::memcpy (data, report.data(), report.size());
        return (int) report.size();
    }

private:
    std::shared_ptr<SimUsbDevice> device;
    const int generation;
};

SimUsbBus::SimUsbBus (Install install)
{
    if (install == Install::now)
        usb::UsbBackend::install (this);
}

SimUsbBus::~SimUsbBus()
{
    // Another backend may have been installed since, and that one must stay in place.
    if (&usb::UsbBackend::get() == this)
        usb::UsbBackend::install (nullptr);
    std::vector<std::shared_ptr<SimUsbDevice>> left;
    {
        std::lock_guard<std::mutex> g (lock);
        left.swap (devices);
    }
    // Detaching clears each device's bus pointer, so devices that outlive the bus do not point at
    // it.
    for (auto& d : left)
        d->detach();
}

// The earlier backend is kept by reference and must outlive the scope.
SimUsbBus::Current::Current (SimUsbBus& bus) : previous (usb::UsbBackend::get())
{
    usb::UsbBackend::install (&bus);
}

SimUsbBus::Current::~Current()
{
    usb::UsbBackend::install (&previous);
}

void SimUsbBus::plug (const std::shared_ptr<SimUsbDevice>& device)
{
    {
        std::lock_guard<std::mutex> g (lock);
        if (std::find (devices.begin(), devices.end(), device) != devices.end())
            return;
        devices.push_back (device);
    }
    // Attached before the event goes out, so a callback that lists devices finds this one with a
    // live generation.
    device->attach (this);
    raiseEvent (device->identity().vendorId);
}

std::shared_ptr<SimUsbDevice> SimUsbBus::plug (SimUsbDevice::Identity identity)
{
    auto device = std::make_shared<SimUsbDevice> (std::move (identity));
    plug (device);
    return device;
}

// The caller needs its own shared_ptr to the device: erasing drops the one held by the bus, and
// the device is used after that. A device not on this bus is ignored, without an event.
void SimUsbBus::unplug (SimUsbDevice& device)
{
    {
        std::lock_guard<std::mutex> g (lock);
        auto it = std::find_if (devices.begin(), devices.end(), [&] (auto& d) { return d.get() == &device; });
        if (it == devices.end())
            return;
        devices.erase (it);
    }
    device.detach();
    raiseEvent (device.identity().vendorId);
}

void SimUsbBus::unplug (const std::shared_ptr<SimUsbDevice>& device) { unplug (*device); }

std::vector<std::shared_ptr<SimUsbDevice>> SimUsbBus::attachedDevices() const
{
    std::lock_guard<std::mutex> g (lock);
    return devices;
}

void SimUsbBus::setContextInitResult (int r) { std::lock_guard<std::mutex> g (lock); contextInitResult = r; }
void SimUsbBus::setHotplugSupported (bool s) { std::lock_guard<std::mutex> g (lock); hotplugSupported = s; }
void SimUsbBus::setDeviceListFails (bool f) { std::lock_guard<std::mutex> g (lock); listFails = f; }
int SimUsbBus::hotplugRegistrations() const { std::lock_guard<std::mutex> g (lock); return (int) callbacks.size(); }
int SimUsbBus::eventsHandled() const { std::lock_guard<std::mutex> g (lock); return handled; }
int SimUsbBus::eventsRaised() const { std::lock_guard<std::mutex> g (lock); return raised; }

void SimUsbBus::raiseEvent (uint16_t vendorId)
{
    {
        std::lock_guard<std::mutex> g (lock);
        pendingEvents.push_back (vendorId);
        ++raised;
    }
    eventsChanged.notify_all();
}

int SimUsbBus::initContext()
{
    std::lock_guard<std::mutex> g (lock);
    if (contextCreated)
        return 0;
    // A failure leaves the context uncreated, so a later call can succeed. Once it is created,
    // setContextInitResult() has no more effect.
    if (contextInitResult != 0)
        return contextInitResult;
    contextCreated = true;
    return 0;
}

int SimUsbBus::getDeviceList (std::vector<std::shared_ptr<usb::UsbBusDevice>>& out)
{
    out.clear();
    std::lock_guard<std::mutex> g (lock);
    if (! contextCreated)
        return usb::usbErrorOther;
    if (listFails)
        return usb::usbErrorNoMem;
    // generation() locks each device under the bus lock, which is why device code must let go of
    // its own lock before calling into the bus.
    for (auto& d : devices)
        out.push_back (std::make_shared<SimListedDevice> (d, d->generation()));
    return 0;
}

int SimUsbBus::registerHotplugCallback (uint16_t vendorId, std::function<void()> fn, int& handle)
{
    std::lock_guard<std::mutex> g (lock);
    if (! contextCreated)
        return usb::usbErrorOther;
    if (! hotplugSupported)
        return usb::usbErrorNotSupported;
    handle = nextHandle++;
    callbacks.push_back ({ handle, vendorId, std::move (fn) });
    return 0;
}

void SimUsbBus::deregisterHotplugCallback (int handle)
{
    {
        std::lock_guard<std::mutex> g (lock);
        callbacks.erase (std::remove_if (callbacks.begin(), callbacks.end(), [handle] (auto& c) { return c.handle == handle; }),
                         callbacks.end());
    }
    interruptEventHandler(); // as libusb does: deregistration wakes the event handler
}

int SimUsbBus::handleEvents()
{
    std::vector<std::function<void()>> toCall;
    int taken = 0;
    {
        std::unique_lock<std::mutex> g (lock);
        if (! contextCreated)
            return usb::usbErrorOther;
        // Waits without a time limit. The interrupt is a flag, so one raised while nobody waits
        // ends the next call at once; it goes before pending events, which stay queued.
        eventsChanged.wait (g, [this] { return interrupted || ! pendingEvents.empty(); });
        if (interrupted)
        {
            interrupted = false;
            return usb::usbErrorInterrupted;
        }
        while (! pendingEvents.empty())
        {
            const auto vendor = pendingEvents.front();
            pendingEvents.pop_front();
            // Callbacks are matched at delivery, so one registered after the event was raised
            // still gets it. A device plugged and unplugged before this runs gives its callback
            // two calls.
            for (auto& c : callbacks)
                if (c.vendorId == vendor)
                    toCall.push_back (c.fn);
            ++taken;
        }
    }
    // The lock is free here, so callbacks may use the bus. They were copied, so one deregistered
    // meanwhile can still run.
    for (auto& fn : toCall)
        fn();
    // Counted once the callbacks have run, so a waiting test sees their hand-offs posted.
    std::lock_guard<std::mutex> g (lock);
    handled += taken;
    return 0;
}

void SimUsbBus::interruptEventHandler()
{
    {
        std::lock_guard<std::mutex> g (lock);
        interrupted = true;
    }
    eventsChanged.notify_all();
}

std::unique_ptr<usb::HidDeviceIo> SimUsbBus::hidOpen (uint16_t vendorId, uint16_t productId, const std::wstring& serial)
{
    std::lock_guard<std::mutex> g (lock);
    for (auto& d : devices)
    {
        const auto& id = d->identity();
        // The first match in plug order decides: if it cannot be opened the result is null,
        // without trying another.
        if (! id.hid || id.vendorId != vendorId || id.productId != productId
            || std::wstring (id.serial.begin(), id.serial.end()) != serial)
            continue;
        std::lock_guard<std::mutex> dg (d->lock);
        if (! d->attached || ! d->openable)
            return nullptr;
        ++d->opens;
        ++d->handles;
        d->inputs.clear(); // reports sent before the open are not seen
        return std::make_unique<SimHidDevice> (d, d->attachGeneration);
    }
    return nullptr;
}

void withdrawAllDeviceConstructors()
{
    // Reaches every personality only while the ids run from 0 to numUsbDeviceIds - 1 without gaps.
    for (int id = 0; id < numUsbDeviceIds; ++id)
        UsbDeviceFactory::registerConstructor ((UsbDeviceId) id, {});
}

} // namespace olvex::sim
