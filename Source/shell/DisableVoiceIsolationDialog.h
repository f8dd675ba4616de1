#pragma once

#include "shell/DeviceNotice.h"

/** Asks the user to switch the system's Voice Isolation microphone mode off for this
    application. At most one is shown at a time. */
class DisableVoiceIsolationDialog final : public DeviceNotice
{
public:
    static void Show (juce::Component* parent, CustomLookAndFeel* lookAndFeel);

    static constexpr const char* title = "Warning";
    static juce::String text();

    DisableVoiceIsolationDialog (CustomLookAndFeel* lookAndFeel);
};

/** True from the moment the notice is launched until it is destroyed. */
extern bool gDialogVisible;
