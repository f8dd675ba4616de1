#pragma once

#include "common/ClockTimer.h"
#include "mixerpages/MixDeviceUIInterfaces.h"

#include <memory>

/** Dims the Mix Screen's display and button lights after a time without activity and wakes them
    at the next activity. It also keeps the button light brightness (the user setting
    "mixScreenButtonBrightness", 4..40), written at a quarter while dimmed. Waking, and dimming
    unless the full-screen clock is on, asks the screen renderer for a full redraw.

    One is made by the shell and shared by the mixer page, the display settings page, the renderer
    and the button-brightness row. Its countdown runs on the application clock. Message thread. */
class MixerScreenDimmer : public IMixerScreenDimmer, private olvex::ClockTimer
{
public:
    static constexpr unsigned dimmedAddress = 0x400;
    static constexpr unsigned ledBrightnessAddress = 0x701;
    static constexpr double defaultDimTimeSeconds = 180.0;
    /** The state is written again on the call after this many calls without a write, in case the
        device lost it. */
    static constexpr int rewriteAfterCalls = 100;

    /** Starts the countdown. */
    MixerScreenDimmer();
    ~MixerScreenDimmer() override;

    void screenChanged() override;
    bool isDimmed() const override { return dimmed; }
    void setMixParameterInterface (std::shared_ptr<MixParameterInterface> device) override;
    unsigned getLEDbrightness() override;
    void setLEDbrightness (unsigned brightness) override;

    /** Stores the delay and restarts the countdown (0 s counts down 1 ms). */
    void setDimTime (double seconds);
    double getDimTime() const noexcept { return dimTimeSeconds; }
    void setFullScreenClockWhenDimmed (bool on);
    bool getFullScreenClockWhenDimmed() const noexcept { return fullScreenClockWhenDimmed; }

    /** The renderer's push loop: whether a full redraw was asked for since the last call. */
    bool takeRedrawRequest() noexcept;

    /** 0..4 give 4, 5..40 stay, anything else gives 40. */
    static unsigned clampLed (unsigned brightness) noexcept;

private:
    void timerCallback() override;
    void write (unsigned address, unsigned value);

    std::shared_ptr<MixParameterInterface> mixerControl;
    double dimTimeSeconds = defaultDimTimeSeconds;
    bool dimmed = false;
    unsigned ledBrightness = 0; // 0: not read yet
    bool fullScreenClockWhenDimmed = false;
    bool redrawRequested = false;
    int callsSinceLastWrite = 0;

    JUCE_DECLARE_NON_COPYABLE (MixerScreenDimmer)
};
