/*
 * Fits the shared wireless update manager to headsets on their cable: it supplies the transfer
 * thread and passes the base's events, by serial, to one optional listener.
 */
#pragma once

#include "headset/HeadsetFirmwareUpdateThread.h"
#include "headset/OlvexHeadsetHidDevice.h"
#include "headset/WirelessFirmwareUpdateManager.h"

namespace olvex::test
{
struct WirelessFirmwareAccess;
}

/** The firmware of headsets on their cable: statuses and transfers. Message thread. */
class HeadsetFirmwareUpdateManager : public WirelessFirmwareUpdateManager<OlvexHeadsetHidDevice>
{
public:
    /* The methods have empty defaults, so a listener overrides only those it needs. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void headsetFirmwareUpdateStarted (const juce::String& serial) {}
        virtual void headsetFirmwareOperationComplete (const juce::String& serial) {}
        virtual void headsetFirmwareUpdateFailed (const juce::String& serial) {}
        virtual void firmwareConfirmationNeeded() {}
    };

    /* The listener may be null. It is not owned and cannot be exchanged later, so it must stay
       alive for as long as events can arrive. */
    explicit HeadsetFirmwareUpdateManager (Listener* l) : listener (l) {}

private:
    friend struct olvex::test::WirelessFirmwareAccess;

    std::unique_ptr<WirelessFirmwareUpdateThread> makeThread (std::shared_ptr<OlvexHeadsetHidDevice> device) override
    {
        /* The thread takes a share in the device and gets this manager as its listener, so the
           manager must outlive the thread. */
        return std::make_unique<HeadsetFirmwareUpdateThread> (std::move (device), this, testImage, testImageSize);
    }
    void updateStarted (const juce::String& serial) override { if (listener != nullptr) listener->headsetFirmwareUpdateStarted (serial); }
    void operationComplete (const juce::String& serial) override { if (listener != nullptr) listener->headsetFirmwareOperationComplete (serial); }
    void updateFailed (const juce::String& serial) override { if (listener != nullptr) listener->headsetFirmwareUpdateFailed (serial); }

    Listener* const listener;
};
