#include "micpages/ExpanderTab.h"

#include "micpages/MicProcessingParameters.h"

using namespace olvex::micpages;

ExpanderTab::ExpanderTab (std::shared_ptr<MicParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel)
    : DynamicsTab (deviceSlot, panel,
                   { rows::expanderMode, rows::expanderOn, rows::expanderSimpleSet, rows::expanderAdvancedSet }),
      panel (lookAndFeel)
{
    setContent (panel);
    panel.addListener (this);
}

ExpanderTab::~ExpanderTab()
{
    panel.removeListener (this);
}

void ExpanderTab::reloadSet (MicParameterInterface& d, unsigned set)
{
    const auto ratio = d.getParameterF (rows::inSet (set, 1));
    panel.thresholdSlider.setValue (d.getParameterF (rows::inSet (set, 0)), juce::dontSendNotification);
    panel.ratioSlider.setValue (ratio, juce::dontSendNotification);
    panel.attackSlider.setValue (d.getParameterF (rows::inSet (set, 2)), juce::dontSendNotification);
    panel.releaseSlider.setValue (d.getParameterF (rows::inSet (set, 3)), juce::dontSendNotification);
    panel.amountSlider.setValue (ExpanderUI::ratioToAmount (ratio), juce::dontSendNotification);
}

void ExpanderTab::expanderParameterChanged (ExpanderUI::ParameterIds id)
{
    using Id = ExpanderUI::ParameterIds;
    switch (id)
    {
        case Id::enable: writeEnable(); break;
        case Id::mode: writeMode(); break;
        case Id::threshold: writeInSet (0, panel.thresholdSlider.getValue()); break;
        case Id::ratio: writeInSet (1, panel.ratioSlider.getValue()); break;
        case Id::attack: writeInSet (2, panel.attackSlider.getValue()); break;
        case Id::release: writeInSet (3, panel.releaseSlider.getValue()); break;
    }
}
