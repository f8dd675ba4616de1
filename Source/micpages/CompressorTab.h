#pragma once

#include "micpages/CompressorUI.h"
#include "micpages/DynamicsTab.h"

namespace olvex::micpages
{
/** A compressor panel bound to a device; each write goes to the parameter set of the mode the
    device is in at that moment. */
template <typename Device, typename Id>
class CompressorBinding : public DynamicsTabOf<Device, Id>, private CompressorUI::Listener
{
public:
    ~CompressorBinding() override;

    CompressorUI& getPanel() { return panel; }

protected:
    CompressorBinding (std::shared_ptr<Device>& deviceSlot, CustomLookAndFeel* lookAndFeel,
                       typename DynamicsTabOf<Device, Id>::Rows rows);

private:
    void reloadSet (Device& device, unsigned set) override;
    void compressorParameterChanged (CompressorUI::ParameterIds id) override;

    CompressorUI panel;

    JUCE_DECLARE_NON_COPYABLE (CompressorBinding)
};

extern template class CompressorBinding<MicParameterInterface, MicAudioParameters>;
extern template class CompressorBinding<HeadsetParameterInterface, HeadsetAudioParameters>;
} // namespace olvex::micpages

/** The compressor tab of a Mic or Studio. */
class CompressorTab : public olvex::micpages::CompressorBinding<MicParameterInterface, MicAudioParameters>
{
public:
    CompressorTab (std::shared_ptr<MicParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel);
    ~CompressorTab() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorTab)
};
