#pragma once

#include "micpages/ExpanderUI.h"
#include "micpages/DynamicsTab.h"

/** The expander tab of a Mic or Studio; each write goes to the parameter set of the mode the
    device is in at that moment. */
class ExpanderTab : public olvex::micpages::DynamicsTab, private ExpanderUI::Listener
{
public:
    ExpanderTab (std::shared_ptr<MicParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel);
    ~ExpanderTab() override;

    ExpanderUI& getPanel() { return panel; }

private:
    void reloadSet (MicParameterInterface& device, unsigned set) override;
    void expanderParameterChanged (ExpanderUI::ParameterIds id) override;

    ExpanderUI panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpanderTab)
};
