#include "micpages/MicProcessingTab.h"

namespace olvex::micpages
{
MicProcessingTab::MicProcessingTab (std::shared_ptr<MicParameterInterface>& deviceSlot) : slot (deviceSlot) {}

void MicProcessingTab::setContent (juce::Component& panel)
{
    content = &panel;
    addAndMakeVisible (panel);
}

MicProcessingTab::~MicProcessingTab() = default;

void MicProcessingTab::visibilityChanged()
{
    if (isVisible())
        reload();
}

void MicProcessingTab::resized()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
}

void MicProcessingTab::reload()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* d = device())
        reloadFrom (*d);
}

MicParameterInterface* MicProcessingTab::device() const
{
    return slot.get();
}
} // namespace olvex::micpages
