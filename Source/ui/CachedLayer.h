#pragma once

#include <JuceHeader.h>

#include <functional>

namespace olvex::ui
{
/** What a component paints that changes only with its layout, painted once into an opaque image
    at the screen's pixel scale over a background colour, so that a repaint copies it instead of
    drawing it again (copying costs far less than blending or filling paths). Message thread. */
class CachedLayer
{
public:
    /** The next draw paints the content again. */
    void invalidate() noexcept { dirty = true; }

    /** Paints `content` (in the component's coordinates, over `background`) into the layer when it
        was invalidated or the scale changed, then draws the layer at the origin. Nothing for an
        empty size. */
    void draw (juce::Graphics& g, juce::Rectangle<int> componentBounds, juce::Colour background,
               const std::function<void (juce::Graphics&)>& content);

    const juce::Image& getImage() const noexcept { return image; }

private:
    juce::Image image;
    float scale = 1.0f;
    bool dirty = true;
};
} // namespace olvex::ui
