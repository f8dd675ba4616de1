#pragma once

#include "micpages/MicProcessingTab.h"
#include "micpages/MicSetupUI.h"

/** The mic-setup tab of a Mic or Studio: gain, phantom power and monitor level. */
class MicSetupTab : public olvex::micpages::MicProcessingTab
{
public:
    MicSetupTab (std::shared_ptr<MicParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel, MicSetupProduct product);
    ~MicSetupTab() override;

    MicSetupUI& getPanel() { return panel; }

private:
    void reloadFrom (MicParameterInterface& device) override;

    MicSetupUI panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MicSetupTab)
};
