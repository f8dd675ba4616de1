#pragma once
// What the mixer page's source files share: the page's background and the controller's LED
// addresses (one colour LED per knob, the active-mix LED and the two page LEDs).
#include <JuceHeader.h>

namespace olvex::mixerPage
{
constexpr juce::uint32 pageBackground = 0xff272629;

constexpr unsigned knobLedAddress (int knob) noexcept
{
    return 0x001u + 0x100u * (unsigned) knob;
}

constexpr unsigned activeMixLedAddress = 0x401, pageDownLedAddress = 0x501, pageUpLedAddress = 0x601;
} // namespace olvex::mixerPage
