#pragma once

#include <JuceHeader.h>

/** Update-channel switches that the application object sets from its command line at start,
    before the main window exists. Nothing clears them. */
extern bool internalTestOTAMode;   // "-sitka": internal-test update channel
extern bool publicTestOTAMode;     // "-pronghorn": public-test update channel

/** The application's version literal, the one the application object reports. */
constexpr const char* olvexBuildVersion = "1.4.5.6";
