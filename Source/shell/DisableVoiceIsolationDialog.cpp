/*
 * Supplies the warning text and the visibility flag for a DeviceNotice. Show() hands
 * gDialogVisible to launch(), which ignores the request while the flag is set; the base class
 * destructor clears it again.
 */
#include "shell/DisableVoiceIsolationDialog.h"

bool gDialogVisible = false;

juce::String DisableVoiceIsolationDialog::text()
{
    return juce::String ("Enabling Voice Isolation for OLVEX or other apps\nis not recommended, please disable.\n\n")
           + "If needed, only enable Voice Isolation for OLVEX.";
}

DisableVoiceIsolationDialog::DisableVoiceIsolationDialog (CustomLookAndFeel* lookAndFeel)
    : DeviceNotice (text(), lookAndFeel, gDialogVisible)
{
}

void DisableVoiceIsolationDialog::Show (juce::Component* parent, CustomLookAndFeel* lookAndFeel)
{
    launch (parent, title, gDialogVisible, [lookAndFeel] { return std::make_unique<DisableVoiceIsolationDialog> (lookAndFeel); });
}
