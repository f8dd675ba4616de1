#pragma once

#include "MicPagesTestSupport.h"
#include "micpages/LightingColourHistory.h"

#include <JuceHeader.h>
#include <vector>

/** Starts the process-wide colour history afresh, so that it reads the current test's file. */
struct LightingColourHistoryTestAccess
{
    static void reset()
    {
        jassert (LightingColourHistory::holder() == nullptr
                 || LightingColourHistory::holder()->listeners.size() == 0); // no picker may outlive it
        LightingColourHistory::holder().reset();
    }
    static juce::File file() { return LightingColourHistory::getInstance().file; }
};

/** The rows of an option page, which the page keeps to itself. */
struct LightingOptionPageTestAccess
{
    template <typename Page>
    static auto& behaviour (Page& page)
    {
        return page.behaviour;
    }
    template <typename Page>
    static auto& colours (Page& page)
    {
        return page.colours;
    }
    template <typename Page>
    static auto& speed (Page& page)
    {
        return page.speed;
    }
    template <typename Page>
    static auto& brightness (Page& page)
    {
        return page.brightness;
    }
};

namespace olvex::test
{
/** The colour history starts from the test's own (empty) home and is dropped after it. */
struct FreshColourHistory
{
    FreshColourHistory() { LightingColourHistoryTestAccess::reset(); }
    ~FreshColourHistory() { LightingColourHistoryTestAccess::reset(); }
};

inline juce::File historyFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("OlvexBetaControlAppSettings.bin");
}

inline std::vector<juce::uint32> argbOf (const std::vector<juce::Colour>& colours)
{
    std::vector<juce::uint32> words;
    for (auto c : colours)
        words.push_back (c.getARGB());
    return words;
}

/** A whole press and release at a point of a component, given to its window's peer as the
    display would, so it takes the framework's own path (modal boxes, buttons' hit tests). */
inline void clickOnScreen (juce::Component& target, juce::Point<int> local)
{
    auto* peer = target.getPeer();
    if (peer == nullptr)
    {
        ADD_FAILURE() << "the component is not on the desktop";
        return;
    }
    const auto at = peer->getComponent().getLocalPoint (&target, local).toFloat();
    const auto now = juce::Time::currentTimeMillis();
    using Source = juce::MouseInputSource;
    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
    juce::ModifierKeys::currentModifiers = down;
    peer->handleMouseEvent (Source::InputSourceType::mouse, at, down, Source::defaultPressure, Source::defaultOrientation, now);
    juce::ModifierKeys::currentModifiers = {};
    peer->handleMouseEvent (Source::InputSourceType::mouse, at, {}, Source::defaultPressure, Source::defaultOrientation, now + 20);
}

/** The 48 bytes of a history file. */
inline juce::MemoryBlock recordOf (juce::uint32 version, std::array<juce::uint8, 4> reserved,
                                   const std::vector<juce::uint32>& colours, size_t bytes = 48)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) version);
    out.write (reserved.data(), 4);
    for (auto c : colours)
        out.writeInt ((int) c);
    while (out.getDataSize() < 48)
        out.writeByte (0);
    juce::MemoryBlock block (out.getData(), bytes);
    return block;
}
} // namespace olvex::test
