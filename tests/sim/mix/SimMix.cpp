/*
 * Plays the device side of a Mix: respond picks a branch by the top byte of a packet's first word
 * and returns the replies. For the screen, an 0xF1 word opens an image, 0x50 chunks fill assembly,
 * the trailer files the JPEG in images, and framebuffer() paints it later. Upload chunks are
 * compared with the expected image and, outside flash mode, with the prefix packet sent before
 * them. respond holds stateLock throughout, so the helpers it calls take no lock, and calling a
 * public accessor from them would deadlock.
 */
#include "sim/mix/SimMix.h"

#include "BinaryData.h"
#include "usb/DevicePath.h"

#include <cstring>

namespace olvex::sim
{
namespace
{
constexpr uint32_t opcode (uint32_t word) { return word & 0xFF000000u; }
constexpr uint32_t low24 (uint32_t word) { return word & 0x00FFFFFFu; }

constexpr size_t replyBytes = 64;
constexpr size_t packetBytes = 1024;
constexpr size_t imagePayload = 1020;
// An upload chunk carries 4 bytes less than an image chunk: 4 of header, 1016 of data and 4 of
// 0xFF fill the 1024.
constexpr size_t uploadPayload = 1016;
constexpr int displayWidth = 800, displayHeight = 480;

template <typename Map>
typename Map::mapped_type valueOrZero (const Map& map, typename Map::key_type key)
{
    const auto it = map.find (key);
    return it == map.end() ? typename Map::mapped_type {} : it->second;
}

SimUsbDevice::Identity identityFor (const SimMix::Options& o)
{
    SimUsbDevice::Identity id;
    id.productId = o.screen ? SimMix::mixScreenProductId : SimMix::mixProductId;
    id.bcdDevice = o.flashMode ? SimMix::flashModeRelease : SimMix::normalRelease;
    id.serial = o.serial;
    id.hid = o.flashMode;
    return id;
}
} // namespace

// The base class is built before opts, so the identity is read from o before o is moved.
SimMix::SimMix (Options o)
    : SimUsbDevice (identityFor (o)), opts (std::move (o)), display (juce::Image::RGB, displayWidth, displayHeight, true)
{
    expected[Scheme::firmware] = { reinterpret_cast<const uint8_t*> (BinaryData::MixFirmware_bin), (size_t) BinaryData::MixFirmware_binSize };
    expected[Scheme::animation] = { reinterpret_cast<const uint8_t*> (BinaryData::MixBootAnimation_bin),
                                    (size_t) BinaryData::MixBootAnimation_binSize };
}

UsbDeviceId SimMix::personality() const
{
    if (opts.flashMode)
        return opts.screen ? UsbDeviceId::MixScreenHid : UsbDeviceId::MixHid;
    return opts.screen ? UsbDeviceId::MixScreen : UsbDeviceId::Mix;
}

std::string SimMix::devicePath() const
{
    return usb::makeDevicePath (personality(), opts.serial, identity().vendorId, identity().productId, identity().bcdDevice);
}

Bytes SimMix::reply (std::initializer_list<uint32_t> values) const
{
    return words (values, replyBytes);
}

// ---- memory ----
void SimMix::setDeviceValue (uint32_t a, uint32_t v) { std::lock_guard<std::mutex> g (stateLock); memory[a] = v; }
uint32_t SimMix::deviceValue (uint32_t a) const { std::lock_guard<std::mutex> g (stateLock); return valueOrZero (memory, a); }
int SimMix::getCount (uint32_t a) const { std::lock_guard<std::mutex> g (stateLock); return valueOrZero (gets, a); }

std::vector<std::pair<uint32_t, uint32_t>> SimMix::parameterWrites() const
{
    std::lock_guard<std::mutex> g (stateLock);
    return writes;
}

void SimMix::clearCounts()
{
    std::lock_guard<std::mutex> g (stateLock);
    gets.clear();
    writes.clear();
    // f1Words and imageStarts are reset together because heartbeats() is their difference.
    pollCount = f1Words = imageStarts = 0;
}

// ---- knobs and buttons ----
void SimMix::turn (int knob, int delta)
{
    std::lock_guard<std::mutex> g (stateLock);
    // Turns add up until a poll reports them; a knob outside the array throws.
    deltas.at ((size_t) knob) += delta;
}

void SimMix::holdEncoderWord (uint32_t word) { std::lock_guard<std::mutex> g (stateLock); heldEncoders = word; }

void SimMix::setButton (int button, bool pressed)
{
    std::lock_guard<std::mutex> g (stateLock);
    const auto bit = 1u << button;
    buttonWord = pressed ? (buttonWord | bit) : (buttonWord & ~bit);
}

int SimMix::polls() const { std::lock_guard<std::mutex> g (stateLock); return pollCount; }
// An 0xF1 word counts as a heartbeat until chunk 0 of an image follows it: three such words and
// one image give 2.
int SimMix::heartbeats() const { std::lock_guard<std::mutex> g (stateLock); return f1Words - imageStarts; }

// ---- screen ----
std::vector<SimMix::ReceivedImage> SimMix::receivedImages() const { std::lock_guard<std::mutex> g (stateLock); return images; }
int SimMix::imagesReceived() const { std::lock_guard<std::mutex> g (stateLock); return (int) images.size(); }
int SimMix::imageErrors() const { std::lock_guard<std::mutex> g (stateLock); return imageErrorCount; }

void SimMix::clearReceivedImages()
{
    std::lock_guard<std::mutex> g (stateLock);
    images.clear();
    // This is an index into images; left at 5, it would keep the first five new images from being
    // drawn.
    painted = 0;
}

juce::Image SimMix::framebuffer()
{
    // Images are decoded only here, once each and in order of arrival, so a broken JPEG shows in
    // imageErrors() only after this call.
    std::lock_guard<std::mutex> g (stateLock);
    for (; painted < images.size(); ++painted)
        paint (images[painted]);
    // Copies of a juce::Image share their pixels, so without createCopy later paints would change
    // the caller's picture.
    return display.createCopy();
}

void SimMix::paint (const ReceivedImage& image)
{
    juce::MemoryInputStream in (image.jpeg.data(), image.jpeg.size(), false);
    juce::JPEGImageFormat jpeg;
    const auto decoded = jpeg.canUnderstand (in) ? (in.setPosition (0), jpeg.decodeImage (in)) : juce::Image();
    if (! decoded.isValid())
    {
        ++imageErrorCount;
        return;
    }
    // Pixels off the display are dropped, as the display would.
    const auto area = juce::Rectangle<int> ((int) image.x, (int) image.y, decoded.getWidth(), decoded.getHeight())
                          .getIntersection (display.getBounds());
    // The area is in display coordinates: of a 100 pixel wide image at x 750, columns 0 to 49 are
    // drawn.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            display.setPixelAt (x, y, decoded.getPixelAt (x - (int) image.x, y - (int) image.y));
}

void SimMix::imageChunk (uint32_t index, const Bytes& out)
{
    // A bad chunk is counted but still added, and the expected index follows the received one:
    // after chunk 3, chunk 5 costs one error and 6 fits again. The last chunk must be full size
    // too, as the trailer gives the true length.
    if (! imageOpen || index != nextImageChunk || out.size() != packetBytes)
        ++imageErrorCount;
    if (index == 0 && imageOpen)
        ++imageStarts;
    nextImageChunk = index + 1;
    assembly.insert (assembly.end(), out.begin() + 4, out.end());
}

void SimMix::imageTrailer (const Bytes& out)
{
    const auto length = (size_t) wordAt (out, 4);
    const auto chunks = (size_t) nextImageChunk;
    // The division rounds up: 2040 bytes need 2 chunks, 2041 need 3. A skipped index can make the
    // count match with too few bytes, so the length is also checked against assembly before it
    // serves as a range.
    if (! imageOpen || length == 0 || (length + imagePayload - 1) / imagePayload != chunks || length > assembly.size())
    {
        ++imageErrorCount;
        imageOpen = false;
        return;
    }
    images.push_back ({ Bytes (assembly.begin(), assembly.begin() + (long) length), wordAt (out, 8), wordAt (out, 12) });
    imageOpen = false;
}

// ---- uploads ----
SimMix::UploadRecord SimMix::upload (Scheme s) const { std::lock_guard<std::mutex> g (stateLock); return valueOrZero (uploads, s); }

bool SimMix::uploadIntact (Scheme s) const
{
    std::lock_guard<std::mutex> g (stateLock);
    const auto record = valueOrZero (uploads, s);
    const auto image = valueOrZero (expected, s);
    return record.errors == 0 && record.prefixErrors == 0 && record.endReceived && record.finalReceived
        && record.received.size() == image.size && std::memcmp (record.received.data(), image.data, image.size) == 0;
}

void SimMix::expectImage (Scheme s, const void* data, size_t size)
{
    std::lock_guard<std::mutex> g (stateLock);
    // Only the pointer is kept, so the data must outlive the uploads and the uploadIntact() calls
    // that use it.
    expected[s] = { static_cast<const uint8_t*> (data), size };
}

// Records one upload packet and builds its answer. A chunk that differs from the expected image
// raises the error count but is still acknowledged with 0xFFFFF0 in the low bits; only rejectIndex
// brings 0xFFFFF1.
std::vector<SimReply> SimMix::uploadPacket (uint32_t word, const Bytes& out)
{
    const auto scheme = (Scheme) (word >> 24);
    auto& record = uploads[scheme];
    const auto answerWord = [scheme] (uint32_t low) { return ((uint32_t) scheme << 24) | low; };

    if (low24 (word) == 0xFFFFFF)
    {
        record.finalReceived = true;
        return {};
    }

    // The end marker goes by an index of its own, so a test can silence, garble or reject it like
    // a chunk.
    int index = endPacket;
    if (low24 (word) == 0xFFFFFE)
    {
        record.endReceived = true;
    }
    else
    {
        index = (int) low24 (word);
        // Chunk 0 starts a new record, so errors of an earlier attempt do not count against this
        // one.
        if (index == 0)
        {
            record = {};
            nextUploadChunk[scheme] = 0;
        }
        if (index == unplugIndex)
            return { SimReply::vanish() };

        ++record.chunks;
        const auto image = expected[scheme];
        const size_t offset = (size_t) index * uploadPayload;
        // In an image of 2500 bytes chunk 2 starts at 2032 and holds 468. Chunk 3 would start at
        // 3048 and gets 0; the test keeps the unsigned subtraction from wrapping.
        const size_t imageBytes = offset < image.size ? std::min (uploadPayload, image.size - offset) : 0;
        bool good = out.size() == packetBytes && (uint32_t) index == nextUploadChunk[scheme] && imageBytes > 0;
        // After the image bytes the payload must be 0xFF. Testing good first keeps the loop from
        // reading a packet of the wrong size.
        for (size_t i = 0; good && i < packetBytes - 4; ++i)
            good = out[4 + i] == (i < imageBytes ? image.data[offset + i] : 0xFF);
        if (good)
            record.received.insert (record.received.end(), out.begin() + 4, out.begin() + 4 + (long) imageBytes);
        else
            ++record.errors;
        // Follows the received index, so a gap costs one error instead of one for each later
        // chunk.
        nextUploadChunk[scheme] = (uint32_t) index + 1;

        // In its normal mode the device gets each chunk twice, first under the prefix word.
        if (! opts.flashMode
            && (! prefixPending || prefixPacket.size() != out.size() || ! std::equal (out.begin() + 4, out.end(), prefixPacket.begin() + 4)))
            ++record.prefixErrors;
    }
    // A prefix packet serves one chunk; the end marker uses it up as well.
    prefixPending = false;

    if (index == silentIndex)
        return {};
    std::vector<SimReply> replies;
    if (index == garbleIndex)
        for (int i = 0; i < garbleCount; ++i)
            replies.push_back (SimReply::bytes (reply ({ 0x12345678u })));
    // With a count of 3 the real answer is the fourth reply; from 800 on it is left out.
    if (index != garbleIndex || garbleCount < 800)
        replies.push_back (SimReply::bytes (reply ({ answerWord (index == rejectIndex ? 0xFFFFF1u : 0xFFFFF0u) })));
    return replies;
}

// ---- misbehaviour ----
void SimMix::failAllWrites (bool f) { std::lock_guard<std::mutex> g (stateLock); writesFail = f; }
void SimMix::failImageChunk (int i) { std::lock_guard<std::mutex> g (stateLock); failingImageChunk = i; }
void SimMix::emptyPollReplies (bool e) { std::lock_guard<std::mutex> g (stateLock); emptyPolls = e; }
void SimMix::silentPolls (bool s) { std::lock_guard<std::mutex> g (stateLock); pollsSilent = s; }
void SimMix::pollReplyHeader (uint32_t h) { std::lock_guard<std::mutex> g (stateLock); pollHeader = h; }
void SimMix::failSetsFor (uint32_t a, bool f)
{
    std::lock_guard<std::mutex> g (stateLock);
    if (f)
        failingSets.insert (a);
    else
        failingSets.erase (a);
}

void SimMix::emptyGets (bool e) { std::lock_guard<std::mutex> g (stateLock); getsEmpty = e; }
void SimMix::rejectUploadPacket (int i) { std::lock_guard<std::mutex> g (stateLock); rejectIndex = i; }
void SimMix::silenceUploadPacket (int i) { std::lock_guard<std::mutex> g (stateLock); silentIndex = i; }
void SimMix::unplugAtUploadPacket (int i) { std::lock_guard<std::mutex> g (stateLock); unplugIndex = i; }

void SimMix::garbleUploadAnswer (int i, int n)
{
    std::lock_guard<std::mutex> g (stateLock);
    garbleIndex = i;
    garbleCount = n;
}

// ---- protocol ----
std::vector<SimReply> SimMix::info() const
{
    std::vector<SimReply> packets;
    for (uint32_t n = 0; n < 3; ++n)
    {
        Bytes packet = reply ({ opts.infoHeaders[n] });
        if (n == 0)
        {
            const auto version = words ({ opts.firmwareVersion });
            std::copy (version.begin(), version.end(), packet.begin() + 4);
            if (opts.useInfoSerial)
                std::memcpy (packet.data() + 8, opts.infoSerial.data(), opts.infoSerial.size());
            else
                std::memcpy (packet.data() + 8, opts.serial.data(), std::min<size_t> (20, opts.serial.size()));
            // The USB serial is cut to 20 bytes, 8 to 27, and so stays clear of this flag.
            packet[28] = opts.updateRequired ? 1 : 0;
            packet[30] = (uint8_t) opts.splashVersion;
            packet[31] = (uint8_t) (opts.splashVersion >> 8);
        }
        packets.push_back (SimReply::bytes (packet));
    }
    return packets;
}

std::vector<SimReply> SimMix::respond (const Bytes& out)
{
    std::lock_guard<std::mutex> g (stateLock);
    if (writesFail)
        return { SimReply::fail (usb::usbErrorIo) };

    const auto word = wordAt (out, 0);
    // Comes before the flash mode test because uploads work in both modes.
    if (opcode (word) == 0x80000000u || opcode (word) == 0x81000000u)
        return uploadPacket (word, out);
    if (opts.flashMode)
        return {}; // in flash mode the device speaks only uploads

    switch (opcode (word))
    {
        case 0x00000000u: // reset
            return {};

        case 0x01000000u:
            return info();

        case 0x03000000u:
            ++gets[low24 (word)];
            if (getsEmpty)
                return { SimReply::bytes ({}) };
            return { SimReply::bytes (reply ({ 0x04000000u | low24 (word), valueOrZero (memory, low24 (word)) })) };

        case 0x04000000u:
            // A failed set changes neither the memory nor the log of writes.
            if (failingSets.count (low24 (word)) != 0)
                return { SimReply::fail (usb::usbErrorIo) };
            if (out.size() >= 8)
            {
                memory[low24 (word)] = wordAt (out, 4);
                writes.emplace_back (low24 (word), wordAt (out, 4));
            }
            return {};

        case 0x05000000u:
        {
            ++pollCount;
            // This return and the next leave deltas alone, so the movement waits for the next poll
            // that is answered in full.
            if (pollsSilent)
                return {};
            if (emptyPolls)
                return { SimReply::bytes ({}) };
            uint32_t encoderWord = heldEncoders;
            // One byte per knob, knob 0 lowest: +2 on knob 0 and -1 on knob 1 give 0xFF02. The
            // cast through uint8_t keeps the sign bits of -1 out of the higher bytes.
            if (encoderWord == 0)
                for (size_t knob = 0; knob < deltas.size(); ++knob)
                    encoderWord |= (uint32_t) (uint8_t) (int8_t) juce::jlimit (-128, 127, deltas[knob]) << (8 * knob);
            // Clears everything, including turns beyond the clamp and turns made while a held word
            // was reported.
            deltas = {};
            return { SimReply::bytes (reply ({ pollHeader != 0 ? pollHeader : 0x06000000u, encoderWord, buttonWord })) };
        }

        case 0x50000000u:
            // The trailer shares its opcode with the chunks and would otherwise be taken for chunk
            // 0xFFFFFF.
            if (word == 0x50FFFFFFu)
            {
                imageTrailer (out);
                return {};
            }
            // The failed chunk never reaches imageChunk, so going on with the next one counts as
            // an error.
            if ((int) low24 (word) == failingImageChunk)
                return { SimReply::fail (usb::usbErrorIo) };
            imageChunk (low24 (word), out);
            return {};

        case 0xA7000000u:
            // Only stored here; uploadPacket compares it with the chunk that follows.
            prefixPacket = out;
            prefixPending = true;
            return {};

        case 0xF1000000u:
            ++f1Words;
            // Starting over drops a half-received image without counting an error.
            assembly.clear();
            nextImageChunk = 0;
            imageOpen = true;
            return {};

        default:
            return {};
    }
}

} // namespace olvex::sim
