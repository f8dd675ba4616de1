#pragma once

#include "devices/MicParameterInterface.h"
#include "headset/HeadsetParameterInterface.h"

#include <JuceHeader.h>
#include <memory>

namespace olvex::micpages
{
/** What the processing tabs of every device share: the container's device slot, read at each use
    (an empty slot makes every operation do nothing), and the panel that fills the tab and is
    reloaded from the device whenever the tab becomes visible. Built for the Mic and Studio's
    MicParameterInterface and for the headset's HeadsetParameterInterface. */
template <typename Device>
class ProcessingTab : public juce::Component
{
public:
    explicit ProcessingTab (std::shared_ptr<Device>& deviceSlot);
    ~ProcessingTab() override;

    void visibilityChanged() override;
    void resized() override;

    /** Sets every control from the device without notification; nothing is written back. */
    void reload();

protected:
    /** Called once by the derived tab's constructor, when its panel exists. */
    void setContent (juce::Component& panel);

    /** The device in the slot now, or null. */
    Device* device() const { return slot.get(); }

    virtual void reloadFrom (Device& device) = 0;

private:
    std::shared_ptr<Device>& slot;
    juce::Component* content = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ProcessingTab)
};

extern template class ProcessingTab<MicParameterInterface>;
extern template class ProcessingTab<HeadsetParameterInterface>;

using MicProcessingTab = ProcessingTab<MicParameterInterface>;
} // namespace olvex::micpages
