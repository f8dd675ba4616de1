/*
 * Shows the update prompt and meanwhile looks for a release-notes page to link to.
 * initializeComponents fills in the versions, registers the dialog with its buttons and starts the
 * probe thread; the probe posts the first address that answers to the message thread, where
 * showReleaseNotes reveals the link. A click on an answer button passes through buttonClicked to
 * the listener and then ends the modal state of the enclosing window.
 */
#include "diagnostics/UpdateAppYesNoDialog.h"
#include "ui/WebAddress.h"
#include "diagnostics/UpdateSettings.h"
#include "diagnostics/WebRequestThread.h"
#include "ui/DialogFonts.h"

#include <AppKit/AppKit.h>

namespace
{
    const juce::Colour background { 0xff272629 };
    const juce::Colour titleText { 0xffe4e0eb };
    const juce::Colour greyText { 0xff74717a };
    const juce::Colour updateText { 0xff0c8279 };
}

// Sets only the texts that do not depend on the versions. The buttons get their listener in
// initializeComponents, so the dialog cannot answer before that call.
UpdateAppYesNoDialog::UpdateAppYesNoDialog (Listener* l) : listener (l)
{
    appText.setName ("appText");
    dialogTitle.setName ("dialogTitle");
    dialogTitle.setText ("A new version of OLVEX App is available!", juce::dontSendNotification);

    updateNowButton.setButtonText ("Update Now");
    updateNowButton.setTooltip ("Download and install latest OLVEX App");
    updateLaterButton.setButtonText ("Update Later");
    updateLaterButton.setTooltip ("Remind me about this update later");
    skipButton.setButtonText ("Skip This Version");
    skipButton.setTooltip ("Remind me next time there is a new update");
}

/** Tries the release-notes addresses in order on its own thread. Owned by the dialog, which
    cancels the request in flight and waits for the thread when it closes. */
class UpdateAppYesNoDialog::ReleaseNotesProbe final : public WebRequestThread
{
public:
    ReleaseNotesProbe (juce::WeakReference<UpdateAppYesNoDialog> d, juce::StringArray addresses)
        : WebRequestThread ("release notes probe"), dialog (std::move (d)), candidates (std::move (addresses)) {}

    // Stops the thread here rather than leaving it to the base class, whose destructor runs when
    // the candidates and the dialog reference are already gone.
    ~ReleaseNotesProbe() override { stopRequests(); }

    void run() override
    {
        for (auto& address : candidates)
        {
            // The false keeps the request a GET.
            juce::WebInputStream request (juce::URL (address), false);
            // Redirects are followed, up to five, so the status tested below is that of the page
            // finally reached. The 5 s limit keeps a silent host from holding up the next
            // candidate for long.
            request.withConnectionTimeout (5000).withNumRedirectsToFollow (5);
            bool found = false;
            // A false result ends the whole probe, while an answer other than 200, such as 404,
            // only moves on to the next address.
            if (! whileCancellable (request, [&] { found = request.connect (nullptr) && request.getStatusCode() == 200; }))
                return;
            if (threadShouldExit())
                return;
            if (found)
            {
                // The dialog may be gone by the time the message runs; the weak reference is then
                // null and the address is dropped. Both captures are copies because this thread
                // returns at once.
                juce::MessageManager::callAsync ([d = dialog, address]
                {
                    if (auto* target = d.get())
                        target->showReleaseNotes (address);
                });
                return;
            }
        }
    }

private:
    juce::WeakReference<UpdateAppYesNoDialog> dialog;
    const juce::StringArray candidates;
};

UpdateAppYesNoDialog::~UpdateAppYesNoDialog()
{
    // The probe goes first, so its thread has ended before any member of the dialog is destroyed.
    probe = nullptr;
    for (auto* b : { &updateNowButton, &updateLaterButton, &skipButton, &releaseNotesLink })
        b->removeListener (this);
}

// Goes from the most specific page to the most general, since the probe stops at the first hit.
// Version 2.3.4 build 17 off the release channel gives "mac-version-2-3-4-17", then
// "mac-version-2-3-4", then the bare base; on the release channel the first is left out.
juce::StringArray UpdateAppYesNoDialog::releaseNotesCandidates (const juce::String& base, const AppVersion& v, bool isRelease)
{
    const auto stem = base + "mac-version-" + juce::String (v.major) + "-" + juce::String (v.minor) + "-" + juce::String (v.patch);
    juce::StringArray candidates;
    if (! isRelease)
        candidates.add (stem + "-" + juce::String (v.build));
    candidates.add (stem);
    candidates.add (base);
    return candidates;
}

void UpdateAppYesNoDialog::initializeComponents (const AppVersion& current, const AppVersion& newVersion, bool isRelease)
{
    dialogTitle.setColour (juce::Label::textColourId, titleText);
    // Colour (0) has zero alpha, so the dialog's own background shows through the label.
    dialogTitle.setColour (juce::Label::backgroundColourId, juce::Colour (0));
    dialogTitle.setJustificationType (juce::Justification::left);
    dialogTitle.setEditable (false);
    addAndMakeVisible (dialogTitle);

    // The short form is used only when it tells the two versions apart. Two builds of the same
    // version would otherwise read as identical in the prompt, so they are shown in full.
    const bool threeFields = isRelease && current.toDisplayString() != newVersion.toDisplayString();
    const auto currentText = threeFields ? current.toDisplayString() : current.toString();
    const auto newText = threeFields ? newVersion.toDisplayString() : newVersion.toString();

    appText.setText ("Would you like to download and install it?  Current version: " + currentText + "  New Version: " + newText,
                     juce::dontSendNotification);
    appText.setColour (juce::Label::textColourId, greyText);
    appText.setColour (juce::Label::backgroundColourId, juce::Colour (0));
    appText.setJustificationType (juce::Justification::left);
    appText.setEditable (false);
    addAndMakeVisible (appText);

    for (auto* b : { &updateNowButton, &updateLaterButton, &skipButton })
    {
        b->setColour (juce::TextButton::buttonColourId, background);
        b->setColour (juce::TextButton::buttonOnColourId, background);
        const auto text = b == &updateNowButton ? updateText : greyText;
        b->setColour (juce::TextButton::textColourOffId, text);
        b->setColour (juce::TextButton::textColourOnId, text);
        b->addListener (this);
        addAndMakeVisible (b);
    }

    releaseNotesLink.setColour (juce::TextButton::buttonColourId, background);
    releaseNotesLink.setColour (juce::TextButton::textColourOffId, updateText);
    releaseNotesLink.addListener (this);
    // Added hidden; showReleaseNotes makes it visible, and if no candidate answers it stays out of
    // sight.
    addChildComponent (releaseNotesLink);

    // Probe the candidates off the message thread; the first that answers 200 is shown.
    probe = std::make_unique<ReleaseNotesProbe> (juce::WeakReference<UpdateAppYesNoDialog> (this),
                                                 releaseNotesCandidates (UpdateSettings::releaseNotesBase(), newVersion, isRelease));
    probe->startThread();

    resized();
}

void UpdateAppYesNoDialog::showReleaseNotes (const juce::String& address)
{
    releaseNotesAddress = address;
    releaseNotesLink.setButtonText (address);
    releaseNotesLink.setVisible (true);
}

juce::Font UpdateAppYesNoDialog::boldFont (float height) const
{
    return dialogBoldFont (*this, height);
}

void UpdateAppYesNoDialog::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void UpdateAppYesNoDialog::resized()
{
    // A 10 pixel margin on each side; jmax keeps the size from going negative while the dialog is
    // smaller than 20 pixels.
    juce::Rectangle<int> area (10, 10, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 20));
    const int W = area.getWidth();

    const auto titleFont = boldFont (36.0f);
    if (dialogTitle.getFont() != titleFont)
        dialogTitle.setFont (titleFont);
    dialogTitle.setBounds (area.removeFromTop ((int) titleFont.getHeight()));

    const auto bodyFont = boldFont (18.0f);
    if (appText.getFont() != bodyFont)
        appText.setFont (bodyFont);
    appText.setBounds (area.removeFromTop (18));
    area.removeFromTop (10);

    // Each slice is cut from what the previous one left, so the order sets the positions. At a
    // dialog width of 620, W is 600 and a button 120 by 24: Skip starts at x = 10, Update Now at
    // 490 and, after the gap of 10, Update Later at 360.
    auto row = area.removeFromBottom (30);
    const int buttonWidth = W / 5;
    const int buttonHeight = (int) (0.8 * row.getHeight());
    auto place = [&] (juce::Button& b, juce::Rectangle<int> slice)
    {
        b.setBounds (juce::Rectangle<int> (buttonWidth, buttonHeight).withCentre (slice.getCentre()));
    };
    place (skipButton, row.removeFromLeft (buttonWidth));
    place (updateNowButton, row.removeFromRight (buttonWidth));
    row.removeFromRight (10);
    place (updateLaterButton, row.removeFromRight (buttonWidth));

    area.removeFromBottom (10);
    // The link takes the full width of what is left between text and buttons, centred vertically
    // and at most 30 high.
    releaseNotesLink.setBounds (area.withSizeKeepingCentre (area.getWidth(), juce::jmin (area.getHeight(), 30)));
}

void UpdateAppYesNoDialog::buttonClicked (juce::Button* button)
{
    // Opening the notes is not an answer: the listener hears nothing and the prompt stays open.
    if (button == &releaseNotesLink)
    {
        openWebAddress (releaseNotesAddress);
        return;
    }

    // Outside a DialogWindow there is nothing to dismiss, so the click is ignored and the listener
    // is not told.
    auto* window = findParentComponentOfClass<juce::DialogWindow>();
    if (window == nullptr)
        return;

    updateAppDialogReturns answer;
    if (button == &updateNowButton)         answer = updateNow;
    else if (button == &updateLaterButton)  answer = updateLater;
    else if (button == &skipButton)         answer = skipThisVersion;
    else                                    return;

    // The window is used again after this call, so the listener must not delete it from inside the
    // callback.
    if (listener != nullptr)
        listener->updateAppYesNoReturn (answer);
    window->exitModalState (0);
}
