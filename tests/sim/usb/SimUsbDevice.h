#pragma once

#include "usb/UsbBackend.h"
#include "usb/UsbSettings.h"

#include <JuceHeader.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace olvex::sim
{
using Bytes = std::vector<uint8_t>;

/** Little-endian 32-bit words, zero-padded to `totalBytes` when that is larger. */
Bytes words (std::initializer_list<uint32_t> values, size_t totalBytes = 0);

/** Reads the little-endian word at a byte offset (0 past the end). */
uint32_t wordAt (const Bytes& bytes, size_t offset);

/** What a device does in answer to one OUT transfer or HID output report. */
struct SimReply
{
    enum class Kind { Data, Fail, Vanish };
    Kind kind = Kind::Data;
    Bytes data;       // Data: queued on the IN side
    int delayMs = 0;  // Data: becomes readable this long after the OUT, on olvex::Clock
    int error = 0;    // Fail: the OUT transfer itself fails with this libusb code

    static SimReply bytes (Bytes data, int delayMs = 0) { return { Kind::Data, std::move (data), delayMs, 0 }; }
    static SimReply fail (int error = usb::usbErrorIo) { return { Kind::Fail, {}, 0, error }; }
    /** The device leaves the bus while the transfer is in flight: the transfer fails with
        "no device" and a hot-plug event follows. */
    static SimReply vanish() { return { Kind::Vanish, {}, 0, 0 }; }
};

/** A scriptable device on the simulated bus.

    Identity: vendor id (the maker's by default), product id, bcdDevice, serial string, whether it
    also answers as a HID device. Endpoints: bulk OUT 0x03 and bulk IN 0x83 on any of its
    interfaces; HID output and input reports; control transfers.

    Behaviour, per OUT transfer or output report, first match wins:
      1. a one-shot step queued with script() (one step per OUT);
      2. the responder (setResponder), or respond() of a subclass;
      3. otherwise silence: nothing is queued.
    A step is a list of replies: none (silent), one (reply, possibly late), several (a stale
    reply before the real one), fail, or vanish. Unsolicited input goes through pushInput().

    Reads take the oldest queued input whose time has come; they wait on olvex::Clock, so under
    a ManualClock a late reply or a time-out is crossed by advancing the clock. Family
    simulators derive from this class and override respond() and control(). */
class SimUsbDevice : public std::enable_shared_from_this<SimUsbDevice>
{
public:
    struct Identity
    {
        uint16_t vendorId = usb::makerVendorId;
        uint16_t productId = 0;
        uint16_t bcdDevice = 0x0200;
        std::string serial;
        bool hid = false;        // also opens through hidOpen
        int interfaces = 4;      // interfaces 0 .. interfaces-1
    };

    explicit SimUsbDevice (Identity identity);
    virtual ~SimUsbDevice();

    const Identity& identity() const { return id; }

    // ---- scripting ----
    using Responder = std::function<std::vector<SimReply> (const Bytes& out)>;
    void setResponder (Responder r);
    void script (std::vector<SimReply> step);
    void pushInput (Bytes data, int delayMs = 0);
    void failNextIn (int error = usb::usbErrorIo);
    /** OUT transfers accept at most this many bytes (-1: all). */
    void setOutLimit (int bytes);
    void setOpenable (bool canOpen);
    void setSerialReadable (bool readable);
    void setClaimable (bool canClaim);

    /** Control transfers: the handler gets the setup fields and the data stage buffer and
        returns the bytes moved or a negative libusb code. Default: stall (pipe error). */
    using ControlHandler = std::function<int (uint8_t requestType, uint8_t request, uint16_t value,
                                              uint16_t index, Bytes& data)>;
    void setControlHandler (ControlHandler h);

    // ---- observation ----
    std::vector<Bytes> written() const;   // every OUT transfer / output report as it went on the wire
    void clearWritten();
    int outAttempts() const;               // OUT transfers / output reports tried, failed ones included
    int inAttempts() const;                // IN transfers / input-report reads, each timed-out one included
    int openCount() const;                 // libusb opens plus HID opens, over the device's life
    int openHandles() const;               // handles open now
    bool isAttached() const;
    int claimedInterface() const;          // -1 when none
    int alternateSetting (int interfaceNumber) const;
    size_t pendingInput() const;
    int readersWaiting() const;            // reads blocked on this device now

protected:
    /** Family simulators answer here; the default uses the responder. Called without locks. */
    virtual std::vector<SimReply> respond (const Bytes& out);

    virtual int control (uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, Bytes& data);

private:
    friend class SimUsbBus;
    friend class SimHandle;
    friend class SimHidDevice;
    friend class SimListedDevice;
    class SimUsbBus* bus = nullptr;

    struct Input
    {
        Bytes data;
        juce::int64 availableAtMs = 0;
    };

    // Called by the bus and the handles.
    void attach (SimUsbBus* b);
    void detach();
    int generation() const;
    int out (int generation, const Bytes& data, int& accepted);
    int in (int generation, Bytes& data, int maxLength, int timeoutMs, bool bulk);
    void dropInput();

    const Identity id;
    mutable std::mutex lock;
    juce::WaitableEvent inputArrived;
    std::deque<Input> inputs;
    std::deque<std::vector<SimReply>> steps;
    Responder responder;
    ControlHandler controlHandler;
    std::vector<Bytes> outLog;
    int pendingInFailure = 0;
    int outLimit = -1;
    bool openable = true, serialReadable = true, claimable = true;
    bool attached = false;
    int attachGeneration = 0;
    int opens = 0, handles = 0;
    int claimed = -1;
    int waitingReaders = 0;
    int outTries = 0;
    int inTries = 0;
    std::vector<int> altSettings;
};

} // namespace olvex::sim
