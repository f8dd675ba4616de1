#pragma once

#include "common/OrderedListenerList.h"

#include <JuceHeader.h>

/** The output devices the mixer pages and listening-device panels report as assigned to mixer
    outputs, each listed once, and the observers told of every report. The main component makes one,
    empty, and shares it. Message thread. */
class MixOutputDeviceAssignmentCoordinator
{
public:
    class Observer
    {
    public:
        virtual ~Observer() = default;
        virtual void mixOutputDeviceAssigned (const juce::String& deviceName) = 0;
        virtual void mixOutputDeviceUnassigned (const juce::String& deviceName) = 0;
    };

    /** Lists the name unless it is listed, then tells every observer, new name or not. */
    void deviceAssigned (const juce::String& deviceName);
    /** Drops the name if listed, then tells every observer, listed or not. */
    void deviceUnassigned (const juce::String& deviceName);

    /** The assigned names in the order they were first reported. */
    const juce::StringArray& getAssignedDeviceNames() const noexcept { return assignedDeviceNames; }
    /** Forgets every name (a profile about to be applied reports its own); tells no observer. */
    void clearAssignedDeviceNames() { assignedDeviceNames.clear(); }

    /** Observers are told in the order they were added; adding one twice has no effect. */
    void addObserver (Observer* observer) { observers.add (observer); }
    void removeObserver (Observer* observer) { observers.remove (observer); }

private:
    juce::StringArray assignedDeviceNames;
    olvex::OrderedListenerList<Observer> observers;
};
