#pragma once

#include <JuceHeader.h>
#include "common/HardwareType.h"
#include "common/IAppDeviceAssignments.h"
#include "common/IDefaultDeviceManagement.h"

#include <memory>

class CustomLookAndFeel;

/** The question a mixer page asks when the system's default audio devices are not the ones the
    mixing suite needs: reset them once, automatically from now on, or not at all. "Reset Once"
    makes the plug-in's devices the defaults now and records the devices in the settings;
    "Reset Automatically" records the wish and tells the opening page (which runs the upkeep);
    "Cancel" closes. Every answer closes the dialog window around it with result 0. Message
    thread. */
class WindowsDefaultDeviceComponent : public juce::Component, public juce::Button::Listener
{
public:
    enum dialogReturn : int
    {
        resetAutomatically = 1
    };

    /** The opening page; held weakly, so a page that goes while the dialog is open is skipped. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void windowsDefaultDeviceDialogReturn (dialogReturn& answer) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** `defaultDevices` switches and names the system's defaults (a short-lived default-device
        management will do) and `assignments` is the process-wide application-to-device assigner;
        either may be null, which leaves that part undone. */
    WindowsDefaultDeviceComponent (CustomLookAndFeel* lookAndFeel, HardwareType hardwareType, Listener* listener,
                                   std::shared_ptr<IDefaultDeviceManagement> defaultDevices, IAppDeviceAssignments* assignments);
    ~WindowsDefaultDeviceComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** Opens the dialog asynchronously (it owns the component), centred around `parent`. */
    static void launch (std::unique_ptr<WindowsDefaultDeviceComponent> dialog, juce::Component* parent);

    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    juce::TextButton& getResetOnceButton() noexcept { return resetOnceButton; }
    juce::TextButton& getResetAutomaticallyButton() noexcept { return resetAutomaticallyButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    static constexpr const char* title = "Reset macOS Default Devices";
    static constexpr const char* voiceChatMicName = "Voice Chat Mic (OLVEX)";
    static constexpr const char* chatName = "Chat (OLVEX)";

private:
    /** "resetDefaultDevicesAutomatically" followed by the family's word (none for a Mix). */
    static juce::String getResetDevicesPropKey (HardwareType type);
    void resetOnce();
    void resetAutomaticallyFromNowOn();
    void close();

    juce::Label messageLabel { "appText" };
    juce::TextButton resetOnceButton { "Reset Once" };
    juce::TextButton resetAutomaticallyButton { "Reset Automatically" };
    juce::TextButton cancelButton { "Cancel" };
    juce::WeakReference<Listener> listener;
    const HardwareType hardwareType;
    std::shared_ptr<IDefaultDeviceManagement> defaultDevices;
    IAppDeviceAssignments* assignments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowsDefaultDeviceComponent)
};
