/*
 * Repaints the content into an image when the layer is dirty or the pixel scale differs, then
 * copies that image. A new component size is not detected here, so the owner has to call
 * invalidate after a resize.
 */
#include "ui/CachedLayer.h"

namespace olvex::ui
{
void CachedLayer::draw (juce::Graphics& g, juce::Rectangle<int> componentBounds, juce::Colour background,
                        const std::function<void (juce::Graphics&)>& content)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto wanted = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (dirty || scale != wanted)
    {
        dirty = false;
        scale = wanted;
        // Dropped first, so that an empty size leaves no old picture to draw.
        image = {};
        const auto w = juce::roundToInt ((float) componentBounds.getWidth() * scale);
        const auto h = juce::roundToInt ((float) componentBounds.getHeight() * scale);
        if (w > 0 && h > 0)
        {
            // Left uncleared, because fillAll covers every pixel next. At scale 2 a 300 by 40
            // component gets a 600 by 80 image, drawn back at 0.5.
            image = juce::Image (juce::Image::RGB, w, h, false);
            juce::Graphics lg (image);
            lg.fillAll (background);
            lg.addTransform (juce::AffineTransform::scale (scale));
            content (lg);
        }
    }
    if (! image.isValid())
        return;
    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    if (scale == 1.0f)
        g.drawImageAt (image, 0, 0);
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
}
} // namespace olvex::ui
