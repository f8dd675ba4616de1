#pragma once

#include <JuceHeader.h>

namespace olvex
{

/** Where the mouse pointer is, in logical screen pixels. The shell's hover and fold-out logic
    polls it; tests install their own, since the real pointer is shared by every process on the
    display. Message thread. */
class PointerPosition
{
public:
    virtual ~PointerPosition() = default;

    virtual juce::Point<float> getScreenPosition() const = 0;

    /** The process-wide source: the framework's main mouse source unless a test installed one. */
    static PointerPosition& get();

    /** Replaces the process-wide source (tests); nullptr restores the real pointer. */
    static void install (PointerPosition* source);
};

} // namespace olvex
