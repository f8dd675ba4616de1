#pragma once

#include "headset/IWirelessFirmwareTarget.h"
#include "headset/WirelessFirmwareProtocol.h"

#include <JuceHeader.h>

#include <atomic>
#include <memory>

/** One wireless firmware transfer to one dongle or headset: the built-in image, checked against
    its digest and streamed from memory, 56 bytes a report with an acknowledgement every 4096
    bytes; progress goes to the shared progress map under the family's key. The result reaches
    the listener on the message thread; the thread makes one attempt and ends.

    Asked to stop, the transfer ends after the exchange in progress, as failed and unreported. */
class WirelessFirmwareUpdateThread : public juce::Thread, private juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void firmwareUpdateComplete (const juce::String& serial) {}
        virtual void firmwareUpdateFailed (const juce::String& serial) {}
    };

    /** image / imageSize replace the family's built-in image (tests); null keeps it. */
    WirelessFirmwareUpdateThread (const olvex::wireless_firmware::Family& family,
                                  std::shared_ptr<IWirelessFirmwareTarget> device, Listener* listener,
                                  const void* image = nullptr, std::size_t imageSize = 0);

    /** Asks the thread to stop and waits for the exchange in progress to end. */
    ~WirelessFirmwareUpdateThread() override;

    bool hasSucceeded() const { return succeeded.load (std::memory_order_acquire); }
    const juce::String& getSerial() const { return serial; }

    static constexpr int stopLimitMs = 3000;

private:
    enum class Acknowledgement
    {
        acknowledged,
        refused,
        timedOut,
        readFailed
    };

    void run() override;
    void handleAsyncUpdate() override;

    bool transfer();
    Acknowledgement waitForAcknowledgement (HidDevice& transport);
    void reportProgress (double fraction);

    const olvex::wireless_firmware::Family& family;
    const std::shared_ptr<IWirelessFirmwareTarget> device;
    const juce::String serial;
    Listener* const listener;
    const void* const image;
    const std::size_t imageSize;
    std::atomic<bool> succeeded { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WirelessFirmwareUpdateThread)
};
