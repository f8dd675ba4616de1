#pragma once

#include "common/ClockTimer.h"

#include <JuceHeader.h>

#include <functional>

namespace olvex::test
{
struct FirmwareUpdateDialogAccess;
}

/** The firmware machinery's process-wide services, and the small notice that shows a firmware
    failure:

    - the shared progress map: a fraction per key ("Dongle", "Headset"), written by the wireless
      transfers on their threads and read by the batch dialog;
    - showErrorDialog: a notice with the message in red that closes itself after 15 seconds;
    - the registries of open progress and success dialogs, which the shell checks before it
      offers the crash-report consent prompt.

    The component is made only by showErrorDialog. Its countdown runs on olvex::Clock. Message
    thread, except the progress map. */
class FirmwareUpdateDialog : public juce::Component, private olvex::ClockTimer
{
public:
    ~FirmwareUpdateDialog() override;

    /** The value stored for the key, 0 when none. Any thread. */
    static double getSharedProgress (const juce::String& key);
    /** Stores the value for the key (case matters). Any thread. */
    static void setSharedProgress (const juce::String& key, double value);

    /** Closes the key's progress dialog, if one is open, and drops the key's progress entry. */
    static void closeIndefiniteDialog (const juce::String& key);

    /** Shows the message in a notice centred a little above the middle of the primary display,
        closing itself after 15 seconds. Nothing without a primary display. */
    static void showErrorDialog (const juce::String& message);

    /** Whether no progress or success dialog is open. */
    static bool allDialogsClosed();

    /** Called when the last open progress or success dialog closes. */
    static void setOnAllDialogsClosed (std::function<void()> hook);

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int errorCloseAfterMs = 15000;
    static constexpr int tickMs = 50;
    static constexpr int errorWidth = 420, errorHeight = 140;

private:
    friend struct olvex::test::FirmwareUpdateDialogAccess;

    FirmwareUpdateDialog();
    void timerCallback() override;

    /** The error use, apart from its window. */
    static std::unique_ptr<FirmwareUpdateDialog> makeErrorNotice (const juce::String& message);

    void setLabelFont (juce::Label& label, float height);

    double progress = 0.0;
    juce::ProgressBar progressBar { progress };
    juce::Label titleLabel, statusLabel;
    juce::String key;
    bool isError = false;
    int closeAfterMs = 0;
    int elapsedMs = 0;
    juce::TextButton button;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareUpdateDialog)
};
