#pragma once
// The system's default input as the mixing suite wants it: shown and chosen here, the chosen
// defaults remembered in the settings and put back when mixing starts, and the mixer page told
// whether the defaults are the maker's virtual devices. Message thread.
#include "DynamicContentsComboBox.h"
#include "common/ClockTimer.h"
#include "common/HardwareType.h"

#include <JuceHeader.h>

class CustomLookAndFeel;

class MixScreenDefaultDeviceAssignments : public juce::Component, public juce::ComboBox::Listener, public olvex::ClockTimer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void deviceNotSetToOLVEXDefault() {}
        virtual void allDevicesAreSetToOLVEXDefault() {}
    };

    MixScreenDefaultDeviceAssignments (CustomLookAndFeel* look, HardwareType type, Listener* listener);
    ~MixScreenDefaultDeviceAssignments() override;

    void initializeComponents();
    void performFirstTimeDefaultDeviceCheck();
    void setComboBoxText();
    /** Shows the system's default recording device as it is now, its colour and warning; true
        when it is the recommended one. Also at construction, so the box is never empty before
        the first check. */
    bool showDefaultRecordingDevice();
    /** Opens "Reset macOS Default Devices"; the window it opened. */
    juce::DialogWindow* showDefaultSettingDialog();

    void comboBoxChanged (juce::ComboBox*) override;
    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The mixer container sets these when the mixing device changes. */
    void setHardwareType (HardwareType type) noexcept { hardwareType = type; }
    void clearFirstTimeCheck() noexcept { firstTimeCheckDone = false; }

    DynamicContentsComboBox& getComboBox() noexcept { return recordingDefaultDevice; }
    juce::DrawableButton& getWarningButton() noexcept { return warningButton; }

    static constexpr juce::uint32 passingTextColour = 0xff7b797f;
    static constexpr juce::uint32 failingTextColour = 0xffdb363d;
    static constexpr int refreshIntervalMs = 1000;

private:
    CustomLookAndFeel* look;
    juce::Label headingLabel;
    juce::Label defaultLabel;
    DynamicContentsComboBox recordingDefaultDevice;
    juce::DrawableButton warningButton { "bubble1", juce::DrawableButton::ImageFitted };
    HardwareType hardwareType;
    Listener* listener;
    bool allDevicesSetToOlvexDefault = true;
    bool firstTimeCheckDone = false;

    JUCE_DECLARE_NON_COPYABLE (MixScreenDefaultDeviceAssignments)
};
