/*
 * Sizes the bold font from the combo's height: 20 gives 15.
 */
#include "headphonepages/ProfileComboLookAndFeel.h"

#include "headphonepages/HeadphonePanelKit.h"

juce::Font ProfileComboLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return olvex::headphonepages::boldFont (this, 0.7f * (float) box.getHeight() + 1.0f);
}
