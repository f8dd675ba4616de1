#pragma once

#include <JuceHeader.h>

/** How the profile panels register and remove the hotkey commands of their profile rows with the
    application's command manager; the hotkey manager implements it. The defaults do nothing, so
    panels work before the hotkeys exist. Message thread. */
class IApplicationCommandRegisterAndRemove
{
public:
    virtual ~IApplicationCommandRegisterAndRemove() = default;

    /** Registers every command of the target and restores the key bindings saved for them. */
    virtual void RegisterAllCommandsForTarget (juce::ApplicationCommandTarget* target) { juce::ignoreUnused (target); }

    /** Removes every command of the target with its key bindings; with forget the saved bindings
        are deleted too, otherwise they stay saved for the next registration. */
    virtual void RemoveAllCommandsForTarget (juce::ApplicationCommandTarget* target, bool forget)
    {
        juce::ignoreUnused (target, forget);
    }
};
