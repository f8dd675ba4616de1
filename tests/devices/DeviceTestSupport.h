#pragma once

#include "devices/OlvexMicWinUsbDevice.h"
#include "sim/mic/SimMic.h"

#include <atomic>
#include <memory>

namespace olvex::test
{
/** A simulated Mic plugged into its own simulated bus, and the device object opened on it.
    file() does what the registry does when it files a Mic. Destroys the device before the bus. */
struct MicOnBus
{
    explicit MicOnBus (sim::SimMic::Options options = {});
    ~MicOnBus();

    /** Opens the device object (the handshake runs here). */
    OlvexMicWinUsbDevice& open (bool compliant = false);

    /** Table rows, ready callback, poll thread started; like the registry's filing. */
    void file();

    /** Files and waits (running the message loop) until the ready callback has run. */
    bool fileAndWaitUntilReady();

    sim::SimUsbBus bus;
    std::shared_ptr<sim::SimMic> mic;
    std::shared_ptr<OlvexMicWinUsbDevice> device;
    std::atomic<int> readyCalls { 0 };
    std::atomic<bool> readyOnMessageThread { false };
};

/** The registry's filing steps: ready callback, thread stopped, pipe policy, flags cleared,
    table rows created, thread started. */
void fileLikeTheRegistry (OlvexMicWinUsbDevice& mic, std::function<void()> readyCallback);

/** Counts updateFromVolatile calls and where they ran. */
struct VolatileListener : MicParameterInterface::Listener
{
    void updateFromVolatile() override
    {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++calls;
    }
    std::atomic<int> calls { 0 };
    std::atomic<bool> onMessageThread { false };
};

/** Records the outgoing actions a device sends. */
struct OutgoingRecorder : IStudioOutgoingActions
{
    bool encoderTurnOccurred (float const&) override { return false; }
    void studioHPVolumeChangeFromOutsideApp (float const& level) override { hpLevels.push_back (level); }
    void studioEncoderQuickPressOccurred (bool const&) override {}
    void studioEncoderLongPressOccurred() override {}
    void updateListeningDeviceSlider (float const& level) override { sliderLevels.push_back (level); }
    std::vector<float> hpLevels, sliderLevels;
};
} // namespace olvex::test
