/*
 * Carries one upload from the settle wait through the blocking transfer to the report, which is
 * sent even after a stop request or without a device, then with false.
 */
#include "registry/SplashScreenUpdateThread.h"

#include "BinaryData.h"
#include "common/Clock.h"

SplashScreenUpdateThread::SplashScreenUpdateThread (Listener& l, std::shared_ptr<MixParameterInterface> d, std::atomic<double>& p)
    : juce::Thread ("splashScreenUpdate"), listener (l), device (std::move (d)), progress (p)
{
}

SplashScreenUpdateThread::~SplashScreenUpdateThread()
{
    // The exit flag is set before the event, so run() finds it set when the signal ends a wait.
    signalThreadShouldExit();
    wake.signal();
    // An upload in progress ends with its transfer; the device's own time-outs bound it.
    stopThread (-1);
}

void SplashScreenUpdateThread::run()
{
    bool succeeded = false;
    olvex::Clock::get().waitFor (wake, settleBeforeMs);
    if (! threadShouldExit() && device != nullptr)
    {
        juce::MemoryInputStream animation (BinaryData::MixBootAnimation_bin, (size_t) BinaryData::MixBootAnimation_binSize, true);
        succeeded = device->updateSplashAnimation (&animation, progress);
        if (succeeded && ! threadShouldExit())
            olvex::Clock::get().waitFor (wake, storeAfterMs);
    }
    listener.updateComplete (succeeded);
}
