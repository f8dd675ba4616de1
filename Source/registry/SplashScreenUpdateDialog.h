#pragma once

#include "common/ClockTimer.h"
#include "common/HardwareType.h"
#include "registry/SplashScreenUpdateThread.h"

#include <JuceHeader.h>

#include <atomic>

/** The small progress view of one boot-animation upload: "Updating Splash Screen Animation for"
    the family, and a bar that follows the upload every 250 ms until it reaches the end. Tells
    its listener on the message thread once the worker has ended. */
class SplashScreenUpdateDialog : public juce::Component,
                                 public SplashScreenUpdateThread::Listener,
                                 private olvex::ClockTimer,
                                 private juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void splashScreenUpdateFinished (SplashScreenUpdateDialog* dialog, HardwareType type, bool succeeded) = 0;
    };

    SplashScreenUpdateDialog (HardwareType type, Listener& listener);
    ~SplashScreenUpdateDialog() override;

    std::atomic<double>& sharedProgress() { return progress; }
    double displayedProgress() const { return shown; }
    bool isDone() const { return done.load(); }
    HardwareType getType() const { return type; }

    // SplashScreenUpdateThread::Listener
    void startUpdatingProgress() override { startTimer (refreshMs); }
    void updateComplete (bool succeeded) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int refreshMs = 250;
    static constexpr juce::uint32 background = 0xff272629;

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;

    const HardwareType type;
    Listener& listener;
    std::atomic<double> progress { 0.0 };
    double shown = 0.0;
    std::atomic<bool> done { false }, succeededFlag { false };
    juce::Label label;
    juce::ProgressBar bar { shown };

    JUCE_DECLARE_NON_COPYABLE (SplashScreenUpdateDialog)
};
