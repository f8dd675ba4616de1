/*
 * Draws the window and menu-bar images in code, each once on first use, and hands out the kept
 * image afterwards. Copies of a juce::Image share their pixels, so a caller that wants to draw on
 * one must duplicate it first.
 */
#include "shell/ShellImages.h"

#include "ui/CustomLookAndFeel.h"

namespace
{
juce::Font wordMarkFont (float height)
{
    static CustomLookAndFeel lookAndFeel; // for its built-in typefaces only
    // The font is copied before its height is set, so the look and feel's own font keeps its size.
    auto font = lookAndFeel.extraBoldFont != nullptr ? *lookAndFeel.extraBoldFont : juce::Font().boldened();
    font.setHeight (height);
    return font;
}
} // namespace

juce::Image ShellImages::windowIcon()
{
    static const juce::Image image = [] {
        juce::Image im (juce::Image::ARGB, 792, 306, true);
        juce::Graphics g (im);
        g.setColour (juce::Colour (0xff23bcba));
        g.fillRoundedRectangle (0.0f, 0.0f, 792.0f, 306.0f, 60.0f);
        g.setColour (juce::Colour (0xff0e0e11));
        g.setFont (wordMarkFont (230.0f));
        g.drawText ("OLVEX", im.getBounds(), juce::Justification::centred);
        return im;
    }();
    return image;
}

juce::Image ShellImages::menuBarIcon()
{
    static const juce::Image image = [] {
        // A ring around a microphone capsule: reads at 20 points as well as at full size.
        juce::Image im (juce::Image::ARGB, 2048, 2048, true);
        juce::Graphics g (im);
        g.setColour (juce::Colours::black);
        // The 200 thick stroke is centred on the outline, so the ring reaches from 124 to 1924 and
        // leaves a margin of 124 on each side.
        g.drawEllipse (224.0f, 224.0f, 1600.0f, 1600.0f, 200.0f);
        g.fillRoundedRectangle (824.0f, 524.0f, 400.0f, 700.0f, 200.0f);
        g.fillRect (974.0f, 1224.0f, 100.0f, 200.0f);
        g.fillRoundedRectangle (774.0f, 1404.0f, 500.0f, 100.0f, 50.0f);
        return im;
    }();
    return image;
}
