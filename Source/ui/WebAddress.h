#pragma once

#include <JuceHeader.h>

/** Opens a web address in the user's browser: only https addresses (http only for a loopback
    host), handed to the desktop's opener as one argument, never through a shell. False when
    refused or not started. */
bool openWebAddress (const juce::String& address);
