/*
 * Runs the owner's optional hooks before falling back to the standard menu.
 */
#include "headphonepages/RefreshingComboBox.h"

void RefreshingComboBox::showPopup()
{
    if (onBeforeShowPopup)
        onBeforeShowPopup();
    if (showCustomPopup && showCustomPopup())
        return;
    juce::ComboBox::showPopup();
}
