#pragma once

#include "devices/MixParameterInterface.h"

#include <JuceHeader.h>

#include <atomic>
#include <memory>

/** Uploads the built-in boot animation to one Mix or Mix Screen: waits 8 s for the device to
    settle, transfers the image (progress 0 to 1), waits 3 s more after a good transfer for the
    device to store it, then reports. The waits run on olvex::Clock and end early when the thread
    is asked to stop. */
class SplashScreenUpdateThread : public juce::Thread
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void startUpdatingProgress() = 0;
        /** From the worker thread, once, whether or not the upload succeeded. */
        virtual void updateComplete (bool succeeded) = 0;
    };

    SplashScreenUpdateThread (Listener& listener, std::shared_ptr<MixParameterInterface> device, std::atomic<double>& progress);
    ~SplashScreenUpdateThread() override;

    static constexpr int settleBeforeMs = 8000;
    static constexpr int storeAfterMs = 3000;

private:
    void run() override;

    Listener& listener;
    std::shared_ptr<MixParameterInterface> device;
    std::atomic<double>& progress;
    juce::WaitableEvent wake;
};
