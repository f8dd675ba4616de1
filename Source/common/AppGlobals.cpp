/*
 * Defines the two update-channel switches, both off at start.
 */
#include "common/AppGlobals.h"

bool internalTestOTAMode = false;
bool publicTestOTAMode = false;
