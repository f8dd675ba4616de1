/*
 * Binds the shared expander tab to the headset's parameter ids.
 */
#include "micpages/HeadsetExpanderTab.h"

// The last two arguments start the simple and the advanced group, four ids apart: 10 and 14.
HeadsetExpanderTab::HeadsetExpanderTab (std::shared_ptr<HeadsetParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel)
    : ExpanderBinding (deviceSlot, lookAndFeel,
                       { HeadsetAudioParameters::ExpanderMode, HeadsetAudioParameters::ExpanderOn,
                         (unsigned) HeadsetAudioParameters::ExpanderThreshold, (unsigned) HeadsetAudioParameters::ExpanderThreshold + 4 })
{
}

HeadsetExpanderTab::~HeadsetExpanderTab() = default;
