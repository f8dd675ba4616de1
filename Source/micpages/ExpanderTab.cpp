#include "micpages/ExpanderTab.h"

#include "micpages/MicProcessingParameters.h"

using namespace olvex::micpages;

namespace
{
unsigned expanderSet (MicParameterInterface& d)
{
    return d.getParameterU (rows::expanderMode) != 0 ? rows::expanderAdvancedSet : rows::expanderSimpleSet;
}
} // namespace

ExpanderTab::ExpanderTab (std::shared_ptr<MicParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel)
    : MicProcessingTab (deviceSlot), panel (lookAndFeel)
{
    setContent (panel);
    panel.addListener (this);
}

ExpanderTab::~ExpanderTab()
{
    panel.removeListener (this);
}

void ExpanderTab::reloadFrom (MicParameterInterface& d)
{
    const bool advanced = d.getParameterU (rows::expanderMode) != 0;
    panel.setMode (advanced, juce::dontSendNotification);

    panel.setEnabled (d.getParameterU (rows::expanderOn) != 0);

    const auto set = advanced ? rows::expanderAdvancedSet : rows::expanderSimpleSet;
    const auto ratio = d.getParameterF (rows::inSet (set, 1));
    panel.thresholdSlider.setValue (d.getParameterF (rows::inSet (set, 0)), juce::dontSendNotification);
    panel.ratioSlider.setValue (ratio, juce::dontSendNotification);
    panel.attackSlider.setValue (d.getParameterF (rows::inSet (set, 2)), juce::dontSendNotification);
    panel.releaseSlider.setValue (d.getParameterF (rows::inSet (set, 3)), juce::dontSendNotification);
    panel.amountSlider.setValue (ExpanderUI::ratioToAmount (ratio), juce::dontSendNotification);
    panel.repaint();
}

void ExpanderTab::expanderParameterChanged (ExpanderUI::ParameterIds id)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* d = device();
    if (d == nullptr)
        return;

    using Id = ExpanderUI::ParameterIds;
    auto write = [&] (unsigned offset, const TextSlider& slider) {
        d->setParameterF (rows::inSet (expanderSet (*d), offset), (float) slider.getValue());
    };
    switch (id)
    {
        case Id::enable: d->setParameterU (rows::expanderOn, panel.enableButton.on ? 1u : 0u); break;
        case Id::threshold: write (0, panel.thresholdSlider); break;
        case Id::ratio: write (1, panel.ratioSlider); break;
        case Id::attack: write (2, panel.attackSlider); break;
        case Id::release: write (3, panel.releaseSlider); break;
        case Id::mode:
            d->setParameterU (rows::expanderMode, panel.advancedMode ? 1u : 0u);
            reload();
            break;
    }
}
