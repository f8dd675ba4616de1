#pragma once

// The body of the "Mixer Device Missing" window: names the lost mixing device and offers to go on
// without it; when the device returns it says so and closes itself 3000 ms later.

#include <JuceHeader.h>
#include "common/ClockTimer.h"
#include "common/HardwareType.h"

class MissingClockSourceDialogComponent : public juce::Component,
                                          public juce::Button::Listener,
                                          private olvex::ClockTimer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void clockSourceNotBeingReconnected() {}
        virtual void clockSourceDeviceReconnected() {}
    };

    /** The family's name as the texts show it; empty for a Mix or no device. */
    static juce::String deviceName (HardwareType type);

    MissingClockSourceDialogComponent (HardwareType type, Listener* listener, juce::LookAndFeel* lookAndFeel);
    ~MissingClockSourceDialogComponent() override;

    /** The device is back: say so, and close in 3000 ms. */
    void showConnected();
    /** Ends the modal state of the window holding this component (result 0), if any. */
    void closeWindow();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    static constexpr int connectedCloseDelayMs = 3000;

private:
    void timerCallback() override;

    std::unique_ptr<juce::Label> messageLabel, connectedLabel;
    std::unique_ptr<juce::TextButton> proceedButton;
    Listener* const listener;

    friend struct MissingClockSourceDialogTestAccess;
    JUCE_DECLARE_NON_COPYABLE (MissingClockSourceDialogComponent)
};

struct MissingClockSourceDialogTestAccess
{
    static juce::Label& message (MissingClockSourceDialogComponent& d) { return *d.messageLabel; }
    static juce::Label& connected (MissingClockSourceDialogComponent& d) { return *d.connectedLabel; }
    static juce::TextButton& proceed (MissingClockSourceDialogComponent& d) { return *d.proceedButton; }
};
