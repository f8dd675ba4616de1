#pragma once

#include "sim/usb/SimUsbBus.h"
#include "usb/UsbDeviceIdentity.h"

#include <JuceHeader.h>

#include <array>
#include <map>
#include <set>
#include <vector>

namespace olvex::sim
{

/** A simulated Mix or Mix Screen on the simulated bus, speaking the family's protocol word for
    word: reset and the three information packets, parameter gets and sets with its own memory
    by device address, the input poll with encoder deltas and button bits, heartbeats, screen
    images reassembled and decoded (JPEG) into a framebuffer of the display's size, and the
    firmware and boot-animation uploads checked byte for byte, over bulk pipes in its normal
    mode or over HID reports in its flash mode.

    Misbehaviour is scripted per call: failed writes, empty or foreign poll replies, a failed
    image chunk, an upload packet rejected, left unanswered, answered with other words first, or
    the device unplugged while it is in flight. Thread-safe: the app's threads and the test
    thread may use it at once. */
class SimMix : public SimUsbDevice
{
public:
    static constexpr uint16_t mixProductId = 0x0004;
    static constexpr uint16_t mixScreenProductId = 0x0007;
    static constexpr uint16_t normalRelease = 0x0200;
    static constexpr uint16_t flashModeRelease = 0x0100;

    /** Upload packet indices for the misbehaviour calls: data chunks count from 0. */
    static constexpr int endPacket = -2;
    static constexpr int noPacket = -1;

    enum class Scheme : uint8_t
    {
        firmware = 0x80,
        animation = 0x81
    };

    struct Options
    {
        std::string serial = "0000000000401";
        bool screen = false;                          // Mix Screen (product 0x0007) rather than Mix
        bool flashMode = false;                       // enumerates as HID and speaks only uploads
        uint32_t firmwareVersion = 0x12050000u | 84;  // 1.2.5 BUILD 84
        uint16_t splashVersion = 3;
        bool updateRequired = false;                  // info byte 24: "flash now"
        std::array<uint8_t, 20> infoSerial {};        // used when useInfoSerial; else the USB serial
        bool useInfoSerial = false;
        std::array<uint32_t, 3> infoHeaders { 0x02000000u, 0x02000001u, 0x02000002u };
    };

    explicit SimMix (Options options);
    SimMix() : SimMix (Options {}) {}

    const Options& options() const { return opts; }

    /** The personality the scanner classifies it as (Mix, Mix Screen, or their flash modes). */
    UsbDeviceId personality() const;

    /** Makes a device path for it, as the scanner would. */
    std::string devicePath() const;

    // ---- device memory ----
    void setDeviceValue (uint32_t address, uint32_t value);
    uint32_t deviceValue (uint32_t address) const;   // 0 when never set
    /** Every parameter write {address, value}, in arrival order (screen writes included). */
    std::vector<std::pair<uint32_t, uint32_t>> parameterWrites() const;
    int getCount (uint32_t address) const;
    void clearCounts();

    // ---- knobs and buttons ----
    /** Movement of a knob, reported (summed, as a signed byte) by the next poll only. */
    void turn (int knob, int delta);
    /** An encoder word every poll reports until it is changed (0: back to turn()). */
    void holdEncoderWord (uint32_t word);
    void setButton (int button, bool pressed);
    int polls() const;
    /** Lone 0xF1000000 words (the ones that opened no image). */
    int heartbeats() const;

    // ---- screen ----
    struct ReceivedImage
    {
        Bytes jpeg;
        uint32_t x = 0, y = 0;
    };
    /** Every complete image, in arrival order. */
    std::vector<ReceivedImage> receivedImages() const;
    int imagesReceived() const;
    /** Chunks out of order, a trailer whose length does not match its chunks, undecodable data. */
    int imageErrors() const;
    /** The display: 800 x 480, black at first, with every received image painted at its place
        (decoded when asked for). */
    juce::Image framebuffer();
    void clearReceivedImages();

    // ---- uploads ----
    struct UploadRecord
    {
        int chunks = 0;             // data chunks that arrived
        int errors = 0;             // chunks whose index, payload or padding differed from the image
        int prefixErrors = 0;       // bulk: a chunk without its 0xA7 copy before it, or with another one
        bool endReceived = false;
        bool finalReceived = false;
        std::vector<uint8_t> received;
    };
    UploadRecord upload (Scheme scheme) const;
    /** The whole expected image arrived in order, then the end and the final packet. */
    bool uploadIntact (Scheme scheme) const;
    /** What the device expects (the built-in images by default). */
    void expectImage (Scheme scheme, const void* data, size_t size);

    // ---- misbehaviour ----
    /** Every OUT transfer or output report fails while set. */
    void failAllWrites (bool fail);
    /** The write of this image chunk fails (-1: none). */
    void failImageChunk (int index);
    /** Polls are answered with a zero-length packet. */
    void emptyPollReplies (bool empty);
    /** Polls are not answered at all. */
    void silentPolls (bool silent);
    /** Polls are answered under this header (0: the right one). */
    void pollReplyHeader (uint32_t header);
    /** Parameter sets of this address fail on the wire. */
    void failSetsFor (uint32_t address, bool fail = true);
    /** Parameter gets are answered with a zero-length packet. */
    void emptyGets (bool empty);
    /** The packet is answered 0x8xFFFFF1. */
    void rejectUploadPacket (int index);
    /** The packet gets no answer. */
    void silenceUploadPacket (int index);
    /** The device leaves the bus while the packet is in flight. */
    void unplugAtUploadPacket (int index);
    /** The packet is answered with n other words before its acceptance (n >= 800: only those). */
    void garbleUploadAnswer (int index, int n);

protected:
    std::vector<SimReply> respond (const Bytes& out) override;

private:
    struct Expected
    {
        const uint8_t* data = nullptr;
        size_t size = 0;
    };

    std::vector<SimReply> info() const;
    std::vector<SimReply> uploadPacket (uint32_t word, const Bytes& out);
    void imageChunk (uint32_t index, const Bytes& out);
    void imageTrailer (const Bytes& out);
    void paint (const ReceivedImage& image);
    Bytes reply (std::initializer_list<uint32_t> values) const;

    const Options opts;
    mutable std::mutex stateLock;
    std::map<uint32_t, uint32_t> memory;
    std::map<uint32_t, int> gets;
    std::set<uint32_t> failingSets;
    std::vector<std::pair<uint32_t, uint32_t>> writes;

    std::array<int, 4> deltas {};
    uint32_t heldEncoders = 0;
    uint32_t buttonWord = 0;
    int pollCount = 0, f1Words = 0, imageStarts = 0;

    Bytes assembly;
    uint32_t nextImageChunk = 0;
    bool imageOpen = false;
    std::vector<ReceivedImage> images;
    size_t painted = 0;
    int imageErrorCount = 0;
    juce::Image display;

    std::map<Scheme, UploadRecord> uploads;
    std::map<Scheme, Expected> expected;
    std::map<Scheme, uint32_t> nextUploadChunk;
    Bytes prefixPacket;
    bool prefixPending = false;

    bool writesFail = false, emptyPolls = false, pollsSilent = false, getsEmpty = false;
    uint32_t pollHeader = 0;
    int failingImageChunk = -1;
    int rejectIndex = noPacket, silentIndex = noPacket, unplugIndex = noPacket, garbleIndex = noPacket, garbleCount = 0;
};

} // namespace olvex::sim
