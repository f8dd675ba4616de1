#pragma once

#include <JuceHeader.h>

namespace olvex::hearing
{

/** The folder "Headphone Curves" beside the hearing results. When it has to be created, the CSV
    files of the older folder "HeadphoneCurves" are copied into it (that folder is left as it
    is). Failures are silent: the folder returned may not exist. Message thread. */
juce::File getCurveStoreDirectory();

} // namespace olvex::hearing
