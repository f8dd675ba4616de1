#pragma once

#include <JuceHeader.h>

namespace olvex::hearing
{

/** A headphone curve is a few kilobytes of text; a larger file of that name is no curve. */
constexpr juce::int64 maxCurveFileBytes = 1024 * 1024;
constexpr int maxCurveFilesCopied = 1000;

/** The folder "Headphone Curves" beside the hearing results. When it has to be created, the CSV
    files of the older folder "HeadphoneCurves" are copied into it (that folder is left as it
    is): regular files only (links followed), each of at most maxCurveFileBytes, at most
    maxCurveFilesCopied of them. The folder appears only with every curve copied; when a copy
    fails (a full disk) the folder returned does not exist and the next call tries again. Message
    thread. */
juce::File getCurveStoreDirectory();

} // namespace olvex::hearing
