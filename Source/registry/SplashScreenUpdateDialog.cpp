/*
 * Shows an upload's progress and passes its end on to the listener. The upload writes the shared
 * atomic progress, and the timer copies it into the plain double that the bar reads. Completion
 * travels separately, through two flags and an async update, so the listener may hear of the end
 * before the bar has caught up.
 */
#include "registry/SplashScreenUpdateDialog.h"

SplashScreenUpdateDialog::SplashScreenUpdateDialog (HardwareType t, Listener& l) : type (t), listener (l)
{
    label.setText (juce::String ("Updating Splash Screen Animation for \n")
                       + (type == HardwareType::MixScreen ? "OLVEX Mix Screen" : "OLVEX Mix"),
                   juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffe4e0eb));
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setEditable (false);
    addAndMakeVisible (label);
    bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff23bcba));
    bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff0e0e11));
    bar.setPercentageDisplay (false);
    addAndMakeVisible (bar);
}

SplashScreenUpdateDialog::~SplashScreenUpdateDialog()
{
    // A refresh or a queued completion must not reach a destroyed dialog.
    stopTimer();
    cancelPendingUpdate();
}

void SplashScreenUpdateDialog::updateComplete (bool succeeded)
{
    // The result is stored before done, so whoever sees done set also reads the right result.
    succeededFlag = succeeded;
    done = true;
    triggerAsyncUpdate();
}

void SplashScreenUpdateDialog::handleAsyncUpdate()
{
    listener.splashScreenUpdateFinished (this, type, succeededFlag.load());
}

void SplashScreenUpdateDialog::timerCallback()
{
    shown = progress.load();
    repaint();
    if (shown >= 1.0)
        stopTimer();
}

void SplashScreenUpdateDialog::paint (juce::Graphics& g) { g.fillAll (juce::Colour (background)); }

void SplashScreenUpdateDialog::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    label.setFont (juce::Font (h * 0.1f));
    label.setBounds (0, 0, getWidth(), getHeight() / 2);
    // At 400 by 200 the label fills the top 100 pixels and the bar sits at (40, 110), 320 wide and
    // 30 high.
    bar.setBounds (juce::roundToInt (w * 0.1f), juce::roundToInt (h * 0.55f), juce::roundToInt (w * 0.8f), juce::roundToInt (h * 0.15f));
}
