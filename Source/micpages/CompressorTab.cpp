#include "micpages/CompressorTab.h"

#include "micpages/MicProcessingParameters.h"

using namespace olvex::micpages;

CompressorTab::CompressorTab (std::shared_ptr<MicParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel)
    : DynamicsTab (deviceSlot, panel,
                   { rows::compressorMode, rows::compressorOn, rows::compressorSimpleSet, rows::compressorAdvancedSet }),
      panel (lookAndFeel)
{
    setContent (panel);
    panel.addListener (this);
}

CompressorTab::~CompressorTab()
{
    panel.removeListener (this);
}

void CompressorTab::reloadSet (MicParameterInterface& d, unsigned set)
{
    panel.thresholdSlider.setValue (d.getParameterF (rows::inSet (set, 0)), juce::dontSendNotification);
    panel.makeupSlider.setValue (d.getParameterF (rows::inSet (set, 1)), juce::dontSendNotification);
    const auto ratio = d.getParameterF (rows::inSet (set, 2));
    panel.ratioSlider.setValue (ratio, juce::dontSendNotification);
    panel.attackSlider.setValue (d.getParameterF (rows::inSet (set, 3)), juce::dontSendNotification);
    panel.releaseSlider.setValue (d.getParameterF (rows::inSet (set, 4)), juce::dontSendNotification);
    panel.amountSlider.setValue ((ratio - 1.0f) * 100.0f / 9.0f, juce::dontSendNotification);
}

void CompressorTab::compressorParameterChanged (CompressorUI::ParameterIds id)
{
    using Id = CompressorUI::ParameterIds;
    switch (id)
    {
        case Id::enable: writeEnable(); break;
        case Id::mode: writeMode(); break;
        case Id::threshold: writeInSet (0, panel.thresholdSlider.getValue()); break;
        case Id::makeupGain: writeInSet (1, panel.makeupSlider.getValue()); break;
        case Id::ratio: writeInSet (2, panel.ratioSlider.getValue()); break;
        case Id::attack: writeInSet (3, panel.attackSlider.getValue()); break;
        case Id::release: writeInSet (4, panel.releaseSlider.getValue()); break;
    }
}
