/*
 * Checks two small notifiers through listeners that write down what they are told. The update
 * timer is driven by hand, by triggering an update and handling it at once, and has to deliver
 * steps that run from 1 to 4 and start over. The coordinator keeps a list of assigned device names
 * and passes reports on to its observers, which share one log so that the order between them
 * shows.
 */
#include "systemaudio/MixOutputDeviceAssignmentCoordinator.h"
#include "systemaudio/SourceListDeviceUpdateTimer.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
struct StepRecorder : SourceListDeviceUpdateTimer::Listener
{
    void updateCurrentSourceListOnDevice (int step) override { steps.push_back (step); }
    std::vector<int> steps;
};

/** Runs the message loop until a message posted now has been delivered, so that everything
    posted before it has been too. */
void drainMessagesPostedSoFar()
{
    // Shared with the message, which may still run after a failed wait has left this function.
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([delivered] { return *delivered; }))
        << "the message posted after the update was not delivered";
}

TEST (SourceListDeviceUpdateTimer, EachUpdateHandsTheNextStepOfFour)
{
    StepRecorder recorder;
    SourceListDeviceUpdateTimer stepper (recorder);
    EXPECT_EQ (stepper.getTimerPeriodMs(), 500);

    // Hands over no step by itself: the five steps expected below come from the five rounds. An
    // update already pending is not queued twice.
    stepper.timerCallback();
    for (int i = 0; i < 5; ++i)
    {
        stepper.triggerAsyncUpdate();
        stepper.handleUpdateNowIfNeeded();
    }
    EXPECT_EQ (recorder.steps, (std::vector<int> { 1, 2, 3, 4, 1 }));
}

TEST (SourceListDeviceUpdateTimer, DestructionCancelsAPendingUpdate)
{
    StepRecorder recorder;
    {
        // Destroyed at the end of this scope with its timer running and an update pending.
        SourceListDeviceUpdateTimer stepper (recorder);
        stepper.restartTimer();
        stepper.triggerAsyncUpdate();
    }
    // Without this an empty list would prove nothing, since a surviving update might not have been
    // delivered yet.
    drainMessagesPostedSoFar();
    EXPECT_TRUE (recorder.steps.empty());
}

struct ReportRecorder : MixOutputDeviceAssignmentCoordinator::Observer
{
    explicit ReportRecorder (juce::String n, juce::StringArray& l) : name (std::move (n)), log (l) {}
    void mixOutputDeviceAssigned (const juce::String& d) override { log.add (name + " +" + d); }
    void mixOutputDeviceUnassigned (const juce::String& d) override { log.add (name + " -" + d); }
    juce::String name;
    juce::StringArray& log;
};

TEST (MixOutputDeviceAssignmentCoordinator, ListsEachNameOnceAndTellsObserversOfEveryReportInOrder)
{
    MixOutputDeviceAssignmentCoordinator coordinator;
    juce::StringArray log;
    ReportRecorder first ("a", log), second ("b", log);
    coordinator.addObserver (&first);
    coordinator.addObserver (&second);
    // Adding an observer again has no effect: "a" is logged once per report.
    coordinator.addObserver (&first);

    coordinator.deviceAssigned ("Speakers");
    coordinator.deviceAssigned ("Headphones");
    // Already listed, so the list stays as it is, but observers are told again. Names are
    // case-sensitive, so "speakers" gets an entry of its own.
    coordinator.deviceAssigned ("Speakers");
    coordinator.deviceAssigned ("speakers");
    EXPECT_EQ (coordinator.getAssignedDeviceNames(), (juce::StringArray { "Speakers", "Headphones", "speakers" }));

    // One report removes the name although it was assigned twice: assignments are not counted.
    // "Monitor" was never assigned, and observers still hear of it.
    coordinator.deviceUnassigned ("Speakers");
    coordinator.deviceUnassigned ("Monitor");
    EXPECT_EQ (coordinator.getAssignedDeviceNames(), (juce::StringArray { "Headphones", "speakers" }));

    EXPECT_EQ (log, (juce::StringArray { "a +Speakers", "b +Speakers", "a +Headphones", "b +Headphones", "a +Speakers",
                                         "b +Speakers", "a +speakers", "b +speakers", "a -Speakers", "b -Speakers",
                                         "a -Monitor", "b -Monitor" }));
}

TEST (MixOutputDeviceAssignmentCoordinator, AnObserverRemovedIsNoLongerTold)
{
    MixOutputDeviceAssignmentCoordinator coordinator;
    juce::StringArray log;
    ReportRecorder observer ("a", log);
    coordinator.addObserver (&observer);
    coordinator.removeObserver (&observer);
    coordinator.deviceAssigned ("Speakers");
    EXPECT_TRUE (log.isEmpty());
    // The list is kept whether or not anyone observes.
    EXPECT_EQ (coordinator.getAssignedDeviceNames(), juce::StringArray { "Speakers" });
}
} // namespace
