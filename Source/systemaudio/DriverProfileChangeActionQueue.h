#pragma once

// Driver-mode changes performed one after another on a worker thread ("DriverProfileChangeActionQueue"):
// each change asks the per-device driver settings for the mode, arms a watch on the family's
// endpoints and shows the family's progress dialog while they have not settled. Finished actions die
// on the message thread; the listener hears when nothing is pending, at once and again 2000 ms later.

#include "DeviceEnumerationProgress.h"
#include "ThesyconDllAndDeviceHandleManagement.h"
#include "common/ClockTimer.h"
#include "common/DriverProfileChanges.h"

#include <deque>
#include <memory>
#include <mutex>

class CustomLookAndFeel;

class DriverProfileChangeAction : public IDeviceEnumerationProgressListener,
                                  public juce::AsyncUpdater
{
public:
    using driverAction = DriverProfileChangeActionCodes::driverAction;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void actionComplete() = 0;
    };

    /** Message thread (it makes the watch's dialogs). */
    DriverProfileChangeAction (const juce::String& serial, Listener* listener, driverAction code,
                               std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles, juce::Component* dialogParent,
                               CustomLookAndFeel* lookAndFeel);
    ~DriverProfileChangeAction() override;

    /** Both mark the action done and tell the queue; a watch that timed out completes it too. */
    void notifyDevicesEnumerated (HardwareType) override;
    void notifyEnumerationTimedOut (HardwareType) override;
    /** Shows the family's progress dialog (codes 0 to 11). */
    void handleAsyncUpdate() override;

    /** Done, at once: on the worker when no watch needs to be waited for. */
    void complete();

    /** The family whose dialog the code shows; none outside 0 to 11. */
    static HardwareType familyOf (driverAction code);

    const juce::String& getSerial() const { return serial; }
    driverAction getCode() const { return code; }
    bool isDone() const { return done; }
    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> getDeviceHandles() const { return deviceHandles; }
    DeviceEnumerationProgress& getProgress() { return *progress; }

private:
    const juce::String serial;
    Listener* const listener;
    const driverAction code;
    std::atomic<bool> done { false };
    const std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles;
    std::unique_ptr<DeviceEnumerationProgress> progress;

    JUCE_DECLARE_NON_COPYABLE (DriverProfileChangeAction)
};

class DriverProfileChangeActionQueue : public juce::Thread,
                                       public DriverProfileChangeAction::Listener,
                                       public IDriverProfileChangeActionQueue,
                                       private juce::AsyncUpdater,
                                       private olvex::ClockTimer
{
public:
    using Listener = IDriverProfileChangeActionQueueListener;

    /** Message thread; starts the worker. The dialog parent's look and feel must be the
        application's CustomLookAndFeel. */
    DriverProfileChangeActionQueue (std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles, juce::Component* dialogParent,
                                    Listener* listener);
    /** Message thread. Stops the worker: a worker waiting for the main queue gives that wait up. */
    ~DriverProfileChangeActionQueue() override;

    /** Any thread. The action (and its watch's dialogs) is made on the message thread: called on
        another thread, the call queues that on the main queue and returns. */
    void addActionToQueue (DriverProfileChangeActionCodes::driverAction code, const juce::String& serial) override;

    /** Any thread. */
    void actionComplete() override;

    void run() override;

    /** Any thread; under the queue's lock. An action the worker is performing is still pending:
        its change is under way. */
    bool hasPendingActions();

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void runActionDtorsOnMainThread();
    void append (DriverProfileChangeActionCodes::driverAction code, const juce::String& serial);
    /** The worker's part of one action: the mode change, then its watch. */
    void perform (DriverProfileChangeAction& action);

    std::deque<std::shared_ptr<DriverProfileChangeAction>> pending, finished;
    bool performing = false; // the worker holds an action taken from pending; under the lock
    std::mutex lock;
    std::atomic<bool> completedSinceReport { false }; // an action completed since the listener last heard
    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles;
    juce::Component* const dialogParent;
    Listener* const listener;
    std::shared_ptr<DriverProfileChangeActionQueue*> self; // blocks queued by other threads reach the queue through it

    JUCE_DECLARE_NON_COPYABLE (DriverProfileChangeActionQueue)
};
