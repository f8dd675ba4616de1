#include "micpages/CompressorTab.h"

#include "micpages/MicProcessingParameters.h"

using namespace olvex::micpages;

namespace
{
unsigned compressorSet (MicParameterInterface& d)
{
    return d.getParameterU (rows::compressorMode) != 0 ? rows::compressorAdvancedSet : rows::compressorSimpleSet;
}
} // namespace

CompressorTab::CompressorTab (std::shared_ptr<MicParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel)
    : MicProcessingTab (deviceSlot), panel (lookAndFeel)
{
    setContent (panel);
    panel.addListener (this);
}

CompressorTab::~CompressorTab()
{
    panel.removeListener (this);
}

void CompressorTab::reloadFrom (MicParameterInterface& d)
{
    const bool advanced = d.getParameterU (rows::compressorMode) != 0;
    panel.setMode (advanced, juce::dontSendNotification);

    panel.setEnabled (d.getParameterU (rows::compressorOn) != 0);

    const auto set = advanced ? rows::compressorAdvancedSet : rows::compressorSimpleSet;
    panel.thresholdSlider.setValue (d.getParameterF (rows::inSet (set, 0)), juce::dontSendNotification);
    panel.repaint();
    panel.makeupSlider.setValue (d.getParameterF (rows::inSet (set, 1)), juce::dontSendNotification);
    const auto ratio = d.getParameterF (rows::inSet (set, 2));
    panel.ratioSlider.setValue (ratio, juce::dontSendNotification);
    panel.attackSlider.setValue (d.getParameterF (rows::inSet (set, 3)), juce::dontSendNotification);
    panel.releaseSlider.setValue (d.getParameterF (rows::inSet (set, 4)), juce::dontSendNotification);
    panel.amountSlider.setValue ((ratio - 1.0f) * 100.0f / 9.0f, juce::dontSendNotification);
}

void CompressorTab::compressorParameterChanged (CompressorUI::ParameterIds id)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* d = device();
    if (d == nullptr)
        return;

    using Id = CompressorUI::ParameterIds;
    auto write = [&] (unsigned offset, double value) {
        d->setParameterF (rows::inSet (compressorSet (*d), offset), (float) value);
    };
    switch (id)
    {
        case Id::enable: d->setParameterU (rows::compressorOn, panel.enableButton.on ? 1u : 0u); break;
        case Id::threshold: write (0, panel.thresholdSlider.getValue()); break;
        case Id::makeupGain: write (1, panel.makeupSlider.getValue()); break;
        case Id::ratio: write (2, panel.ratioSlider.getValue()); break;
        case Id::attack: write (3, panel.attackSlider.getValue()); break;
        case Id::release: write (4, panel.releaseSlider.getValue()); break;
        case Id::mode:
            d->setParameterU (rows::compressorMode, panel.advancedMode ? 1u : 0u);
            reload();
            break;
    }
}
