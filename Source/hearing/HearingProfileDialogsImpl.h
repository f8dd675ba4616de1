#pragma once

#include "headphonepages/HearingProfileDialogs.h"

/** The hearing dialogs the headphone EQ page's profile picker opens. "View" shows a saved profile
    read only; "New" (the setup wizard) is not here yet and does nothing. Message thread. */
class HearingProfileDialogsImpl : public HearingProfileDialogs
{
public:
    bool viewProfile (const juce::String& deviceName, const juce::String& fileName) override;
};
