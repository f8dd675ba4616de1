#pragma once

#include <JuceHeader.h>
#include "usb/UsbDevice.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>

/** Where a headset's or dongle's firmware stands. 2 and 6 count as firmware activity. */
enum class firmwareStatus : std::int32_t
{
    upToDate = 1,
    confirmed = 2,            // an update waits or runs
    undetermined = 4,         // the version could not be read
    declined = 5,
    awaitingConfirmation = 6
};

/** A firmware version as the headset and dongle report it. */
struct WirelessFirmwareVersion
{
    int major = 0, minor = 0, patch = 0, build = 0;

    /** Reads "1.1.0 BUILD 2" (lower-case 'v's are dropped first): major, minor and patch from the
        first space-separated token split at '.', the build from the last token, each from its
        leading digits (0 when there is none). */
    static WirelessFirmwareVersion parse (const juce::String& text);

    bool isZero() const { return major == 0 && minor == 0 && patch == 0 && build == 0; }
    bool operator== (const WirelessFirmwareVersion&) const = default;
};

/** The bookkeeping of one wireless family's firmware updates that the connection manager reads
    and writes on the message thread: the status of every device seen, the serials whose transfer
    runs and the serials whose update the user declined. The dongle family also keeps which
    headset needing an update was seen behind which dongle. The transfers themselves run in the
    headset library's firmware managers; the flash queue marks a serial here when it starts one,
    and the manager's end report takes it out. */
class WirelessFirmwareStatusTable
{
public:
    using Key = std::pair<juce::String, std::shared_ptr<OlvexUsbDevice>>;

    explicit WirelessFirmwareStatusTable (WirelessFirmwareVersion builtIn) : builtInVersion (builtIn) {}

    /** The first entry of that serial, or end(). */
    std::map<Key, firmwareStatus>::iterator findSerial (const juce::String& serial);
    /** The first entry whose device reports that serial, or end(). */
    std::map<Key, firmwareStatus>::iterator findDeviceSerial (const juce::String& serial);
    void setStatusOfSerial (const juce::String& serial, firmwareStatus status);
    /** Whether an entry waits for confirmation or is being updated. */
    bool anyActive() const;

    const WirelessFirmwareVersion builtInVersion;
    std::map<Key, firmwareStatus> statusTable;
    std::set<juce::String> transfersRunning;
    std::set<juce::String> declinedSerials;
    // Dongle family only: headset serial -> dongle serial, and the declined ones among them.
    std::map<juce::String, juce::String> headsetsBehindDongles;
    std::set<juce::String> declinedHeadsetsBehindDongles;
};
