#pragma once

#include "common/SeamDefaults.h"

#include <JuceHeader.h>

/** Flashes a Mic that arrived with its legacy HID firmware. The flashing code sits above the
    transport (it carries the image), which reaches it through the one installed at start. */
class ILegacyMicFlash
{
public:
    virtual ~ILegacyMicFlash() = default;

    /** Message thread: the arrival met a legacy HID Mic with this serial in its path. */
    virtual void flashOnArrival (const juce::String& serial) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (serial); }

    /** The installed one; one that does nothing when none is. */
    static ILegacyMicFlash& get();
    /** Installs one that outlives every arrival; null restores the silent one. */
    static void install (ILegacyMicFlash* flash);
};
