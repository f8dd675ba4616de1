#pragma once

#include "micpages/ExpanderTab.h"

/** The "EXPANDER" tab of the headset microphone page: ids 8 (mode), 9 (on), 10-13 simple and
    14-17 advanced. */
class HeadsetExpanderTab : public olvex::micpages::ExpanderBinding<HeadsetParameterInterface, HeadsetAudioParameters>
{
public:
    HeadsetExpanderTab (std::shared_ptr<HeadsetParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel);
    ~HeadsetExpanderTab() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetExpanderTab)
};
