#pragma once

#include <JuceHeader.h>

/** The application's bold face at a height, when the component's look and feel is the
    application's one; otherwise the framework's default font at that height. */
juce::Font dialogBoldFont (const juce::Component& component, float height);
