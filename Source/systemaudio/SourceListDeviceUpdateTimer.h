#pragma once

#include <JuceHeader.h>

/** Hands a mixer page the step, cycling 1, 2, 3, 4, of the source list to show next on the device.
    The page triggers the asynchronous update; the timer is the page's to start with the stored
    period, and its own tick does nothing. Message thread. */
class SourceListDeviceUpdateTimer : public juce::Timer, public juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void updateCurrentSourceListOnDevice (int step) = 0;
    };

    explicit SourceListDeviceUpdateTimer (Listener& listener);
    ~SourceListDeviceUpdateTimer() override;

    /** (Re)starts the timer with the stored period. */
    void restartTimer() { startTimer (timerPeriodMs); }
    int getTimerPeriodMs() const noexcept { return timerPeriodMs; }

    void timerCallback() override {}
    void handleAsyncUpdate() override;

private:
    Listener& listener;
    int step = 1;
    int timerPeriodMs = 500;
};
