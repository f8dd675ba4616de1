#pragma once

#include "common/ClockTimer.h"
#include "usb/FirmwareDeviceUiState.h"

#include <JuceHeader.h>

#include <functional>
#include <vector>

namespace olvex::test
{
struct PreFirmwareUpdateDialogAccess;
}

/** Told of every firmware state change of a device in the batch. */
class IFirmwareUpdateStatusListener
{
public:
    virtual ~IFirmwareUpdateStatusListener() = default;
    virtual void firmwareDeviceStatusChanged (const juce::String& serial, const juce::String& kind,
                                              FirmwareDeviceUiState state, int percent) {}
};

/** The firmware batch dialog ("Firmware Update Available"): one row per device with its state,
    "Continue" and "Not Now"; after Continue it follows the updates row by row (wireless rows
    with their percentage from the shared progress map) until the connection manager reports
    the batch settled, then closes itself 3 seconds later. Its timer runs on olvex::Clock.

    Message thread. */
class PreFirmwareUpdateDialog : public juce::Component,
                                public IFirmwareUpdateStatusListener,
                                private olvex::ClockTimer
{
public:
    /** One device offered: id is kind + ":" + serial for a wireless device, the serial for a
        wired one, the kind alone for a wired one without a known serial. */
    struct DeviceEntry
    {
        juce::String id, kind, serial;
        bool upToDate = false;
    };

    struct DeviceRow
    {
        juce::String id, kind, serial;
        juce::String suffix;       // " 2" when two or more rows share the kind
        bool reconnectOnly = false; // a headset behind a dongle, updatable only over its cable
        FirmwareDeviceUiState state = FirmwareDeviceUiState::UpToDate;
        int percent = -1;
    };

    PreFirmwareUpdateDialog (std::vector<DeviceEntry> entries, std::vector<DeviceEntry> reconnectEntries,
                             std::function<void()> onProceed, std::function<void()> onNotNow,
                             juce::Component* owner);
    ~PreFirmwareUpdateDialog() override;

    /** Opens the dialog in its window on the display holding most of the owner (the primary
        display without one), kept on top, closable only through its buttons. Nothing without
        a display. Returns the dialog, owned by its window. */
    static PreFirmwareUpdateDialog* launch (std::vector<DeviceEntry> entries, std::vector<DeviceEntry> reconnectEntries,
                                            std::function<void()> onProceed, std::function<void()> onNotNow,
                                            juce::Component* owner);

    /** The batch changed while the dialog is open: new entry lists, rows rebuilt, the window
        resized to the content and re-centred, the buttons brought up to date. */
    void batchChanged (std::vector<DeviceEntry> entries, std::vector<DeviceEntry> reconnectEntries);

    /** The batch has settled: the closing texts, then the window closes 3 seconds later. */
    void showSettled (bool headsetLeftBehind);

    void rebuildBody();
    void updateStatusButtons();
    DeviceRow* findRow (const juce::String& serial, const juce::String& kind);
    int contentHeightForWidth (int width) const;

    void firmwareDeviceStatusChanged (const juce::String& serial, const juce::String& kind,
                                      FirmwareDeviceUiState state, int percent) override;

    const std::vector<DeviceRow>& getRows() const { return rows; }

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The text and colour a row shows for its state. */
    static juce::String stateText (FirmwareDeviceUiState state, int percent);
    static juce::Colour stateColour (FirmwareDeviceUiState state);
    /** "OLVEX Headset 2", "OLVEX Wireless Dongle". */
    static juce::String rowName (const DeviceRow& row);

    static constexpr int progressTickMs = 200;
    static constexpr int settledCloseMs = 3000;

private:
    friend struct olvex::test::PreFirmwareUpdateDialogAccess;

    void timerCallback() override;
    void handleProceedButtonClicked();
    void notNowClicked();
    int rowHeight() const { return juce::roundToInt (font.getHeight()) + 6; }
    void setTexts (const juce::String& title, const juce::String& body);
    void fitWindowToContent();

    std::vector<DeviceEntry> entries, reconnectEntries;
    std::vector<DeviceRow> rows;
    juce::Font font;
    bool closeRequested = false, proceeded = false;
    juce::Label titleLabel, bodyLabel;
    juce::TextButton continueButton { "Continue" }, notNowButton { "Not Now" };
    std::function<void()> onProceed, onNotNow;
    juce::Component* owner;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PreFirmwareUpdateDialog)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreFirmwareUpdateDialog)
};
