#pragma once

#include <JuceHeader.h>
#include <ScreenArtwork.h>

namespace olvex::screen
{

/** Where the artwork provider takes its documents from. The default is the program's built-in
    artwork (ScreenArtwork.h); tests hand in a source that damages or withholds documents. */
class ThemeArtworkSource
{
public:
    virtual ~ThemeArtworkSource() = default;

    /** The document of that name ("default/topBar", "neumorphicDark/volume/57"); empty when none. */
    virtual artwork::Document find (const juce::String& name) const { return artwork::find (name.toRawUTF8()); }
};

} // namespace olvex::screen
