#pragma once

#include "shell/DeviceNotice.h"

/** Asks the user to unplug and replug a device's USB cable so that an update can go on. At most
    one is shown at a time. */
class ReplugDeviceDialog final : public DeviceNotice
{
public:
    static void Show (juce::Component* parent, CustomLookAndFeel* lookAndFeel);

    static constexpr const char* title = "User Interaction Required";
    static juce::String text();

    ReplugDeviceDialog (CustomLookAndFeel* lookAndFeel);
};

/** True from the moment the notice is launched until it is destroyed. */
extern bool gReplugDialogVisible;
