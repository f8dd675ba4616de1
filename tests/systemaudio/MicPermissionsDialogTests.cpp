// The microphone-access dialog: its layout on an 800-pixel-high parent, OK closing it, and Open
// Settings handing the privacy pane's address for the running system to the desktop's opener.
#include "support/ComponentImages.h"
#include "support/MessageLoop.h"
#include "systemaudio/MacMicPermissionsDialog.h"
#include "ui/CustomLookAndFeel.h"

#include <AppEnvironment/EnvironmentTesting.h>

#include <gtest/gtest.h>

// Hands out the dialog's own children by reference, so the tests measure and click the real
// controls.
struct MacMicPermissionsDialogTestAccess
{
    static juce::Label& text (MacMicPermissionsDialog& d) { return d.appText; }
    static juce::TextButton& openSettings (MacMicPermissionsDialog& d) { return d.openSettingsButton; }
    static juce::TextButton& ok (MacMicPermissionsDialog& d) { return d.okButton; }
};

namespace
{
using Access = MacMicPermissionsDialogTestAccess;

// Finds the dialog by window type and title, since Show gives the tests no handle to it. A null
// result also serves as the sign that the window has closed.
juce::DialogWindow* openDialog()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (d->getName() == MacMicPermissionsDialog::title)
                return d;
    return nullptr;
}

class MicPermissionsDialogTest : public ::testing::Test
{
protected:
    MicPermissionsDialogTest() { parent.setSize (1400, 800); }
    // A test that leaves its dialog open would let the next one find the old window by its title.
    // Where OK has closed it already, the lookup gives null and delete does nothing.
    ~MicPermissionsDialogTest() override { delete openDialog(); }

    MacMicPermissionsDialog& show()
    {
        // The window is looked up afterwards among the top-level windows, so show() relies on no
        // earlier dialog being open.
        MacMicPermissionsDialog::Show (&parent, &lookAndFeel);
        auto* window = openDialog();
        // A fatal gtest assertion needs a function returning void, and this one returns a
        // reference; the exception ends the test instead.
        if (window == nullptr)
            throw std::runtime_error ("no dialog window");
        return dynamic_cast<MacMicPermissionsDialog&> (*window->getContentComponent());
    }

    CustomLookAndFeel lookAndFeel;
    juce::Component parent;
};
} // namespace

TEST_F (MicPermissionsDialogTest, AQuarterOfTheParentsHeightWithItsButtonsAlongTheBottom)
{
    auto& dialog = show();
    auto* window = openDialog();
    // From the parent's 800 pixels: 800 / 4 = 200 high, and twice that wide.
    EXPECT_EQ (dialog.getWidth(), 400);
    EXPECT_EQ (dialog.getHeight(), 200);
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_FALSE (window->isResizable());
    EXPECT_EQ (window->getBackgroundColour(), juce::Colour (0xff272629));

    auto& text = Access::text (dialog);
    EXPECT_EQ (text.getName(), "appText");
    EXPECT_EQ (text.getText(), "OLVEX requires microphone access to function.\n"
                               "Please enable OLVEX in System Settings > Privacy & Security > Microphone.\n");
    // The label takes the upper 150 of the 200 pixels and ends exactly where the buttons begin.
    EXPECT_EQ (text.getBounds(), juce::Rectangle<int> (0, 0, 400, 150));
    EXPECT_FLOAT_EQ (text.getFont().getHeight(), 20.0f);
    EXPECT_EQ (text.findColour (juce::Label::textColourId), juce::Colour (0xffe4e0eb));
    // The two buttons sit symmetrically: 33 pixels at the left, 33 + 150 = 183 to 217 as the gap,
    // and 217 + 150 = 367 leaves 33 at the right.
    EXPECT_EQ (Access::openSettings (dialog).getBounds(), juce::Rectangle<int> (33, 150, 150, 30));
    EXPECT_EQ (Access::ok (dialog).getBounds(), juce::Rectangle<int> (217, 150, 150, 30));
    EXPECT_EQ (Access::openSettings (dialog).getTooltip(), "Open Microphone privacy settings");
    EXPECT_EQ (Access::openSettings (dialog).findColour (juce::TextButton::textColourOffId), juce::Colour (0xff0c8279));
    EXPECT_EQ (Access::ok (dialog).findColour (juce::TextButton::textColourOffId), juce::Colour (0xff74717a));
    olvex::test::saveSnapshot (olvex::test::renderComponent (dialog, 400, 200), "systemaudio_mic_permissions_dialog");
}

TEST_F (MicPermissionsDialogTest, OpenSettingsOpensThePaneOfTheSystemVersionAndOkCloses)
{
    struct Case
    {
        NSOperatingSystemVersion version;
        const char* address;
    };
    // The privacy pane's address differs between the two systems, so one version on each side of
    // 13 is tried.
    const Case cases[] = { { { 13, 0, 0 }, "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Microphone" },
                           { { 12, 7, 0 }, "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone" } };
    for (auto& c : cases)
    {
        // The faked version and opener last for one round only, so each round counts its clicks
        // from zero and nothing reaches the real desktop.
        olvex::appenv::ScopedOperatingSystemVersion version (c.version);
        olvex::appenv::FakeURLOpener opener;
        auto& dialog = show();
        // A triggered click is delivered through the message loop, which is why the result is
        // waited for. Two clicks show that the button works again after its first use.
        Access::openSettings (dialog).triggerClick();
        Access::openSettings (dialog).triggerClick();
        ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return opener.opened().size() == 2; })) << "the two clicks";
        EXPECT_EQ (opener.opened(), (std::vector<std::string> { c.address, c.address }));
        EXPECT_NE (openDialog(), nullptr) << "the dialog stays";

        // The window has to be gone before the next round, whose show() would otherwise find this
        // one.
        Access::ok (dialog).triggerClick();
        EXPECT_TRUE (olvex::test::runMessageLoopUntil ([] { return openDialog() == nullptr; })) << "OK closes the window";
    }
}
