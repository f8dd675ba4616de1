/*
 * Tests the window that asks for consent to crash reports: its two answers, its layout and when it
 * is prompted. The tests find the window by searching the desktop, press its buttons and run the
 * message loop until the answer callback has fired and the window is gone. Answers are then
 * checked in the settings file and in the state of the reporter. The prompt test moves a manual
 * clock, so the delay is met to the millisecond. Since the desktop is shared, a window must be
 * gone before the next one is looked for.
 */
#include "ReporterFixture.h"
#include "diagnostics/ConsentDialog.h"
#include "ui/CustomLookAndFeel.h"
#include "support/ComponentImages.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

using olvex::test::ReporterFixture;

namespace
{
    ConsentWindow* openWindow()
    {
        // Counts down from the last desktop component; with none at all the loop body never runs
        // and the result is null.
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* w = dynamic_cast<ConsentWindow*> (juce::Desktop::getInstance().getComponent (i)))
                return w;
        return nullptr;
    }

    ConsentDialog* openDialog()
    {
        auto* w = openWindow();
        return w != nullptr ? dynamic_cast<ConsentDialog*> (w->getContentComponent()) : nullptr;
    }

    struct Consent : ReporterFixture
    {
        // Empty until the callback fires, which keeps "not answered yet" apart from an answer of
        // no.
        std::optional<bool> answer;

        void open() { launchConsentDialog ([this] (bool choice) { answer = choice; }); }

        void TearDown() override
        {
            // Gives a closing window up to 2000 ms to go before the base fixture is torn down. One
            // left on the desktop would be found by the next test's openWindow().
            olvex::test::runMessageLoopUntil ([] { return openWindow() == nullptr; }, 2000);
            ReporterFixture::TearDown();
        }
    };
}

TEST_F (Consent, YesStoresTheAnswerAndStartsReportingAtOnce)
{
    open();
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (openWindow()->isCurrentlyModal());
    EXPECT_TRUE (openWindow()->isAlwaysOnTop());
    // A machine without a display has no primary one, and the centring check is then skipped.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        EXPECT_EQ (openWindow()->getBounds().getCentre().getX(), display->totalArea.getCentreX()) << openWindow()->getBounds().toString();
    }

    // triggerClick() only posts the click, so nothing has happened until the message loop runs.
    dialog->yesButton.triggerClick();
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([this] { return answer.has_value(); }));
    EXPECT_TRUE (*answer);
    EXPECT_TRUE (CrashReporting::isEnabledInSettings());
    EXPECT_TRUE (CrashReporting::isRunning());
    EXPECT_TRUE (SettingsFile::contains ("supportId"));
    EXPECT_EQ (SettingsFile::getInt ("crashConsentRevision", 0), 1);
    EXPECT_EQ (SettingsFile::getString ("crashConsentPromptedVersion"), "unknown");   // no application object in tests
    // The answer can arrive while the window still exists, so its closing is waited for
    // separately.
    EXPECT_TRUE (olvex::test::runMessageLoopUntil ([] { return openWindow() == nullptr; }));
}

TEST_F (Consent, NoOrClosingTheWindowSwitchesReportingOff)
{
    for (bool viaCloseButton : { false, true })
    {
        // Reporting is switched on in both rounds, so that the off state checked below is the work
        // of this answer and not left from the round before.
        CrashReporting::setEnabledInSettings (true);
        ASSERT_TRUE (CrashReporting::isRunning());
        // Without the reset the second round would see the first round's answer and stop waiting
        // at once.
        answer.reset();

        open();
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        if (viaCloseButton)
            openWindow()->closeButtonPressed();
        else
            dialog->noButton.triggerClick();

        ASSERT_TRUE (olvex::test::runMessageLoopUntil ([this] { return answer.has_value(); }));
        EXPECT_FALSE (*answer);
        EXPECT_FALSE (CrashReporting::isRunning());
        EXPECT_FALSE (CrashReporting::isEnabledInSettings());
        // A refusal stores the revision too, so it counts as answered and the prompt doesn't come
        // back.
        EXPECT_EQ (SettingsFile::getInt ("crashConsentRevision", 0), 1);
        EXPECT_TRUE (olvex::test::runMessageLoopUntil ([] { return openWindow() == nullptr; }));
    }
}

TEST_F (Consent, LayoutAndLook)
{
    ConsentDialog dialog ({});
    ASSERT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 560, 300));
    // Margins are 24 on both sides: 560 - 2 * 24 = 512 for the texts. The buttons take 240 each
    // with a gap of 32, so the right one ends at 296 + 240 = 536, again 24 from the edge.
    EXPECT_EQ (dialog.titleLabel.getBounds(), juce::Rectangle<int> (24, 20, 512, 34));
    EXPECT_EQ (dialog.bodyLabel.getBounds(), juce::Rectangle<int> (24, 70, 512, 162));
    EXPECT_EQ (dialog.yesButton.getBounds(), juce::Rectangle<int> (24, 250, 240, 30));
    EXPECT_EQ (dialog.noButton.getBounds(), juce::Rectangle<int> (296, 250, 240, 30));
    EXPECT_EQ (dialog.titleLabel.getText(), "HELP US IMPROVE OLVEX");
    EXPECT_FLOAT_EQ (dialog.bodyLabel.getFont().getHeight(), 18.0f);

    auto image = olvex::test::renderComponent (dialog, 560, 300);
    // Both points lie at x = 10, left of the texts and buttons, so they show the bare strip along
    // the top edge and the bare background.
    EXPECT_EQ (image.getPixelAt (10, 1), juce::Colour (0xff23bcba));
    EXPECT_EQ (image.getPixelAt (10, 100), juce::Colour (0xff272629));
    olvex::test::saveSnapshot (image, "consent_dialog");

    dialog.setSize (20, 2);   // tiny: nothing negative
    EXPECT_GE (dialog.bodyLabel.getHeight(), 0);

    // With the application's look and feel the texts take its bold face.
    CustomLookAndFeel lnf;
    dialog.setLookAndFeel (&lnf);
    // Going from 20 x 2 back to full size is a real change of size, so the layout runs again under
    // the new look.
    dialog.setSize (560, 300);
    EXPECT_EQ (dialog.titleLabel.getFont().getTypefaceName(), lnf.boldFont->getTypefaceName());
    EXPECT_FLOAT_EQ (dialog.titleLabel.getFont().getHeight(), 30.0f);
    olvex::test::saveSnapshot (olvex::test::renderComponent (dialog, 560, 300), "consent_dialog_app_look");
    // lnf is declared after dialog and therefore destroyed first; it must be detached while it
    // still exists.
    dialog.setLookAndFeel (nullptr);
}

TEST_F (Consent, PromptOpensOncePerInstallAfterTheDelay)
{
    olvex::test::ManualClock clock;

    // A null revision or version means that the key is missing from the settings file.
    struct Case { const char* revision; const char* version; bool opens; };
    const Case cases[] = {
        { "1", nullptr, false },
        { nullptr, "1.4.5.6", false },
        { "0", "1.4.5.6", true },    // the revision key decides when present
        { nullptr, nullptr, true },
    };

    for (auto& c : cases)
    {
        // Closing the window in one case stores keys that would decide the next case, so both are
        // removed first.
        SettingsFile::remove ("crashConsentRevision");
        SettingsFile::remove ("crashConsentPromptedVersion");
        if (c.revision != nullptr) SettingsFile::set ("crashConsentRevision", c.revision);
        if (c.version != nullptr) SettingsFile::set ("crashConsentPromptedVersion", c.version);

        // The prompt is considered once per process; the reset lets every case count as a first
        // call.
        CrashReporting::resetForTesting();
        CrashReporting::showConsentPromptIfNeeded();
        // The delay is 1200 ms: nothing may show at 1199, and the one further millisecond opens
        // the window.
        clock.advance (1199);
        EXPECT_EQ (openWindow(), nullptr);
        clock.advance (1);
        EXPECT_EQ (openWindow() != nullptr, c.opens) << (c.revision ? c.revision : "-") << " " << (c.version ? c.version : "-");
        if (auto* w = openWindow())
            w->closeButtonPressed();
        olvex::test::runMessageLoopUntil ([] { return openWindow() == nullptr; });
    }

    // Only the first call in a process counts.
    SettingsFile::remove ("crashConsentRevision");
    SettingsFile::remove ("crashConsentPromptedVersion");
    // The keys are now as in the last case, which did open. Only the missing reset keeps the
    // window away this time.
    CrashReporting::showConsentPromptIfNeeded();
    clock.advance (2000);
    EXPECT_EQ (openWindow(), nullptr);
    // Two of the four cases queued a prompt, those with revision "0" and with no keys. The cases
    // that don't open and the repeated call log no such line.
    EXPECT_EQ (countInLog ("app: diagnostics consent prompt queued for revision 1"), 2);

    // A prompt still waiting when the application shuts down never opens.
    CrashReporting::resetForTesting();
    CrashReporting::showConsentPromptIfNeeded();
    // The shutdown comes before the 1200 ms are over, so the clock moves past the due time of a
    // prompt that has been dropped.
    CrashReporting::shutdown();
    clock.advance (2000);
    EXPECT_EQ (openWindow(), nullptr);
}
