/*
 * Shows the hearing test and its outcome in one component that switches between a test mode and a
 * results mode, the latter split into a chart page and a preference EQ page. The assessment
 * reports through listener callbacks that mostly just store values; a 100 ms timer then moves them
 * to the screen and runs the animations. When the test completes, the results are copied, the mode
 * changes and the chart page opens. Each page change sets visibility and text first and then runs
 * the layout, which leaves behind the rectangles that painting uses. Saving writes the copied
 * results to a file, runs a one-time callback and closes the window.
 */
#include "hearing/HearingAssessmentDialog.h"
#include "hearing/HearingDialogWindow.h"
#include "hearing/HearingPalette.h"

#include "common/HearingTestState.h"

#include <cmath>

namespace
{
namespace colours
{
using namespace olvex::hearing::palette;
const juce::Colour barBackground (0xff0e0e11);
const juce::Colour plainOn (0xff282934);
const juce::Colour card (0xff19191c);
} // namespace colours

const juce::String headsetName ("OLVEX Headset");
const juce::String startingText ("Starting calibration...");
const juce::String stopText ("Stop Calibration");
const juce::String restartText ("Restart Calibration");
constexpr int tickMs = 100;
constexpr int startDelayMs = 2000;
// The share of the picker preview's width to the left of its divider. The layout uses it to place
// the knobs and the painting to draw the line, so both must read the same value or the knobs would
// cross the divider.
constexpr float pickerShare = 0.5846645f;

juce::Font plainFont (float height) { return juce::Font (juce::FontOptions (height)); }

// The zone captions and the preview's title: 11 px at the dialog's scale drew capitals of 6.2 px,
// as small as texts the pages were mended from.
constexpr float captionHeight = 11.5f;

// Scales a design measure to whole pixels by cutting off the fraction: 725 at a scale of 1.1 gives
// 797, not 798.
int px (float v, float s) { return (int) (v * s); }

void styleButton (juce::TextButton& b, bool accentButton)
{
    b.setColour (juce::TextButton::buttonColourId, accentButton ? colours::accent : colours::plainButton);
    b.setColour (juce::TextButton::buttonOnColourId, accentButton ? colours::accentOn : colours::plainOn);
    const auto textColour = accentButton ? juce::Colours::white : colours::title;
    b.setColour (juce::TextButton::textColourOffId, textColour);
    b.setColour (juce::TextButton::textColourOnId, textColour);
}

void styleLabel (juce::Label& l, juce::Colour colour, juce::Justification justification)
{
    l.setColour (juce::Label::textColourId, colour);
    l.setJustificationType (justification);
}

// The comparison is exact, case included. An empty name is treated as the headset, which keeps 250
// Hz in the test and the chart and selects the headset title on the chart page.
bool isHeadsetOrUnnamed (const juce::String& deviceName) { return deviceName.isEmpty() || deviceName == headsetName; }

// A tolerance in place of a comparison with zero, so that a rounding residue such as 0.00005 dB
// does not make a zone look corrected. Cuts count as well as boosts.
bool counts (const HearingCompensationBand& band) { return band.gainDb > 0.0001f || band.gainDb < -0.0001f; }

// A bell curve of height 1 at the centre. At a distance of 0.085 it has fallen to about 0.37 and
// at 0.17 to about 0.02, so neighbouring bumps overlap only slightly.
float bump (float t, float centre)
{
    const auto u = (t - centre) / 0.085f;
    return std::exp (-u * u);
}

} // namespace

// The dialog grows half as fast as the display: a height of 1440 gives 1.17, and 2160 would give
// 1.5 but is held at 1.4. Displays of 1080 or less stay at 1.
float HearingAssessmentDialog::displayScaleForHeight (int displayHeight)
{
    return juce::jlimit (1.0f, 1.4f, 1.0f + ((float) displayHeight / 1080.0f - 1.0f) * 0.5f);
}

float HearingAssessmentDialog::displayScale()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;
    if (auto* top = juce::TopLevelWindow::getTopLevelWindow (0))
        display = displays.getDisplayForRect (top->getScreenBounds());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    return display == nullptr ? 1.0f : displayScaleForHeight (display->totalArea.getHeight());
}

// With testMode the dialog shows the test at once and starts it after the delay. Without it,
// nothing is chosen yet and the caller has to call showResultsMode, as launchForSavedProfile does
// once it has filled in the results.
HearingAssessmentDialog::HearingAssessmentDialog (bool testMode, const juce::String& name)
    : deviceName (name)
{
    // Set for as long as the dialog exists; the destructor clears it. testActive is separate and
    // follows the test mode and the stop button.
    olvex::hearingTest::dialogActive.exchange (true);

    for (auto* knob : { &lowZoneKnob, &highZoneKnob })
    {
        *knob = std::make_unique<OlvexPot> (0.0, 10.0, 0.25);
        auto& k = **knob;
        k.setTextFormat ("%.1f");
        k.setShowValueOnHover (false);
        k.setValueAlwaysVisible (false);
        k.setEditOnDoubleClick (false);
        k.setDrawFromZero (false);
        // The knobs are a demonstration: timerCallback moves them and the user cannot. Their value
        // reaches nothing but the curve preview.
        k.setInterceptsMouseClicks (false, false);
        // 5.0 is the middle of the range, the point that swingKnob swings around and rests at.
        k.setValue (5.0, juce::dontSendNotification);
        addChildComponent (k);
    }
    thresholdDisplay = std::make_unique<HearingThresholdDisplay>();
    // The chart and the assessment must agree on whether 250 Hz was tested. This is the same
    // condition that sets the assessment's own flag further down.
    thresholdDisplay->skipLowestTestFrequency = ! isHeadsetOrUnnamed (deviceName);
    addChildComponent (*thresholdDisplay);

    styleLabel (titleLabel, colours::title, juce::Justification::centred);
    styleLabel (statusLabel, colours::body, juce::Justification::centred);
    styleLabel (instructionsLabel, colours::body, juce::Justification::centred);
    styleLabel (disclaimerLabel, colours::secondary, juce::Justification::centredTop);
    styleLabel (lowZoneLabel, colours::body, juce::Justification::centred);
    styleLabel (highZoneLabel, colours::body, juce::Justification::centred);
    lowZoneLabel.setText ("Low Zone", juce::dontSendNotification);
    highZoneLabel.setText ("High Zone", juce::dontSendNotification);
    // The label and bar of one ear share a row here so that their text and colours are set
    // together. The overall row differs: a title-coloured label with an accent bar.
    const struct
    {
        juce::Label& label;
        juce::ProgressBar& bar;
        const char* text;
        juce::Colour labelColour, barColour;
    } ears[] = { { leftEarLabel, leftProgressBar, "Left Ear", colours::accent, colours::accent },
                 { rightEarLabel, rightProgressBar, "Right Ear", colours::rightEar, colours::rightEar },
                 { overallLabel, overallProgressBar, "Overall", colours::title, colours::accent } };
    for (const auto& e : ears)
    {
        e.label.setText (e.text, juce::dontSendNotification);
        e.label.setColour (juce::Label::textColourId, e.labelColour);
        e.bar.setColour (juce::ProgressBar::foregroundColourId, e.barColour);
        e.bar.setColour (juce::ProgressBar::backgroundColourId, colours::barBackground);
        e.bar.setLookAndFeel (&progressLook);
        addChildComponent (e.label);
        addChildComponent (e.bar);
    }
    for (auto* l : { &titleLabel, &statusLabel, &instructionsLabel, &disclaimerLabel, &lowZoneLabel, &highZoneLabel })
        addChildComponent (*l);

    heardButton.setButtonText ("I Heard It");
    closeButton.setButtonText ("Close");
    stopButton.setButtonText (stopText);
    nextButton.setButtonText ("Next");
    backButton.setButtonText ("Back");
    for (auto* b : { &startButton, &heardButton, &saveButton, &nextButton })
        styleButton (*b, true);
    for (auto* b : { &closeButton, &stopButton, &backButton })
        styleButton (*b, false);
    for (auto* b : { &startButton, &heardButton, &closeButton, &saveButton, &stopButton, &nextButton, &backButton })
        addChildComponent (*b);
    // These two are needed from the start and no mode hides them. In results mode the status label
    // disappears because its text and bounds are emptied.
    closeButton.setVisible (true);
    statusLabel.setVisible (true);

    // The handlers use the assessment, which is created further down; that works because they run
    // on a click, long after the constructor has finished. The flash is set to full here and
    // timerCallback fades it.
    heardButton.onClick = [this] {
        assessment->userHeardTone();
        tapFlash = 1.0f;
        repaint();
    };
    stopButton.onClick = [this] { onStopButtonClicked(); };
    closeButton.onClick = [this] { onCloseButtonClicked(); };
    // The screen is reset before the test starts, so a status that startTest reports straight away
    // is not overwritten by the starting text. Unlike the first start, this one has no delay.
    startButton.onClick = [this] {
        showTestMode();
        assessment->startTest();
    };
    nextButton.onClick = [this] {
        resultsPage = preferencePage;
        applyResultsPage();
    };
    backButton.onClick = [this] {
        resultsPage = chartPage;
        applyResultsPage();
    };
    saveButton.onClick = [this] { onSaveButtonClicked(); };

    const auto k = displayScale();
    // setSize leads to resized(), and the results layout uses thresholdDisplay without a null
    // check, so the children have to be created above this line.
    setSize (px (725.0f, k), px (400.0f, k));

    assessment = std::make_unique<HearingAssessment>();
    assessment->addListener (this);
    // Any other named device is matched by its name and tested without 250 Hz. For the headset the
    // target stays empty, which makes the assessment look for its own default name.
    if (! isHeadsetOrUnnamed (deviceName))
    {
        assessment->targetPrefix = deviceName;
        assessment->skipLowestTestFrequency = true;
    }

    startTimer (tickMs);

    if (testMode)
    {
        showTestMode();
        // Owned by the dialog: destroying it before it fires cancels the start.
        scheduledStart = olvex::Clock::get().callAfter (startDelayMs, [this] { assessment->startTest(); });
    }
}

// The teardown order matters. The pending start is dropped before anything else could trigger it,
// and the listener is removed before stopTest, so that stopping cannot call back into a dialog
// that is being destroyed.
HearingAssessmentDialog::~HearingAssessmentDialog()
{
    // The bars refer to progressLook, a member of this dialog, without owning it. They have to let
    // go of it before the members are destroyed.
    for (auto* bar : { &leftProgressBar, &rightProgressBar, &overallProgressBar })
        bar->setLookAndFeel (nullptr);
    olvex::hearingTest::dialogActive.exchange (false);
    olvex::hearingTest::testActive.exchange (false);
    scheduledStart.reset();
    stopTimer();
    assessment->removeListener (this);
    if (assessment->isRunning())
        assessment->stopTest();
}

// Entered from the constructor and again from Recalibrate, so it has to undo whatever the results
// pages left visible as well as show the test controls. The button texts are reset too, because a
// stopped test leaves the stop button saying Restart Calibration.
void HearingAssessmentDialog::showTestMode()
{
    mode = Mode::test;
    olvex::hearingTest::testActive.exchange (true);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &startButton, &saveButton, &nextButton, &backButton, thresholdDisplay.get(),
                                                                        &titleLabel, &disclaimerLabel, lowZoneKnob.get(), highZoneKnob.get(),
                                                                        &lowZoneLabel, &highZoneLabel })
        c->setVisible (false);
    heardButton.setButtonText ("I Heard It");
    stopButton.setButtonText (stopText);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &heardButton, &stopButton, &leftEarLabel, &rightEarLabel, &overallLabel,
                                                                        &leftProgressBar, &rightProgressBar, &overallProgressBar })
        c->setVisible (true);
    // This label is shared with both results pages and with the message of a failed save, so its
    // text, style and visibility are all set again here.
    instructionsLabel.setText ("Tap \"I Heard It\" each time you hear a tone. Tones play one ear at a time at different volumes -- some are meant to be hard to hear.",
                               juce::dontSendNotification);
    styleLabel (instructionsLabel, colours::body, juce::Justification::centred);
    instructionsLabel.setVisible (true);

    const auto k = displayScale();
    setSize (px (725.0f, k), px (400.0f, k));
    centreDialogOverApp (px (725.0f, k), px (438.0f, k));

    leftProgress = rightProgress = overallProgress = 0.0;
    // statusText is the source and timerCallback copies it to the label on each tick in test mode.
    // Setting the label as well avoids showing the old text until the next tick.
    statusText = startingText;
    statusLabel.setText (statusText, juce::dontSendNotification);
    // setSize does not call resized() when the size stays the same, yet the mode may have changed
    // and with it the whole layout. The explicit call covers that case.
    resized();
    repaint();
}

void HearingAssessmentDialog::centreDialogOverApp (int width, int height)
{
    centreWindowOverApp (*this, width, height);
}

// Sizes the dialog window that holds the content and centres it over another top level window,
// searching from the last one in the list to the first. A window at x 100 with a width of 800 puts
// the dialog's centre at 500. With no other window it is centred on the screen, and content that
// is not in a dialog window yet is left alone.
void HearingAssessmentDialog::centreWindowOverApp (juce::Component& content, int width, int height)
{
    auto* window = content.findParentComponentOfClass<juce::DialogWindow>();
    if (window == nullptr)
        return;
    window->setSize (width, height);
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
    {
        auto* other = juce::TopLevelWindow::getTopLevelWindow (i);
        if (other != nullptr && other != window)
        {
            window->setCentrePosition (other->getX() + other->getWidth() / 2, other->getY() + other->getHeight() / 2);
            return;
        }
    }
    window->centreWithSize (width, height);
}

// The constructor's attempts to centre have no effect because the dialog has no window then.
// Joining the window brings JUCE here, which gives the first real position. The title bar's height
// is added because getHeight() covers the content alone.
void HearingAssessmentDialog::parentHierarchyChanged()
{
    centreDialogOverApp (getWidth(), getHeight() + olvex::hearing::HearingDialogWindow::titleBarHeight);
}

// Runs on each resize so that the text follows the scale. The status text is larger in test mode,
// where it is the line the user follows.
void HearingAssessmentDialog::applyFonts (float s)
{
    titleLabel.setFont (plainFont (26.0f * s));
    statusLabel.setFont (plainFont ((mode == Mode::test ? 15.0f : 13.0f) * s));
    instructionsLabel.setFont (plainFont (19.0f * s));
    disclaimerLabel.setFont (plainFont (19.0f * s));
    for (auto* l : { &lowZoneLabel, &highZoneLabel })
        l->setFont (plainFont (captionHeight * s));
    for (auto* l : { &leftEarLabel, &rightEarLabel, &overallLabel })
        l->setFont (plainFont (13.0f * s));
}

void HearingAssessmentDialog::resized()
{
    // The scale comes from the actual width, with 725 as the design width in both modes. Results
    // mode is 775 wide, so at a display scale of 1 its layout runs at about 1.07 and a 24 px row
    // becomes 25 px.
    const auto s = (float) getWidth() / 725.0f;
    applyFonts (s);
    if (mode == Mode::test)
        layOutTestMode (s);
    else
        layOutResultsMode (s);
}

// Cuts the fixed rows from the top and the button row from the bottom; the heard button and the
// status line share what is left between them. At scale 1 a content of 725 by 400 leaves 120 px
// for those two.
void HearingAssessmentDialog::layOutTestMode (float s)
{
    const auto area = getLocalBounds().reduced (px (16.0f, s), px (12.0f, s));
    auto rest = area;
    const auto W = area.getWidth();
    rest.removeFromTop (px (12.0f, s));
    instructionsLabel.setBounds (rest.removeFromTop (px (64.0f, s)));
    rest.removeFromTop (px (10.0f, s));
    const std::pair<juce::Label*, juce::ProgressBar*> rows[] = { { &leftEarLabel, &leftProgressBar },
                                                                 { &rightEarLabel, &rightProgressBar },
                                                                 { &overallLabel, &overallProgressBar } };
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        rows[i].first->setBounds (rest.removeFromTop (px (18.0f, s)).withWidth (std::min (W, px (70.0f, s))));
        rest.removeFromTop (px (2.0f, s));
        rows[i].second->setBounds (rest.removeFromTop (px (18.0f, s)));
        rest.removeFromTop (px (i + 1 < std::size (rows) ? 8.0f : 10.0f, s));
    }
    auto row = rest.removeFromBottom (px (30.0f, s));
    stopButton.setBounds (row.removeFromLeft (std::min (W, px (170.0f, s))));
    closeButton.setBounds (row.removeFromRight (std::min (row.getWidth(), px (80.0f, s))));

    const auto g = std::min (rest.getHeight(), px (8.0f, s));
    const auto blockHeight = px (44.0f, s) + px (6.0f, s) + px (20.0f, s);
    // Centres the block of button, gap and status line, pulled up by half of g. With 120 px left,
    // a block of 70 and a g of 8, it starts 21 px down. If the space is too small the offset turns
    // negative and the block overlaps its neighbours instead of shrinking.
    auto block = juce::Rectangle<int> (rest.getX(), rest.getY() + (rest.getHeight() - g - blockHeight) / 2, rest.getWidth(), blockHeight);
    const auto buttonWidth = px (200.0f, s);
    auto buttonRow = block.removeFromTop (std::min (block.getHeight(), px (44.0f, s)));
    heardButton.setBounds (area.getX() + (W - buttonWidth) / 2, buttonRow.getY(), buttonWidth, buttonRow.getHeight());
    // Puts the button above its siblings, so it still gets the clicks if the block overlaps them.
    // The false keeps it from taking the keyboard focus.
    heardButton.toFront (false);
    block.removeFromTop (std::min (block.getHeight(), px (6.0f, s)));
    statusLabel.setBounds (block.removeFromTop (std::min (block.getHeight(), px (20.0f, s))));
}

void HearingAssessmentDialog::paint (juce::Graphics& g)
{
    const auto s = (float) getWidth() / 725.0f;
    g.fillAll (colours::background);
    g.setColour (colours::accent);
    g.fillRect (0, 0, getWidth(), 2);

    if (mode == Mode::test)
    {
        if (tapFlash > 0.0f && ! heardButton.getBounds().isEmpty())
        {
            const auto b = heardButton.getBounds().toFloat();
            // Nine rings from the outside in: at scale 1 they shrink from 16 px to about 1.8 px
            // beyond the button, while the opacity rises with the square of i, from 0 to about
            // 0.63 at full flash. Together they look like a soft glow.
            for (int i = 0; i <= 8; ++i)
            {
                const auto e = 16.0f * s * (float) (9 - i) / 9.0f;
                const auto a = juce::jlimit (0.0f, 1.0f, tapFlash * 0.8f * std::pow ((float) i / 9.0f, 2.0f));
                // The colour literal has no alpha byte and would be fully transparent by itself;
                // withAlpha supplies the opacity.
                g.setColour (juce::Colour (0xffca14).withAlpha ((juce::uint8) juce::roundToInt (255.0f * a)));
                auto ring = b.expanded (e);
                ring.setSize (std::max (0.0f, ring.getWidth()), std::max (0.0f, ring.getHeight()));
                // The corner radius grows by the same amount as the ring, which keeps the rings
                // parallel to the button's rounded corners.
                g.drawRoundedRectangle (ring, 0.25f * b.getHeight() + e, 1.5f * s);
            }
        }
        return;
    }
    paintPreferencePage (g, s);
}

// The check marks for a passed screening tone are drawn here and not in paint, because they have
// to lie on top of the bars and labels, which are child components.
void HearingAssessmentDialog::paintOverChildren (juce::Graphics& g)
{
    if (mode != Mode::test || (leftScreenGlow <= 0.0f && rightScreenGlow <= 0.0f))
        return;
    const auto s = (float) getWidth() / 725.0f;
    const auto r = 40.0f * s;
    const auto button = heardButton.getBounds();
    const auto cy = (float) (button.isEmpty() ? getHeight() / 2 : button.getY() + button.getHeight() / 2);
    const auto mark = [&] (float cx, float glow) {
        // Fully opaque down to a glow of 0.2, then fading in proportion. Starting from 0.7 and
        // losing 0.1 per tick, a mark stays solid for about half a second and is gone after about
        // 0.7 s.
        const auto a = glow > 0.2f ? 1.0f : glow / 0.2f;
        const auto alpha = (juce::uint8) juce::roundToInt (255.0f * a);
        g.setColour (colours::check.withAlpha (alpha));
        g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
        juce::Path tick;
        tick.startNewSubPath (cx - 0.45f * r, cy);
        tick.lineTo (cx - 0.1f * r, cy + 0.4f * r);
        tick.lineTo (cx + 0.5f * r, cy - 0.4f * r);
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.strokePath (tick, juce::PathStrokeType (std::max (3.0f * s, 2.0f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    // At a width of 725 the left mark is centred near 201 with a radius of 40, and the heard
    // button starts at 262, so the mark does not cover it. The right mark mirrors this.
    if (leftScreenGlow > 0.0f)
        mark ((float) getWidth() / 4.0f + 20.0f * s, leftScreenGlow);
    if (rightScreenGlow > 0.0f)
        mark (3.0f * (float) getWidth() / 4.0f - 20.0f * s, rightScreenGlow);
}

// Only stores the values; the next timer tick repaints the bars.
void HearingAssessmentDialog::hearingTestProgressChanged (float left, float right, float overall)
{
    leftProgress = left;
    rightProgress = right;
    overallProgress = overall;
}

void HearingAssessmentDialog::hearingTestStatusChanged (const juce::String& text) { statusText = text; }

// Takes a copy, so the pages and the save flow work on the dialog's own results and not on the
// assessment's. It has to be in place before showResultsMode, which passes it on to the chart.
void HearingAssessmentDialog::hearingTestCompleted (const HearingAssessmentResults& r)
{
    results = r;
    showResultsMode();
}

void HearingAssessmentDialog::hearingScreenPassed (bool leftEar)
{
    (leftEar ? leftScreenGlow : rightScreenGlow) = 0.7f;
    repaint();
}

// Results mode swings both knobs and repaints everything, since the curve preview is drawn from
// their values. Test mode refreshes the bars and the status and repaints the dialog only while a
// flash or a check mark is fading.
void HearingAssessmentDialog::timerCallback()
{
    if (mode == Mode::results)
    {
        if (highZoneKnob != nullptr)
            swingKnob (*highZoneKnob, highKnobPhase, highKnobSpeed, highKnobHold, highKnobSign);
        if (lowZoneKnob != nullptr)
            swingKnob (*lowZoneKnob, lowKnobPhase, lowKnobSpeed, lowKnobHold, lowKnobSign);
        repaint();
        return;
    }
    for (auto* bar : { &leftProgressBar, &rightProgressBar, &overallProgressBar })
        bar->repaint();
    statusLabel.setText (statusText, juce::dontSendNotification);
    if (tapFlash > 0.0f)
    {
        // From 1.0 the flash falls to 0.6, 0.36 and so on; the eighth tick gives about 0.017,
        // which is below the limit and becomes 0. Without the cut-off it would keep shrinking and
        // the dialog would go on repainting.
        tapFlash *= 0.6f;
        if (tapFlash < 0.02f)
            tapFlash = 0.0f;
    }
    else if (leftScreenGlow <= 0.0f && rightScreenGlow <= 0.0f)
    {
        // Nothing is fading, so the repaint is skipped. The tick on which a flash or a glow
        // reaches 0 does not come this way: it still repaints, which removes the last trace from
        // the screen.
        return;
    }
    for (auto* glow : { &leftScreenGlow, &rightScreenGlow })
        if (*glow > 0.0f)
            *glow = std::max (0.0f, *glow - 0.1f);
    repaint();
}

// Moves a knob along a sine wave between 0.8 and 9.2 and pauses it at the middle after each half
// wave. A sign of 0 means that no step has been made yet, so the first step cannot count as a
// crossing.
void HearingAssessmentDialog::swingKnob (OlvexPot& knob, float& phase, float speed, float& hold, int& sign)
{
    if (hold > 0.0f)
    {
        hold -= 0.1f;
        return;
    }
    phase += speed * 0.1f;
    const auto v = std::sin (phase);
    const auto oldSign = sign;
    sign = v < 0.0f ? -1 : 1;
    if (oldSign != 0 && oldSign != sign)
    {
        // Snaps the phase to the crossing so that the next half wave starts exactly at the middle.
        // With a speed of 1, a phase of 3.10 steps to 3.20, the sine turns negative and the phase
        // goes back to 3.1416. After the pause the next step gives 3.24 and a value of about 4.58,
        // with the sign unchanged, so the pause is not triggered twice.
        phase = juce::MathConstants<float>::pi * std::round (phase / juce::MathConstants<float>::pi);
        // A pause of 1.0 to 1.4 s. The random part is drawn anew each time, so two knobs do not
        // stay in step.
        hold = 1.0f + 0.4f * juce::Random::getSystemRandom().nextFloat();
        knob.setValue (5.0, juce::dontSendNotification);
    }
    else
    {
        knob.setValue (5.0 + 4.2 * v, juce::dontSendNotification);
    }
}

// One button with two roles, chosen by whether the assessment is running: it stops the test, or
// starts it again without leaving test mode.
void HearingAssessmentDialog::onStopButtonClicked()
{
    if (assessment->isRunning())
    {
        assessment->stopTest();
        olvex::hearingTest::testActive.exchange (false);
        stopButton.setButtonText (restartText);
        // Written after stopTest, so it replaces any status that stopping may have reported.
        statusText = "Calibration stopped. Press Restart Calibration to try again.";
        statusLabel.setText (statusText, juce::dontSendNotification);
        return;
    }
    olvex::hearingTest::testActive.exchange (true);
    stopButton.setButtonText (stopText);
    leftProgress = rightProgress = overallProgress = 0.0;
    statusText = startingText;
    statusLabel.setText (statusText, juce::dontSendNotification);
    assessment->startTest();
}

void HearingAssessmentDialog::onCloseButtonClicked()
{
    if (assessment->isRunning())
        assessment->stopTest();
    closeWindow();
}

// Ends the modal state of the surrounding dialog window with result 0. Without such a window it
// does nothing.
void HearingAssessmentDialog::closeWindow()
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

// The window receives the dialog, so the raw pointer is taken before the move. The returned
// pointer does not own anything and must not be used once the window has deleted the dialog.
HearingAssessmentDialog* HearingAssessmentDialog::launch (std::unique_ptr<HearingAssessmentDialog> dialog)
{
    auto* raw = dialog.get();
    olvex::hearing::HearingDialogWindow::launchAsync ("Binaural Personalization Calibration", colours::background, std::move (dialog));
    return raw;
}

bool HearingAssessmentDialog::launchForSavedProfile (const juce::String& deviceName, const juce::File& profile)
{
    auto loaded = HearingAssessmentResults::loadFromFile (profile);
    // Thresholds for one ear are enough to show a profile. With none for either ear no dialog is
    // created and the caller gets false.
    if (loaded.leftThresholds.isEmpty() && loaded.rightThresholds.isEmpty())
        return false;
    auto dialog = std::make_unique<HearingAssessmentDialog> (false, deviceName);
    dialog->results = std::move (loaded);
    // Must be set before showResultsMode, whose pages leave out Recalibrate, Save Profile and the
    // instructions in a review.
    dialog->reviewOnly = true;
    dialog->showResultsMode();
    launch (std::move (dialog));
    return true;
}

// Lets the base class draw the bar with an empty text and then draws the text itself, which allows
// its colour to depend on what lies beneath it.
void HearingAssessmentDialog::ProgressLook::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                                            double progress, const juce::String& text)
{
    LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, {});
    if (text.isEmpty())
        return;
    // The text's middle is over the filled part from half way on.
    const auto under = progress >= 0.5 ? bar.findColour (juce::ProgressBar::foregroundColourId)
                                       : bar.findColour (juce::ProgressBar::backgroundColourId);
    // At an amount of 1, contrasting gives plain black or white, whichever stands out from the
    // colour below.
    g.setColour (under.contrasting (1.0f));
    g.setFont ((float) height * 0.6f);
    g.drawText (text, 0, 0, width, height, juce::Justification::centred, false);
}

//==============================================================================
// Results mode: the chart page, the preference EQ page and the save flow.

bool HearingAssessmentDialog::zoneCorrected (bool highZone) const
{
    // The same 2000 Hz split as the headphone EQ page's two zone knobs.
    for (const auto* list : { &results.leftCompensation, &results.rightCompensation })
        for (const auto& band : *list)
            if ((band.frequencyHz >= 2000) == highZone && counts (band))
                return true;
    // Reached when neither ear has a band with a real gain on this side of the split. One such
    // band in one ear is enough for true, and 2000 Hz itself belongs to the high zone.
    return false;
}

// Expects results, and reviewOnly for a saved profile, to be filled in already. It sets what both
// pages share and then opens the chart page; applyResultsPage has the last word on which buttons
// show.
void HearingAssessmentDialog::showResultsMode()
{
    mode = Mode::results;
    olvex::hearingTest::testActive.exchange (false);
    startButton.setButtonText ("Recalibrate");
    saveButton.setButtonText ("Save Profile");
    startButton.setVisible (true);
    saveButton.setVisible (true);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &heardButton, &stopButton, &leftEarLabel, &rightEarLabel, &overallLabel,
                                                                        &leftProgressBar, &rightProgressBar, &overallProgressBar })
        c->setVisible (false);
    thresholdDisplay->setVisible (true);
    // The chart keeps its own results member, so new results have to be handed over each time this
    // mode is entered.
    thresholdDisplay->results = results;
    thresholdDisplay->repaint();
    styleLabel (titleLabel, colours::title, juce::Justification::centred);
    titleLabel.setVisible (true);
    statusText = {};
    statusLabel.setText ({}, juce::dontSendNotification);
    styleLabel (statusLabel, colours::body, juce::Justification::centred);
    styleLabel (instructionsLabel, colours::body, juce::Justification::centred);
    // applyResultsPage leaves this visibility alone, so the choice made here holds for both pages,
    // and layOutResultsMode gives the label space only while it is visible.
    instructionsLabel.setVisible (! reviewOnly);
    disclaimerLabel.setText ("This is not a medical hearing test and should not be used for any diagnosis. Please see a Medical Doctor or Hearing "
                             "Professional to have your hearing assessed or if you have any concerns about your hearing health.",
                             juce::dontSendNotification);
    styleLabel (disclaimerLabel, colours::secondary, juce::Justification::centredTop);
    resultsPage = chartPage;
    applyResultsPage();
}

// Switches between the two pages by visibility, text and height. Both branches set the buttons and
// the chart explicitly, because the user can go back and forth with Next and Back.
void HearingAssessmentDialog::applyResultsPage()
{
    const auto k = displayScale();
    closeButton.setVisible (true);
    int height = 0;
    if (resultsPage == chartPage)
    {
        thresholdDisplay->setVisible (true);
        disclaimerLabel.setVisible (true);
        nextButton.setVisible (true);
        startButton.setVisible (! reviewOnly);
        backButton.setVisible (false);
        saveButton.setVisible (false);
        titleLabel.setText (isHeadsetOrUnnamed (deviceName) ? "Your Hearing Results with OLVEX Headset" : "Your Hearing Results with Your Headphones",
                            juce::dontSendNotification);
        instructionsLabel.setText ("Think of this chart as a scorecard for your ears: each dot shows how loud a sound at a certain pitch has to be "
                                   "before you can hear it. The lower the dot, the harder that sound is for you to hear.",
                                   juce::dontSendNotification);
        height = px (620.0f, k);
    }
    else
    {
        for (juce::Component* c : std::initializer_list<juce::Component*> { thresholdDisplay.get(), &disclaimerLabel, &startButton, &nextButton })
            c->setVisible (false);
        backButton.setVisible (true);
        saveButton.setVisible (! reviewOnly);
        const auto low = zoneCorrected (false);
        const auto high = zoneCorrected (true);
        // Names the one corrected zone, or both when both are corrected or neither is. It is a
        // juce::String so that the sentence below joins up as a string and can be extended with
        // <<.
        const juce::String zones = low && ! high ? "Low Zone" : high && ! low ? "High Zone"
                                                                              : "Low Zone and High Zone";
        auto text = "Your correction starts at zero. Nothing changes until you turn up your " + zones + " EQ.";
        // Mentions an ear only from a difference of 6 dB upwards, and a positive value points to
        // the left ear: 7 names the left, -6 the right and 5.9 neither.
        if (std::abs (results.interauralMedianDeltaDb) >= 6.0f)
            text << (results.interauralMedianDeltaDb > 0.0f ? " Your left ear" : " Your right ear")
                 << " also measured less sensitive: the grey marker on the Balance slider shows where to even them up.";
        titleLabel.setText ("Your Preference EQ", juce::dontSendNotification);
        if (! reviewOnly)
            text << " Save your profile, then head to the Headphone EQ page to dial it in.";
        instructionsLabel.setText (text, juce::dontSendNotification);
        height = px (580.0f, k);
    }
    setSize (px (775.0f, k), height);
    centreDialogOverApp (px (775.0f, k), height);
    resized();
    repaint();
}

// Takes the button row from the bottom first, then stacks the page from the top. The lambdas below
// share area and row and cut pieces off them, so the order in which they are called decides where
// things land.
void HearingAssessmentDialog::layOutResultsMode (float s)
{
    auto area = getLocalBounds().reduced (px (16.0f, s), px (12.0f, s));
    const auto x0 = area.getX();
    const auto W = area.getWidth();
    auto row = area.removeFromBottom (std::min (area.getHeight(), px (24.0f, s)));
    area.removeFromBottom (std::min (area.getHeight(), px (8.0f, s)));

    // The row's buttons at their widths, wider where the look and feel's button font (nine
    // tenths of the row's height) needs more for the text: "Save Profile" shrank to a third of
    // its height in 70 px.
    const auto widthFor = [&] (juce::TextButton& b, float figure) {
        const auto font = b.getLookAndFeel().getTextButtonFont (b, row.getHeight());
        // The font's height is added as side padding: a text 84 px wide in a 21.6 px font asks for
        // 106 px. The result is then capped at what is left of the row.
        const auto needed = (int) std::ceil (font.getStringWidthFloat (b.getButtonText()) + font.getHeight());
        return std::min (row.getWidth(), std::max (px (figure, s), needed));
    };
    // Fills the row from the right: the page's main button at the end, then a gap, then Close. The
    // left button has to be placed before this call so that it gets its space first.
    const auto placeRowEnd = [&] (juce::TextButton& rightmost) {
        rightmost.setBounds (row.removeFromRight (widthFor (rightmost, 70.0f)));
        row.removeFromRight (px (8.0f, s));
        closeButton.setBounds (row.removeFromRight (widthFor (closeButton, 70.0f)));
    };
    const auto placeText = [&] {
        titleLabel.setBounds (area.removeFromTop (px (34.0f, s)));
        statusLabel.setBounds ({});
        if (instructionsLabel.isVisible())
        {
            area.removeFromTop (px (10.0f, s));
            instructionsLabel.setBounds (area.removeFromTop (px (96.0f, s)));
        }
        else
        {
            instructionsLabel.setBounds ({});
        }
    };
    const auto hideKnobs = [this] {
        for (juce::Component* c : std::initializer_list<juce::Component*> { lowZoneKnob.get(), highZoneKnob.get(), &lowZoneLabel, &highZoneLabel })
            if (c != nullptr)
                c->setVisible (false);
    };
    // Empties the rectangles as well as hiding the knobs. paintPreferencePage goes by these
    // bounds, so stale ones would draw the card over the chart page.
    const auto hideCard = [&] {
        cardBounds = pickerPreviewBounds = curvePreviewBounds = {};
        hideKnobs();
    };

    if (resultsPage == chartPage)
    {
        if (reviewOnly)
            startButton.setBounds ({});
        else
            startButton.setBounds (row.removeFromLeft (widthFor (startButton, 100.0f)));
        placeRowEnd (nextButton);
        // The chart gets 44 percent of the full height, not of the remaining area: 272 px of 620.
        thresholdDisplay->setBounds (area.removeFromTop (std::min (area.getHeight(), (int) (0.44f * (float) getHeight()))));
        area.removeFromTop (px (14.0f, s));
        placeText();
        area.removeFromTop (px (8.0f, s));
        disclaimerLabel.setBounds (area.removeFromTop (std::min (area.getHeight(), px (72.0f, s))));
        hideCard();
        return;
    }

    backButton.setBounds (row.removeFromLeft (widthFor (backButton, 100.0f)));
    if (reviewOnly)
    {
        saveButton.setBounds ({});
        // A review has no save button, so Close moves to the right end of the row by itself.
        closeButton.setBounds (row.removeFromRight (widthFor (closeButton, 70.0f)));
    }
    else
    {
        placeRowEnd (saveButton);
    }
    area.removeFromTop (px (6.0f, s));
    placeText();
    disclaimerLabel.setBounds ({});
    area.removeFromTop (px (8.0f, s));

    const auto cw = std::min (px (460.0f, s), W);
    const auto ch = std::min (area.getHeight(), px (250.0f, s));
    const auto low = zoneCorrected (false);
    const auto high = zoneCorrected (true);
    // No card without room for it or without a corrected zone. The last condition also protects
    // the division by the number of zones further down.
    if (cw < 1 || ch < 1 || lowZoneKnob == nullptr || highZoneKnob == nullptr || ! (low || high))
    {
        hideCard();
        return;
    }
    cardBounds = { x0 + W / 2 - cw / 2, area.getY(), cw, ch };
    auto inner = cardBounds.reduced (px (10.0f, s));
    // The picker preview takes the lower part and the curve gets the rest: at scale 1 a card of
    // 250 leaves 230 inside its margin, 112 for the picker, 8 for the gap and 110 for the curve.
    pickerPreviewBounds = inner.removeFromBottom (std::min (inner.getHeight(), px (112.0f, s)));
    inner.removeFromBottom (std::min (inner.getHeight(), px (8.0f, s)));
    curvePreviewBounds = inner;

    const auto P = pickerPreviewBounds.getWidth();
    const auto Q = pickerPreviewBounds.getHeight();
    const auto pw = std::min (P, juce::roundToInt ((float) P * pickerShare));
    const auto hh = std::min (Q, px (20.0f, s));
    // The part of the picker preview to the right of the divider and below the title. At scale 1,
    // with an inner width of 440, the left part takes 257 and the knobs get 171 by 84.
    const juce::Rectangle<int> knobArea (pickerPreviewBounds.getX() + px (6.0f, s) + pw, pickerPreviewBounds.getY() + px (4.0f, s) + hh,
                                         std::max (0, P - pw - 2 * px (6.0f, s)), std::max (0, Q - hh - 2 * px (4.0f, s)));
    // As large as the height allows after the label, up to 42 design px. The lower bound of 26
    // wins even when the area is smaller than that.
    const auto knobSize = std::max (px (26.0f, s), std::min (knobArea.getHeight() - px (14.0f, s), px (42.0f, s)));
    const auto labelHeight = px (14.0f, s);
    hideKnobs();

    // A single corrected zone gets the full width and sits in the middle; two zones share it, with
    // the low zone on the left.
    const auto cellWidth = knobArea.getWidth() / ((low ? 1 : 0) + (high ? 1 : 0));
    auto cells = knobArea;
    const auto place = [&] (OlvexPot& knob, juce::Label& label) {
        const auto cell = cells.removeFromLeft (std::min (cells.getWidth(), cellWidth));
        const auto lh = std::min (cell.getHeight(), labelHeight);
        knob.setBounds (cell.getX() + (cell.getWidth() - knobSize) / 2, cell.getY() + (cell.getHeight() - lh - knobSize) / 2, knobSize, knobSize);
        label.setFont (plainFont (captionHeight * s));
        label.setBounds (cell.getX(), cell.getBottom() - lh, cell.getWidth(), lh);
        knob.setVisible (true);
        label.setVisible (true);
    };
    if (low)
        place (*lowZoneKnob, lowZoneLabel);
    if (high)
        place (*highZoneKnob, highZoneLabel);
}

// Runs on both results pages: it outlines the chart while that is visible, and draws the card only
// where the layout has left bounds for it.
void HearingAssessmentDialog::paintPreferencePage (juce::Graphics& g, float s)
{
    const auto c = (float) getWidth() / 600.0f * 8.0f;
    if (thresholdDisplay->isVisible())
    {
        g.setColour (colours::outline);
        g.drawRoundedRectangle (thresholdDisplay->getBounds().toFloat(), c, 1.0f);
    }
    if (cardBounds.isEmpty())
        return;
    g.setColour (colours::card);
    g.fillRoundedRectangle (cardBounds.toFloat(), c);
    g.setColour (colours::outline);
    g.drawRoundedRectangle (cardBounds.toFloat(), c, 1.0f);

    if (! curvePreviewBounds.isEmpty())
    {
        const auto area = curvePreviewBounds.toFloat();
        const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
        // A knob that is hidden counts as 0, so the bumps of a zone without correction stay flat
        // on the baseline.
        const auto a = lowZoneKnob->isVisible() ? (float) lowZoneKnob->getValue() / 10.0f : 0.0f;
        const auto b = highZoneKnob->isVisible() ? (float) highZoneKnob->getValue() / 10.0f : 0.0f;
        g.setColour (colours::barBackground);
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
        for (int i = 1; i <= 7; ++i)
            g.drawLine (x + (float) i * w / 8.0f, y + 2.0f, x + (float) i * w / 8.0f, y + h - 2.0f, 1.0f);
        const auto yb = y + 0.82f * h;
        const auto span = yb - (y + 0.12f * h);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
        g.drawLine (x, yb, x + w, yb, 1.0f);
        // Maps a level to a height, with 0 on the baseline at 82 percent and 1.7 at 12 percent
        // from the top. In an area 100 px high starting at 0, a level of 0.85 lands at 47. Levels
        // outside the range are held at its ends.
        const auto yOf = [&] (float v) { return yb - span * std::min (std::max (v, 0.0f), 1.7f) / 1.7f; };
        struct Bump
        {
            float centre, height;
            juce::Colour colour;
        };
        // The first two bumps follow the low zone knob and the other three the high zone knob. The
        // factors are the heights with a knob at 10.
        const Bump bumps[] = { { 0.12f, 0.6f * a, juce::Colour (0x40c44442) }, { 0.28f, 0.84f * a, juce::Colour (0x40ffca14) }, { 0.58f, 1.2f * b, juce::Colour (0x4023bcba) }, { 0.74f, 1.7f * b, juce::Colour (0x40b16815) }, { 0.88f, 1.28f * b, juce::Colour (0x4015b141) } };
        // Samples the level at 97 points across the width. A closed path begins and ends on the
        // baseline so that it can be filled; an open one is meant for stroking.
        const auto curve = [&] (const std::function<float (float)>& level, bool closed) {
            juce::Path path;
            if (closed)
                path.startNewSubPath (x, yb);
            for (int i = 0; i <= 96; ++i)
            {
                const auto t = (float) i / 96.0f;
                const juce::Point<float> p (x + t * w, yOf (level (t)));
                if (i == 0 && ! closed)
                    path.startNewSubPath (p);
                else
                    path.lineTo (p);
            }
            if (closed)
            {
                path.lineTo (x + w, yb);
                path.closeSubPath();
            }
            return path;
        };
        for (const auto& bump : bumps)
        {
            g.setColour (bump.colour);
            // The :: is needed because the loop variable hides the function of the same name.
            g.fillPath (curve ([&] (float t) { return bump.height * ::bump (t, bump.centre); }, true));
        }
        // The grey comparison curve. Its factors are half of those in bumps, so it is the curve
        // with both knobs at 5.0, and the white curve meets it whenever the knobs rest there. The
        // two sets of figures have to be changed together.
        const auto reference = [] (float t) {
            return 0.3f * bump (t, 0.12f) + 0.42f * bump (t, 0.28f) + 0.6f * bump (t, 0.58f) + 0.85f * bump (t, 0.74f) + 0.64f * bump (t, 0.88f);
        };
        g.setColour (juce::Colour (0xe674717a));
        g.strokePath (curve (reference, false), juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        // Adds the bumps up. With a high zone knob at 10 the overlap would reach about 1.8 near
        // 0.74, which yOf holds at 1.7; the swing ends at 9.2 and stays just below that limit.
        const auto current = [&] (float t) {
            auto sum = 0.0f;
            for (const auto& bump : bumps)
                sum += bump.height * ::bump (t, bump.centre);
            return sum;
        };
        g.setColour (juce::Colours::white);
        g.strokePath (curve (current, false), juce::PathStrokeType (2.0f));
    }

    // A drawn picture of the profile picker: the button, the field and the arrow do not react to
    // clicks. The knobs to the right of the divider are real components, placed by
    // layOutResultsMode.
    if (! pickerPreviewBounds.isEmpty())
    {
        const auto area = pickerPreviewBounds.toFloat();
        const auto x = area.getX(), y = area.getY(), P = area.getWidth(), Q = area.getHeight();
        g.setColour (colours::panelFace);
        g.fillRoundedRectangle (area, 6.0f);
        g.setColour (colours::barBackground);
        g.drawRoundedRectangle (area, 6.0f, 1.0f);
        g.setColour (colours::body);
        g.setFont (plainFont (captionHeight * s));
        g.drawText ("Binaural Personalization", juce::Rectangle<float> (x + 4.0f * s, y + 2.0f * s, std::max (0.0f, P - 8.0f * s), std::max (0.0f, 16.0f * s)),
                    juce::Justification::centred, true);
        const auto sx = x + pickerShare * P;
        g.setColour (colours::barBackground);
        g.drawLine (sx, y + 20.0f * s, sx, y + Q - 4.0f * s, 1.0f);

        const juce::Point<float> origin (x + 10.0f * s, y + 24.0f * s);
        const auto pw = std::max (0.0f, sx - x - 20.0f * s);
        const auto ph = std::max (0.0f, Q - 28.0f * s);
        const juce::Rectangle<float> pill (origin.x, origin.y, 0.5f * pw, std::min (0.45f * ph, 20.0f * s));
        g.setColour (colours::accent);
        g.fillRoundedRectangle (pill, 4.0f);
        g.setColour (juce::Colours::white);
        g.drawText ("New", pill, juce::Justification::centred, true);

        // Shares out the height from the top, with nothing allowed to go below zero in a small
        // preview. At scale 1, 84 px give 20 to the pill, 6 to the gap and 20 to the field.
        auto rest = ph - pill.getHeight();
        const auto gap = std::min (std::max (rest, 0.0f), 6.0f * s);
        rest -= gap;
        const juce::Rectangle<float> field (origin.x, pill.getBottom() + gap, pw, std::min (std::max (rest, 0.0f), 20.0f * s));
        g.setColour (colours::panelFace);
        g.fillRoundedRectangle (field, 4.0f);
        g.setColour (colours::barBackground);
        g.drawRoundedRectangle (field, 4.0f, 1.0f);
        g.setColour (colours::body);
        g.drawText ("Your Profile", field.reduced (6.0f * s, 0.0f), juce::Justification::centredLeft, true);
        const auto ex = field.getX() + pw - 9.0f * s;
        const auto cy = field.getCentreY();
        juce::Path arrow;
        arrow.addTriangle (ex - 3.5f * s, cy - 2.0f * s, ex + 3.5f * s, cy - 2.0f * s, ex, cy + 3.0f * s);
        g.fillPath (arrow);
    }
}

// Builds the file name from the typed name and, if known, the headphones: " Rock/Pop " with "Buds:
// X" becomes "Rock_Pop - Buds_ X.xml". A name of nothing but spaces falls back to "My Tuning".
juce::String HearingAssessmentDialog::profileFileName (const juce::String& typedName, const juce::String& headphoneName)
{
    const auto safe = [] (const juce::String& text) {
        auto result = text;
        // These characters are not allowed in Windows file names, and the slashes would otherwise
        // be read as folders. The name and the headphones are both cleaned before they are joined.
        for (auto c : juce::String ("\\/:*?\"<>|"))
            result = result.replaceCharacter (c, '_');
        return result;
    };
    auto name = typedName.trim();
    if (name.isEmpty())
        name = "My Tuning";
    name = safe (name);
    if (headphoneName.isNotEmpty())
        name << " - " << safe (headphoneName);
    return name + ".xml";
}

// Writes the file, tells whoever asked for the new profile, then closes the window. It returns
// true only when the file was written; a failure leaves the dialog open so the user can try again.
bool HearingAssessmentDialog::saveProfileAs (const juce::String& typedName)
{
    if (results.leftThresholds.isEmpty() && results.rightThresholds.isEmpty())
        return false;
    const auto fileName = profileFileName (typedName, results.headphoneName);
    // The folder comes from the device name the dialog was opened with, while the file name uses
    // the headphone name stored in the results.
    const auto file = HearingAssessmentResults::getDeviceSaveDirectory (deviceName).getChildFile (fileName);
    if (! results.saveToFile (file))
    {
        statusText = "Save failed.";
        statusLabel.setText (statusText, juce::dontSendNotification);
        // The status line has no room in results mode: say it where the user reads.
        instructionsLabel.setText (statusText, juce::dontSendNotification);
        instructionsLabel.setVisible (true);
        // The label has bounds only after a layout that ran while it was visible, so the layout is
        // repeated here.
        resized();
        return false;
    }
    // The callback is taken out before it runs, so it fires at most once and may itself register a
    // new one. It receives the file name without the folder.
    if (auto callback = std::exchange (olvex::hearingTest::onProfileSaved, nullptr))
        callback (fileName);
    closeWindow();
    return true;
}

void HearingAssessmentDialog::onSaveButtonClicked()
{
    if (results.leftThresholds.isEmpty() && results.rightThresholds.isEmpty())
        return;
    auto* prompt = new juce::AlertWindow ("Save Tuning Profile", {}, juce::MessageBoxIconType::NoIcon);
    prompt->setColour (juce::AlertWindow::backgroundColourId, colours::background);
    prompt->setColour (juce::AlertWindow::textColourId, colours::title);
    prompt->setColour (juce::AlertWindow::outlineColourId, colours::accent);
    prompt->addTextEditor ("profileName", {}, {});
    if (auto* editor = prompt->getTextEditor ("profileName"))
    {
        editor->setColour (juce::TextEditor::backgroundColourId, colours::panelFace);
        editor->setColour (juce::TextEditor::textColourId, colours::title);
        editor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0x8023bcba));
        editor->setColour (juce::TextEditor::focusedOutlineColourId, colours::accent);
        editor->setFont (plainFont (13.0f));
        editor->setJustification (juce::Justification::centredLeft);
        // Shows the name that profileFileName uses for an empty entry, so the two texts have to
        // match.
        editor->setTextToShowWhenEmpty ("My Tuning", juce::Colour (0x66e4e0eb));
    }
    prompt->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    prompt->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The alert window creates its buttons itself, so they are found among its children and styled
    // here; the one labelled Save gets the accent look.
    for (auto* child : prompt->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            button->setSize (80, 28);
            styleButton (*button, button->getButtonText() == "Save");
        }
    prompt->setSize (340, 200);
    // The prompt is answered later, and by then the dialog or the prompt may be gone. The safe
    // pointers turn null in that case and the answer is ignored.
    juce::Component::SafePointer<HearingAssessmentDialog> self (this);
    juce::Component::SafePointer<juce::AlertWindow> window (prompt);
    // The last argument makes JUCE delete the prompt once it is dismissed, which is why it is
    // created with a plain new. The callback runs before that deletion, so the typed name can
    // still be read. Result 1 is the Save button or Return, 0 is Cancel or Escape.
    prompt->enterModalState (true, juce::ModalCallbackFunction::create ([self, window] (int result) {
                                 if (result == 1 && self != nullptr && window != nullptr)
                                     self->saveProfileAs (window->getTextEditorContents ("profileName"));
                             }),
                             true);
}
