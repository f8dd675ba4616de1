#include "MixerPageIcons.h"

namespace olvex::icons
{
namespace
{
std::unique_ptr<juce::Drawable> filled (juce::Path path, juce::Colour colour)
{
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (std::move (path));
    drawable->setFill (colour);
    return drawable;
}

std::unique_ptr<juce::Drawable> stroked (juce::Path path, juce::Colour colour, float thickness)
{
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (std::move (path));
    drawable->setFill (juce::Colours::transparentBlack);
    drawable->setStrokeFill (colour);
    drawable->setStrokeType (juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return drawable;
}

/** A disc of the view box 24 x 24 with `cut` taken out of it (even-odd filling). */
juce::Path discWithCut (const juce::Path& cut)
{
    juce::Path path;
    path.addEllipse (1.0f, 1.0f, 22.0f, 22.0f);
    path.addPath (cut);
    path.setUsingNonZeroWinding (false);
    return path;
}
} // namespace

std::unique_ptr<juce::Drawable> plus()
{
    juce::Path path;
    path.addRoundedRectangle (10.5f, 4.0f, 3.0f, 16.0f, 1.5f);
    path.addRoundedRectangle (4.0f, 10.5f, 16.0f, 3.0f, 1.5f);
    path.addRectangle (0.0f, 0.0f, 0.01f, 0.01f);
    path.addRectangle (23.99f, 23.99f, 0.01f, 0.01f); // keeps the 24 x 24 view box
    return filled (std::move (path), juce::Colours::white);
}

std::unique_ptr<juce::Drawable> routedTick()
{
    juce::Path tick;
    tick.startNewSubPath (6.5f, 12.5f);
    tick.lineTo (10.0f, 16.0f);
    tick.lineTo (17.5f, 8.0f);
    juce::Path cut;
    juce::PathStrokeType (2.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded).createStrokedPath (cut, tick);
    return filled (discWithCut (cut), juce::Colours::black);
}

std::unique_ptr<juce::Drawable> prohibition()
{
    juce::Path path;
    path.addEllipse (2.5f, 2.5f, 19.0f, 19.0f);
    path.startNewSubPath (5.8f, 18.2f);
    path.lineTo (18.2f, 5.8f);
    return stroked (std::move (path), juce::Colours::black, 2.6f);
}

std::unique_ptr<juce::Drawable> chevronDown()
{
    juce::Path path;
    path.startNewSubPath (6.0f, 9.0f);
    path.lineTo (12.0f, 15.0f);
    path.lineTo (18.0f, 9.0f);
    return stroked (std::move (path), juce::Colours::white, 2.4f);
}

std::unique_ptr<juce::Drawable> warningDisc()
{
    juce::Path cut;
    cut.addRoundedRectangle (10.75f, 5.0f, 2.5f, 9.5f, 1.25f);
    cut.addEllipse (10.5f, 16.0f, 3.0f, 3.0f);
    return filled (discWithCut (cut), juce::Colour (0xffed383e));
}
} // namespace olvex::icons
