#pragma once

#include "shell/SettingsToggleComponent.h"

/** A settings row with a range slider instead of a toggle button, whose read-only box shows the
    value as a duration ("3m 5s"). Every change is reported at once through the row's listener,
    with the slider, from which the listener reads the value. */
class SettingsSliderComponent : public SettingsToggleComponent
{
public:
    SettingsSliderComponent (SettingsToggleComponent::Listener* listener, CustomLookAndFeel* lookAndFeel, const juce::String& label,
                             SystemToggles id, int minimum, int maximum, int interval, int initialValue, bool insetStyle);

    void resized() override;

    /** Whole seconds as minutes and seconds, "3m 5s"; truncated, so 59.9 is "0m 59s" and -90 is
        "-1m -30s". */
    static juce::String valueToMMSS (double seconds);
};
