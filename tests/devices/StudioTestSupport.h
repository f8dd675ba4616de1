#pragma once

#include "devices/OlvexMicStudioUsbDevice.h"
#include "devices/OlvexStudioCompanionUsbDevice.h"
#include "sim/mic/SimStudio.h"
#include "support/ManualClock.h"

#include <atomic>
#include <memory>
#include <vector>

namespace olvex::test
{
/** What the Studio tests look at inside the device object. */
struct StudioDeviceAccess
{
    static StudioParameterData& table (OlvexMicStudioUsbDevice& d) { return d.parameterData; }
    static ParameterDataStudio row (OlvexMicStudioUsbDevice& d, unsigned index);
    static int ticksRun (OlvexMicStudioUsbDevice& d) { return d.ticksRun.load(); }
    static bool threadRunning (OlvexMicStudioUsbDevice& d) { return d.isThreadRunning(); }
    static bool recoveryRequested (OlvexMicStudioUsbDevice& d) { return d.recoveryRequested.load(); }
    static int rebuildBackoffMs (OlvexMicStudioUsbDevice& d) { return d.rebuildBackoffMs.load(); }
    static int tickPeriodMs (OlvexMicStudioUsbDevice& d) { return d.tickPeriodMs.load(); }
    static juce::int64 waitingUntilMs (OlvexMicStudioUsbDevice& d) { return d.waitingUntilMs.load(); }
    static bool wakeRequestsSeen (OlvexMicStudioUsbDevice& d) { return d.wakeRequestsSeen.load() == d.wakeRequests.load(); }
};

/** Waits in real time (at most timeoutMs) until cond holds, without running the message loop. */
bool eventually (const std::function<bool()>& cond, int timeoutMs = 5000);

/** A simulated Studio on its own bus and manual clock, and the device object opened on it.
    Destroys the device before the bus and the clock. */
struct StudioOnBus
{
    explicit StudioOnBus (sim::SimMic::Options options = sim::SimStudio::defaults());
    ~StudioOnBus();

    /** Opens the device object (the handshake runs here). */
    OlvexMicStudioUsbDevice& open();

    /** The registry's bring-up: every row read, the status read, the 35 ms ticks started. Waits
        until the device thread waits for its first tick. */
    void file();

    /** Lets n ticks pass on the clock, each run by the device thread before the next. */
    bool tick (int n = 1);

    /** Advances the clock by ms and waits until the device thread has done what fell due. */
    bool advance (int ms);

    /** Waits (real time) until the device thread has done what fell due and waits for later. */
    bool settle();

    /** 500 ms with the companion's device object at the other end of the link (its thread on
        the same clock): the Studio and the companion each poll once and the companion sends its
        list, the message loop running meanwhile; returns once both devices' deliveries to the
        message thread have run. */
    bool linkLoop (const sim::SimStudioCompanion& companionPort, const juce::AsyncUpdater& companionDevice);
    /** Runs the message loop until the Studio's (and the companion's) deliveries have run. */
    bool deliver (const juce::AsyncUpdater* companionDevice = nullptr);

    ManualClock clock;
    sim::SimUsbBus bus;
    std::shared_ptr<sim::SimStudio> studio;
    std::shared_ptr<OlvexMicStudioUsbDevice> device;
};

/** Records what a Studio sends to the encoder router, with a switch for taking turns. */
struct StudioActionsRecorder : IStudioOutgoingActions
{
    bool encoderTurnOccurred (float const& steps) override { turns.push_back (steps); return takesTurns; }
    void studioHPVolumeChangeFromOutsideApp (float const& level) override { hpLevels.push_back (level); }
    void studioEncoderQuickPressOccurred (bool const& muted) override { quickPresses.push_back (muted); }
    void studioEncoderLongPressOccurred() override { ++longPresses; }
    void updateListeningDeviceSlider (float const& level) override { sliderLevels.push_back (level); }

    bool takesTurns = false;
    std::vector<float> turns, hpLevels, sliderLevels;
    std::vector<bool> quickPresses;
    int longPresses = 0;
};

/** Records what the link delivers. */
struct LinkRecorder : LinkCoordinationListener
{
    void setLinkCoordinationData (unsigned char* payload) override { payloads.emplace_back (payload, payload + 508); }
    void olvexLinkNotResponding() override { ++silences; }

    std::vector<std::vector<unsigned char>> payloads;
    int silences = 0;
};
} // namespace olvex::test
