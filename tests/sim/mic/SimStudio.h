#pragma once

#include "sim/mic/SimMic.h"

#include <deque>
#include <optional>

namespace olvex::sim
{

/** The Studio hardware's relay between its two USB functions: what the primary computer writes
    as a passthrough is read by the companion's link poll on the second computer, and the other
    way round. Each direction is a queue of at most 16 payloads (the oldest goes first when it is
    full). A keep-alive (length 0) from the primary is counted and reaches the companion as a
    bare header; the companion's keep-alives are only counted. Thread-safe. */
class SimStudioRelay
{
public:
    static constexpr size_t depth = 16;

    void fromPrimary (Bytes payload);
    void fromCompanion (Bytes payload);

    /** The next payload for each side, or nothing while the other side has sent nothing new. */
    std::optional<Bytes> takeForPrimary();
    std::optional<Bytes> takeForCompanion();

    // ---- observation ----
    std::vector<Bytes> sentByPrimary() const;    // every payload, keep-alives as empty ones
    std::vector<Bytes> sentByCompanion() const;
    int keepAlivesFromPrimary() const;

private:
    mutable std::mutex lock;
    std::deque<Bytes> toPrimary, toCompanion;
    std::vector<Bytes> primaryLog, companionLog;
    int keepAlives = 0;
};

/** A simulated Studio (function 3) on the simulated bus: the Mic's bulk words (parameters by
    address, info block, firmware chunks checked against the Studio's built-in image) plus what
    the Studio adds: one 512-byte status reply with the meters at the Mic's offsets, the noise
    spectrum at byte 72 and the input spectrum at byte 128; the encoder poll (steps turned since
    the last poll as a signed byte, the button held); the mute word at 0x200 (kept in the device
    memory like any address, with no table row on the app side); and the link: passthrough
    writes go to the relay, link polls answer with the companion's next payload or the silent
    word. Thread-safe. */
class SimStudio : public SimMic
{
public:
    static constexpr uint16_t studioProductId = 0x0003;
    static constexpr unsigned muteAddress = 0x200;

    /** Serial "STU0001", build 125, the Studio's image. */
    static Options defaults();

    explicit SimStudio (Options options = defaults(), std::shared_ptr<SimStudioRelay> relay = std::make_shared<SimStudioRelay>());

    std::string devicePath() const;
    std::shared_ptr<SimStudioRelay> relay() const { return link; }

    // ---- encoder ----
    /** Adds steps (negative: down) to what the next encoder poll reports. */
    void turnEncoder (int steps);
    void setButtonHeld (bool held);
    /** Encoder replies of another length or header (0: the real 12 bytes with 0xAB). */
    void setEncoderReply (int bytes, uint8_t headerByte = 0xAB);
    int encoderPolls() const;

    // ---- link ----
    /** While set, every link poll answers the silent word, whatever the relay holds. */
    void silenceLink (bool silent);
    /** The next link poll answers exactly these bytes. */
    void answerNextLinkPoll (Bytes reply);
    int linkPolls() const;

protected:
    std::vector<SimReply> respond (const Bytes& out) override;
    Bytes statusReply (unsigned sub) const override;

private:
    std::shared_ptr<SimStudioRelay> link;
    mutable std::mutex studioLock;
    int pendingSteps = 0;
    bool buttonHeld = false;
    int encoderReplyBytes = 0;
    uint8_t encoderHeaderByte = 0xAB;
    int encoderPollCount = 0;
    bool linkSilent = false;
    std::optional<Bytes> nextLinkReply;
    int linkPollCount = 0;
};

/** The Studio's companion function (UsbDeviceId 10) as the second computer sees it: the info
    block, and the link through the same relay as its SimStudio. */
class SimStudioCompanion : public SimUsbDevice
{
public:
    static constexpr uint16_t companionProductId = 0x4003;

    SimStudioCompanion (std::shared_ptr<SimStudioRelay> relay, std::string serial = "STU0001");

    std::string devicePath() const;
    int linkPolls() const;

protected:
    std::vector<SimReply> respond (const Bytes& out) override;

private:
    std::shared_ptr<SimStudioRelay> link;
    const std::string serial;
    mutable std::mutex companionLock;
    int linkPollCount = 0;
};

/** Bytes of a link reply: the header 0xAC000000 | length, then the payload. */
Bytes linkReply (const Bytes& payload);

} // namespace olvex::sim
