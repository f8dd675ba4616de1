/*
 * Models one device as a log of accepted writes and a queue of input packets, each with a time
 * from which it may be read. out() takes the answer to a write from the next scripted step, or
 * else from respond(), and queues the replies; in() hands them out in order, timed by Clock. Each
 * attachment has its own generation, which callers must pass, so handles from an earlier one fail.
 * The responder and the control handler run without the lock, which lets them call back into the
 * device.
 */
#include "sim/usb/SimUsbBus.h"

#include "common/Clock.h"

#include <cstring>

namespace olvex::sim
{

// Lays each word out least significant byte first: 0x12050054 becomes 54 00 05 12. totalBytes only
// pads with zeros; a longer result is not cut.
Bytes words (std::initializer_list<uint32_t> values, size_t totalBytes)
{
    Bytes out;
    for (auto v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back ((uint8_t) (v >> (8 * i)));
    if (out.size() < totalBytes)
        out.resize (totalBytes, 0);
    return out;
}

// Bytes past the end count as zero: 01 02 03 read at offset 0 gives 0x00030201.
uint32_t wordAt (const Bytes& bytes, size_t offset)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        if (offset + i < bytes.size())
            v |= (uint32_t) bytes[offset + i] << (8 * i);
    return v;
}

SimUsbDevice::SimUsbDevice (Identity identity) : id (std::move (identity)), inputArrived (false)
{
    altSettings.assign ((size_t) juce::jmax (1, id.interfaces), 0);
}

SimUsbDevice::~SimUsbDevice() = default;

void SimUsbDevice::setResponder (Responder r)
{
    std::lock_guard<std::mutex> g (lock);
    responder = std::move (r);
}

void SimUsbDevice::script (std::vector<SimReply> step)
{
    std::lock_guard<std::mutex> g (lock);
    steps.push_back (std::move (step));
}

void SimUsbDevice::pushInput (Bytes data, int delayMs)
{
    {
        std::lock_guard<std::mutex> g (lock);
        inputs.push_back ({ std::move (data), Clock::get().nowMs() + delayMs });
    }
    inputArrived.signal();
}

// Applies to one read, bulk or HID. A second call before that read replaces the error, and 0
// cancels it.
void SimUsbDevice::failNextIn (int error)
{
    std::lock_guard<std::mutex> g (lock);
    pendingInFailure = error;
}

void SimUsbDevice::setOutLimit (int bytes) { std::lock_guard<std::mutex> g (lock); outLimit = bytes; }
void SimUsbDevice::setOpenable (bool v) { std::lock_guard<std::mutex> g (lock); openable = v; }
void SimUsbDevice::setSerialReadable (bool v) { std::lock_guard<std::mutex> g (lock); serialReadable = v; }
void SimUsbDevice::setClaimable (bool v) { std::lock_guard<std::mutex> g (lock); claimable = v; }

void SimUsbDevice::setControlHandler (ControlHandler h)
{
    std::lock_guard<std::mutex> g (lock);
    controlHandler = std::move (h);
}

std::vector<Bytes> SimUsbDevice::written() const { std::lock_guard<std::mutex> g (lock); return outLog; }
void SimUsbDevice::clearWritten() { std::lock_guard<std::mutex> g (lock); outLog.clear(); }
int SimUsbDevice::outAttempts() const { std::lock_guard<std::mutex> g (lock); return outTries; }
int SimUsbDevice::inAttempts() const { std::lock_guard<std::mutex> g (lock); return inTries; }
int SimUsbDevice::openCount() const { std::lock_guard<std::mutex> g (lock); return opens; }
int SimUsbDevice::openHandles() const { std::lock_guard<std::mutex> g (lock); return handles; }
bool SimUsbDevice::isAttached() const { std::lock_guard<std::mutex> g (lock); return attached; }
int SimUsbDevice::claimedInterface() const { std::lock_guard<std::mutex> g (lock); return claimed; }
size_t SimUsbDevice::pendingInput() const { std::lock_guard<std::mutex> g (lock); return inputs.size(); }
int SimUsbDevice::readersWaiting() const { std::lock_guard<std::mutex> g (lock); return waitingReaders; }

int SimUsbDevice::alternateSetting (int n) const
{
    std::lock_guard<std::mutex> g (lock);
    return n >= 0 && n < (int) altSettings.size() ? altSettings[(size_t) n] : -1;
}

std::vector<SimReply> SimUsbDevice::respond (const Bytes& out)
{
    Responder r;
    {
        std::lock_guard<std::mutex> g (lock);
        r = responder;
    }
    return r ? r (out) : std::vector<SimReply> {};
}

int SimUsbDevice::control (uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, Bytes& data)
{
    ControlHandler h;
    {
        std::lock_guard<std::mutex> g (lock);
        h = controlHandler;
    }
    return h ? h (requestType, request, value, index, data) : usb::usbErrorPipe;
}

void SimUsbDevice::attach (SimUsbBus* b)
{
    std::lock_guard<std::mutex> g (lock);
    bus = b;
    attached = true;
    // Handles of the previous attachment go dead through this count. Scripted steps, the
    // responder, the write log and the counters carry over a replug.
    ++attachGeneration;
    claimed = -1;
    inputs.clear();
}

void SimUsbDevice::detach()
{
    {
        std::lock_guard<std::mutex> g (lock);
        attached = false;
        bus = nullptr;
        claimed = -1;
        inputs.clear();
    }
    inputArrived.signal(); // wakes a read in flight, which then fails
}

int SimUsbDevice::generation() const
{
    std::lock_guard<std::mutex> g (lock);
    return attached ? attachGeneration : -1;
}

void SimUsbDevice::dropInput()
{
    std::lock_guard<std::mutex> g (lock);
    inputs.clear();
}

int SimUsbDevice::out (int gen, const Bytes& data, int& accepted)
{
    accepted = 0;
    std::vector<SimReply> step;
    bool scripted = false;
    {
        std::lock_guard<std::mutex> g (lock);
        if (! attached || gen != attachGeneration)
            return usb::usbErrorNoDevice;
        ++outTries;
        // Each write uses up one step, even an empty one, which accepts the write without an
        // answer.
        if (! steps.empty())
        {
            step = std::move (steps.front());
            steps.pop_front();
            scripted = true;
        }
    }
    if (! scripted)
        step = respond (data);

    // Failures are looked for before anything is logged or queued, so a data reply followed by
    // Fail delivers no data and accepts 0 bytes.
    for (const auto& r : step)
    {
        if (r.kind == SimReply::Kind::Fail)
            return r.error;
        if (r.kind == SimReply::Kind::Vanish)
        {
            SimUsbBus* b;
            {
                std::lock_guard<std::mutex> g (lock);
                b = bus;
            }
            // The device lock must be free here, because unplug() takes the bus lock and then this
            // device's lock through detach().
            if (b != nullptr)
                b->unplug (*this);
            return usb::usbErrorNoDevice;
        }
    }

    {
        std::lock_guard<std::mutex> g (lock);
        // A limit of 512 on a 1024-byte write accepts and logs 512 and still returns 0, though
        // respond() was given all 1024. A negative limit means none.
        accepted = outLimit >= 0 ? juce::jmin (outLimit, (int) data.size()) : (int) data.size();
        outLog.emplace_back (data.begin(), data.begin() + accepted);
        const auto now = Clock::get().nowMs();
        for (auto& r : step)
            inputs.push_back ({ r.data, now + r.delayMs });
    }
    inputArrived.signal();
    return 0;
}

int SimUsbDevice::in (int gen, Bytes& data, int maxLength, int timeoutMs, bool bulk)
{
    auto& clock = Clock::get();
    const bool forever = bulk && timeoutMs == 0; // libusb: 0 waits without limit
    {
        std::lock_guard<std::mutex> g (lock);
        ++inTries;
    }
    const auto deadline = clock.nowMs() + timeoutMs;
    for (;;)
    {
        juce::int64 waitMs;
        {
            std::lock_guard<std::mutex> g (lock);
            if (! attached || gen != attachGeneration)
                return usb::usbErrorNoDevice;
            if (pendingInFailure != 0)
                return std::exchange (pendingInFailure, 0);
            const auto now = clock.nowMs();
            // Only the front packet is looked at, so order beats delay: with delays of 50 and 10
            // ms, the second waits until the first has been taken. Coming before the timeout
            // check, this lets a HID read with timeout 0 still get a packet that is ready.
            if (! inputs.empty() && inputs.front().availableAtMs <= now)
            {
                auto packet = std::move (inputs.front().data);
                inputs.pop_front();
                // The packet has already left the queue, so an overflow loses it.
                if ((int) packet.size() > maxLength && bulk)
                    return usb::usbErrorOverflow; // bulk: the packet does not fit
                packet.resize ((size_t) juce::jmin ((int) packet.size(), maxLength));
                data = std::move (packet);
                return 0;
            }
            if (! forever && now >= deadline)
                return usb::usbErrorTimeout;
            // Sleeps until the deadline or the front packet's due time, whichever is earlier: 100
            // ms left and a packet due in 30 give 30. An unlimited read looks again after at most
            // 1000 ms.
            waitMs = forever ? 1000 : deadline - now;
            if (! inputs.empty())
                waitMs = juce::jmin (waitMs, inputs.front().availableAtMs - now);
        }
        {
            std::lock_guard<std::mutex> g (lock);
            // Counted just before the wait, so a test that sees a waiting reader knows its read
            // found nothing ready.
            ++waitingReaders;
        }
        // Waits unlocked, or pushInput() and detach() could not get in to end the wait.
        clock.waitFor (inputArrived, (int) juce::jmax ((juce::int64) 1, waitMs));
        std::lock_guard<std::mutex> g (lock);
        --waitingReaders;
    }
}

} // namespace olvex::sim
