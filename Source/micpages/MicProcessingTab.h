#pragma once

#include "devices/MicParameterInterface.h"

#include <JuceHeader.h>
#include <memory>

namespace olvex::micpages
{
/** What the Mic and Studio processing tabs share: the container's device slot, read at each
    use (an empty slot makes every operation do nothing), and the panel that fills the tab and
    is reloaded from the device whenever the tab becomes visible. */
class MicProcessingTab : public juce::Component
{
public:
    explicit MicProcessingTab (std::shared_ptr<MicParameterInterface>& deviceSlot);
    ~MicProcessingTab() override;

    void visibilityChanged() override;
    void resized() override;

    /** Sets every control from the device without notification; nothing is written back. */
    void reload();

protected:
    /** Called once by the derived tab's constructor, when its panel exists. */
    void setContent (juce::Component& panel);

    /** The device in the slot now, or null. */
    MicParameterInterface* device() const;

    virtual void reloadFrom (MicParameterInterface& device) = 0;

private:
    std::shared_ptr<MicParameterInterface>& slot;
    juce::Component* content = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MicProcessingTab)
};
} // namespace olvex::micpages
