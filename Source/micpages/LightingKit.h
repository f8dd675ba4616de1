#pragma once

#include "devices/MicParameterInterface.h"

#include <JuceHeader.h>
#include <cstdint>

/** What the lighting page, its sections and its option pages share: how their values travel in
    the device's 32-bit lighting words, and their texts and row layout. */
namespace olvex::micpages::lighting
{
using P = LightingTabParameters;

/** An LED colour goes out as 0x00RRGGBB, whatever alpha the picker holds. */
inline unsigned toDeviceColour (juce::Colour colour) { return colour.getARGB() & 0x00FFFFFFu; }

/** A device colour word is shown fully opaque, whatever its top byte. */
inline juce::Colour fromDeviceColour (unsigned word) { return juce::Colour ((juce::uint32) (word | 0xFF000000u)); }

/** The speed and direction (-10..10) as its two's complement word, and back. */
inline unsigned toSpeedWord (double value) { return (unsigned) (std::int32_t) value; }
inline double fromSpeedWord (unsigned word) { return (double) (std::int32_t) word; }

/** LED modes (row 247) the option pages write. */
enum class LedMode : unsigned
{
    solid = 0,
    spectrumCycle = 1,
    gradient = 3,
    wholeRingMeter = 5,
    barMeterUp = 6,
    barMeterDown = 7,
    sparkleRandom = 10,
    sparkleMeter = 11,
    solidSpectrum = 13,
};

inline void writeLedMode (MicParameterInterface& device, LedMode mode)
{
    device.setParameterU (P::LedMode, (unsigned) mode);
}

/** Silver captions and section titles, and the page's background. */
const juce::Colour captionColour (0xffc0c0c0);
const juce::Colour sectionBackground (0xff272629);

/** A title or caption: the look and feel's bold face at 20 px, left-aligned, vertically
    centred, shortened with an ellipsis. */
void drawTitle (juce::Graphics&, juce::LookAndFeel&, const juce::String& text, juce::Rectangle<int> area,
                juce::Colour colour = captionColour);

/** The look and feel's regular face at that height (the framework's plain font when the look
    and feel is not ours). */
juce::Font regularFont (juce::LookAndFeel&, float height);

/** Cuts a piece of that height from the top of what is left, never more than is left. */
inline juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop (juce::jmin (height, area.getHeight()));
}

/** A rectangle at most `width` wide from the area's left edge. */
inline juce::Rectangle<int> atMost (juce::Rectangle<int> area, int width)
{
    return area.withWidth (juce::jmin (width, area.getWidth()));
}

/** How the mute and suspend sections start: the title (10, 10, w - 20, 20), the radio list below
    it (300 wide) and a 10-px gap. Returns what is left below, from x 10. */
juce::Rectangle<int> layTitleAndOptions (juce::Component& section, juce::Rectangle<int>& title,
                                         juce::Component& options, int optionsHeight);
} // namespace olvex::micpages::lighting
