// The colour bar's menu results, as a user's choice reaches them.
#pragma once

#include "mixerpages/MixerColourBarComponent.h"

struct MixerColourBarTestAccess
{
    /** 1 "Choose Colour...", 2 "Reset to Default Colour". */
    static void menuResult (MixerColourBarComponent& bar, int result) { bar.menuResult (result); }
};
