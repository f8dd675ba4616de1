/*
 * Keeps a list of assigned device names without duplicates and passes each report on. The list
 * changes before the observers are called, so one that reads it from its callback sees the new
 * state.
 */
#include "MixOutputDeviceAssignmentCoordinator.h"

void MixOutputDeviceAssignmentCoordinator::deviceAssigned (const juce::String& deviceName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    assignedDeviceNames.addIfNotAlreadyThere (deviceName);
    observers.call ([&] (Observer& o) { o.mixOutputDeviceAssigned (deviceName); });
}

void MixOutputDeviceAssignmentCoordinator::deviceUnassigned (const juce::String& deviceName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto index = assignedDeviceNames.indexOf (deviceName);
    if (index >= 0)
        assignedDeviceNames.remove (index);
    observers.call ([&] (Observer& o) { o.mixOutputDeviceUnassigned (deviceName); });
}
