// The enable-mixer dialog: its layout at the shell's smallest window, the two buttons' effects and
// the "Learn More" address taken from the settings (an empty one opens nothing).
#include "MixerPagesTestSupport.h"

#include "common/SettingsFile.h"
#include "mixerpages/EnableMixerDialogComponent.h"

#include <AppEnvironment/EnvironmentTesting.h>

using namespace olvex::test;

// Checks the enable-mixer dialog without its shell: the fixture builds it around a listener that
// counts enable requests, and the access struct hands the tests the dialog's own labels and
// buttons. One test lays the dialog out at two sizes and compares bounds, texts and a rendered
// pixel. The other clicks Enable through the message loop, then calls the Learn More handler
// directly for an unset, a filled and an empty address, reading what was opened from a fake
// opener.
struct EnableMixerDialogTestAccess
{
    EnableMixerDialogComponent& d;
    juce::Label& line (int i) { return i == 0 ? d.firstLine : d.secondLine; }
    juce::TextButton& enable() { return d.enableButton; }
    juce::TextButton& learnMore() { return d.learnMoreButton; }
};

namespace
{
struct Shell : EnableMixerDialogComponent::Listener
{
    int enables = 0;
    void enableMicOrStudioMixing() override { ++enables; }
};

class EnableMixerDialogTest : public MixerPagesTest
{
protected:
    // Runs even after a failed assertion, so an address written by one test cannot reach a later
    // one that expects it unset.
    void TearDown() override { SettingsFile::remove ("mixingSuiteAddress"); }

    // Declared before the dialog, which is handed a reference to it, so it is built first and
    // destroyed last.
    Shell shell;
    EnableMixerDialogComponent dialog { &look, shell };
    EnableMixerDialogTestAccess access { dialog };
};
} // namespace

TEST_F (EnableMixerDialogTest, At525By175TheLinesAndButtonsSitWhereTheShellsSmallestWindowPutsThem)
{
    dialog.setBounds (0, 0, 525, 175);
    EXPECT_EQ (access.line (0).getBounds(), juce::Rectangle<int> (0, 41, 525, 17));
    EXPECT_EQ (access.line (1).getBounds(), juce::Rectangle<int> (0, 58, 525, 17));
    EXPECT_EQ (access.enable().getBounds(), juce::Rectangle<int> (131, 116, 105, 25));
    EXPECT_EQ (access.learnMore().getBounds(), juce::Rectangle<int> (244, 116, 131, 25));
    EXPECT_FLOAT_EQ (access.line (0).getFont().getHeight(), 17.5f);

    // Children in the order enable, learn more, first line, second line.
    ASSERT_EQ (dialog.getNumChildComponents(), 4);
    EXPECT_EQ (dialog.getChildComponent (0), &access.enable());
    EXPECT_EQ (dialog.getChildComponent (3), &access.line (1));
    EXPECT_EQ (access.line (0).getText(), "Do you want to enable the OLVEX Mixing Suite?");
    EXPECT_EQ (access.line (1).getText(), "Doing so will enable additional audio devices on your computer.");
    EXPECT_EQ (access.learnMore().getTooltip(), "Learn more about OLVEX mixing");
    EXPECT_FALSE (access.line (0).isEditableOnSingleClick() || access.line (0).isEditableOnDoubleClick());

    const auto image = renderComponent (dialog, 525, 175);
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xff272629)) << "the background";
    saveSnapshot (image, "mixerpages_enable_mixer_dialog");

    // A taller dialog (the shell's height of 1000) scales everything with it.
    dialog.setBounds (0, 0, 600, 200);
    // x and width are a quarter and a fifth of the dialog's width: 150 and 120 here, 131.25 (shown
    // as 131) and 105 at 525.
    EXPECT_EQ (access.enable().getBounds(), juce::Rectangle<int> (150, 132, 120, 30));
    EXPECT_EQ (access.learnMore().getBounds(), juce::Rectangle<int> (280, 132, 150, 30));
}

TEST_F (EnableMixerDialogTest, EnableTellsTheShellAndLearnMoreOpensTheSettingsAddressUnlessItIsEmpty)
{
    olvex::appenv::FakeURLOpener browser;
    // triggerClick only posts the click, so the message loop has to run before the listener hears
    // of it.
    access.enable().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return shell.enables == 1; })) << "waited for the click";
    EXPECT_TRUE (browser.opened().empty());

    struct Case
    {
        // Null leaves the key unset, which differs from writing an empty address. That case must
        // come first because a written setting stays for the cases after it.
        const char* setting;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        { nullptr, { "https://www.olvex.invalid/pages/mixing-suite" } }, // the placeholder until set
        { "https://mixing.example.org/suite", { "https://mixing.example.org/suite" } },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        olvex::appenv::FakeURLOpener opener;
        if (c.setting != nullptr)
            SettingsFile::set ("mixingSuiteAddress", juce::String (c.setting));
        // Called directly rather than clicked, so the handler has finished when the opened
        // addresses are compared.
        dialog.buttonClicked (&access.learnMore());
        EXPECT_EQ (opener.opened(), c.opened) << (c.setting != nullptr ? c.setting : "(unset)");
    }
    EXPECT_EQ (shell.enables, 1) << "Learn More never enables";
}
