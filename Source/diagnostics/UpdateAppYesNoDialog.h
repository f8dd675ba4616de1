#pragma once

#include "diagnostics/AppVersion.h"

#include <JuceHeader.h>

/** The update prompt: both versions, the release notes once found, and three answers that go to
    the listener before the window is dismissed.

    This build has no embedded web view, so the release notes appear as a link to the page that
    answered; it opens in the browser through the system opener (no shell). */
class UpdateAppYesNoDialog : public juce::Component, public juce::Button::Listener
{
public:
    enum updateAppDialogReturns { updateNow = 1, updateLater = 2, skipThisVersion = 3 };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void updateAppYesNoReturn (updateAppDialogReturns const& answer) = 0;
    };

    explicit UpdateAppYesNoDialog (Listener* listener);
    ~UpdateAppYesNoDialog() override;

    /** Fills the texts and buttons and starts probing the release-notes addresses. */
    void initializeComponents (const AppVersion& current, const AppVersion& newVersion, bool isReleaseChannel);

    /** The release-notes addresses to try, in order, under the given base. */
    static juce::StringArray releaseNotesCandidates (const juce::String& base, const AppVersion& newVersion, bool isReleaseChannel);

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** Shows the release notes at this address (message thread). */
    void showReleaseNotes (const juce::String& address);

    juce::Label appText, dialogTitle;
    juce::TextButton updateNowButton, updateLaterButton, skipButton;
    juce::TextButton releaseNotesLink;   // stands where the web view would be
    juce::String releaseNotesAddress;

private:
    class ReleaseNotesProbe;

    juce::Font boldFont (float height) const;

    Listener* listener;
    std::unique_ptr<ReleaseNotesProbe> probe;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateAppYesNoDialog)
    JUCE_DECLARE_NON_COPYABLE (UpdateAppYesNoDialog)
};
