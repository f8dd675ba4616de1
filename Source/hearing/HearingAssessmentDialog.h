#pragma once

#include "common/ClockTimer.h"
#include "common/HearingAssessmentResults.h"
#include "hearing/HearingAssessment.h"
#include "hearing/HearingThresholdDisplay.h"
#include "ui/OlvexPot.h"

#include <JuceHeader.h>
#include <memory>

/** The hearing test window's content. In test mode it drives the engine: instructions, the
    "I Heard It" button, a progress bar per ear and overall, stop/restart. A completed test (or a
    saved profile the opener loads) switches it to results mode: the threshold chart page and the
    preference EQ page, from which the result is saved as a named profile.

    It publishes olvex::hearingTest's flags while open and while a test runs. Its 100 ms tick and
    the delayed start run on olvex::Clock. Message thread only. */
class HearingAssessmentDialog : public juce::Component, public HearingAssessment::Listener, private olvex::ClockTimer
{
public:
    HearingAssessmentDialog (bool testMode, const juce::String& deviceName);
    ~HearingAssessmentDialog() override;

    enum class Mode
    {
        test,
        results
    };
    enum ResultsPage
    {
        chartPage = 0,
        preferencePage = 1
    };

    void showTestMode();
    void showResultsMode();
    void applyResultsPage();
    void centreDialogOverApp (int width, int height);
    /** Gives the dialog window holding content that size and centres it on the application's
        other top-level window (on the screen without one). */
    static void centreWindowOverApp (juce::Component& content, int width, int height);

    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    void hearingTestProgressChanged (float left, float right, float overall) override;
    void hearingTestStatusChanged (const juce::String& text) override;
    void hearingTestCompleted (const HearingAssessmentResults& r) override;
    void hearingScreenPassed (bool leftEar) override;

    /** The save button's action: asks for a name in a modal prompt, then saves. */
    void onSaveButtonClicked();

    /** Saves `results` under the typed name into the device's folder; on success calls and empties
        the saved-profile callback and closes the window. False (and "Save failed.") when the write
        fails; false without a word when there is nothing to save. */
    bool saveProfileAs (const juce::String& typedName);

    /** The file name a typed name gives: trimmed, "My Tuning" when empty, unsafe characters as
        "_", the headphone name appended, ".xml". */
    static juce::String profileFileName (const juce::String& typedName, const juce::String& headphoneName);

    /** The dialog's size factor for a display's height in points: 1 at 1080, 1.4 from 1944. */
    static float displayScaleForHeight (int displayHeight);
    /** That factor for the display the application's window is on (1 without any display). */
    static float displayScale();

    /** Opens a saved profile of the device read only, in its own modal window. False when the file
        holds no thresholds, so the caller can say so. */
    static bool launchForSavedProfile (const juce::String& deviceName, const juce::File& profile);
    /** Opens the dialog in its own modal window (test mode or ready for results). */
    static HearingAssessmentDialog* launch (std::unique_ptr<HearingAssessmentDialog> dialog);

    HearingAssessmentResults results;
    bool reviewOnly = false;

private:
    friend struct HearingAssessmentDialogTestAccess;

    void timerCallback() override;
    void swingKnob (OlvexPot& knob, float& phase, float speed, float& hold, int& sign);
    void applyFonts (float s);
    void layOutTestMode (float s);
    void layOutResultsMode (float s);
    void paintPreferencePage (juce::Graphics& g, float s);
    void onStopButtonClicked();
    void onCloseButtonClicked();
    void closeWindow();
    bool zoneCorrected (bool highZone) const;

    Mode mode = Mode::test;
    int resultsPage = chartPage;
    float tapFlash = 0.0f;
    float leftScreenGlow = 0.0f;
    float rightScreenGlow = 0.0f;
    float highKnobPhase = 0.0f, highKnobSpeed = 0.9f, highKnobHold = 0.0f;
    int highKnobSign = 0;
    float lowKnobPhase = 1.7f, lowKnobSpeed = 0.62f, lowKnobHold = 0.0f;
    int lowKnobSign = 0;
    juce::Rectangle<int> cardBounds, pickerPreviewBounds, curvePreviewBounds;
    juce::Label titleLabel, statusLabel, instructionsLabel, disclaimerLabel;
    std::unique_ptr<OlvexPot> lowZoneKnob, highZoneKnob;
    juce::Label lowZoneLabel, highZoneLabel;
    /** The bars' percentages in a colour that reads on the part of the bar under them (the
        framework's pick is dark on the near-black track). */
    struct ProgressLook : juce::LookAndFeel_V4
    {
        void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress, const juce::String& text) override;
    };
    ProgressLook progressLook;
    double leftProgress = 0.0, rightProgress = 0.0, overallProgress = 0.0;
    juce::ProgressBar leftProgressBar { leftProgress };
    juce::Label leftEarLabel;
    juce::ProgressBar rightProgressBar { rightProgress };
    juce::Label rightEarLabel;
    juce::ProgressBar overallProgressBar { overallProgress };
    juce::Label overallLabel;
    std::unique_ptr<HearingThresholdDisplay> thresholdDisplay;
    juce::TextButton startButton, heardButton, closeButton, saveButton, stopButton, nextButton, backButton;
    juce::String statusText;
    juce::String deviceName;
    std::unique_ptr<HearingAssessment> assessment;
    std::unique_ptr<olvex::ScheduledCall> scheduledStart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HearingAssessmentDialog)
};
