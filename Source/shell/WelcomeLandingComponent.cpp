/*
 * Paints a full-page welcome whose layout is proportional to the component's height. The artwork's
 * size comes from the PNG header, so the layout needs no decoding; the pixels are decoded only
 * when the cached copy is missing or has the wrong physical size. Hiding the page drops that copy,
 * and the next paint makes it again.
 */
#include "shell/WelcomeLandingComponent.h"

#include "ui/CustomLookAndFeel.h"

#include <BinaryData.h>

namespace
{
// Both sizes must be positive, as paint() ensures: with zeros the loop condition would hold for an
// image of any size. For a 1000x800 source and a 120x96 target the loop gives 500x400, 250x200,
// then 125x100, and the last step resamples to the exact size.
juce::Image decodeArtworkAt (int width, int height)
{
    auto image = juce::ImageFileFormat::loadFrom (BinaryData::WelcomeArtwork_png, BinaryData::WelcomeArtwork_pngSize);
    if (! image.isValid())
        return {};

    // Halving step by step keeps a large downscale smooth.
    while (image.getWidth() >= 2 * width && image.getHeight() >= 2 * height)
        image = image.rescaled (image.getWidth() / 2, image.getHeight() / 2, juce::Graphics::highResamplingQuality);
    return image.rescaled (width, height, juce::Graphics::highResamplingQuality);
}
} // namespace

WelcomeLandingComponent::WelcomeLandingComponent (CustomLookAndFeel* lnf) : lookAndFeel (lnf) {}

WelcomeLandingComponent::~WelcomeLandingComponent() = default;

// A PNG starts with an 8-byte signature, a 4-byte chunk length and the 4-byte chunk type, so the
// width fills bytes 16 to 19 and the height 20 to 23. Only the length is tested here.
juce::Point<int> WelcomeLandingComponent::readPngSize (const void* data, size_t size)
{
    if (data == nullptr || size < 24)
        return {};
    const auto* bytes = static_cast<const juce::uint8*> (data) + 16;
    return { (int) juce::ByteOrder::bigEndianInt (bytes), (int) juce::ByteOrder::bigEndianInt (bytes + 4) };
}

void WelcomeLandingComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (juce::Colour (0xff272629));
    if (h <= 0.0f)
        return;

    const auto size = readPngSize (BinaryData::WelcomeArtwork_png, (size_t) BinaryData::WelcomeArtwork_pngSize);
    if (size.x > 0 && size.y > 0)
    {
        // At a height of 600 and an artwork twice as wide as high, the box is 400x200 and spans y
        // 140 to 340, above the title at 372. At a pixel scale of 2 the cached image is 800x400.
        const auto boxHeight = h / 3.0f;
        const auto box = juce::Rectangle<float> ((float) size.x * boxHeight / (float) size.y, boxHeight)
                             .withCentre ({ w / 2.0f, 0.4f * h });
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto targetW = juce::roundToInt (box.getWidth() * scale), targetH = juce::roundToInt (box.getHeight() * scale);

        if (targetW > 0 && targetH > 0)
        {
            if (! cachedArtwork.isValid() || cachedArtwork.getWidth() != targetW || cachedArtwork.getHeight() != targetH)
                cachedArtwork = decodeArtworkAt (targetW, targetH);

            if (cachedArtwork.isValid())
            {
                // Rounding to whole pixels can shift the proportions slightly, so the smaller
                // ratio keeps the image within the box.
                const auto k = juce::jmin (box.getWidth() / (float) cachedArtwork.getWidth(),
                                           box.getHeight() / (float) cachedArtwork.getHeight());
                const auto drawn = juce::Rectangle<float> ((float) cachedArtwork.getWidth() * k,
                                                           (float) cachedArtwork.getHeight() * k).withCentre (box.getCentre());
                g.drawImageTransformed (cachedArtwork, juce::AffineTransform::scale (k).translated (drawn.getPosition()));
            }
        }
    }

    const auto font = lookAndFeel != nullptr ? *lookAndFeel->extraBoldFont : juce::Font (14.0f, juce::Font::bold);

    g.setFont (font.withHeight (h / 18.0f));
    g.setColour (juce::Colour (0xffe4e0eb));
    g.drawText ("Welcome to the OLVEX App", juce::Rectangle<float> (0.0f, 0.62f * h, w, 1.4f * h / 18.0f),
                juce::Justification::centred, false);

    g.setFont (font.withHeight (h / 30.0f));
    g.setColour (juce::Colour (0xffa5a2a9));
    g.drawText ("Please connect your OLVEX devices to continue",
                juce::Rectangle<float> (0.0f, 0.62f * h + 1.7f * h / 18.0f, w, 1.6f * h / 30.0f),
                juce::Justification::centred, false);
}

void WelcomeLandingComponent::visibilityChanged()
{
    if (! isVisible())
        cachedArtwork = {};
}
