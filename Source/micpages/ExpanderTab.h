#pragma once

#include "micpages/DynamicsTab.h"
#include "micpages/ExpanderUI.h"

namespace olvex::micpages
{
/** An expander panel bound to a device; each write goes to the parameter set of the mode the
    device is in at that moment. */
template <typename Device, typename Id>
class ExpanderBinding : public DynamicsTabOf<Device, Id>, private ExpanderUI::Listener
{
public:
    ~ExpanderBinding() override;

    ExpanderUI& getPanel() { return panel; }

protected:
    ExpanderBinding (std::shared_ptr<Device>& deviceSlot, CustomLookAndFeel* lookAndFeel,
                     typename DynamicsTabOf<Device, Id>::Rows rows);

private:
    void reloadSet (Device& device, unsigned set) override;
    void expanderParameterChanged (ExpanderUI::ParameterIds id) override;

    ExpanderUI panel;

    JUCE_DECLARE_NON_COPYABLE (ExpanderBinding)
};

extern template class ExpanderBinding<MicParameterInterface, MicAudioParameters>;
extern template class ExpanderBinding<HeadsetParameterInterface, HeadsetAudioParameters>;
} // namespace olvex::micpages

/** The expander tab of a Mic or Studio. */
class ExpanderTab : public olvex::micpages::ExpanderBinding<MicParameterInterface, MicAudioParameters>
{
public:
    ExpanderTab (std::shared_ptr<MicParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel);
    ~ExpanderTab() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpanderTab)
};
