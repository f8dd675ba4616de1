// The hearing dialog's state for tests and benchmarks, and a sample result to show.
#pragma once

#include "hearing/HearingAssessmentDialog.h"

#include <array>
#include <stdexcept>

// Reading and driving the dialog's inner state goes through these static functions, so a test
// needs no access of its own. The ones that return references hand out the dialog's own objects,
// which end with the dialog. tick() runs the timer callback directly, which moves the animations
// on by one step without waiting for real time.
struct HearingAssessmentDialogTestAccess
{
    using Dialog = HearingAssessmentDialog;
    static HearingAssessment& engine (Dialog& d) { return *d.assessment; }
    static bool testMode (const Dialog& d) { return d.mode == Dialog::Mode::test; }
    static int page (const Dialog& d) { return d.resultsPage; }
    static float tapFlash (const Dialog& d) { return d.tapFlash; }
    static float glow (const Dialog& d, bool left) { return left ? d.leftScreenGlow : d.rightScreenGlow; }
    static juce::String status (const Dialog& d) { return d.statusText; }
    static std::array<double, 3> progress (const Dialog& d) { return { d.leftProgress, d.rightProgress, d.overallProgress }; }
    static juce::Rectangle<int> card (const Dialog& d) { return d.cardBounds; }
    static juce::Rectangle<int> curvePreview (const Dialog& d) { return d.curvePreviewBounds; }
    static OlvexPot& knob (Dialog& d, bool high) { return high ? *d.highZoneKnob : *d.lowZoneKnob; }
    static float knobHold (const Dialog& d, bool high) { return high ? d.highKnobHold : d.lowKnobHold; }
    static HearingThresholdDisplay& chart (Dialog& d) { return *d.thresholdDisplay; }

    // Looks a button up by the text it shows now and ignores visibility, so hidden buttons are
    // found too. After a text swap the old name throws; keep the reference instead.
    static juce::TextButton& button (Dialog& d, const juce::String& text)
    {
        for (auto* b : { &d.startButton, &d.heardButton, &d.closeButton, &d.saveButton, &d.stopButton, &d.nextButton, &d.backButton })
            if (b->getButtonText() == text)
                return *b;
        throw std::runtime_error (("no button " + text).toStdString());
    }
    static const juce::Label& title (const Dialog& d) { return d.titleLabel; }
    static const juce::Label& instructions (const Dialog& d) { return d.instructionsLabel; }
    static const juce::Label& statusLine (const Dialog& d) { return d.statusLabel; }
    static void tick (Dialog& d) { d.timerCallback(); }
};

namespace hearing_test
{
using DialogAccess = HearingAssessmentDialogTestAccess;

/** Thresholds at every test frequency for both ears (one ear when `rightToo` is false), and a
    compensation of the given low- and high-zone gains. */
inline HearingAssessmentResults sampleResult (float lowGain, float highGain, bool rightToo = true)
{
    HearingAssessmentResults r;
    for (auto f : HearingAssessment::kTestFrequencies)
    {
        // The remainders make the curves uneven: at 1000 Hz the left value is -40 + 6 = -34 and
        // the right -35 - 0 = -35.
        r.leftThresholds.add ({ f, -40.0f + (float) (f % 7) });
        if (rightToo)
            r.rightThresholds.add ({ f, -35.0f - (float) (f % 5) });
    }
    // The low-zone gain goes to the left ear and the high-zone gain to the right, and a gain of
    // zero still adds a point.
    r.leftCompensation.add ({ 500, lowGain, 1.0f });
    r.rightCompensation.add ({ 4000, highGain, 1.0f });
    return r;
}
} // namespace hearing_test
