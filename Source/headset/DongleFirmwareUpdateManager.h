#pragma once

#include "headset/DongleFirmwareUpdateThread.h"
#include "headset/OlvexDongleHidDevice.h"
#include "headset/WirelessFirmwareUpdateManager.h"

#include <map>
#include <set>
#include <vector>

namespace olvex::test
{
struct WirelessFirmwareAccess;
}

/** The dongles' firmware: their statuses and transfers, and the headsets seen through a dongle
    that need an update only their cable can bring. Message thread. */
class DongleFirmwareUpdateManager : public WirelessFirmwareUpdateManager<OlvexDongleHidDevice>
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void dongleFirmwareUpdateStarted (const juce::String& serial) {}
        virtual void dongleFirmwareOperationComplete (const juce::String& serial) {}
        virtual void dongleFirmwareUpdateFailed (const juce::String& serial) {}
        /** A dongle update that has to wait for active audio sessions to end; not called yet. */
        virtual void dongleFirmwareUpdateDelayedByActiveSessions (const juce::String& serial) {}
        virtual void firmwareConfirmationNeeded() {}
    };

    /** One device offered to the user; kind is "Dongle" or "Headset". */
    struct AwaitingEntry
    {
        juce::String serial, kind;
    };

    explicit DongleFirmwareUpdateManager (Listener* l) : listener (l) {}

    /** The headset of that serial, needing an update, was seen through the dongle. */
    void noteHeadsetBehindDongle (const juce::String& headsetSerial, const juce::String& dongleSerial)
    {
        headsetsBehindDongles[headsetSerial] = dongleSerial;
    }
    const std::map<juce::String, juce::String>& getHeadsetsBehindDongles() const { return headsetsBehindDongles; }

    /** "Not Now": the headsets behind dongles are declined with the rest of the batch. */
    void declineHeadsetsBehindDongles()
    {
        for (const auto& [headset, dongle] : headsetsBehindDongles)
            declinedHeadsetsBehindDongles.insert (headset);
    }
    bool isHeadsetBehindDongleDeclined (const juce::String& serial) const { return declinedHeadsetsBehindDongles.count (serial) != 0; }

    /** A headset's update completed: it is no longer waiting behind any dongle. */
    void forgetHeadsetBehindDongle (const juce::String& headsetSerial)
    {
        headsetsBehindDongles.erase (headsetSerial);
        declinedHeadsetsBehindDongles.erase (headsetSerial);
    }

private:
    friend struct olvex::test::WirelessFirmwareAccess;

    std::unique_ptr<WirelessFirmwareUpdateThread> makeThread (std::shared_ptr<OlvexDongleHidDevice> device) override
    {
        return std::make_unique<DongleFirmwareUpdateThread> (std::move (device), this, testImage, testImageSize);
    }
    void updateStarted (const juce::String& serial) override { if (listener != nullptr) listener->dongleFirmwareUpdateStarted (serial); }
    void operationComplete (const juce::String& serial) override { if (listener != nullptr) listener->dongleFirmwareOperationComplete (serial); }
    void updateFailed (const juce::String& serial) override { if (listener != nullptr) listener->dongleFirmwareUpdateFailed (serial); }

    Listener* const listener;
    std::map<juce::String, juce::String> headsetsBehindDongles;
    std::set<juce::String> declinedHeadsetsBehindDongles;
};
