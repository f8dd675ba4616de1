/*
 * Carries out driver-mode changes one at a time on a worker thread and tells a listener when the
 * queue has drained. Actions are built on the message thread, appended to pending, performed by
 * the worker in order, then moved to finished, which the message thread empties. One mutex guards
 * both deques and the performing flag, while completion travels through an atomic flag and an
 * async update. An action completes on the worker when its endpoints have already settled,
 * otherwise through the callbacks of its enumeration watch.
 */
#include "DriverProfileChangeActionQueue.h"

#include "MacDriverSettings.h"
#include "ui/CustomLookAndFeel.h"

#include <dispatch/dispatch.h>

using Codes = DriverProfileChangeActionCodes;

namespace
{
constexpr int reportAgainAfterMs = 2000;
constexpr int workerStopMs = 2000;

bool isEnumeration (Codes::driverAction code)
{
    return code == Codes::mixScreenToMixerMode || code == Codes::micToMixerMode || code == Codes::studioToMixerModeOneStereoUsb
           || code == Codes::studioToMixerModeFourStereoUsb || code == Codes::headsetToMixerMode
           || code == Codes::dongleToMixerMode;
}
} // namespace

//==============================================================================
DriverProfileChangeAction::DriverProfileChangeAction (const juce::String& sn, Listener* l, driverAction c,
                                                      std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles,
                                                      juce::Component* dialogParent, CustomLookAndFeel* lookAndFeel)
    : serial (sn), listener (l), code (c), deviceHandles (std::move (handles)),
      progress (std::make_unique<DeviceEnumerationProgress> (dialogParent, lookAndFeel, this))
{
}

DriverProfileChangeAction::~DriverProfileChangeAction()
{
    // An AsyncUpdater must not be destroyed with an update outstanding, so a dialog request not
    // yet delivered is dropped here.
    cancelPendingUpdate();
}

HardwareType DriverProfileChangeAction::familyOf (driverAction code)
{
    // There is no default case: a value outside the enumerators reaches the None below, which
    // handleAsyncUpdate takes as no dialog to show.
    switch (code)
    {
        case Codes::mixScreenToNoMixerMode:
        case Codes::mixScreenToMixerMode: return HardwareType::MixScreen;
        case Codes::micToMixerMode:
        case Codes::micToNoMixerMode: return HardwareType::Mic;
        case Codes::studioToNoMixerModeOneStereoUsb:
        case Codes::studioToNoMixerModeFourStereoUsb:
        case Codes::studioToMixerModeOneStereoUsb:
        case Codes::studioToMixerModeFourStereoUsb: return HardwareType::Studio;
        case Codes::headsetToNoMixerMode:
        case Codes::headsetToMixerMode: return HardwareType::Headset;
        case Codes::dongleToMixerMode:
        case Codes::dongleToNoMixerMode: return HardwareType::Dongle;
    }
    return HardwareType::None;
}

void DriverProfileChangeAction::complete()
{
    // Set before the listener is told. The resulting update may be handled while the worker still
    // holds the action and then reports nothing; the worker must find this flag set when it lets
    // go, or the drain would go unreported.
    done = true;
    listener->actionComplete();
}

void DriverProfileChangeAction::notifyDevicesEnumerated (HardwareType)
{
    complete();
}

void DriverProfileChangeAction::notifyEnumerationTimedOut (HardwareType)
{
    complete();
}

void DriverProfileChangeAction::handleAsyncUpdate()
{
    if (const auto family = familyOf (code); family != HardwareType::None)
        progress->showProgressDialog (family);
}

//==============================================================================
DriverProfileChangeActionQueue::DriverProfileChangeActionQueue (std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles,
                                                                juce::Component* parent, Listener* l)
    : juce::Thread ("DriverProfileChangeActionQueue"), deviceHandles (std::move (handles)), dialogParent (parent), listener (l),
      self (std::make_shared<DriverProfileChangeActionQueue*> (this))
{
    startThread();
}

DriverProfileChangeActionQueue::~DriverProfileChangeActionQueue()
{
    // Blocks queued by addActionToQueue also run on the main thread, so none can overlap this
    // destructor; once self is reset, a later one finds its weak pointer expired and does nothing.
    JUCE_ASSERT_MESSAGE_THREAD
    self.reset();
    // The exit flag goes up before the notify, so a worker woken from its endless wait sees it at
    // the loop's test.
    signalThreadShouldExit();
    notify();
    // The worker's only wait on this thread, its main-queue hop, ends with the exit signal, so it
    // leaves after the step it is in; it is never killed.
    if (! waitForThreadToExit (workerStopMs))
        waitForThreadToExit (-1);
    stopTimer();
    cancelPendingUpdate();
    std::lock_guard<std::mutex> guard (lock);
    pending.clear();
    finished.clear();
}

void DriverProfileChangeActionQueue::addActionToQueue (Codes::driverAction code, const juce::String& serial)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        append (code, serial);
        return;
    }
    dispatch_async (dispatch_get_main_queue(), [weak = std::weak_ptr<DriverProfileChangeActionQueue*> (self), code, serial] {
        if (auto queue = weak.lock())
            (*queue)->append (code, serial);
    });
}

void DriverProfileChangeActionQueue::append (Codes::driverAction code, const juce::String& serial)
{
    auto* lookAndFeel = dialogParent != nullptr ? dynamic_cast<CustomLookAndFeel*> (&dialogParent->getLookAndFeel()) : nullptr;
    {
        std::lock_guard<std::mutex> guard (lock);
        pending.push_back (std::make_shared<DriverProfileChangeAction> (serial, this, code, deviceHandles, dialogParent, lookAndFeel));
    }
    // The thread's event keeps a notify that comes before the worker waits, so an action appended
    // just then is not slept through.
    notify();
}

void DriverProfileChangeActionQueue::actionComplete()
{
    // Raised before the update is triggered, so the handler for this completion finds it set.
    completedSinceReport = true;
    triggerAsyncUpdate();
}

bool DriverProfileChangeActionQueue::hasPendingActions()
{
    std::lock_guard<std::mutex> guard (lock);
    return ! pending.empty() || performing;
}

void DriverProfileChangeActionQueue::run()
{
    while (! threadShouldExit())
    {
        std::shared_ptr<DriverProfileChangeAction> action;
        {
            std::lock_guard<std::mutex> guard (lock);
            if (! pending.empty())
            {
                // Taking the action and raising performing share one lock; otherwise
                // hasPendingActions could look between them and call the queue drained with a
                // change about to start.
                action = std::move (pending.front());
                pending.pop_front();
                performing = true;
            }
        }
        if (action == nullptr)
        {
            wait (-1);
            continue;
        }
        perform (*action);
        const bool done = [&] {
            // Handed over under the lock, so the last reference is always the message thread's.
            std::lock_guard<std::mutex> guard (lock);
            performing = false;
            const bool completed = action->isDone();
            finished.push_back (std::move (action));
            return completed;
        }();
        // Its completion may have been handled while it was still being performed, which reports
        // nothing: the queue's state is looked at again now that the worker has let it go.
        if (done)
            triggerAsyncUpdate();
    }
}

void DriverProfileChangeActionQueue::perform (DriverProfileChangeAction& action)
{
    MacDriverSettings settings (action.getDeviceHandles());
    const auto& serial = action.getSerial();
    const auto code = action.getCode();
    switch (code)
    {
        // The Mix Screen setters make the one hop to the main queue themselves.
        case Codes::mixScreenToNoMixerMode: settings.setMixScreenToNoMixerMode ({}); break;
        case Codes::mixScreenToMixerMode: settings.setMixScreenToMixerMode ({}); break;
        case Codes::micToMixerMode: settings.setMicToMixerMode (serial); break;
        case Codes::micToNoMixerMode: settings.setMicToNoMixerMode (serial); break;
        case Codes::studioToNoMixerModeOneStereoUsb: settings.setMicStudioToNoMixerModeOneStereoUsb (serial); break;
        case Codes::studioToNoMixerModeFourStereoUsb: settings.setMicStudioToNoMixerModeFourStereoUsb (serial); break;
        case Codes::studioToMixerModeOneStereoUsb: settings.setMicStudioToMixerModeOneStereoUsb (serial); break;
        case Codes::studioToMixerModeFourStereoUsb: settings.setMicStudioToMixerModeFourStereoUsb (serial); break;
        case Codes::headsetToNoMixerMode: settings.setHeadsetToNoMixerMode (serial); break;
        case Codes::headsetToMixerMode: settings.setHeadsetToMixerMode (serial); break;
        case Codes::dongleToMixerMode: settings.setDongleToMixerMode (serial); break;
        case Codes::dongleToNoMixerMode: settings.setDongleToNoMixerMode (serial); break;
        // A code without a setter has no endpoints to watch; completing it at once still lets the
        // drain be reported.
        default: action.complete(); return;
    }

    // A change to mixer mode needs no dialog: its watch is done at its first update.
    const bool oneStereo = code == Codes::studioToNoMixerModeOneStereoUsb || code == Codes::studioToMixerModeOneStereoUsb;
    // Asked after the setter has returned, so the endpoints are compared with the new mode. For
    // studioToMixerModeOneStereoUsb the arguments are Studio, true, true; for micToNoMixerMode
    // they are Mic, false, false.
    const bool settled = action.getProgress().isDeviceEnumerationAsExpected (DriverProfileChangeAction::familyOf (code),
                                                                             oneStereo, isEnumeration (code));
    // Settled endpoints complete the action here on the worker. Otherwise the async update moves
    // to the message thread to show the dialog, and a later enumerated or timed-out notice
    // completes it.
    if (settled)
        action.complete();
    else
        action.triggerAsyncUpdate();
}

void DriverProfileChangeActionQueue::runActionDtorsOnMainThread()
{
    // Only the swap needs the lock. The actions are destroyed after it is released, oldest first,
    // so their destructors do not hold up the worker.
    std::deque<std::shared_ptr<DriverProfileChangeAction>> released;
    {
        std::lock_guard<std::mutex> guard (lock);
        released.swap (finished);
    }
    while (! released.empty())
        released.pop_front();
}

// One completion can bring two updates, from actionComplete and from run. If the first comes while
// performing is still true, it leaves the flag set and the second reports; if it comes later, it
// reports and the second finds the flag cleared.
void DriverProfileChangeActionQueue::handleAsyncUpdate()
{
    runActionDtorsOnMainThread();
    // Pending or being performed: the completion of the last action reports.
    if (hasPendingActions())
    {
        notify();
        return;
    }
    // Once per completion: a second look at the same drained queue says nothing new.
    if (! completedSinceReport.exchange (false))
        return;
    if (listener != nullptr)
        listener->allDriverProfileActionsComplete();
    startTimer (reportAgainAfterMs);
}

// The second report of a drain. It does not restart the timer, so a completion at 0 ms is reported
// at about 0 and 2000 ms. If another action is under way by then, this report is dropped and that
// action's completion brings its own.
void DriverProfileChangeActionQueue::timerCallback()
{
    stopTimer();
    if (hasPendingActions())
        notify();
    else if (listener != nullptr)
        listener->allDriverProfileActionsComplete();
}
