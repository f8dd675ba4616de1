#pragma once

#include "common/SeamDefaults.h"

#include <JuceHeader.h>

/** Shows the "isn't responding" prompt of a device whose connection recovery gave up. The
    dialog lives above the transport, which reaches it through the one installed at start. */
class IReplugPrompt
{
public:
    virtual ~IReplugPrompt() = default;

    /** Message thread. promptName is the device's name as the user knows it. */
    virtual void showReplugPrompt (const juce::String& promptName) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (promptName); }

    /** The installed prompt; one that shows nothing when none is. */
    static IReplugPrompt& get();

    /** Installs a prompt that outlives every device; null restores the silent one. */
    static void install (IReplugPrompt* prompt);
};
