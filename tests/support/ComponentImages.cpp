/*
 * Paints a component into an image in memory and writes images out as PNG files.
 */
#include "ComponentImages.h"

#include <cstdlib>

namespace olvex::test
{

juce::Image renderComponent (juce::Component& component, int w, int h, float scale)
{
    component.setSize (w, h);
    // Only the bitmap grows with the scale, not the layout: w 100 at scale 2 gives 200 pixels.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

juce::File saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const char* env = std::getenv ("OLVEX_SNAPSHOT_DIR");
    juce::File dir (env != nullptr ? juce::String (env) : juce::String (OLVEX_SNAPSHOT_DIR));
    dir.createDirectory();
    auto file = dir.getChildFile (juce::File::createLegalFileName (name) + ".png");
    // A FileOutputStream opens an existing file at its end, so an old picture must go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

} // namespace olvex::test
