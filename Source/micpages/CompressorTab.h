#pragma once

#include "micpages/CompressorUI.h"
#include "micpages/DynamicsTab.h"

/** The compressor tab of a Mic or Studio; each write goes to the parameter set of the mode the
    device is in at that moment. */
class CompressorTab : public olvex::micpages::DynamicsTab, private CompressorUI::Listener
{
public:
    CompressorTab (std::shared_ptr<MicParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel);
    ~CompressorTab() override;

    CompressorUI& getPanel() { return panel; }

private:
    void reloadSet (MicParameterInterface& device, unsigned set) override;
    void compressorParameterChanged (CompressorUI::ParameterIds id) override;

    CompressorUI panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorTab)
};
