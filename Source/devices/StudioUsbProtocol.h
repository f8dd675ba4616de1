#pragma once

#include "devices/MicUsbProtocol.h"

#include <cstdint>
#include <optional>

/** The Studio's application-information block has the Mic's layout; byte 24 (the low byte of
    the update-request word) asks for a flash, byte 25 carries the profile version. */
using app_info_olvex_mic_studio = app_info_olvex_mic;

/** What the Studio adds to the Mic's bulk protocol (olvex::mic): one status reply with meters
    and both spectra, the encoder poll, the mute word without a table row and the second-computer
    link. Constants and pure decoders only; the device object does the exchanges. */
namespace olvex::studio
{
constexpr uint32_t cmdStatusGet = mic::cmdStatusGet;  // no sub-code: one reply carries everything
constexpr uint32_t cmdEncoderPoll = 0xAA000000;
constexpr uint8_t encoderReportHeaderByte = 0xAB;
constexpr int encoderReportBytes = 12;
constexpr int encoderReplyBufferBytes = 64;

/** The mute state lives at this address; it has no table row. */
constexpr unsigned muteAddress = 0x200;

constexpr int statusReplyBytes = 512;
constexpr int noiseSpectrumOffset = 72;
constexpr int inputSpectrumOffset = 128;

// Second-computer link (word 0 of the transfer buffer).
constexpr uint32_t linkPoll = 0xAC010000;        // asks for what the other side sent
constexpr uint32_t linkSilent = 0xACFFFFFF;      // reply: nothing to deliver
constexpr uint32_t linkPassthrough = 0xAC000000; // | length; length 0 is a keep-alive
constexpr uint32_t linkOpcodeMask = 0xFF000000;
constexpr int maxLinkPayloadBytes = 508;
constexpr int linkHeaderBytes = 4;

// Timing of the device loop.
constexpr int tickIntervalMs = 35;
constexpr int tickIntervalAfterResumeMs = 28;
constexpr int countdownStart = 3;      // the write pass and the status read first run on the fourth tick
constexpr int pressAndHoldMs = 400;
constexpr int linkPollIntervalMs = 500;
constexpr int keepAliveAfterLoops = 6; // 3 s of link loops without a good passthrough write
constexpr int silentPollsBeforeNotice = 3;
constexpr int companionTransferTimeoutMs = 150;

// Firmware upload.
constexpr int firmwareImageBytes = 280644;
constexpr int firmwareFinalWordPauseMs = 2000;

/** Meters and both spectra of one status reply. */
struct StatusRecords
{
    MicMeterRecord meters {};
    MicSpectrum inputSpectrum {};
    MicSpectrum noiseSpectrum {};
};

/** Decodes a complete (512-byte) status reply. */
StatusRecords statusFromReply (const uint8_t* reply);

/** One encoder report: signed steps since the last report and whether the button is held. */
struct EncoderReport
{
    int steps = 0;
    bool buttonHeld = false;
};

/** The report of a 12-byte encoder reply whose header's top byte is 0xAB; nothing otherwise. */
std::optional<EncoderReport> decodeEncoderReport (const uint8_t* reply, int received);

/** Payload length of the primary side's link-poll reply: header bits 0-15, where 0 means 508.
    Nothing when the header is not a link word or the length is above 508. */
std::optional<int> primaryLinkPayloadLength (uint32_t header);

/** Payload length of the companion's link-poll reply: header bits 0-15. Nothing for the silent
    word, a header that is not a link word, and a length of 0 (a relayed keep-alive) or above 508. */
std::optional<int> companionLinkPayloadLength (uint32_t header);

/** Profile version byte of the information block (byte 25). */
inline int profileVersion (const app_info_olvex_mic_studio& info) { return (int) ((info.updateRequest >> 8) & 0xFF); }

/** The information block asks to be flashed (byte 24 is 1). */
inline bool updateRequested (const app_info_olvex_mic_studio& info) { return (info.updateRequest & 0xFF) == 1; }
} // namespace olvex::studio
