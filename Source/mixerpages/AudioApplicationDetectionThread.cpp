/*
 * The thread and the message thread take turns. The thread posts a request to start the timer and
 * then blocks; the tick stops the timer and compares the new list with the last one. An unchanged
 * list wakes the thread for another round, while a changed one goes to the listener, whose
 * wakeUp() call starts the next round.
 */
#include "AudioApplicationDetectionThread.h"

#include "systemaudio/MacAppDeviceAssignments.h"

AudioApplicationDetectionThread::AudioApplicationDetectionThread (Listener* toTell, std::unique_ptr<IAppDeviceAssignments> service)
    : juce::Thread ("AppLister"),
      listener (toTell),
      assignmentService (service != nullptr ? std::move (service) : std::make_unique<MacAppDeviceAssignments>())
{
    // Made before the thread can run, so run() only copies an existing reference.
    selfReference = this;
}

AudioApplicationDetectionThread::~AudioApplicationDetectionThread()
{
    stopTimer();
    signalThreadShouldExit();
    // run() waits without a timeout, so it must be woken before the join.
    wake.signal();
    stopThread (1000);
    cancelPendingUpdate();
}

void AudioApplicationDetectionThread::run()
{
    while (! threadShouldExit())
    {
        // The timer is the message thread's: the thread only asks for it.
        juce::MessageManager::callAsync ([self = selfReference] {
            if (auto* detection = self.get(); detection != nullptr && ! detection->threadShouldExit())
                detection->startTimer (pollIntervalMs);
        });
        wake.wait (-1);
    }
}

void AudioApplicationDetectionThread::timerCallback()
{
    stopTimer();
    auto answer = assignmentService->getApplicationDisplayNames();
    if (answer == lastList)
    {
        wake.signal();
        return;
    }
    lastList = std::move (answer);
    triggerAsyncUpdate();
}

void AudioApplicationDetectionThread::handleAsyncUpdate()
{
    if (listener != nullptr)
        listener->setNewAudioAppList (lastList);
}
