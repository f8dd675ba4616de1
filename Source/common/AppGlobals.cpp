#include "common/AppGlobals.h"

bool internalTestOTAMode = false;
bool publicTestOTAMode = false;

void applyUpdateChannelSwitch (const juce::String& commandLine)
{
    // The switch is compared with the whole command line, as typed.
    if (commandLine == "-sitka")
        internalTestOTAMode = true;
    else if (commandLine == "-pronghorn")
        publicTestOTAMode = true;
}
