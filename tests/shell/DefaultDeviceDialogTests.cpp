// The default-device reset dialog: what each answer switches, stores and tells.

#include "SettingsTestSupport.h"
#include "ShellTestSupport.h"

#include "common/SettingsFile.h"
#include "shell/WindowsDefaultDeviceComponent.h"
#include "support/ComponentImages.h"
#include "ui/CustomLookAndFeel.h"

namespace olvex::test
{
namespace
{

// Stores each answer as its number; the automatic reset arrives as 1. An empty list means the page
// was not told.
struct RecordingDialogListener : WindowsDefaultDeviceComponent::Listener
{
    void windowsDefaultDeviceDialogReturn (WindowsDefaultDeviceComponent::dialogReturn& answer) override { answers.push_back ((int) answer); }
    std::vector<int> answers;
};

struct DefaultDeviceDialog : ::testing::Test
{
    // Closes what a test left open, while the look-and-feel and the fakes used by the dialog still
    // exist.
    ~DefaultDeviceDialog() override { closeAllDialogs(); }

    /** Opens the dialog for that family in its window, with a callback catching the window's result. */
    WindowsDefaultDeviceComponent& open (HardwareType type, WindowsDefaultDeviceComponent::Listener* listener)
    {
        auto dialog = std::make_unique<WindowsDefaultDeviceComponent> (&lookAndFeel, type, listener, devices, &assignments);
        dialog->setSize (600, 200);
        // Taken before the move: the window owns the dialog from then on, and this pointer is good
        // only until the window closes.
        auto* content = dialog.get();
        WindowsDefaultDeviceComponent::launch (std::move (dialog), &parent);
        auto* window = findDialog (WindowsDefaultDeviceComponent::title);
        EXPECT_NE (window, nullptr);
        // One test opens several dialogs in a row. Without this, answer() would find the 0 of the
        // previous dialog and return before the new one has closed.
        result.reset();
        if (window != nullptr)
            juce::ModalComponentManager::getInstance()->attachCallback (window, juce::ModalCallbackFunction::create ([this] (int r) { result = r; }));
        return *content;
    }

    void answer (juce::TextButton& button)
    {
        // The click is delivered as a message, so the loop has to run until the window's callback
        // has set the result.
        button.triggerClick();
        EXPECT_TRUE (runMessageLoopUntil ([this] { return result.has_value(); }));
        EXPECT_EQ (result, 0) << "every answer closes with 0";
    }

    // The default text tells a key that was never written from one stored as empty or "0".
    static std::string stored (const char* key) { return SettingsFile::getString (key, "(absent)").toStdString(); }

    CustomLookAndFeel lookAndFeel;
    juce::Component parent;
    // Declared before the two fakes that write into it, so it is built first and destroyed last.
    CallLog log;
    std::shared_ptr<FakeDefaultDeviceManagement> devices = std::make_shared<FakeDefaultDeviceManagement> (log);
    FakeAppDeviceAssignments assignments { log };
    RecordingDialogListener listener;
    std::optional<int> result;
};

TEST_F (DefaultDeviceDialog, ResetOnceSwitchesTheDefaultsAndStoresTheDevicesNowInUse)
{
    auto& dialog = open (HardwareType::Mic, &listener);
    saveSnapshot (renderComponent (dialog, 600, 200), "settings_default_device_dialog");
    answer (dialog.getResetOnceButton());

    // The order counts: input, then output, then the program's own assignments.
    EXPECT_EQ (log.take(), (Lines { "devices default input Voice Chat Mic (OLVEX)", "devices default output System (OLVEX)",
                                    "olvexAppSetToDefaultDevices true" }));
    // Resetting once also stores a wish, namely "0" for not doing it automatically.
    EXPECT_EQ (stored ("resetDefaultDevicesAutomaticallyMic"), "0");
    EXPECT_EQ (stored ("defRecordingDevice"), "Voice Chat Mic (OLVEX)") << "read after the switch";
    EXPECT_EQ (stored ("defRecordingCommsDevice"), "Voice Chat Mic (OLVEX)");
    EXPECT_EQ (stored ("defPlaybackDevice"), "System (OLVEX)");
    // The device for communication is stored separately and differs here from the default playback
    // device.
    EXPECT_EQ (stored ("defPlaybackCommsDevice"), "Chat (OLVEX)");
    EXPECT_TRUE (listener.answers.empty()) << "the page is not told";
}

TEST_F (DefaultDeviceDialog, ResetAutomaticallyStoresTheFamilysWishAndTellsThePage)
{
    // Two keys serve two types each: Headset and Dongle share one, and None uses the key without a
    // suffix that belongs to Mix.
    const std::pair<HardwareType, const char*> cases[] = {
        { HardwareType::Mic, "resetDefaultDevicesAutomaticallyMic" },
        { HardwareType::Mix, "resetDefaultDevicesAutomatically" },
        { HardwareType::MixScreen, "resetDefaultDevicesAutomaticallyMixScreen" },
        { HardwareType::Studio, "resetDefaultDevicesAutomaticallyStudio" },
        { HardwareType::Headset, "resetDefaultDevicesAutomaticallyHeadset" },
        { HardwareType::Dongle, "resetDefaultDevicesAutomaticallyHeadset" },
        { HardwareType::None, "resetDefaultDevicesAutomatically" },
    };
    for (auto [type, key] : cases)
    {
        SCOPED_TRACE (key);
        // Needed because of the shared keys: the "1" stored for Headset would otherwise let the
        // Dongle case pass without storing anything.
        SettingsFile::remove (key);
        listener.answers.clear();
        answer (open (type, &listener).getResetAutomaticallyButton());
        EXPECT_EQ (stored (key), "1");
        EXPECT_EQ (listener.answers, std::vector<int> { 1 });
    }
    EXPECT_TRUE (log.take().empty()) << "nothing is switched now";
    EXPECT_EQ (stored ("defRecordingDevice"), "(absent)");
}

TEST_F (DefaultDeviceDialog, CancelAndAMissingListenerOnlyClose)
{
    answer (open (HardwareType::Studio, &listener).getCancelButton());
    EXPECT_EQ (stored ("resetDefaultDevicesAutomaticallyStudio"), "(absent)");

    // Without a listener the wish is stored all the same and the window still closes.
    answer (open (HardwareType::MixScreen, nullptr).getResetAutomaticallyButton());
    EXPECT_EQ (stored ("resetDefaultDevicesAutomaticallyMixScreen"), "1");

    {
        // The listener dies at the end of this block while its dialog stays open, so the click
        // below must not reach it.
        RecordingDialogListener goneSoon;
        open (HardwareType::Headset, &goneSoon);
    }
    // The dialog is looked up again by its type; it is the one opened in the block above, still
    // waiting for an answer.
    answer (findDialogContent<WindowsDefaultDeviceComponent>()->getResetAutomaticallyButton());
    EXPECT_TRUE (listener.answers.empty());
    EXPECT_TRUE (log.take().empty());
}

TEST_F (DefaultDeviceDialog, OutsideADialogWindowTheKeyIsStoredButNothingIsToldOrNamed)
{
    // Never launched, so it has no dialog window around it. The handler is called directly, as
    // there is no modal result to wait for.
    WindowsDefaultDeviceComponent loose (&lookAndFeel, HardwareType::Studio, &listener, devices, &assignments);
    loose.buttonClicked (&loose.getResetOnceButton());
    EXPECT_EQ (log.take().size(), 3u) << "the devices are still reset";
    EXPECT_EQ (stored ("resetDefaultDevicesAutomaticallyStudio"), "0");
    // Here the names of the devices now in use are not stored, unlike after the same answer given
    // inside a window.
    EXPECT_EQ (stored ("defRecordingDevice"), "(absent)");

    loose.buttonClicked (&loose.getResetAutomaticallyButton());
    EXPECT_EQ (stored ("resetDefaultDevicesAutomaticallyStudio"), "1");
    EXPECT_TRUE (listener.answers.empty());
}

TEST_F (DefaultDeviceDialog, Layout)
{
    WindowsDefaultDeviceComponent dialog (&lookAndFeel, HardwareType::Mic, nullptr, devices, &assignments);
    dialog.setSize (600, 200);
    EXPECT_EQ (dialog.getMessageLabel().getBounds(), juce::Rectangle<int> (0, 0, 600, 140));
    EXPECT_FLOAT_EQ (dialog.getMessageLabel().getFont().getHeight(), 20.0f);
    // The buttons stand 10 below the text and 37 apart: 37 + 150 + 37 gives 224, and 224 + 210 +
    // 37 gives 471.
    EXPECT_EQ (dialog.getResetOnceButton().getBounds(), juce::Rectangle<int> (37, 150, 150, 30));
    EXPECT_EQ (dialog.getResetAutomaticallyButton().getBounds(), juce::Rectangle<int> (224, 150, 210, 30));
    EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (471, 150, 96, 30));
}

} // namespace
} // namespace olvex::test
