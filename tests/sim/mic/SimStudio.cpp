/*
 * Answers the USB packets of a Studio and of its companion and carries payloads between the two.
 * SimStudio::respond looks at the first word of a packet, handles encoder polls, link polls and
 * passthrough writes itself and leaves the rest to SimMic. A passthrough write from either side
 * enters a queue of the relay and comes out with the other side's link poll, so both devices must
 * share one relay. The relay has its own lock and calls no device, so it may be used under a
 * device's lock.
 */
#include "sim/mic/SimStudio.h"

#include "BinaryData.h"
#include "usb/DevicePath.h"

#include <cstring>

namespace olvex::sim
{
namespace
{
// The poll and silent words share their top byte with linkWord, so a test of that byte alone would
// take them for passthroughs.
constexpr uint32_t linkPollWord = 0xAC010000u;
constexpr uint32_t linkSilentWord = 0xACFFFFFFu;
constexpr uint32_t linkWord = 0xAC000000u;

// The caller holds the relay's lock. Dropping before pushing keeps the size within depth: with 16
// queued, the 17th pushes out the first.
void keepLast (std::deque<Bytes>& queue, Bytes payload)
{
    if (queue.size() >= SimStudioRelay::depth)
        queue.pop_front();
    queue.push_back (std::move (payload));
}

// Nothing means an empty queue, while an empty payload is a queued keep-alive; callers must keep
// the two apart.
std::optional<Bytes> takeFront (std::deque<Bytes>& queue)
{
    if (queue.empty())
        return std::nullopt;
    auto front = std::move (queue.front());
    queue.pop_front();
    return front;
}

/** The payload of a passthrough write, or nothing when the word is not one. */
std::optional<Bytes> passthroughPayload (const Bytes& out)
{
    const auto word = wordAt (out, 0);
    if ((word & 0xFF000000u) != linkWord || word == linkPollWord || word == linkSilentWord)
        return std::nullopt;
    const size_t length = word & 0xFFFFu;
    // The length is cut to what arrived: 0xAC000005 in a packet of 7 bytes gives 3 bytes.
    return Bytes (out.begin() + 4, out.begin() + 4 + (long) std::min (length, out.size() - 4));
}

std::vector<SimReply> answerLinkPoll (std::optional<Bytes> payload)
{
    return { SimReply::bytes (payload ? linkReply (*payload) : words ({ linkSilentWord })) };
}
} // namespace

Bytes linkReply (const Bytes& payload)
{
    // 3 bytes of payload give 0xAC000003. The size is not masked, so it must stay below 0x10000 to
    // leave the upper bits alone.
    auto reply = words ({ linkWord | (uint32_t) payload.size() });
    reply.insert (reply.end(), payload.begin(), payload.end());
    return reply;
}

// ---- relay -------------------------------------------------------------------------------------

void SimStudioRelay::fromPrimary (Bytes payload)
{
    std::lock_guard<std::mutex> g (lock);
    primaryLog.push_back (payload);
    if (payload.empty())
        ++keepAlives;
    keepLast (toCompanion, std::move (payload));
}

void SimStudioRelay::fromCompanion (Bytes payload)
{
    std::lock_guard<std::mutex> g (lock);
    // Logged before the test, so keep-alives appear here though they are never queued.
    companionLog.push_back (payload);
    if (! payload.empty()) // a length of 0 would read as 508 bytes on the primary side
        keepLast (toPrimary, std::move (payload));
}

std::optional<Bytes> SimStudioRelay::takeForPrimary() { std::lock_guard<std::mutex> g (lock); return takeFront (toPrimary); }
std::optional<Bytes> SimStudioRelay::takeForCompanion() { std::lock_guard<std::mutex> g (lock); return takeFront (toCompanion); }
std::vector<Bytes> SimStudioRelay::sentByPrimary() const { std::lock_guard<std::mutex> g (lock); return primaryLog; }
std::vector<Bytes> SimStudioRelay::sentByCompanion() const { std::lock_guard<std::mutex> g (lock); return companionLog; }
int SimStudioRelay::keepAlivesFromPrimary() const { std::lock_guard<std::mutex> g (lock); return keepAlives; }

// ---- Studio ------------------------------------------------------------------------------------

SimMic::Options SimStudio::defaults()
{
    Options o;
    o.serial = "STU0001";
    o.productId = studioProductId;
    o.firmwareVersion = 0x12030000u | 125; // 1.2.3 BUILD 125
    o.firmware = reinterpret_cast<const uint8_t*> (BinaryData::StudioFirmware_bin);
    o.firmwareBytes = (size_t) BinaryData::StudioFirmware_binSize;
    return o;
}

SimStudio::SimStudio (Options o, std::shared_ptr<SimStudioRelay> r) : SimMic (std::move (o)), link (std::move (r)) {}

std::string SimStudio::devicePath() const
{
    return usb::makeDevicePath (UsbDeviceId::Studio, options.serial, usb::makerVendorId, options.productId, 0x0200);
}

void SimStudio::turnEncoder (int steps) { std::lock_guard<std::mutex> g (studioLock); pendingSteps += steps; }
void SimStudio::setButtonHeld (bool held) { std::lock_guard<std::mutex> g (studioLock); buttonHeld = held; }
int SimStudio::encoderPolls() const { std::lock_guard<std::mutex> g (studioLock); return encoderPollCount; }
void SimStudio::silenceLink (bool silent) { std::lock_guard<std::mutex> g (studioLock); linkSilent = silent; }
void SimStudio::answerNextLinkPoll (Bytes reply) { std::lock_guard<std::mutex> g (studioLock); nextLinkReply = std::move (reply); }
int SimStudio::linkPolls() const { std::lock_guard<std::mutex> g (studioLock); return linkPollCount; }

void SimStudio::setEncoderReply (int bytes, uint8_t headerByte)
{
    std::lock_guard<std::mutex> g (studioLock);
    encoderReplyBytes = bytes;
    encoderHeaderByte = headerByte;
}

// The caller already holds stateLock, so the spectra are read directly; locking again would
// deadlock.
Bytes SimStudio::statusReply (unsigned) const
{
    // One reply carries everything: the meters where the Mic's meter reply has them, then the
    // noise and the input spectrum.
    auto reply = SimMic::statusReply (0);
    // Makes room whatever length the base reply has: the noise fills bytes 72 to 127, the input
    // bytes 128 to 183.
    reply.resize (512, 0);
    for (size_t i = 0; i < 14; ++i)
    {
        putFloat (reply, 72 + 4 * i, noiseSpectrum[i]);
        putFloat (reply, 128 + 4 * i, inputSpectrum[i]);
    }
    // Cut last, since a shorter reply could not take the writes above.
    if (statusBytes > 0)
        reply.resize ((size_t) statusBytes);
    return reply;
}

std::vector<SimReply> SimStudio::respond (const Bytes& out)
{
    // Tested first, so a failed write neither uses up encoder steps nor takes a payload from the
    // relay.
    if (writesFailing())
        return { SimReply::fail (usb::usbErrorIo) };
    const auto word = wordAt (out, 0);
    if (word == 0xAA000000u)
    {
        std::lock_guard<std::mutex> g (studioLock);
        ++encoderPollCount;
        // -3 steps become 0xFD. What exceeds a signed byte is lost: 200 steps report 127, and the
        // next line clears all 200.
        const auto steps = (uint8_t) (int8_t) juce::jlimit (-128, 127, pendingSteps);
        pendingSteps = 0;
        auto reply = words ({ (uint32_t) encoderHeaderByte << 24, steps, buttonHeld ? 1u : 0u });
        if (encoderReplyBytes > 0)
            reply.resize ((size_t) encoderReplyBytes);
        return { SimReply::bytes (reply) };
    }
    if (word == linkPollWord)
    {
        std::lock_guard<std::mutex> g (studioLock);
        ++linkPollCount;
        // A scripted reply goes before silence and the relay. The exchange clears it, so it serves
        // one poll and leaves the relay's queue as it was.
        if (nextLinkReply)
            return { SimReply::bytes (*std::exchange (nextLinkReply, std::nullopt)) };
        // Takes nothing from the relay, so payloads wait there, up to its depth, until the silence
        // ends.
        if (linkSilent)
            return answerLinkPoll (std::nullopt);
        return answerLinkPoll (link->takeForPrimary());
    }
    if (auto payload = passthroughPayload (out))
    {
        link->fromPrimary (std::move (*payload));
        return {};
    }
    return SimMic::respond (out);
}

// ---- companion ---------------------------------------------------------------------------------

SimStudioCompanion::SimStudioCompanion (std::shared_ptr<SimStudioRelay> r, std::string s)
    : SimUsbDevice ({ usb::makerVendorId, companionProductId, 0x0200, s, false, 4 }), link (std::move (r)), serial (std::move (s))
{
}

std::string SimStudioCompanion::devicePath() const
{
    return usb::makeDevicePath (UsbDeviceId::StudioCompanion, serial, usb::makerVendorId, companionProductId, 0x0200);
}

int SimStudioCompanion::linkPolls() const { std::lock_guard<std::mutex> g (companionLock); return linkPollCount; }

std::vector<SimReply> SimStudioCompanion::respond (const Bytes& out)
{
    const auto word = wordAt (out, 0);
    if (word == 0xA1000000u)
    {
        auto reply = words ({ 0xA2000000u, 0x12030000u | 125 }, 512);
        // At most 20 characters are copied, to bytes 8 to 27.
        std::memcpy (reply.data() + 8, serial.data(), std::min<size_t> (20, serial.size()));
        return { SimReply::bytes (reply) };
    }
    if (word == linkPollWord)
    {
        {
            std::lock_guard<std::mutex> g (companionLock);
            ++linkPollCount;
        }
        return answerLinkPoll (link->takeForCompanion());
    }
    if (auto payload = passthroughPayload (out))
        link->fromCompanion (std::move (*payload));
    // A passthrough gets no reply, and words not handled above are ignored.
    return {};
}

} // namespace olvex::sim
