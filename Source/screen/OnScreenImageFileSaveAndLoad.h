#pragma once

#include "screen/LumavoThemes.h"

/** Where a theme's pre-rendered knob images are kept. The machine-wide folder of the original
    layout has no user-writable counterpart here, so the files live in the user's cache folder:
    $XDG_CACHE_HOME/OLVEX/MixImages/<theme word>.images (~/.cache when the variable is unset). */
class OnScreenImageFileSaveAndLoad
{
public:
    /** The theme's cache file; nothing is created (a build writes it whole under a temporary name
        and renames it). A theme outside 1..5 gives "MixImages/.images". */
    static juce::File getImageFile (lumavoThemes theme);
};
