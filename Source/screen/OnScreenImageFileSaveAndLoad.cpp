/*
 * Builds the path of a theme's image cache file under the user's cache folder, falling back to
 * .cache in the home folder when XDG_CACHE_HOME is not absolute.
 */
#include "screen/OnScreenImageFileSaveAndLoad.h"

juce::File OnScreenImageFileSaveAndLoad::getImageFile (lumavoThemes theme)
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    const auto root = juce::File::isAbsolutePath (xdg) ? juce::File (xdg)
                                                       : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
    return root.getChildFile ("OLVEX").getChildFile ("MixImages").getChildFile (olvex::screen::themeFileWord (theme) + ".images");
}
