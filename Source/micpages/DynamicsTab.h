#pragma once

#include "micpages/DynamicsPanel.h"
#include "micpages/MicProcessingTab.h"

namespace olvex::micpages
{
/** What the expander and compressor tabs share: a mode row, an on row and one set of float rows
    for each mode; reads and writes of the value controls use the set of the mode the device is in
    at that moment. */
class DynamicsTab : public MicProcessingTab
{
public:
    /** Where a panel's rows are: its mode and on switches and the first row of each mode's set. */
    struct Rows
    {
        MicAudioParameters mode, on;
        unsigned simpleSet, advancedSet;
    };

protected:
    /** `panel` is the derived tab's own and may not be built yet: it is first used at a reload. */
    DynamicsTab (std::shared_ptr<MicParameterInterface>& deviceSlot, DynamicsPanel& panel, Rows rows);
    ~DynamicsTab() override;

    /** Sets the panel's value controls from the set whose first row is `set`. */
    virtual void reloadSet (MicParameterInterface& device, unsigned set) = 0;

    /** Writes the panel's switch. */
    void writeEnable();
    /** Writes the panel's mode, then shows the other set. */
    void writeMode();
    /** Writes `value` to the row `offset` places into the set of the device's mode. */
    void writeInSet (unsigned offset, double value);

private:
    void reloadFrom (MicParameterInterface& device) final;

    DynamicsPanel& panel;
    const Rows layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicsTab)
};
} // namespace olvex::micpages
