#pragma once

#include "sim/headset/SimWirelessFirmware.h"
#include "sim/usb/SimUsbBus.h"

#include <array>
#include <map>
#include <set>

namespace olvex::sim
{

/** The wireless headset itself, as the headset on its cable and the dongle's radio both reach it:
    parameter memory by device address, its information block, and the status block (levels,
    subwoofer amount, change mask, battery and charging). Thread-safe.

    A change made on the headset (changeOnHeadset) of one of the four addresses the status
    change mask names (0x000, 0x300, 0x600, 0x109) raises that bit in every status reply until the
    address is read. */
class SimHeadsetState
{
public:
    struct Info
    {
        uint32_t firmwareVersion = 0x11010000u; // 1.1.1 BUILD 0, the image built into the app
        uint32_t profileVersion = 3;
        std::string serial = "HS0001";          // up to 20 bytes on the cable, 16 behind the dongle
        std::vector<uint8_t> rawSerial;         // when set: the serial bytes as they stand
    };

    SimHeadsetState();
    explicit SimHeadsetState (Info info);

    Info info() const;
    void setInfo (Info info);

    // ---- memory ----
    void setValue (uint32_t address, uint32_t value);       // without raising the change mask
    uint32_t value (uint32_t address) const;                 // 0 when never set
    void changeOnHeadset (uint32_t address, uint32_t value); // the user changed it on the headset
    int setCount (uint32_t address) const;                   // writes that reached the headset
    int getCount (uint32_t address) const;                   // reads that reached the headset
    std::vector<std::pair<uint32_t, uint32_t>> writes() const; // (address, value) in order
    void clearCounts();

    // ---- status ----
    /** A status byte by its payload offset (4-45: levels and subwoofer amount). */
    void setStatusByte (int offset, uint8_t byte);
    void setBattery (int level, bool charging);
    int statusRequests() const;
    int noiseSnapshots() const;

    // Used by the two devices.
    uint32_t read (uint32_t address);                        // counts the read, clears its mask bit
    void write (uint32_t address, uint32_t value);
    Bytes statusPayload (bool withCableFields);              // 64 bytes, counts the request
    void noteSnapshot();

private:
    mutable std::mutex lock;
    Info information;
    std::map<uint32_t, uint32_t> memory;
    std::map<uint32_t, int> sets, gets;
    std::vector<std::pair<uint32_t, uint32_t>> writeLog;
    std::array<uint8_t, 64> status {};
    uint8_t changeMask = 0;
    int statuses = 0, snapshots = 0;
};

/** One input report: report id 0x14 and a 64-byte payload starting with the words. */
Bytes headsetReport (std::initializer_list<uint32_t> words);
Bytes headsetReport (const Bytes& payload);

/** The headset plugged in by its USB cable (product 0x0010, HID): answers the information
    request with its own block, gets, sets (no reply), status with the cable-only fields, the
    noise snapshot (no reply) and the 74-chunk debug-audio read. */
class SimHeadset : public SimUsbDevice
{
public:
    static constexpr uint16_t productId = 0x0010;

    struct Options
    {
        std::string usbSerial = "HS0001";
        SimHeadsetState::Info info;
    };

    explicit SimHeadset (Options options);
    SimHeadset() : SimHeadset (Options {}) {}

    std::string devicePath() const;
    SimHeadsetState& headset() { return state; }
    /** Its side of a firmware transfer. */
    SimWirelessFirmware& firmware() { return firmwareReceiver; }

    // ---- misbehaviour ----
    void silenceStatus (bool silent);      // status requests get no reply
    void silenceGets (bool silent);        // get requests get no reply
    void silenceInfo (bool silent);        // the information request gets no reply
    void wrongDebugTagAtChunk (int chunk); // that chunk's reply carries another offset (-1: none)

    int debugAudioStarts() const;
    /** Byte i of the headset's debug audio. */
    static uint8_t debugAudioByte (int index) { return (uint8_t) ((index * 7 + 3) & 0xFF); }

protected:
    std::vector<SimReply> respond (const Bytes& out) override;

private:
    const Options options;
    SimHeadsetState state;
    mutable std::mutex stateLock;
    bool statusSilent = false, getsSilent = false, infoSilent = false;
    int badDebugChunk = -1;
    int debugStarts = 0;
    SimWirelessFirmware firmwareReceiver;
};

/** The headset's USB dongle (product 0x8010, HID) with a headset behind it: its own firmware
    word, the linked headset's information (zero while none is linked), the link probe (linked,
    Bluetooth mode, not linked) and the relayed requests: get, set (echoed), bulk get and bulk
    set of four pairs, status without the cable-only fields, the noise snapshot. While no headset
    is linked every relayed request is answered with the unreachable word. */
class SimDongle : public SimUsbDevice
{
public:
    static constexpr uint16_t productId = 0x8010;

    enum class Link
    {
        none,
        linked,
        bluetoothMode
    };

    struct Options
    {
        std::string usbSerial = "DG0001";
        uint32_t firmwareVersion = 0x12030007u; // 1.2.3 BUILD 7
        SimHeadsetState::Info headset;
    };

    explicit SimDongle (Options options);
    SimDongle() : SimDongle (Options {}) {}

    std::string devicePath() const;
    SimHeadsetState& headset() { return state; }
    /** Its own side of a firmware transfer (the dongle's firmware, not the headset's). */
    SimWirelessFirmware& firmware() { return firmwareReceiver; }

    void setLink (Link link);
    Link link() const;

    // ---- misbehaviour of relayed requests (information and probe are the dongle's own) ----
    /** The next n relayed requests are answered busy; with a command byte, only requests of it. */
    void busyNext (int n, uint8_t commandByte = 0);
    /** The next n relayed requests are answered unreachable (as is everything while unlinked);
        with a command byte, only requests of it. */
    void unreachableNext (int n, uint8_t commandByte = 0);
    /** Every relayed request is answered busy while set. */
    void alwaysBusy (bool busy);
    /** The linked headset's information reads as firmware 0 (the link is up, the read failed). */
    void headsetInfoUnreadable (bool unreadable);
    /** Probe replies carry this command byte instead of 0x80 (the reader must skip them). */
    void garbleProbes (bool garbled);

    // ---- observation ----
    int probes() const;
    int bulkGets() const;
    int bulkSets() const;
    int busyReplies() const;
    int unreachableReplies() const;

protected:
    std::vector<SimReply> respond (const Bytes& out) override;

private:
    std::vector<SimReply> relay (uint32_t word, const Bytes& payload);

    const Options options;
    SimHeadsetState state;
    mutable std::mutex stateLock;
    Link linkNow = Link::none;
    int busyLeft = 0, unreachableLeft = 0;
    uint8_t busyCommand = 0, unreachableCommand = 0;
    bool busyForever = false, infoUnreadable = false, probesGarbled = false;
    int probeCount = 0, bulkGetCount = 0, bulkSetCount = 0, busyCount = 0, unreachableCount = 0;
    SimWirelessFirmware firmwareReceiver;
};

} // namespace olvex::sim
