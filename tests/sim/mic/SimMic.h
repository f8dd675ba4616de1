#pragma once

#include "sim/usb/SimUsbBus.h"

#include <array>
#include <map>
#include <set>

namespace olvex::sim
{

/** A simulated Mic on the simulated bus, speaking the Mic's bulk protocol word for word:
    reset and info block, parameter get and set (the device keeps its own memory by address),
    status sub-commands with meters and spectra, the noise snapshot and the firmware chunks with
    their acknowledgements (checked byte for byte against the built-in image).

    Device-side changes (setDeviceValue) are what the app's read-back sees. Misbehaviour is
    scripted per call: stale reply headers, values that do not stick, empty reads, failed writes,
    a rejected firmware chunk, unplugging in the middle of a transfer. Thread-safe: the app's
    threads and the test thread may use it at once. */
class SimMic : public SimUsbDevice
{
public:
    static constexpr uint16_t micProductId = 0x0001;
    static constexpr uint16_t compatibilityProductId = 0x4001;

    struct Options
    {
        std::string serial = "MIC0001";
        uint16_t productId = micProductId;
        uint32_t firmwareVersion = 0x11020000u | 199; // 1.1.2 BUILD 199
        std::array<uint8_t, 20> infoSerial {};       // empty: the USB serial
        bool useInfoSerial = false;
        uint32_t updateRequest = 0;
        uint32_t infoHeader = 0xA2000000;             // another value fails the handshake
        int infoReplyBytes = 512;                     // a shorter info reply is cut
        const uint8_t* firmware = nullptr;            // the image to expect; null: the Mic's built-in one
        size_t firmwareBytes = 0;
    };

    explicit SimMic (Options options);
    SimMic() : SimMic (Options {}) {}

    /** Makes a device path for it, as the scanner would. */
    std::string devicePath() const;

    // ---- device memory ----
    void setDeviceValue (uint32_t address, uint32_t value);      // a change made on the device
    uint32_t deviceValue (uint32_t address) const;                // 0 when never set
    void setDeviceFloat (uint32_t address, float value);
    float deviceFloat (uint32_t address) const;
    int setCount (uint32_t address) const;                        // set commands received for it
    int getCount (uint32_t address) const;                        // get commands received for it
    std::vector<uint32_t> setOrder() const;                       // addresses of set commands, in order
    void clearCounts();

    // ---- status ----
    void setMeters (const std::array<float, 10>& values);
    void setInputSpectrum (const std::array<float, 14>& values);
    void setNoiseSpectrum (const std::array<float, 14>& values);
    /** Status replies shorter than 512 bytes (0: full length). */
    void setStatusReplyBytes (int bytes);
    int noiseSnapshots() const;
    int statusRequests (unsigned sub) const;

    // ---- misbehaviour ----
    /** The next get reply of this address comes after n replies with other headers. */
    void staleRepliesFor (uint32_t address, int n);
    /** The next get reply of this address becomes readable only ms later (on olvex::Clock). */
    void delayReplyFor (uint32_t address, int ms);
    /** Set commands for the address are accepted but the old value stays. */
    void valueDoesNotStick (uint32_t address, bool stuck = true);
    /** The next n get requests (any address; 0 = all) get an empty (zero-length) reply. */
    void emptyReads (int n);
    /** Every OUT transfer fails with an I/O error while set. */
    void failAllWrites (bool fail);
    /** Set commands for the address fail on the wire. */
    void failSetsFor (uint32_t address, bool fail = true);
    /** Rejects the chunk with this index (0x80FFFFF1); -1: none. */
    void rejectChunk (int index);
    /** Answers this chunk only with words other than the two acknowledgements. */
    void garbleAckOfChunk (int index, int words);
    /** Leaves the bus while this chunk is in flight; -1: never. */
    void unplugAtChunk (int index);
    /** Rejects the end marker. */
    void rejectEndMarker (bool reject);
    /** Sends no acknowledgement for this chunk: the reply is a zero-length packet. */
    void emptyAckOfChunk (int index);

    // ---- firmware observation ----
    int chunksReceived() const;            // data chunks that arrived (accepted or not)
    int chunkErrors() const;               // chunks whose index or payload differed from the image
    bool endMarkerReceived() const;
    bool finalWordReceived() const;
    /** The whole image arrived in order, the end marker and the final word followed. */
    bool imageReceivedIntact() const;
    std::vector<uint8_t> receivedImage() const;

    /** The Mic's built-in image. */
    static const uint8_t* firmwareImage();
    static size_t firmwareImageSize();

    /** The image this device expects: the Mic's unless the options give another. */
    const uint8_t* expectedImage() const;
    size_t expectedImageSize() const;

protected:
    std::vector<SimReply> respond (const Bytes& out) override;

    /** The reply to a status request; the caller holds stateLock. */
    virtual Bytes statusReply (unsigned sub) const;

    /** Writes a float at a byte offset of a reply. */
    static void putFloat (Bytes& reply, size_t offset, float value);

    /** failAllWrites is set. */
    bool writesFailing() const;

    const Options options;
    mutable std::mutex stateLock;
    std::array<float, 10> meters {};
    std::array<float, 14> inputSpectrum {}, noiseSpectrum {};
    int statusBytes = 0;

private:
    std::vector<SimReply> firmwareCommand (uint32_t word, const Bytes& out);

    std::map<uint32_t, uint32_t> memory;
    std::map<uint32_t, int> sets, gets, stale, delays;
    std::vector<uint32_t> setSequence;
    std::set<uint32_t> stuck, failingSets;
    int emptyReadsLeft = 0;
    bool emptyReadsForever = false;
    bool writesFail = false;
    int snapshots = 0;
    std::map<unsigned, int> statusCounts;

    int rejectIndex = -1, unplugIndex = -1, garbleIndex = -1, garbleWords = 0, emptyAckIndex = -1;
    bool rejectEnd = false;
    int chunks = 0, badChunks = 0;
    uint32_t nextChunk = 0;
    bool endMarker = false, finalWord = false;
    std::vector<uint8_t> received;
};

} // namespace olvex::sim
