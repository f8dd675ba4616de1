#pragma once

#include "screen/KnobImageCache.h"

#include <JuceHeader.h>

#include <map>
#include <memory>

namespace olvex::screen
{

/** The knob image caches in memory, one per cache file (that is, per theme): every renderer of a
    theme pushes from the same bytes, loaded or built once. The table holds no cache itself: a
    cache lives as long as a renderer holds it, and the next renderer of its theme after the last
    has let go loads it again. Message thread only. */
class SharedKnobImageCaches
{
public:
    /** The cache of that file that some renderer holds, or null. */
    static std::shared_ptr<const KnobImageCache> find (const juce::File& file);

    /** A cache now complete (loaded, or every state encoded), for the renderers that come later. */
    static void add (const juce::File& file, const std::shared_ptr<const KnobImageCache>& cache);

    struct Figures
    {
        int caches = 0;       // caches some renderer holds
        long holders = 0;     // the renderers (and builds) holding them
        size_t dataBytes = 0; // their JPEG data
        size_t heldBytes = 0; // what they hold for it
    };
    static Figures figures();

private:
    static std::map<juce::String, std::weak_ptr<const KnobImageCache>>& table();
};

} // namespace olvex::screen
