/*
 * Shows one theme's picture as a child drawable and reports left clicks on it to the listener.
 * Construction and a change of hardware type both load the picture from the built-in artwork, and
 * each load ends in the layout that scales it to the thumbnail.
 */
#include "screen/ThemeThumbnailComponent.h"

#include <ScreenArtwork.h>

ThemeThumbnailComponent::ThemeThumbnailComponent (lumavoThemes thumbnailTheme, Listener* thumbnailListener)
    : theme (thumbnailTheme), listener (thumbnailListener)
{
    loadThumbnailImages();
}

ThemeThumbnailComponent::~ThemeThumbnailComponent() = default;

void ThemeThumbnailComponent::loadThumbnailImages()
{
    if (picture != nullptr)
        removeChildComponent (picture.get());
    if (olvex::screen::isKnownTheme (theme))
    {
        const auto name = juce::String ("thumbnail/") + (hardwareType == HardwareType::MixScreen ? "mixScreen/" : "mix/") + juce::String ((int) theme);
        const auto document = olvex::screen::artwork::find (name.toRawUTF8());
        picture = document.empty() ? nullptr : juce::Drawable::createFromImageData (document.data, document.size);
    }
    if (picture != nullptr)
    {
        picture->setVisible (true);
        addAndMakeVisible (*picture);
    }
    // The thumbnail's own size may not have changed, so the new drawable gets its transform only
    // through this call.
    resized();
}

void ThemeThumbnailComponent::setHardwareType (HardwareType type)
{
    if (type == hardwareType)
        return;
    // Stored before loading, because the document name is built from it.
    hardwareType = type;
    loadThumbnailImages();
}

void ThemeThumbnailComponent::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isLeftButtonDown() && listener != nullptr)
        listener->themeThumbnailSelected (theme);
}

void ThemeThumbnailComponent::resized()
{
    if (picture == nullptr)
        return;
    const auto b = picture->getDrawableBounds();
    if (getWidth() < 1 || getHeight() < 1 || b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
    {
        picture->setTransform ({});
        return;
    }
    // The larger ratio covers both axes. A 100 x 100 drawing at the origin in a 200 x 100
    // thumbnail gets s = 2 and moves up by 50, losing 50 at top and bottom.
    const auto s = std::max ((float) getWidth() / b.getWidth(), (float) getHeight() / b.getHeight());
    picture->setTransform (juce::AffineTransform::scale (s).translated (((float) getWidth() - b.getWidth() * s) / 2.0f - s * b.getX(),
                                                                        ((float) getHeight() - b.getHeight() * s) / 2.0f - s * b.getY()));
}
