#pragma once

#include "micpages/DynamicsPanel.h"
#include "micpages/MicProcessingTab.h"

namespace olvex::micpages
{
/** What the expander and compressor tabs share: a mode row, an on row and one set of float rows
    for each mode; reads and writes of the value controls use the set of the mode the device is in
    at that moment. Device and Id are a device interface and its parameter numbering. */
template <typename Device, typename Id>
class DynamicsTabOf : public ProcessingTab<Device>
{
public:
    /** Where a panel's rows are: its mode and on switches and the first row of each mode's set. */
    struct Rows
    {
        Id mode, on;
        unsigned simpleSet, advancedSet;
    };

protected:
    /** `panel` is the derived tab's own and may not be built yet: it is first used at a reload. */
    DynamicsTabOf (std::shared_ptr<Device>& deviceSlot, DynamicsPanel& panel, Rows rows);
    ~DynamicsTabOf() override;

    /** Sets the panel's value controls from the set whose first row is `set`. */
    virtual void reloadSet (Device& device, unsigned set) = 0;

    /** The row `offset` places into a set. */
    static Id inSet (unsigned set, unsigned offset) { return Id (set + offset); }

    /** Writes the panel's switch. */
    void writeEnable();
    /** Writes the panel's mode, then shows the other set. */
    void writeMode();
    /** Writes `value` to the row `offset` places into the set of the device's mode. */
    void writeInSet (unsigned offset, double value);

private:
    void reloadFrom (Device& device) final;

    DynamicsPanel& panel;
    const Rows layout;

    JUCE_DECLARE_NON_COPYABLE (DynamicsTabOf)
};

extern template class DynamicsTabOf<MicParameterInterface, MicAudioParameters>;
extern template class DynamicsTabOf<HeadsetParameterInterface, HeadsetAudioParameters>;

using DynamicsTab = DynamicsTabOf<MicParameterInterface, MicAudioParameters>;
} // namespace olvex::micpages
