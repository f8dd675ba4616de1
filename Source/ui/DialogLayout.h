#pragma once

#include <JuceHeader.h>

/** The shape the application's two-answer questions share (crash-report consent, beta opt-in):
    the dialog background with an accent bar along the top, a title, a body and two answers along
    the bottom, left and right. */
void paintQuestionDialogBackground (juce::Graphics& g, juce::Component& dialog);

/** Title (34 high) and answers (30 high, 240 wide) inside a 24 by 20 margin; the body takes what
    is left between them. A very small dialog squeezes the lower parts to nothing. */
void layOutQuestionDialog (juce::Component& dialog, juce::Label& title, juce::Label& body, juce::Button& leftAnswer,
                           juce::Button& rightAnswer);
