// The headphone EQ page's hearing personalisation: the page lends its bands, slot records, plots
// and panels to HearingPersonalization, which does the work; these are the page's own entry points.

#include "headphonepages/HeadsetHeadphoneEQUI.h"

using Zone = HeadsetHeadphonePersonalizationPanel::Band;

void HeadsetHeadphoneEQUI::PersonalizationPage::updateEqDragControlArray() { page.updateEqDragControlArray(); }

void HeadsetHeadphoneEQUI::PersonalizationPage::setGhostBands (HearingPersonalization::Ear ear, const juce::Array<HearingCompensationBand>& bands)
{
    if (auto* plot = plotOf (ear))
        plot->setPersonalizationGhostBands (bands);
}

void HeadsetHeadphoneEQUI::PersonalizationPage::setCurrentBands (HearingPersonalization::Ear ear, const juce::Array<HearingCompensationBand>& bands)
{
    if (auto* plot = plotOf (ear))
        plot->setPersonalizationCurrentBands (bands);
}

HeadsetHeadphonePersonalizationPanel* HeadsetHeadphoneEQUI::PersonalizationPage::getPersonalizationPanel() { return page.personalizationPanel.get(); }

HeadsetHeadphoneEQBalancePanel* HeadsetHeadphoneEQUI::PersonalizationPage::getBalancePanel() { return page.balancePanel.get(); }

bool HeadsetHeadphoneEQUI::PersonalizationPage::hasHearingProfilePicker() { return page.hearingCurvePanel != nullptr; }

void HeadsetHeadphoneEQUI::PersonalizationPage::selectHearingProfileFile (const juce::String& fileName)
{
    if (page.hearingCurvePanel != nullptr)
        page.hearingCurvePanel->setSelectionToFile (fileName);
}

HeadsetHeadphoneEQPlot* HeadsetHeadphoneEQUI::PersonalizationPage::plotOf (HearingPersonalization::Ear ear) const
{
    if (ear == HearingPersonalization::Ear::left)
        return page.leftPlot.get();
    return page.rightPlot.get();
}

void HeadsetHeadphoneEQUI::createPersonalization()
{
    personalization = std::make_unique<HearingPersonalization> (device, personalizationPage, leftHandles, rightHandles,
                                                                leftSlots, rightSlots);
}

void HeadsetHeadphoneEQUI::hearingCurveProfileChanged (const juce::String& name)
{
    personalization->hearingCurveProfileChanged (name);
}

void HeadsetHeadphoneEQUI::personalizationKnobChanged (Zone zone, float value)
{
    personalization->personalizationKnobChanged (zone, value);
}

void HeadsetHeadphoneEQUI::applyKnobToBands (Zone zone, float value) { personalization->applyKnobToBands (zone, value); }

void HeadsetHeadphoneEQUI::injectPersonalizationBandsBothSides() { personalization->injectPersonalizationBandsBothSides(); }

int HeadsetHeadphoneEQUI::claimBandIndex (bool left) { return personalization->claimBandIndex (left); }

void HeadsetHeadphoneEQUI::clearOurManagedBands() { personalization->clearOurManagedBands(); }

void HeadsetHeadphoneEQUI::persistPersonalizationSlots() { personalization->persistPersonalizationSlots(); }

void HeadsetHeadphoneEQUI::restoreHeadphoneAfterHearingTest() { personalization->restoreHeadphoneAfterHearingTest(); }

void HeadsetHeadphoneEQUI::reapplyPersistedHearingProfile() { personalization->reapplyPersistedOnShow(); }

void HeadsetHeadphoneEQUI::reinjectLostPersonalizationBands() { personalization->reinjectLostBandsOnShow(); }

void HeadsetHeadphoneEQUI::hearingTestTick() { personalization->hearingTestTick(); }

void HeadsetHeadphoneEQUI::releaseHearingTest()
{
    if (personalization != nullptr)
        personalization->pageHidden();
}
