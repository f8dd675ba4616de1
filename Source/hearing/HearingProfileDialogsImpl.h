#pragma once

#include "headphonepages/HearingProfileDialogs.h"

/** The hearing dialogs the headphone EQ page's profile picker opens. "View" shows a saved profile
    read only; "New" opens the setup wizard, which leads to a test. Message thread. */
class HearingProfileDialogsImpl : public HearingProfileDialogs
{
public:
    void startNewProfile (std::shared_ptr<HeadsetParameterInterface> host) override;
    bool viewProfile (const juce::String& deviceName, const juce::String& fileName) override;
};
