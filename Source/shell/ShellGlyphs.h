#pragma once

#include <JuceHeader.h>

#include <memory>

namespace olvex
{

/** The shell's built-in vector artwork: white drawings on transparent, recoloured by the
    buttons that show them. */
enum class ShellGlyph
{
    // device icons of the hardware selection bar
    mic,
    mix,
    mixScreen,
    studio,
    headset,
    // page buttons; the "Active" variants show on hover and while toggled on
    micChain,
    micChainActive,
    headphones,
    lighting,
    settings,
    fader,
    faderActive,
    themes,
    headsetMic,
    // top toolbar
    website,
    community,
    profiles,
    // device settings pages: the rename button
    editPencil
};

/** A fresh drawable of the glyph; never null. */
std::unique_ptr<juce::Drawable> createShellGlyph (ShellGlyph glyph);

} // namespace olvex
