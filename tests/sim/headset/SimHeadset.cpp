/*
 * Plays the USB side of a headset on its cable and of a wireless dongle, so that code talking to
 * them can run without hardware. Each device strips the report id from an incoming report, passes
 * firmware transfers to a receiver, and otherwise picks its answer from the first 32-bit word.
 * Headset values, status bytes and counters live in a SimHeadsetState, which locks itself in every
 * accessor. The devices guard their own fault switches with a second mutex, taken before the
 * state's. The dongle answers some requests itself and relays the rest, subject to the link and to
 * any planned failures.
 */
#include "sim/headset/SimHeadset.h"

#include "usb/DevicePath.h"

#include <cstring>

namespace olvex::sim
{
namespace
{
constexpr uint8_t reportId = 0x14;
// A command word holds the operation in its top byte and an address in the low 24 bits: 0x04000300
// splits into 0x04000000 and 0x300.
constexpr uint32_t opcode (uint32_t word) { return word & 0xFF000000u; }
constexpr uint32_t address (uint32_t word) { return word & 0x00FFFFFFu; }
// The position in this array is the bit number in the change mask, so 0x600 is bit 2, value 4.
// Reordering the entries changes what the status reports.
constexpr uint32_t changeMaskAddresses[] = { 0x000, 0x300, 0x600, 0x109 };

// Writes the lowest byte first, which puts the operation in the fourth byte: 0x02000000 becomes 00
// 00 00 02.
void writeWord (uint8_t* bytes, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = (uint8_t) (word >> (8 * i));
}

template <typename Map>
typename Map::mapped_type valueOrZero (const Map& map, typename Map::key_type key)
{
    // Uses find rather than operator[], so asking about an unknown address gives zero without
    // adding an entry.
    const auto it = map.find (key);
    return it == map.end() ? typename Map::mapped_type {} : it->second;
}

/** The payload of an output report (byte 0 is the report id). */
Bytes payloadOf (const Bytes& out)
{
    // Always 64 bytes: a short report is padded with zeros, a long one is cut, and an empty one or
    // one with another id gives all zeros.
    Bytes payload (64, 0);
    if (! out.empty() && out[0] == reportId)
        std::copy (out.begin() + 1, out.begin() + (std::ptrdiff_t) std::min<size_t> (out.size(), 65), payload.begin());
    return payload;
}

// Wraps one report as the whole answer; an empty vector elsewhere means that the device stays
// silent.
std::vector<SimReply> reply (Bytes report) { return { SimReply::bytes (std::move (report)) }; }

// The headset on its cable and the dongle differ on the bus only in their product ids.
constexpr uint16_t release = 0x0100;

SimUsbDevice::Identity hidIdentity (uint16_t productId, const std::string& serial)
{
    return { usb::makerVendorId, productId, release, serial, true, 1 };
}

// Must use the same vendor, product, release and serial as hidIdentity, so that the path and the
// identity describe one device.
std::string hidPath (UsbDeviceId family, const std::string& serial, uint16_t productId)
{
    return usb::makeDevicePath (family, serial, usb::makerVendorId, productId, release);
}

/** The serial bytes of an information block, zero-padded to the field's length. */
Bytes serialField (const SimHeadsetState::Info& info, size_t length)
{
    Bytes field (length, 0);
    // Raw bytes, when given, win over the text serial. A serial as long as the field or longer
    // fills it completely, leaving no zero at the end.
    Bytes raw = info.rawSerial.empty() ? Bytes (info.serial.begin(), info.serial.end()) : info.rawSerial;
    std::copy (raw.begin(), raw.begin() + (std::ptrdiff_t) std::min (raw.size(), length), field.begin());
    return field;
}
} // namespace

Bytes headsetReport (const Bytes& payload)
{
    // The report is always 65 bytes, the id plus 64, with a shorter payload padded by zeros and a
    // longer one cut.
    Bytes report (65, 0);
    report[0] = reportId;
    std::copy (payload.begin(), payload.begin() + (std::ptrdiff_t) std::min<size_t> (payload.size(), 64), report.begin() + 1);
    return report;
}

Bytes headsetReport (std::initializer_list<uint32_t> values)
{
    return headsetReport (words (values, 64));
}

//==============================================================================
SimHeadsetState::SimHeadsetState() : SimHeadsetState (Info {}) {}
SimHeadsetState::SimHeadsetState (Info info) : information (std::move (info)) {}

SimHeadsetState::Info SimHeadsetState::info() const { std::lock_guard<std::mutex> g (lock); return information; }
void SimHeadsetState::setInfo (Info info) { std::lock_guard<std::mutex> g (lock); information = std::move (info); }

// Plants a value quietly: it is neither counted nor logged as a write, and no change bit is set.
// The matching getter likewise leaves the read count and the change mask alone.
void SimHeadsetState::setValue (uint32_t a, uint32_t v) { std::lock_guard<std::mutex> g (lock); memory[a] = v; }
uint32_t SimHeadsetState::value (uint32_t a) const { std::lock_guard<std::mutex> g (lock); return valueOrZero (memory, a); }
int SimHeadsetState::setCount (uint32_t a) const { std::lock_guard<std::mutex> g (lock); return valueOrZero (sets, a); }
int SimHeadsetState::getCount (uint32_t a) const { std::lock_guard<std::mutex> g (lock); return valueOrZero (gets, a); }
int SimHeadsetState::statusRequests() const { std::lock_guard<std::mutex> g (lock); return statuses; }
int SimHeadsetState::noiseSnapshots() const { std::lock_guard<std::mutex> g (lock); return snapshots; }

std::vector<std::pair<uint32_t, uint32_t>> SimHeadsetState::writes() const
{
    std::lock_guard<std::mutex> g (lock);
    return writeLog;
}

void SimHeadsetState::clearCounts()
{
    // Resets the counters and the log only; stored values, status bytes and pending change bits
    // survive.
    std::lock_guard<std::mutex> g (lock);
    sets.clear();
    gets.clear();
    writeLog.clear();
    statuses = snapshots = 0;
}

// Acts as a change made on the headset itself, so it raises the change bit where the address has
// one: 0x300 sets bit 1. Other addresses just take the value, without a bit.
void SimHeadsetState::changeOnHeadset (uint32_t a, uint32_t v)
{
    std::lock_guard<std::mutex> g (lock);
    memory[a] = v;
    for (int bit = 0; bit < 4; ++bit)
        if (changeMaskAddresses[bit] == a)
            changeMask = (uint8_t) (changeMask | (1u << bit));
}

void SimHeadsetState::setStatusByte (int offset, uint8_t byte)
{
    std::lock_guard<std::mutex> g (lock);
    // The first four bytes are refused because statusPayload writes its command word there. It
    // also replaces byte 46 with the change mask, so a value set at that offset does not show up.
    if (offset >= 4 && offset < 64)
        status[(size_t) offset] = byte;
}

void SimHeadsetState::setBattery (int level, bool charging)
{
    std::lock_guard<std::mutex> g (lock);
    // The level uses the low seven bits and charging the top one: 75 while charging is 0x4B | 0x80
    // = 0xCB.
    status[47] = (uint8_t) ((level & 0x7F) | (charging ? 0x80 : 0));
}

uint32_t SimHeadsetState::read (uint32_t a)
{
    std::lock_guard<std::mutex> g (lock);
    ++gets[a];
    // Reading a value acknowledges its change: with mask 0b1010, reading 0x300 leaves 0b1000. The
    // other bits stay set until their own addresses are read.
    for (int bit = 0; bit < 4; ++bit)
        if (changeMaskAddresses[bit] == a)
            changeMask = (uint8_t) (changeMask & ~(1u << bit));
    return valueOrZero (memory, a);
}

void SimHeadsetState::write (uint32_t a, uint32_t v)
{
    std::lock_guard<std::mutex> g (lock);
    // A write from the host leaves the change mask alone, since that reports changes made on the
    // headset. The log keeps repeated writes in order.
    memory[a] = v;
    ++sets[a];
    writeLog.emplace_back (a, v);
}

Bytes SimHeadsetState::statusPayload (bool withCableFields)
{
    std::lock_guard<std::mutex> g (lock);
    ++statuses;
    // Works on a copy, so blanking the cable fields does not lose the stored bytes. Sending the
    // change mask does not clear it; that takes a read of the address.
    Bytes payload (status.begin(), status.end());
    writeWord (payload.data(), 0x08000000u);
    if (! withCableFields)
        payload[42] = payload[43] = payload[44] = 0;
    payload[46] = changeMask;
    return payload;
}

void SimHeadsetState::noteSnapshot()
{
    std::lock_guard<std::mutex> g (lock);
    ++snapshots;
}

//==============================================================================
SimHeadset::SimHeadset (Options o) : SimUsbDevice (hidIdentity (productId, o.usbSerial)), options (o), state (o.info) {}

std::string SimHeadset::devicePath() const { return hidPath (UsbDeviceId::Headset, options.usbSerial, productId); }

// The switches below take the same mutex as respond, so a test can flip them while another thread
// is sending reports.
void SimHeadset::silenceStatus (bool s) { std::lock_guard<std::mutex> g (stateLock); statusSilent = s; }
void SimHeadset::silenceGets (bool s) { std::lock_guard<std::mutex> g (stateLock); getsSilent = s; }
void SimHeadset::silenceInfo (bool s) { std::lock_guard<std::mutex> g (stateLock); infoSilent = s; }
void SimHeadset::wrongDebugTagAtChunk (int c) { std::lock_guard<std::mutex> g (stateLock); badDebugChunk = c; }
int SimHeadset::debugAudioStarts() const { std::lock_guard<std::mutex> g (stateLock); return debugStarts; }

std::vector<SimReply> SimHeadset::respond (const Bytes& out)
{
    const auto payload = payloadOf (out);
    // Handled before the word is decoded and before stateLock is taken. The lambda lets the
    // receiver build its replies in this device's report format.
    if (SimWirelessFirmware::isTransferReport (payload))
        return firmwareReceiver.receive (payload, [] (std::initializer_list<uint32_t> w) { return headsetReport (w); });
    const auto word = wordAt (payload, 0);
    std::lock_guard<std::mutex> g (stateLock);

    if (word == 0x01000000u)
    {
        if (infoSilent)
            return {};
        const auto info = state.info();
        // Layout: the reply word at byte 0, the two versions at 4 and 8, then 20 serial bytes from
        // 12 to 31.
        auto block = words ({ 0x02000000u, info.firmwareVersion, info.profileVersion }, 64);
        const auto serial = serialField (info, 20);
        std::copy (serial.begin(), serial.end(), block.begin() + 12);
        return reply (headsetReport (block));
    }
    // The state is read only if a reply goes out, so a silenced get is not counted and leaves its
    // change bit set.
    if (opcode (word) == 0x03000000u)
        return getsSilent ? std::vector<SimReply> {} : reply (headsetReport ({ 0x04000000u | address (word), state.read (address (word)) }));
    // On the cable a write gets no reply, whereas the dongle echoes it.
    if (opcode (word) == 0x04000000u)
    {
        state.write (address (word), wordAt (payload, 4));
        return {};
    }
    if (word == 0x07000000u)
        return statusSilent ? std::vector<SimReply> {} : reply (headsetReport (state.statusPayload (true)));
    if (word == 0x09000000u)
    {
        state.noteSnapshot();
        return {};
    }
    // Must be tested before the general 0x22 case, which has the same top byte and would take this
    // for a chunk at offset 0xFFFF.
    if (word == 0x2200FFFFu)
    {
        ++debugStarts;
        return {};
    }
    if (opcode (word) == 0x22000000u)
    {
        const auto offset = address (word);
        // Offsets count 4-byte words, and a chunk of 56 bytes is 14 words. Chunk 2 is therefore
        // offset 28 and starts at audio byte 112; if marked bad, it is tagged 29. A negative chunk
        // number turns this off.
        const bool wrongTag = badDebugChunk >= 0 && (int) offset == badDebugChunk * 14;
        auto block = words ({ 0x23000000u | (wrongTag ? offset + 1 : offset) }, 64);
        for (int i = 0; i < 56; ++i)
            block[(size_t) (4 + i)] = debugAudioByte ((int) offset * 4 + i);
        return reply (headsetReport (block));
    }
    return {};
}

//==============================================================================
SimDongle::SimDongle (Options o) : SimUsbDevice (hidIdentity (productId, o.usbSerial)), options (o), state (o.headset) {}

std::string SimDongle::devicePath() const { return hidPath (UsbDeviceId::Dongle, options.usbSerial, productId); }

void SimDongle::setLink (Link l) { std::lock_guard<std::mutex> g (stateLock); linkNow = l; }
SimDongle::Link SimDongle::link() const { std::lock_guard<std::mutex> g (stateLock); return linkNow; }
// The next n matching commands fail. The command is the top byte of the word, and 0 matches any
// relayed command: busyNext (2, 0x05) refuses two bulk gets while status requests still pass.
void SimDongle::busyNext (int n, uint8_t c) { std::lock_guard<std::mutex> g (stateLock); busyLeft = n; busyCommand = c; }
void SimDongle::unreachableNext (int n, uint8_t c) { std::lock_guard<std::mutex> g (stateLock); unreachableLeft = n; unreachableCommand = c; }
void SimDongle::alwaysBusy (bool b) { std::lock_guard<std::mutex> g (stateLock); busyForever = b; }
void SimDongle::headsetInfoUnreadable (bool u) { std::lock_guard<std::mutex> g (stateLock); infoUnreadable = u; }
void SimDongle::garbleProbes (bool b) { std::lock_guard<std::mutex> g (stateLock); probesGarbled = b; }
int SimDongle::probes() const { std::lock_guard<std::mutex> g (stateLock); return probeCount; }
int SimDongle::bulkGets() const { std::lock_guard<std::mutex> g (stateLock); return bulkGetCount; }
int SimDongle::bulkSets() const { std::lock_guard<std::mutex> g (stateLock); return bulkSetCount; }
int SimDongle::busyReplies() const { std::lock_guard<std::mutex> g (stateLock); return busyCount; }
int SimDongle::unreachableReplies() const { std::lock_guard<std::mutex> g (stateLock); return unreachableCount; }

std::vector<SimReply> SimDongle::respond (const Bytes& out)
{
    const auto payload = payloadOf (out);
    if (SimWirelessFirmware::isTransferReport (payload))
        return firmwareReceiver.receive (payload, [] (std::initializer_list<uint32_t> w) { return headsetReport (w); });
    const auto word = wordAt (payload, 0);
    std::lock_guard<std::mutex> g (stateLock);

    if (word == 0x01000000u)
        return reply (headsetReport ({ 0x02000000u, options.firmwareVersion }));
    if (word == 0x01000001u)
    {
        auto block = words ({ 0x02000000u }, 64);
        // Without a usable link the reply is still sent, but everything after its first word stays
        // zero. The serial field here has 16 bytes, not the 20 used on the cable.
        if (linkNow == Link::linked && ! infoUnreadable)
        {
            const auto info = state.info();
            writeWord (block.data() + 4, info.firmwareVersion);
            writeWord (block.data() + 8, info.profileVersion);
            const auto serial = serialField (info, 16);
            std::copy (serial.begin(), serial.end(), block.begin() + 12);
        }
        return reply (headsetReport (block));
    }
    if (word == 0x01000002u)
    {
        // Garbled probes are counted too, so a test can follow retries.
        ++probeCount;
        const uint32_t answer = linkNow == Link::linked ? 0x80000000u : linkNow == Link::bluetoothMode ? 0x80000004u : 0x80000001u;
        return reply (headsetReport ({ probesGarbled ? 0x81000000u : answer }));
    }
    // Runs with stateLock still held, so relay must not lock it again: std::mutex is not
    // recursive.
    return relay (word, payload);
}

std::vector<SimReply> SimDongle::relay (uint32_t word, const Bytes& payload)
{
    const auto op = opcode (word);
    // Decided ahead of the failure checks, so a snapshot never uses up a planned failure and never
    // gets a reply; without a link it is simply not noted.
    if (op == 0x09000000u)
    {
        if (linkNow == Link::linked)
            state.noteSnapshot();
        return {};
    }
    if (op != 0x03000000u && op != 0x04000000u && op != 0x05000000u && op != 0x06000000u && op != 0x07000000u)
        return {};

    const auto commandByte = (uint8_t) (word >> 24);
    const bool unreachableNow = unreachableLeft > 0 && (unreachableCommand == 0 || unreachableCommand == commandByte);
    // Being unreachable comes before being busy, so such a command leaves the busy count
    // untouched. Either failure returns before the headset state is read or written.
    if (linkNow != Link::linked || unreachableNow)
    {
        unreachableLeft -= unreachableNow ? 1 : 0;
        ++unreachableCount;
        return reply (headsetReport ({ 0x80000002u }));
    }
    const bool busyNow = busyLeft > 0 && (busyCommand == 0 || busyCommand == commandByte);
    if (busyForever || busyNow)
    {
        // With alwaysBusy on, planned busy replies are still used up by matching commands.
        busyLeft -= busyNow ? 1 : 0;
        ++busyCount;
        return reply (headsetReport ({ 0x80000003u }));
    }

    switch (op)
    {
        case 0x03000000u:
            return reply (headsetReport ({ 0x04000000u | address (word), state.read (address (word)) }));
        case 0x04000000u:
            state.write (address (word), wordAt (payload, 4));
            return reply (headsetReport ({ word, wordAt (payload, 4) }));
        case 0x05000000u:
        {
            ++bulkGetCount;
            Bytes block (64, 0);
            // The request packs four address words at bytes 0, 4, 8 and 12, while the reply needs
            // 8 bytes for each address and value. All four slots are read, so one left at zero
            // reads address 0 and clears its change bit.
            for (size_t i = 0; i < 4; ++i)
            {
                const auto a = address (wordAt (payload, 4 * i));
                writeWord (block.data() + 8 * i, 0x06000000u | a);
                writeWord (block.data() + 8 * i + 4, state.read (a));
            }
            return reply (headsetReport (block));
        }
        case 0x06000000u:
            ++bulkSetCount;
            // Four pairs of address and value are applied, each counted as a write of its own,
            // while the bulk counter rises by one. The reply repeats just the first word.
            for (size_t i = 0; i < 4; ++i)
                state.write (address (wordAt (payload, 8 * i)), wordAt (payload, 8 * i + 4));
            return reply (headsetReport ({ word }));
        case 0x07000000u:
            return reply (headsetReport (state.statusPayload (false)));
        default:
            return {};
    }
}

} // namespace olvex::sim
