/*
 * Supplies the text and the visibility flag with which the shared notice asks for a replug.
 */
#include "shell/ReplugDeviceDialog.h"

bool gReplugDialogVisible = false;

juce::String ReplugDeviceDialog::text()
{
    return juce::String ("To continue the updating process, please disconnect\n") + "and reconnect the USB cable from the OLVEX device\n";
}

ReplugDeviceDialog::ReplugDeviceDialog (CustomLookAndFeel* lookAndFeel) : DeviceNotice (text(), lookAndFeel, gReplugDialogVisible) {}

void ReplugDeviceDialog::Show (juce::Component* parent, CustomLookAndFeel* lookAndFeel)
{
    // launch() and the constructor get the same flag, so both work on one record of whether the
    // notice is up.
    launch (parent, title, gReplugDialogVisible, [lookAndFeel] { return std::make_unique<ReplugDeviceDialog> (lookAndFeel); });
}
