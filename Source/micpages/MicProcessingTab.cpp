/*
 * Implements the shared tab base: showing the tab reloads it from the device the slot holds at
 * that moment, and the panel is stretched over the whole tab.
 */
#include "micpages/MicProcessingTab.h"

namespace olvex::micpages
{
template <typename Device>
ProcessingTab<Device>::ProcessingTab (std::shared_ptr<Device>& deviceSlot) : slot (deviceSlot)
{
}

template <typename Device>
ProcessingTab<Device>::~ProcessingTab() = default;

template <typename Device>
void ProcessingTab<Device>::setContent (juce::Component& panel)
{
    // Only the address is kept; the derived tab owns the panel.
    content = &panel;
    addAndMakeVisible (panel);
}

template <typename Device>
void ProcessingTab<Device>::visibilityChanged()
{
    if (isVisible())
        reload();
}

template <typename Device>
void ProcessingTab<Device>::resized()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
}

template <typename Device>
void ProcessingTab<Device>::reload()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* d = device())
        reloadFrom (*d);
}

// The header declares these extern, so another device type needs a line in both places.
template class ProcessingTab<MicParameterInterface>;
template class ProcessingTab<HeadsetParameterInterface>;
} // namespace olvex::micpages
