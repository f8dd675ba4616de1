// A fixture that opens the hearing dialog over the simulated audio system.
#pragma once

#include "DialogTestAccess.h"
#include "HearingTestSupport.h"
#include "common/HearingTestState.h"

namespace hearing_test
{
class HearingDialogTest : public HearingTest
{
protected:
    void TearDown() override
    {
        olvex::hearingTest::onProfileSaved = nullptr;
        HearingTest::TearDown();
    }

    /** A results-mode dialog on a result, as the headphone EQ page opens a saved one. */
    std::unique_ptr<HearingAssessmentDialog> resultsDialog (const HearingAssessmentResults& r, const juce::String& device = "OLVEX Mic",
                                                            bool reviewOnly = false)
    {
        auto dialog = std::make_unique<HearingAssessmentDialog> (false, device);
        dialog->results = r;
        dialog->reviewOnly = reviewOnly;
        dialog->showResultsMode();
        return dialog;
    }
};
} // namespace hearing_test
