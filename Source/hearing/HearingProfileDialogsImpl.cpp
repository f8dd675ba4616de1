/*
 * Opens the setup wizard for a new profile, or the test dialog on a saved one found by device and
 * file name.
 */
#include "hearing/HearingProfileDialogsImpl.h"

#include "hearing/HearingAssessmentDialog.h"
#include "hearing/HearingAssessmentSetup.h"

void HearingProfileDialogsImpl::startNewProfile (std::shared_ptr<HeadsetParameterInterface> host)
{
    HearingAssessmentSetup::showSetupAsync (std::move (host));
}

bool HearingProfileDialogsImpl::viewProfile (const juce::String& deviceName, const juce::String& fileName)
{
    // Only a plain file name of the device's folder: the picker lists that folder.
    if (fileName.isEmpty() || fileName.containsAnyOf ("/\\") || fileName == "." || fileName == "..")
        return false;
    // getChildFile resolves parent steps, so "../a" would name a file outside this folder; the
    // check has to come first.
    const auto file = HearingAssessmentResults::getDeviceSaveDirectory (deviceName).getChildFile (fileName);
    return HearingAssessmentDialog::launchForSavedProfile (deviceName, file);
}
